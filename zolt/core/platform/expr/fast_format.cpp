// fast_format.cpp - quick paths of STR() and DTOS().
#include "zolt/core/platform/expr/fast_format_private.h"

#include <cmath>
#include <cstring>

#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::expr {

// Only whole numbers below 1e15 in magnitude pass, so the fraction is all zeros and the digits fit
// an unsigned long long; a NaN fails the !(fabs < 1e15) test.
bool appendFastStr(double v, int width, int decimals, std::string& dst) {
  if (width < 1 || width > 255 || decimals < 0 || decimals > 15 || !(std::fabs(v) < 1e15) || v != std::trunc(v))
    return false;
  char buf[256 + 24];
  char* const end = buf + sizeof buf;
  char* p = end;
  // The text is built right to left from the buffer's end; for v = -42, width 6, decimals 2 it is
  // "-42.00", six bytes, so nothing is padded, and width 5 gives "*****".
  for (int i = 0; i < decimals; ++i) *--p = '0';
  if (decimals > 0) *--p = '.';
  auto n = static_cast<unsigned long long>(std::fabs(v));
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (v < 0) *--p = '-';
  const auto len = end - p;
  if (len > width) {
    dst.append(static_cast<std::size_t>(width), '*');
    return true;
  }
  // Spaces fill the bytes before p up to width, then the last width bytes are appended,
  // right-aligned.
  std::memset(end - width, ' ', static_cast<std::size_t>(width - len));
  dst.append(end - width, static_cast<std::size_t>(width));
  return true;
}

bool appendFastDtos(DayNumber day, std::string& dst) {
  // Day 0 is the empty date: eight spaces.
  if (day == 0) {
    dst.append(8, ' ');
    return true;
  }
  const dates::Ymd d = dates::toYmd(day);
  // Years outside 1..9999 return false and append nothing, so the caller formats them.
  if (d.year < 1 || d.year > 9999) return false;
  const char buf[8] = {
      static_cast<char>('0' + d.year / 1000),      static_cast<char>('0' + d.year / 100 % 10),
      static_cast<char>('0' + d.year / 10 % 10),   static_cast<char>('0' + d.year % 10),
      static_cast<char>('0' + d.month / 10),       static_cast<char>('0' + d.month % 10),
      static_cast<char>('0' + d.day / 10),         static_cast<char>('0' + d.day % 10),
  };
  dst.append(buf, 8);
  return true;
}

}  // namespace zolt::platform::expr
