// wildcard.cpp - iterative wildcard matching with one backtrack point.
#include "zolt/core/platform/text/wildcard.h"

#include <cstdint>

#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::text {

namespace {

// Only a-z are folded under Ascii, so bytes from 0x80 up, such as UTF-8 sequence bytes, stay
// unchanged.
std::uint8_t fold(char c, CaseFold how) {
  const auto b = static_cast<std::uint8_t>(c);
  if (how == CaseFold::Cp852) return cp::upper852(b);
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

}  // namespace

// starM is the mask index of the last "*" and starN the name index where it was last tried; each
// retry lets the star take one more character. For "ABCABD" against "*AB?", "AB?" first matches
// ABC and then runs out of mask with D left, so the star retries from positions 1, 2 and 3 until
// "AB?" matches ABD.
bool wildcardMatch(std::string_view name, std::string_view mask, CaseFold how) {
  // On a mismatch go back to the last "*" and let it take one more character.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A "?" takes any one character without folding, and a "*" in the mask is never compared as a
    // letter.
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && fold(mask[m], how) == fold(name[n], how)))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars have been skipped, so they match an empty rest of the name.
  return m == mask.size();
}

bool filePatternMatch(std::string_view name, std::string_view pattern, CaseFold how) {
  // These two patterns match even an empty name, without going through the matcher.
  if (pattern == "*.*" || pattern == "*") return true;
  if (wildcardMatch(name, pattern, how)) return true;
  // The no-extension forms below apply only to names without a dot.
  if (name.find('.') != std::string_view::npos) return false;
  // "1234.*" also matches the bare name "1234" by trying the pattern without its ".*".
  if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*")
    return wildcardMatch(name, pattern.substr(0, pattern.size() - 2), how);
  // The size check keeps a lone "." from being cut down to an empty pattern.
  if (pattern.size() > 1 && pattern.back() == '.') return wildcardMatch(name, pattern.substr(0, pattern.size() - 1), how);
  return false;
}

}  // namespace zolt::platform::text
