// dates.cpp - Gregorian calendar on Julian day numbers, DTOC/CTOD under the
// date format and the two-digit-year epoch, DTOS/STOD, DOW.
#include "zolt/core/platform/values/dates.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace zolt::platform::dates {

namespace {

// Read by dtoc and by ctod through formatParts; setFormat replaces it.
std::string g_format = "dd.mm.yy";
// 0 makes today() read the system clock.
DayNumber g_today = 0;

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// One date component of the format: which part, and its width in the text.
struct FormatPart {
  char part;  // 'd', 'm' or 'y'
  int width;
};

// Collects runs of d, m or y without regard to case and skips every other character, so
// "dd.mm.yyyy" gives d 2, m 2, y 4.
std::vector<FormatPart> formatParts() {
  std::vector<FormatPart> parts;
  for (std::size_t i = 0; i < g_format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(g_format[i])));
    if (c != 'd' && c != 'm' && c != 'y') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < g_format.size() && std::tolower(static_cast<unsigned char>(g_format[j])) == c) ++j;
    parts.push_back({c, static_cast<int>(j - i)});
    i = j;
  }
  return parts;
}

bool isSeparator(char c) { return c == '.' || c == '/' || c == '-'; }

}  // namespace

// Month 0 or 13 gives 0 days, which makes valid() reject any day in it.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

bool valid(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// For 2000-01-01: a = 1, y = 6799, m = 10, so 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 =
// 2451545; valid dates all give large positive numbers, leaving 0 free for the empty date.
DayNumber fromYmd(int year, int month, int day) {
  if (!valid(year, month, day)) return 0;
  // Gregorian calendar to Julian day number (Fliegel & Van Flandern).
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The inverse of fromYmd; m counts months from March, so m / 10 is 1 only for January and
// February, which moves them into the next year.
Ymd toYmd(DayNumber jdn) {
  if (jdn <= 0) return {};
  const int a = jdn + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int d = (4 * c + 3) / 1461;
  const int e = c - 1461 * d / 4;
  const int m = (5 * e + 2) / 153;
  Ymd out;
  out.day = e - (153 * m + 2) / 5 + 1;
  out.month = m + 3 - 12 * (m / 10);
  out.year = 100 * b + d - 4800 + m / 10;
  return out;
}

DayNumber lastDayOfMonth(DayNumber day) {
  const Ymd ymd = toYmd(day);
  if (ymd.year == 0) return 0;
  return fromYmd(ymd.year, ymd.month, daysInMonth(ymd.year, ymd.month));
}

// 2451545 (2000-01-01): (2451545 + 1) % 7 = 6, plus 1 gives 7, Saturday.
int dayOfWeek(DayNumber day) {
  if (day <= 0) return 0;
  return (day + 1) % 7 + 1;
}

void setFormat(std::string_view format) { g_format = std::string(format); }

const std::string& format() { return g_format; }

std::string dtos(DayNumber day) {
  const Ymd ymd = toYmd(day);
  // A year above 9999 cannot fit the eight digits, so it is treated as empty.
  if (ymd.year == 0 || ymd.year > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", ymd.year, ymd.month, ymd.day);
  return buf;
}

// Only the first eight characters are read and the rest is ignored; any non-digit there, blanks
// included, gives 0, as does an impossible date such as "20240230".
DayNumber stod(std::string_view text) {
  if (text.size() < 8) return 0;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < widths[p]; ++k, ++pos) {
      const char c = text[pos];
      if (c < '0' || c > '9') return 0;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  return fromYmd(parts[0], parts[1], parts[2]);
}

// Walks the format as formatParts does but copies the separators; an empty date puts blanks in
// place of digits, and a year field shorter than four takes the year modulo 100, so 2024 under
// "yy" shows as "24".
std::string dtoc(DayNumber day) {
  const Ymd ymd = toYmd(day);
  const bool blank = ymd.year == 0;
  std::string out;
  for (std::size_t i = 0; i < g_format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(g_format[i])));
    if (c != 'd' && c != 'm' && c != 'y') {
      out += g_format[i++];
      continue;
    }
    std::size_t j = i;
    while (j < g_format.size() && std::tolower(static_cast<unsigned char>(g_format[j])) == c) ++j;
    const int width = static_cast<int>(j - i);
    if (blank) {
      out.append(static_cast<std::size_t>(width), ' ');
    } else {
      int value = c == 'd' ? ymd.day : (c == 'm' ? ymd.month : ymd.year);
      if (c == 'y' && width < 4) value %= 100;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%0*d", width, value);
      out += buf;
    }
    i = j;
  }
  return out;
}

// Takes the epoch from the runtime settings.
DayNumber ctod(std::string_view text) { return ctod(text, runtimeSettings().epoch); }

DayNumber ctod(std::string_view text, int epoch) {
  // Up to three digit groups, in the format's order, separated by . / - (blanks
  // inside a group are tolerated as in "1 .1 .60" from a padded entry field).
  int values[3] = {0, 0, 0};
  int digitCounts[3] = {0, 0, 0};
  int group = 0;
  bool anyDigit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // A digit after a third separator, or a fifth digit in one group, rejects the text.
      if (group > 2 || digitCounts[group] >= 4) return 0;
      values[group] = values[group] * 10 + (c - '0');
      ++digitCounts[group];
      anyDigit = true;
    } else if (isSeparator(c)) {
      ++group;
    } else if (c != ' ') {
      return 0;
    }
  }
  if (!anyDigit) return 0;  // blank text: the empty date
  // A trailing separator after three groups also rejects, e.g. "1.1.60.".
  if (group > 2) return 0;

  int day = 0, month = 0, year = 0, yearDigits = 0;
  const std::vector<FormatPart> parts = formatParts();
  for (std::size_t p = 0; p < parts.size() && p < 3; ++p) {
    // Groups are assigned to the format's parts by position, and an empty group, as in "1..60",
    // rejects the text.
    if (digitCounts[p] == 0) return 0;
    switch (parts[p].part) {
      case 'd': day = values[p]; break;
      case 'm': month = values[p]; break;
      default:
        year = values[p];
        yearDigits = digitCounts[p];
    }
  }
  // With epoch 1960, pivot 60 and century 1900: "05" becomes 1900 + 5 + 100 = 2005 and "75"
  // becomes 1975; three or four digits are taken as they stand.
  if (yearDigits <= 2) {
    const int pivot = epoch % 100;
    const int century = epoch - pivot;
    year = century + year + (year < pivot ? 100 : 0);
  }
  return fromYmd(year, month, day);
}

DayNumber today() {
  if (g_today != 0) return g_today;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX reentrant form and fills `local` with the local date.
  localtime_r(&now, &local);
  return fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void setToday(DayNumber day) { g_today = day; }

}  // namespace zolt::platform::dates
