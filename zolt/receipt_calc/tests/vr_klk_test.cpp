// vr_klk_test.cpp - amounts and rates of the calculation sheet's texts, the
// average purchase price and the recomputation of stored lines, against
// figures worked out by hand from the sheet's formulas.
#include <gtest/gtest.h>

#include "zolt/core/money.h"
#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {
namespace {

TEST(VrKlk, AmountsAndRates) {
  struct Case {
    const char* text;
    double base, amount, rate;
  } cases[] = {
      {"10%", 250, 25.00, 10.00},    {"30", 0, 30.00, 0},         {" 12.5 % ", 100, 12.50, 12.50},
      {"2.5%", 0.5, 0.01, 2.50},     {"1.005", 10, 1.01, 10.05},  {"", 80, 0, 0},
      {"%", 80, 0, 0},               {"-4", 200, -4, -2},         {"28.665", 0, 28.67, 0},
      {"55.125", 0, 55.13, 0},       {"abc%", 80, 0, 0},
      // A margin the sheet worked out from a price (eight decimals): the
      // exact product is 4307.454999999998..., so 4307.45.
      {"34.89041097%", 12345.67, 4307.45, 34.89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SheetValue v = splitValue(c.text, c.base);
    EXPECT_DOUBLE_EQ(v.amount, c.amount);
    EXPECT_DOUBLE_EQ(v.rate, c.rate);
  }
}

TEST(VrKlk, WhatIsAnAmountOrARate) {
  struct Case {
    const char* text;
    bool amount, rate;
  } cases[] = {
      {"", true, false},        {"  12  ", true, false},  {"-1.5", true, false},  {"1.", true, false},
      {".5", true, false},      {"1.2.3", false, false},  {"5-", false, false},   {"--1", false, false},
      {"12,5", false, false},   {"-", false, false},      {"abc", false, false},  {"1 2", false, false},
      {"5%", false, true},      {" 12.5 % ", false, true}, {"-3%", false, true},  {"0.000000%", false, true},
      {"%", false, false},      {"abc%", false, false},   {"5%%", false, false},  {"1.2.3%", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(isAmount(c.text), c.amount);
    EXPECT_EQ(isRate(c.text), c.rate);
  }
}

TEST(VrKlk, AveragePurchasePrice) {
  struct Case {
    double p1, q1, p2, q2, in, out;  // PROS_MAR and PROS_MAR2 of the same four
  } cases[] = {
      {5.00, 10, 7.00, 10, 6.00, 5.00},                  // the take-over's own case; back out: nothing stays
      {0, 10, 7.00, 10, 7.00, 0},                        // no price on the card: the receipt's
      {5.00, 0, 7.00, 10, 7.00, 5.00},                   // no stock
      {5.00, -3, 7.00, 10, 7.00, 5.00},                  // stock sold below zero
      {6.00, 20, 7.00, 10, 6.33, 5.00},                  // 190 / 30; back out (120 − 70) / 10
      {5.00, 10, 7.00, 12, 6.09, 5.00},                  // PROS_MAR2: nothing would stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p1 << " " << c.q1 << " " << c.p2 << " " << c.q2);
    EXPECT_DOUBLE_EQ(PROS_MAR(c.p1, c.q1, c.p2, c.q2), c.in);
    EXPECT_DOUBLE_EQ(PROS_MAR2(c.p1, c.q1, c.p2, c.q2), c.out);
  }
}

TEST(VrKlk, TakingInAndBackOutAgain) {
  // 48 at 7.20 taking in 10 at 22.05: (345.60 + 220.50) / 58 = 9.7603 -> 9.76;
  // back out: (9.76 × 58 − 220.50) / 48 = 345.58 / 48 = 7.19958..., 7.20 in
  // the card's two decimals.
  const double in = PROS_MAR(7.20, 48, 22.05, 10);
  EXPECT_DOUBLE_EQ(in, 9.76);
  const double out = PROS_MAR2(in, 58, 22.05, 10);
  EXPECT_NEAR(out, 345.58 / 48, 1e-9);
  EXPECT_DOUBLE_EQ(money::round2(out), 7.20);
  // 3 at 1.00 taking in 7 at 1.01: 10.07 / 10 = 1.007 -> 1.01; back out:
  // (10.10 − 7.07) / 3 = 1.01: the cent is lost to the rounding of the average.
  const double in2 = PROS_MAR(1.00, 3, 1.01, 7);
  EXPECT_DOUBLE_EQ(in2, 1.01);
  EXPECT_DOUBLE_EQ(money::round2(PROS_MAR2(in2, 10, 1.01, 7)), 1.01);
}

// The header of value 1234.56, discount 61.73, cash discount 23.46,
// transport 45.67 and other costs 12.34 as the sheet's rates.
LineTexts domesticLine() {
  LineTexts t;
  t.cjKn = "13.37";
  t.kolicina = "7.5";
  t.rabat = "5.000162%";
  t.csSco = "2.000290%";
  t.troTra = "3.973481%";
  t.troOst = "1.073632%";
  t.marza = "25%";
  t.porez = "25.00%";
  t.prCij = "22.99";
  return t;
}

TEST(KlkIzr, DomesticLineByHand) {
  // 13.37 × 7.5 = 100.275 -> 100.28; 5.000162 % of it 5.01; 2.000290 % of
  // 95.27 1.91; invoice value 93.36; 3.973481 % and 1.073632 % of it 3.71
  // and 1.00; costs 4.71; purchase value 98.07; 25 % margin 24.52, so the
  // wholesale price (98.07 + 24.52) / 7.5 = 16.35; retail 22.99 × 7.5 =
  // 172.425 -> 172.43, its VAT 172.43 − 137.94 = 34.49 and the margin it
  // implies 172.43 − 34.49 − 98.07 = 39.87.
  const LineValues v = recompute(ReceiptKind::Domestic, domesticLine());
  const struct {
    const char* name;
    double got, want;
  } rows[] = {
      {"M_IZN_KN", v.iznKn, 100.28},       {"M_I_RABAT", v.rabat.amount, 5.01},
      {"M_P_RABAT", v.rabat.rate, 5.00},   {"M_I_CS_SCO", v.csSco.amount, 1.91},
      {"M_FAK_VR", v.fakVr, 93.36},        {"M_I_TRO_TRA", v.troTra.amount, 3.71},
      {"M_I_TRO_OST", v.troOst.amount, 1.00}, {"M_UK_TRO", v.ukTro, 4.71},
      {"M_NAB_VR", v.nabVr, 98.07},        {"M_VELE_CIJ", v.veleCij, 16.35},
      {"M_PRO_VR", v.proVr, 172.43},       {"M_I_POREZ", v.iPorez, 34.49},
      {"M_I_MARZA", v.marza.amount, 39.87}, {"M_P_POREZ", v.porezRate, 25.00},
      {"M_P_MARZA", v.marza.rate, 25.00},  {"M_PRO_CIJ", v.proCij, 22.99},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(r.got, r.want) << r.name;

  // A wholesale print with RAZ_KLK keeps the margin typed; any other caller
  // gets the one the retail price implies.
  EXPECT_DOUBLE_EQ(recompute(ReceiptKind::Domestic, domesticLine(), {true, 'V', true}).marza.amount, 24.52);
  EXPECT_DOUBLE_EQ(recompute(ReceiptKind::Domestic, domesticLine(), {false, 'V', true}).marza.amount, 39.87);
  EXPECT_DOUBLE_EQ(recompute(ReceiptKind::Domestic, domesticLine(), {true, 'M', true}).marza.amount, 39.87);
  EXPECT_DOUBLE_EQ(recompute(ReceiptKind::Domestic, domesticLine(), {true, 'V', false}).marza.amount, 39.87);

  // A wholesale price typed stands as typed.
  LineTexts typed = domesticLine();
  typed.velCij = "17.10";
  EXPECT_DOUBLE_EQ(recompute(ReceiptKind::Domestic, typed).veleCij, 17.10);
}

TEST(KlkIzr, ImportLineByHand) {
  // 12.34 at 7.534500 is the kuna price 92.98; 3 units 278.94; 3 % discount
  // 8.37; customs-office costs 1.5 % of 270.57 = 4.06; invoice value 274.63;
  // forwarding 2.5 % 6.87, currency costs 0.4 % 1.10, transport 12.00, duty
  // 10 % 27.46: costs 47.43, of them 19.97 besides the duty; purchase value
  // 322.06; retail 174.45 × 3 = 523.35 with VAT 523.35 − 418.68 = 104.67.
  LineTexts t;
  t.cjVal = "12.34";
  t.cjKn = "92.98";
  t.kolicina = "3";
  t.rabat = "3%";
  t.ostCo = "1.5%";
  t.troSped = "2.5%";
  t.devPra = "0.4%";
  t.troPrev = "12.00";
  t.carina = "10%";
  t.marza = "30%";
  t.porez = "25.00%";
  t.prCij = "174.45";
  EXPECT_DOUBLE_EQ(money::round2(12.34 * 7.5345), 92.98);
  const LineValues v = recompute(ReceiptKind::Import, t);
  const struct {
    const char* name;
    double got, want;
  } rows[] = {
      {"M_CJ_VAL", v.cjVal, 12.34},         {"M_IZN_KN", v.iznKn, 278.94},
      {"M_I_RABAT", v.rabat.amount, 8.37},  {"M_I_OST_CO", v.ostCo.amount, 4.06},
      {"M_FAK_VR", v.fakVr, 274.63},        {"M_I_TRO_SPED", v.troSped.amount, 6.87},
      {"M_I_DEV_PRA", v.devPra.amount, 1.10}, {"M_I_TRO_PREV", v.troPrev.amount, 12.00},
      {"M_P_TRO_PREV", v.troPrev.rate, 4.37}, {"M_I_CARINA", v.carina.amount, 27.46},
      {"M_OST_TRO", v.ostTro, 19.97},       {"M_UK_TRO", v.ukTro, 47.43},
      {"M_NAB_VR", v.nabVr, 322.06},        {"M_VELE_CIJ", v.veleCij, 139.56},
      {"M_PRO_VR", v.proVr, 523.35},        {"M_I_POREZ", v.iPorez, 104.67},
      {"M_I_MARZA", v.marza.amount, 96.62},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(r.got, r.want) << r.name;
}

TEST(KlkIzr, PricesOfManyDecimals) {
  // 0.00125 × 1000 = 1.25: a typed price keeps its decimals; 10 % of it
  // 0.13 (0.125); retail 0.01 × 1000 = 10.00 with VAT 10.00 − 8.00 = 2.00.
  LineTexts t;
  t.cjKn = "0.00125";
  t.kolicina = "1000";
  t.rabat = "10%";
  t.porez = "25.00%";
  t.prCij = "0.01";
  const LineValues v = recompute(ReceiptKind::Domestic, t);
  EXPECT_DOUBLE_EQ(v.iznKn, 1.25);
  EXPECT_DOUBLE_EQ(v.rabat.amount, 0.13);
  EXPECT_DOUBLE_EQ(v.fakVr, 1.12);
  EXPECT_DOUBLE_EQ(v.veleCij, 0.00);  // (1.12 + 0) / 1000
  EXPECT_DOUBLE_EQ(v.iPorez, 2.00);
}

TEST(KlkIzr, UnreadableTextsCountAsZero) {
  // Texts no sheet would store (another program's) recompute as 0, never as
  // another number: the take-over refuses them before it writes anything.
  LineTexts t;
  t.cjKn = "1.2.3";
  t.kolicina = "--1";
  t.porez = "abc%";
  const LineValues v = recompute(ReceiptKind::Domestic, t);
  EXPECT_EQ(v.cjKn, 0);
  EXPECT_EQ(v.kolicina, 0);
  EXPECT_EQ(v.veleCij, 0);
  EXPECT_EQ(v.porezRate, 0);
}

}  // namespace
}  // namespace zolt::receipts
