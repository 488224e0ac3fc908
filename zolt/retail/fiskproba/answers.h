// answers.h - what the fiscal test double does with each request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::retail::fiskproba {

struct Answer {
  enum class Kind { Ok, Delay, Silent, Blank, JirOnly, Truncate, Split, Late, Garbage, Error, Repeat, Stop };
  Kind kind = Kind::Ok;
  long value = 0;  // milliseconds (delay, split, late) or bytes (truncate)
};

// "ok", "delay=MS", "silent", "blank", "jir-only", "truncate=N", "split=MS",
// "late=MS", "garbage", "error" (the program's own error text instead of
// codes), "repeat" (the codes of the answer before, again), "stop" (the
// request is taken and the program ends without answering: a service
// stopped in the middle); nullopt for anything else.
std::optional<Answer> parseAnswer(std::string_view word);

// The answer to the n-th request (from 0): the list in turn, the last one
// repeating; "ok" without a list.
Answer answerFor(const std::vector<Answer>& list, std::size_t n);

}  // namespace zolt::retail::fiskproba
