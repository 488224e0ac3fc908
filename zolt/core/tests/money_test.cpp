// Decimal rounding of the money module against figures worked out by hand.
#include "zolt/core/money.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolt::money {
namespace {

struct Rounding {
  double value;
  Cents cents;
};

TEST(Money, CentsRoundTheDecimalValueHalfAwayFromZero) {
  // The doubles nearest 1.005 and 2.675 lie below them; the decimal value counts.
  const Rounding cases[] = {{1.005, 101},       {2.675, 268},       {-2.675, -268},     {-0.005, -1},
                            {0.004999, 0},      {0.125, 13},        {10.05, 1005},      {0.1 + 0.2, 30},
                            {9999999.995, 1000000000}, {-9999999.994, -999999999},     {0, 0},
                            {99999999999.99, 9999999999999}};
  for (const Rounding& c : cases) {
    EXPECT_EQ(cents(c.value), c.cents) << c.value;
    EXPECT_DOUBLE_EQ(round2(c.value), double(c.cents) / 100) << c.value;
  }
  EXPECT_EQ(scaled4(33.33), 333300);
  EXPECT_EQ(scaled(1.23456789, 4), 12346);
  EXPECT_DOUBLE_EQ(round(2.5, 0), 3);
  EXPECT_DOUBLE_EQ(round(-2.5, 0), -3);
}

TEST(Money, ComputedValuesRoundAtTheirDecimalValue) {
  // Products whose binary result lies just below the decimal half cent (the
  // shortest form of 0.18 * 1.25 is 0.22499999999999998): the half counts.
  const Rounding cases[] = {{0.18 * 1.25, 23},  {0.1 * 1.15, 12},   {0.7 * 1.15, 81},   {0.7 * 0.95, 67},
                            {0.94 * 1.25, 118}, {0.95 * 1.3, 124},  {-0.18 * 1.25, -23}, {0.35 * 1.3, 46},
                            {0.224999, 22},     {0.2249999999999, 22}};
  for (const Rounding& c : cases) {
    EXPECT_EQ(cents(c.value), c.cents) << c.value;
    EXPECT_DOUBLE_EQ(round2(c.value), double(c.cents) / 100) << c.value;
  }
}

TEST(Money, DivisionRoundsHalfAwayFromZeroInEverySign) {
  EXPECT_EQ(divRound(5, 2), 3);
  EXPECT_EQ(divRound(-5, 2), -3);
  EXPECT_EQ(divRound(5, -2), -3);
  EXPECT_EQ(divRound(-5, -2), 3);
  EXPECT_EQ(divRound(4, 3), 1);
  EXPECT_EQ(divRound(-4, 3), -1);
  EXPECT_EQ(divRound(0, 7), 0);
}

TEST(Money, PercentsAndRatesOnHalfCents) {
  // 5 % of 0.10 is 0.005: half a cent goes away from zero.
  EXPECT_EQ(percentOf(10, 5), 1);
  EXPECT_EQ(percentOf(-10, 5), -1);
  // 13 % of 0.50 is 0.065.
  EXPECT_EQ(percentOf(50, 13), 7);
  // A discount of 2.5 % on 0.20 is 0.005.
  EXPECT_EQ(percentOf(20, 2.5), 1);
  // 99.99 with VAT at 25 %: base 79.99, VAT 20.00.
  EXPECT_EQ(baseFromGross(9999, 25), 7999);
  EXPECT_EQ(9999 - baseFromGross(9999, 25), 2000);
  EXPECT_EQ(baseFromGrossHundredths(9999, 2500), 7999);
  EXPECT_EQ(withRate(7999, 25), 9999);
  EXPECT_EQ(withRate(4, 13), 5);  // 0.0452
  EXPECT_EQ(withRate(-4, 13), -5);
}

TEST(Money, PartsAtRatesOfEightDecimals) {
  // A margin worked out from a price carries eight decimals: 34.89041097 %
  // of 12345.67 is 4307.454999999998..., 4307.45, where the product in
  // binary read to fifteen digits ends in ...455 and gives 4307.46.
  const struct {
    double base, percent;
    Cents want;
  } cases[] = {
      {12345.67, 34.89041097, 430745},  {9876.53, 85.81308415, 847535}, {1.005, 50, 50},
      {1.01, 50, 51},                   {250, 10, 2500},                {-1.01, 50, -51},
      {45.60, 5.000162, 228},           {0.5, 2.5, 1},                  {100, 0.0000000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(partOf(c.base, c.percent), c.want) << c.base << " at " << c.percent;
  // A typed price may carry more than four decimals: 0.00125 × 1000 is 1.25.
  EXPECT_EQ(gross(1000, 0.00125, 8), 125);
  EXPECT_EQ(gross(1000, 0.00125), 130);  // a line field's four decimals: 0.0013
  EXPECT_EQ(gross(3, 0.005, 8), 2);       // 0.015
  EXPECT_EQ(gross(9999999, 999999.99, 8), 999999890000001);
}

TEST(Money, LineProductsAndAmounts) {
  EXPECT_EQ(gross(3, 3.33), 999);
  EXPECT_EQ(gross(0.5, 0.05), 3);  // 0.025
  EXPECT_EQ(gross(-0.5, 0.05), -3);
  EXPECT_EQ(times(333, 0.3333), 111);  // 1.109889
  // 3.33 less 66.67 % is 1.11; 33.33 % VAT on it is 0.369963, so 1.48.
  EXPECT_EQ(lineAmount(1, 3.33, 66.67, 33.33), 148);
  // Amounts near the width of a 15.2 field keep every cent.
  EXPECT_EQ(gross(9999999, 999999.99), 999999890000001);
  EXPECT_EQ(times(99999999999999, 1), 99999999999999);
}

TEST(Money, VatHeldInAGrossAmount) {
  struct Case {
    Cents gross;
    double percent;
    Cents vat;
  };
  const Case cases[] = {
      {12500, 25, 2500},   // 125.00 at 25 %: 25.00
      {100, 25, 20},       // 1.00 × 25 / 125 = 0.20
      {3, 25, 1},          // 0.006
      {-3, 25, -1},        // -0.006
      {1, 25, 0},          // 0.002
      {5, 100, 3},         // 0.025: half a cent away from zero
      {-5, 100, -3},
      {4, 60, 2},          // 0.04 × 60 / 160 = 0.015
      {-4, 60, -2},
      {100, 12.5, 11},     // 0.1111
      {11301, 13.005, 1301},  // the rate to hundredths, decimally: 13.01 % of 100.00
      {9999, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vatInGross(c.gross, c.percent), c.vat) << c.gross << " at " << c.percent;
}

TEST(Money, PriceAfterThreeDiscounts) {
  struct Case {
    Cents price;
    double first, second, third;
    Cents net;
  };
  const Case cases[] = {
      {10000, 10, 0, 0, 9000},
      {10000, 10, 10, 0, 8100},
      {10000, 10, 10, 2, 7938},   // 81.00 less 2 %
      {999, 12.5, 3, 0, 848},     // 9.99 × 0.875 × 0.97 = 8.4790125
      {1, 50, 0, 0, 1},           // 0.005
      {-1, 50, 0, 0, -1},
      {5, 50, 0, 50, 2},          // 0.025 is 0.03 first, then 0.015: 0.02 (0.0125 at once would be 0.01)
      {-5, 50, 0, 50, -2},
      {10000, -10, 0, 0, 11000},  // a surcharge
      {10000, 100, 5, 5, 0},
      {0, 10, 20, 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(afterDiscounts(c.price, c.first, c.second, c.third), c.net)
        << c.price << " less " << c.first << ", " << c.second << ", " << c.third;
}

TEST(Money, UnitPriceFromAmountAndQuantity) {
  struct Case {
    Cents amount;
    double quantity;
    Cents unit;
  };
  const Case cases[] = {
      {3375, 3, 1125},
      {1000, 3, 333},            // 3.333…
      {2000, 3, 667},            // 6.666…
      {-2000, 3, -667},
      {1, 2, 1},                 // 0.005: half away from zero
      {-1, 2, -1},
      {1, 3, 0},
      {100, 0.333, 300},         // 3.003…
      {1000, 0.0001, 10000000},  // 100,000.00
      {12345, 1.005, 12284},     // the quantity at its decimal value: 122.8358…
      {999999999999999, 0.01, 99999999999999900},
      {1000, -4, -250},          // a returned line
      {1000, 0, 0},              // no unit price
      {1000, 0.00004, 0},        // nothing to four decimals: as 0
      {0, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(unitPrice(c.amount, c.quantity), c.unit) << c.amount << " by " << c.quantity;
}

// Each line's discount and the document's on what it leaves, summed per
// rate and taken with VAT once per rate; figures worked by hand.
TEST(Money, DiscountsWithVatPerRate) {
  struct Case {
    const char* name;
    std::vector<DiscountedLine> lines;
    double documentDiscount;
    Cents expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, 10, 0},
      {"a half cent of discount rounds up", {{1, 50, 25}}, 0, 1},  // 0.005 -> 0.01; 0.0125 -> 0.01
      // 2 x 0.02 at 25 %: 0.04 x 1.25 = 0.05 (each line taken apart would give 0.03 + 0.03)
      {"one rate grossed once", {{2, 100, 25}, {2, 100, 25}}, 0, 5},
      // 19.16 less 10 % (1.92) = 17.24 less 5 % (0.86): 2.78 x 1.25 = 3.475 -> 3.48;
      // 165.00 less 5 % (8.25) x 1.13 = 9.3225 -> 9.32
      {"two rates", {{1916, 10, 25}, {16500, 0, 13}}, 5, 348 + 932},
      // -10.00 less 10 % (-1.00), less 5 % of -9.00 (-0.45): -1.45 x 1.13 = -1.6385 -> -1.64
      {"a return line", {{-1000, 10, 13}}, 5, -164},
      // 3.33 x 33.33 % = 1.109889 -> 1.11; 2.22 x 7.77 % = 0.172494 -> 0.17; 1.28 x 1.055 = 1.3504 -> 1.35
      {"awkward per cents", {{333, 33.33, 5.5}}, 7.77, 135},
      {"the document's alone, no VAT", {{5, 0, 0}}, 50, 3},  // 0.025 -> 0.03
      // 25 % and 25.0000001 % are one rate to four decimals: 0.02 x 1.25 = 0.025 -> 0.03 (apart: 0.01 + 0.01)
      {"one rate however written", {{1, 100, 25}, {1, 100, 25.0000001}}, 0, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(discountsWithVat(c.lines, c.documentDiscount), c.expected) << c.name;
}

TEST(Money, PaidInFullToTheCent) {
  EXPECT_TRUE(paidInFull(100.0, 100.004));
  EXPECT_FALSE(paidInFull(99.99, 100.0));
  EXPECT_TRUE(paidInFull(Cents(10000), Cents(10000)));
  EXPECT_FALSE(paidInFull(Cents(9999), Cents(10000)));
}

}  // namespace
}  // namespace zolt::money
