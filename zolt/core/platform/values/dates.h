// dates.h - day numbers, the two-digit-year epoch and the "dd.mm.yy" form.
//
// A date is a Julian day number (DayNumber, 0 = empty). Display and entry use
// the runtime's date format ("dd.mm.yy" or "dd.mm.yyyy"); on entry a two-digit
// year is placed in the century window given by the epoch setting
// (epoch 1960: 60..99 -> 1960..1999, 00..59 -> 2000..2059) and a four-digit year
// is taken as it stands.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::dates {

struct Ymd {
  int year = 0, month = 0, day = 0;
};

bool valid(int year, int month, int day);
DayNumber fromYmd(int year, int month, int day);  // 0 when not a valid date
Ymd toYmd(DayNumber day);                          // {0,0,0} for the empty date
int daysInMonth(int year, int month);
DayNumber lastDayOfMonth(DayNumber day);
int dayOfWeek(DayNumber day);  // DOW(): 1 = Sunday ... 7 = Saturday

// Date format of display and entry: "dd.mm.yy" (default) or "dd.mm.yyyy".
void setFormat(std::string_view format);
const std::string& format();

std::string dtos(DayNumber day);               // "YYYYMMDD", 8 blanks when empty
DayNumber stod(std::string_view yyyymmdd);      // inverse of dtos; 0 when blank/invalid
std::string dtoc(DayNumber day);               // in the current format; "  .  .  " when empty
// CTOD(): parses "d.m.yy" / "dd.mm.yyyy" (separators . / -) under the epoch;
// blank or invalid text gives the empty date.
DayNumber ctod(std::string_view text);
// Same, with an explicit epoch (used by tests and the till program's setting).
DayNumber ctod(std::string_view text, int epoch);

DayNumber today();  // the system date (injectable for tests via setToday)
void setToday(DayNumber day);  // 0 returns to the system clock

}  // namespace zolt::platform::dates
