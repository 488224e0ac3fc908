// number_text.h - a whole number as STR(v, width, decimals) writes it, without
// the general decimal conversion: record numbers, counters and codes written
// into fields and index keys on every append.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zolt::platform::tables {

// Writes the `width` characters of STR(v, width, decimals) to `out` when v is a
// whole number of at most 15 digits that fits the width; false otherwise (the
// caller then takes the general path, which also writes the asterisks of a
// number too wide).
inline bool wholeNumberText(double v, int width, int decimals, char* out) {
  if (!(v > -1e15 && v < 1e15) || v != std::trunc(v) || width < 1 || decimals < 0) return false;
  char digits[16];
  int n = 0;
  for (auto m = std::uint64_t(std::fabs(v)); n == 0 || m != 0; m /= 10) digits[n++] = char('0' + m % 10);
  const bool negative = v < 0;  // -0 has no sign
  const int len = int(negative) + n + (decimals > 0 ? decimals + 1 : 0);
  if (len > width) return false;
  char* p = out;
  std::memset(p, ' ', std::size_t(width - len));
  p += width - len;
  if (negative) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  if (decimals > 0) {
    *p++ = '.';
    std::memset(p, '0', std::size_t(decimals));
  }
  return true;
}

}  // namespace zolt::platform::tables
