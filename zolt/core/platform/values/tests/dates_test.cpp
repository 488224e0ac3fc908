// dates_test.cpp - day numbers, epoch windows, DTOC/CTOD/DTOS/STOD, month ends, DOW.
#include "zolt/core/platform/values/dates.h"

#include <gtest/gtest.h>

namespace zolt::platform::dates {
namespace {

// Restores the process-wide date format after a test changes it.
struct FormatGuard {
  // The format is captured when the guard is built and restored by the destructor, which also runs
  // when an ASSERT ends the test early.
  std::string saved = format();
  ~FormatGuard() { setFormat(saved); }
};

// Day numbers are Julian day numbers, with 2000-01-01 = 2451545. The cases include a leap day and
// the first and last supported years.
TEST(Dates, DayNumbersRoundTrip) {
  struct Case {
    int y, m, d;
    DayNumber jdn;
  } cases[] = {
      {2000, 1, 1, 2451545}, {1970, 1, 1, 2440588}, {1900, 3, 1, 2415080}, {2000, 2, 29, 2451604},
      {2026, 12, 14, 2461389}, {1, 1, 1, 1721426}, {9999, 12, 31, 5373484},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromYmd(c.y, c.m, c.d), c.jdn) << c.y << "-" << c.m << "-" << c.d;
    const Ymd back = toYmd(c.jdn);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  // Day 0 is the empty date and maps to year 0.
  EXPECT_EQ(toYmd(0).year, 0);
  // From 1900-01-01 (2415021) up to 2100-01-01 (2488070), every sampled day must survive toYmd
  // then fromYmd. The ASSERT stops at the first mismatch.
  for (DayNumber d = 2415021; d < 2488070; d += 37) {  // 1900..2100, every 37th day
    const Ymd ymd = toYmd(d);
    ASSERT_EQ(fromYmd(ymd.year, ymd.month, ymd.day), d);
  }
}

TEST(Dates, InvalidDatesAreEmpty) {
  EXPECT_EQ(fromYmd(2026, 2, 31), 0);
  EXPECT_EQ(fromYmd(2026, 13, 1), 0);
  EXPECT_EQ(fromYmd(2026, 0, 1), 0);
  EXPECT_EQ(fromYmd(2026, 1, 0), 0);
  // 2100 is a century year not divisible by 400, so it has no 29 February; 2024 does.
  EXPECT_EQ(fromYmd(2100, 2, 29), 0);
  EXPECT_NE(fromYmd(2024, 2, 29), 0);
}

TEST(Dates, LastDayOfMonth) {
  struct Case {
    int y, m, last;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {1900, 2, 28},
               {2026, 4, 30}, {2026, 12, 31}, {2026, 1, 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(daysInMonth(c.y, c.m), c.last);
    EXPECT_EQ(lastDayOfMonth(fromYmd(c.y, c.m, 10)), fromYmd(c.y, c.m, c.last));
  }
  // The empty date stays empty.
  EXPECT_EQ(lastDayOfMonth(0), 0);
}

// Numbering runs from Sunday = 1 to Saturday = 7, and the empty date gives 0.
TEST(Dates, DayOfWeekSundayIsOne) {
  EXPECT_EQ(dayOfWeek(fromYmd(2000, 1, 1)), 7);   // Saturday
  EXPECT_EQ(dayOfWeek(fromYmd(2026, 12, 13)), 1);  // Sunday
  EXPECT_EQ(dayOfWeek(fromYmd(2026, 12, 14)), 2);  // Monday
  EXPECT_EQ(dayOfWeek(0), 0);
}

// A two-digit year at or above the epoch's last two digits falls in the epoch's century, and a
// lower one falls in the next century: with epoch 1960, "60" is 1960 and "59" is 2059. Four-digit
// years are kept as they are, '/' and '-' are accepted as separators too, and malformed or
// impossible dates give 0.
TEST(Dates, CtodUnderEpoch) {
  FormatGuard fg;
  setFormat("dd.mm.yy");
  struct Case {
    const char* text;
    int epoch;
    int y, m, d;  // y == 0: the empty date
  } cases[] = {
      {"01.01.60", 1960, 1960, 1, 1},  {"01.01.59", 1960, 2059, 1, 1},  {"31.12.99", 1960, 1999, 12, 31},
      {"01.01.00", 1960, 2000, 1, 1},  {"01.01.69", 1970, 2069, 1, 1},  {"01.01.70", 1970, 1970, 1, 1},
      {"14.12.2026", 1960, 2026, 12, 14}, {"1.2.1959", 1960, 1959, 2, 1},   {"5/6/26", 1960, 2026, 6, 5},
      {"05-06-26", 1960, 2026, 6, 5},  {"29.02.24", 1960, 2024, 2, 29},
      {"31.02.26", 1960, 0, 0, 0},     {"29.02.23", 1960, 0, 0, 0},     {"  .  .  ", 1960, 0, 0, 0},
      {"", 1960, 0, 0, 0},             {"01.  .26", 1960, 0, 0, 0},     {"aa.bb.cc", 1960, 0, 0, 0},
      {"01.13.26", 1960, 0, 0, 0},     {"1.1.1.1", 1960, 0, 0, 0},      {"12345.1.26", 1960, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const DayNumber expected = c.y == 0 ? 0 : fromYmd(c.y, c.m, c.d);
    EXPECT_EQ(ctod(c.text, c.epoch), expected) << '"' << c.text << "\" epoch " << c.epoch;
  }
  // Without an explicit epoch, ctod takes runtimeSettings().epoch; the guard restores the settings
  // afterwards.
  RuntimeSettingsGuard guard;
  runtimeSettings().epoch = 1970;
  EXPECT_EQ(ctod("01.01.69"), fromYmd(2069, 1, 1));
}

TEST(Dates, DtocInFormat) {
  FormatGuard fg;
  const DayNumber d = fromYmd(2026, 3, 7);
  setFormat("dd.mm.yy");
  EXPECT_EQ(dtoc(d), "07.03.26");
  // The empty date is written as blanks in the shape of the current format, separators kept.
  EXPECT_EQ(dtoc(0), "  .  .  ");
  setFormat("dd.mm.yyyy");
  EXPECT_EQ(dtoc(d), "07.03.2026");
  EXPECT_EQ(dtoc(0), "  .  .    ");
  EXPECT_EQ(ctod("07.03.2026", 1960), d);
  setFormat("mm/dd/yy");
  EXPECT_EQ(dtoc(d), "03/07/26");
  EXPECT_EQ(ctod("03/07/26", 1960), d);
}

TEST(Dates, DtocCtodRoundTripUnderTheWindow) {
  FormatGuard fg;
  setFormat("dd.mm.yy");
  // Every 97th day across the 100-year window from the epoch 1960 must read back unchanged from
  // its two-digit text.
  for (DayNumber d = fromYmd(1960, 1, 1); d <= fromYmd(2059, 12, 31); d += 97) ASSERT_EQ(ctod(dtoc(d), 1960), d);
}

TEST(Dates, DtosStod) {
  const DayNumber d = fromYmd(2026, 12, 14);
  EXPECT_EQ(dtos(d), "20261214");
  EXPECT_EQ(dtos(0), "        ");
  EXPECT_EQ(stod("20261214"), d);
  EXPECT_EQ(stod("        "), 0);
  EXPECT_EQ(stod("20260231"), 0);
  // stod needs exactly 8 digits forming a valid date; anything else gives the empty date.
  EXPECT_EQ(stod("2026121"), 0);
  EXPECT_EQ(stod("2026-1-1"), 0);
}

TEST(Dates, TodayIsInjectable) {
  setToday(fromYmd(2026, 12, 14));
  EXPECT_EQ(today(), fromYmd(2026, 12, 14));
  // After setToday(0), today() is no longer the fixed day; the test only checks that it lies after
  // 2020-01-01.
  setToday(0);
  EXPECT_GT(today(), fromYmd(2020, 1, 1));
}

}  // namespace
}  // namespace zolt::platform::dates
