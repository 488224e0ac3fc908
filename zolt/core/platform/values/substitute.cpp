// substitute.cpp - one left-to-right pass replacing "&name" and "&name.".
#include "zolt/core/platform/values/substitute.h"

namespace zolt::platform {

namespace {

// Only ASCII letters, digits and '_' count; any other byte, including bytes at or above 0x80, ends
// the name.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string substitute(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    // A bare '&', or one followed by a non-name character, gives an empty name and no lookup.
    const Value* v = name.empty() ? nullptr : lookup(name);
    // On a miss, only the '&' is copied and scanning resumes at the next character, so the name is
    // copied afterwards as ordinary text.
    if (!v || !v->isText()) {
      out += c;  // left as it stands; the name is copied as ordinary text
      ++i;
      continue;
    }
    out += v->text();
    i = end;
    // Only one '.' is consumed: "&a..x" keeps the second dot. The inserted text is appended to
    // `out` and never scanned again.
    if (i < text.size() && text[i] == '.') ++i;
  }
  return out;
}

std::string substitute(std::string_view text, const Variables& vars) {
  return substitute(text, [&vars](std::string_view name) { return vars.find(name); });
}

std::string substitute(std::string_view text) { return substitute(text, variables()); }

}  // namespace zolt::platform
