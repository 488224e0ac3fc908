// number_format_test.cpp - rounding, STR() widths and overflow, VAL().
#include "zolt/core/platform/values/number_format.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zolt::platform::numfmt {
namespace {

// Expected results round halves away from zero, even where the double sits just below the half, as
// 2.675, 1.005 and 9.995 do; negative decimals round left of the point, so 149 at -2 gives 100,
// 150 gives 200 and 950 carries to 1000.
TEST(NumberFormat, RoundHalfAwayFromZeroOnDecimalDigits) {
  struct Case {
    double v;
    int decimals;
    double expected;
  } cases[] = {
      {2.675, 2, 2.68},   {-2.675, 2, -2.68}, {1.005, 2, 1.01},    {2.5, 0, 3},       {-2.5, 0, -3},
      {0.5, 0, 1},        {0.49999, 0, 0},    {1.2345, 3, 1.235},  {149, -2, 100},    {150, -2, 200},
      {950, -2, 1000},    {-0.004, 2, 0},     {9.995, 2, 10},      {0.1 + 0.2, 2, 0.3}, {123456.785, 2, 123456.79},
      {0.0, 2, 0.0},      {1e-20, 2, 0.0},    {99.5, 0, 100},
  };
  // EXPECT_DOUBLE_EQ treats 0.0 and -0.0 as equal, which is why the sign of the zero result is
  // checked separately below.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(round(c.v, c.decimals), c.expected) << c.v << " @" << c.decimals;
  EXPECT_FALSE(std::signbit(round(-0.004, 2)));  // never a negative zero
}

// The text is right-aligned in width, and when it needs more characters the whole field is
// asterisks: 123.456 at 5,2 becomes "123.46", six characters, so "*****"; -99.9 at 4,0 rounds to
// "-100" and just fits.
TEST(NumberFormat, StrWithWidthAndDecimals) {
  struct Case {
    double v;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {2.675, 6, 2, "  2.68"},   {-2.5, 3, 0, " -3"},        {-0.001, 6, 2, "  0.00"},  // no "-0.00"
      {-0.005, 6, 2, " -0.01"},  {1234.5, 6, 0, "  1235"},   {123.456, 5, 2, "*****"},  // overflow
      {-99.9, 4, 0, "-100"},     {-999.9, 4, 0, "****"},     {0, 3, 0, "  0"},
      {5, 1, 0, "5"},            {12, 1, 0, "*"},            {0.5, 4, 2, "0.50"},
      {1e15, 16, 0, "1000000000000000"},                     {7, 8, 3, "   7.000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(str(c.v, c.width, c.decimals), c.expected) << c.v << " " << c.width << "," << c.decimals;
  EXPECT_EQ(str(42.4, 5), "   42");
}

TEST(NumberFormat, StrDefaultsOfValues) {
  // The guard puts the shared runtime settings back when the test ends, so the changes below reach
  // no other test.
  RuntimeSettingsGuard guard;
  runtimeSettings().decimals = 2;
  runtimeSettings().fixed = false;
  struct Case {
    Value v;
    const char* expected;
  } cases[] = {
      {Value::number(12, 6, 0), "    12"},              // field N(6,0)
      {Value::number(-1.5, 8, 2), "   -1.50"},           // field N(8,2)
      {Value::number(42), "        42"},                 // computed integer: width 10
      {Value::number(1.5, -1, 2), "         1.50"},      // literal 1.50: 10 + 2 + 1 wide
      {Value::number(1.0 / 3.0), "         0.33"},      // division: SET DECIMALS
      {Value::number(2.5, -1, 0), "         3"},         // carried 0 decimals, rounded
      {Value::number(12345678901.0), "         12345678901"},  // too big for 10: width 20
      {Value::number(-1234567890.0), "         -1234567890"},  // sign makes 11: width 20
      {Value::number(9999999999.996, -1, 2), "         10000000000.00"},  // rounds past 10: 20 + 3
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.v), c.expected) << c.v.num();
  EXPECT_EQ(str(Value::character("1")), "");

  runtimeSettings().decimals = 4;
  EXPECT_EQ(str(Value::number(1.0 / 3.0)), "         0.3333");
  runtimeSettings().fixed = true;
  // With fixed on, even a whole computed number gets the SET DECIMALS places: 2 prints as 10 + 1 +
  // 4 = 15 characters.
  EXPECT_EQ(str(Value::number(2)), "         2.0000");
  EXPECT_EQ(str(Value::number(2, 5, 0)), "    2");  // a field keeps its own form
}

TEST(NumberFormat, Val) {
  struct Case {
    const char* text;
    double expected;
    int decimals;
  } cases[] = {
      {"", 0, 0},          {"   12.50", 12.5, 2}, {"-3", -3, 0},    {"+4.", 4, 0},
      {"12abc", 12, 0},    {"abc", 0, 0},        {".5", 0.5, 1},   {"-.25x", -0.25, 2},
      {"1,5", 1, 0},       {"  - 3", 0, 0},      {"007", 7, 0},    {"1234567.891", 1234567.891, 3},
  };
  for (const auto& c : cases) {
    // Starting at -1 means a val that never writes the count fails every case, even those
    // expecting 0.
    int dec = -1;
    EXPECT_DOUBLE_EQ(val(c.text, &dec), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(dec, c.decimals) << '"' << c.text << '"';
  }
  EXPECT_DOUBLE_EQ(val("3.25"), 3.25);
}

TEST(NumberFormat, FieldTextRoundTripsThroughVal) {
  const double values[] = {0, -0.01, 1234.56, -999999.99, 0.005, 42};
  for (double v : values) {
    const std::string field = toField(v, 10, 2);
    ASSERT_EQ(field.size(), 10u);
    // toField must yield exactly the field width, and val must read the padded text back to the
    // value rounded to two decimals, sign included.
    EXPECT_DOUBLE_EQ(val(field), round(v, 2)) << field;
  }
}

// Whether a number fits a field is what its text says, near the limit and
// far below it, for signs, roundings that carry and fields without decimals.
TEST(NumberFormat, FitsFieldAgreesWithTheText) {
  std::uint64_t x = 88172645463325252ull;
  // Xorshift generator with a fixed seed, so each run tries the same cases; the comma expression
  // leaves the last shifted state as the result.
  const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (int i = 0; i < 200000; ++i) {
    // Widths run from 1 to 20 and decimals from -1 to 4; the reference text below formats -1 like
    // 0.
    const int width = 1 + int(next() % 20), decimals = int(next() % 6) - 1;
    const double scale = std::pow(10.0, double(next() % 18)) / 1000.0;
    double v = double(next() % 2000000) / 1000.0 * scale;
    if (next() % 2) v = -v;
    // One draw in eight sits half a last-digit unit under a power of ten, e.g. 999.995 for
    // exponent 3 and 2 decimals, which rounds to 1000.00 and needs one more character.
    if (next() % 8 == 0) v = std::pow(10.0, double(next() % 12)) - 0.5 * std::pow(10.0, -double(std::max(decimals, 0)));
    // At width 60 nothing overflows, so after stripping the padding the text length is the width
    // the value truly needs.
    std::string text = str(v, 60, std::max(decimals, 0));
    text.erase(0, text.find_first_not_of(' '));
    const bool byText = int(text.size()) <= width;
    ASSERT_EQ(fitsField(v, width, decimals), byText) << v << " in " << width << "," << decimals;
  }
}

}  // namespace
}  // namespace zolt::platform::numfmt
