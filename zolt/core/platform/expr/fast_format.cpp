// fast_format.cpp - quick paths of STR() and DTOS().
#include "zolt/core/platform/expr/fast_format_private.h"

#include <cmath>

#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::expr {

bool fastStr(double v, int width, int decimals, std::string& out) {
  if (width < 1 || decimals < 0 || decimals > 15 || !(std::fabs(v) < 1e15) || v != std::trunc(v)) return false;
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < decimals; ++i) *--p = '0';
  if (decimals > 0) *--p = '.';
  auto n = static_cast<unsigned long long>(std::fabs(v));
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (v < 0) *--p = '-';
  const auto len = static_cast<std::size_t>(end - p);
  const auto w = static_cast<std::size_t>(width);
  if (len > w) {
    out.assign(w, '*');
  } else {
    out.assign(w - len, ' ');
    out.append(p, len);
  }
  return true;
}

bool fastDtos(DayNumber day, std::string& out) {
  if (day == 0) {
    out.assign(8, ' ');
    return true;
  }
  const dates::Ymd d = dates::toYmd(day);
  if (d.year < 1 || d.year > 9999) return false;
  char buf[8];
  int y = d.year;
  for (int i = 3; i >= 0; --i, y /= 10) buf[i] = static_cast<char>('0' + y % 10);
  buf[4] = static_cast<char>('0' + d.month / 10);
  buf[5] = static_cast<char>('0' + d.month % 10);
  buf[6] = static_cast<char>('0' + d.day / 10);
  buf[7] = static_cast<char>('0' + d.day % 10);
  out.assign(buf, 8);
  return true;
}

}  // namespace zolt::platform::expr
