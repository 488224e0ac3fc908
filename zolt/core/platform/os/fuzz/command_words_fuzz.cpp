// command_words_fuzz.cpp - splitting a command text keeps every non-blank
// byte in order, never yields an empty word, and splits only outside quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zolt/core/platform/os/process.h"

namespace os = zolt::platform::os;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto words = os::splitCommandWords(input);

  std::string joined;
  for (const auto& w : words) {
    if (w.empty()) std::abort();
    joined += w;
  }
  // Blanks outside quotes are exactly the ones dropped.
  std::string expected;
  char open = 0;
  for (char c : input) {
    if (open == 0 && (c == ' ' || c == '\t')) continue;
    if (open == 0 && (c == '"' || c == '\'')) open = c;
    else if (open != 0 && c == open) open = 0;
    expected.push_back(c);
  }
  if (joined != expected) std::abort();
  os::parseCommandLine(input);
  return 0;
}
