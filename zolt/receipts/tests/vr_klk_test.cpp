// vr_klk_test.cpp - amounts and rates of the calculation sheet's texts.
#include <gtest/gtest.h>

#include "zolt/receipts/vr_klk.h"

namespace zolt::receipts {
namespace {

TEST(VrKlk, AmountsAndRates) {
  // Each case pairs a text and a base with the rounded amount and rate; e.g. "2.5%" of 0.5 is
  // 0.0125, kept as 0.01.
  struct Case {
    const char* text;
    double base, amount, rate;
  } cases[] = {
      {"10%", 250, 25.00, 10.00},    {"30", 0, 30.00, 0},         {" 12.5 % ", 100, 12.50, 12.50},
      {"2.5%", 0.5, 0.01, 2.50},     {"1.005", 10, 1.01, 10.05},  {"", 80, 0, 0},
      {"%", 80, 0, 0},               {"-4", 200, -4, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SheetValue v = splitValue(c.text, c.base);
    EXPECT_DOUBLE_EQ(v.amount, c.amount);
    EXPECT_DOUBLE_EQ(v.rate, c.rate);
  }
  // Only a trailing "%" makes a rate; "5" and an empty text are amounts.
  EXPECT_TRUE(isRate("5%"));
  EXPECT_FALSE(isRate("5"));
  EXPECT_FALSE(isRate(""));
}

}  // namespace
}  // namespace zolt::receipts
