/*
 * Turns command-line words into Answer values for the fiscal test double and picks the answer for
 * each request in turn. parseAnswer tries the plain words by exact match before splitting name=N
 * forms. answerFor indexes the resulting list by request number.
 */
#include "zolt/retail/fiskproba/answers.h"

#include <charconv>

namespace zolt::retail::fiskproba {

std::optional<Answer> parseAnswer(std::string_view word) {
  struct Plain {
    std::string_view name;
    Answer::Kind kind;
  };
  static constexpr Plain plain[] = {{"ok", Answer::Kind::Ok},
                                    {"silent", Answer::Kind::Silent},
                                    {"blank", Answer::Kind::Blank},
                                    {"jir-only", Answer::Kind::JirOnly},
                                    {"garbage", Answer::Kind::Garbage},
                                    {"error", Answer::Kind::Error},
                                    {"repeat", Answer::Kind::Repeat},
                                    {"stop", Answer::Kind::Stop}};
  // The match is exact and case-sensitive; "ok=1" is no plain word and then fails in the valued
  // table.
  for (const auto& p : plain)
    if (word == p.name) return Answer{p.kind, 0};
  static constexpr Plain valued[] = {{"delay", Answer::Kind::Delay},
                                     {"truncate", Answer::Kind::Truncate},
                                     {"split", Answer::Kind::Split},
                                     {"late", Answer::Kind::Late}};
  auto eq = word.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  for (const auto& v : valued) {
    if (word.substr(0, eq) != v.name) continue;
    auto text = word.substr(eq + 1);
    long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Rejects "delay=" (empty), "delay=10ms" (the digits do not reach the end) and "delay=-5"
    // (negative).
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || text.empty()) return std::nullopt;
    return Answer{v.kind, n};
  }
  return std::nullopt;
}

Answer answerFor(const std::vector<Answer>& list, std::size_t n) {
  if (list.empty()) return Answer{};
  // Past the end the last entry repeats: with two answers, request 5 gets list[1].
  return list[n < list.size() ? n : list.size() - 1];
}

}  // namespace zolt::retail::fiskproba
