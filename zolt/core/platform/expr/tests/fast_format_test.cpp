// fast_format_test.cpp - the quick STR()/DTOS() paths give exactly the text
// of the general routines wherever they accept the input.
#include <gtest/gtest.h>

#include <string>

#include "zolt/core/platform/expr/fast_format_private.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::expr {
namespace {

// Sweeps 19 values, widths 1 to 20 and decimals 0 to 4 (1900 cases), comparing only the cases the
// fast path accepts.
TEST(ExprFastFormat, StrMatchesTheGeneralRoutine) {
  const double values[] = {0, -0.0, 1, -1, 7, 42, -42, 99, 100, 999999, -999999, 1234567, 123456789012345,
                           -99999999999999, 1e14, 2.5, -0.4, 1e15, 1e300};
  int accepted = 0;
  for (double v : values)
    for (int width = 1; width <= 20; ++width)
      for (int decimals = 0; decimals <= 4; ++decimals) {
        std::string fast;
        if (!appendFastStr(v, width, decimals, fast)) continue;
        ++accepted;
        EXPECT_EQ(fast, numfmt::str(v, width, decimals)) << v << " " << width << " " << decimals;
      }
  // Requires most cases to be accepted, so a fast path that declines everything cannot pass.
  EXPECT_GT(accepted, 1000);
  std::string out;
  EXPECT_FALSE(appendFastStr(2.5, 6, 2, out));  // fractions take the rounding path
  EXPECT_FALSE(appendFastStr(1e15, 20, 0, out));
  // Both calls above declined, so out must still be empty.
  EXPECT_EQ(out, "");  // nothing appended when declined
  out = "key:";
  // The text is appended after what is already there: -42 at width 6 with one decimal is " -42.0".
  ASSERT_TRUE(appendFastStr(-42, 6, 1, out));
  EXPECT_EQ(out, "key: -42.0");
}

TEST(ExprFastFormat, DtosMatchesTheGeneralRoutine) {
  int accepted = 0;
  // Steps of 997 days give about 5400 samples.
  for (DayNumber day = 0; day < 5'400'000; day += 997) {
    std::string fast;
    if (!appendFastDtos(day, fast)) continue;
    ++accepted;
    ASSERT_EQ(fast, dates::dtos(day)) << day;
  }
  EXPECT_GT(accepted, 3000);
  // The first and last supported years and a leap day must all take the fast path.
  for (const auto& [y, m, d] : {std::tuple{1, 1, 1}, {1999, 12, 31}, {2000, 2, 29}, {9999, 12, 31}}) {
    std::string fast;
    ASSERT_TRUE(appendFastDtos(dates::fromYmd(y, m, d), fast));
    EXPECT_EQ(fast, dates::dtos(dates::fromYmd(y, m, d)));
  }
}

}  // namespace
}  // namespace zolt::platform::expr
