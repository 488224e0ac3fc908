// sheet_test.cpp - the calculation sheets as data: their formulas over the
// rows typed, the input each row takes, broken definitions, and the header
// rates a new line proposes, against figures worked out by hand.
#include <gtest/gtest.h>

#include <set>

#include "zolt/core/money.h"
#include "zolt/receipts/sheet.h"

namespace zolt::receipts {
namespace {

// Runs a sheet's rows from the top with the texts given (computed rows
// take none); the results by row.
std::vector<double> run(const CompiledSheet& s, const std::vector<std::string>& texts) {
  std::vector<double> results;
  for (int n = 1; n <= s.rows(); ++n) {
    const std::string text = std::size_t(n - 1) < texts.size() ? texts[std::size_t(n - 1)] : "";
    if (s.row(n).input == Input::Text) {
      results.push_back(0);
      continue;
    }
    const CompiledSheet::Result r = s.evaluate(n, text, results);
    EXPECT_EQ(r.status, CompiledSheet::Result::Ok) << "row " << n << " " << text << " " << r.message;
    results.push_back(r.value);
  }
  return results;
}

TEST(Sheet, DomesticRowsProposeTheRetailPrice) {
  std::string error;
  const auto s = CompiledSheet::compile(domesticSheet(), error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->rows(), 20);
  // Price 25, quantity 10, 10 % discount 25.00, 2 % cash discount of 225.00
  // = 4.50, net 220.50, margin 20 % 44.10, VAT 25 % of 264.60 = 66.15,
  // retail value 330.75: the retail price proposed 33.08.
  const std::vector<double> r = run(*s, {"", "", "", "", "25", "10", "", "10%", "2%", "", "", "", "", "", "20%",
                                         "26.46", "25.00%", "", "33.08", ""});
  const struct {
    int row;
    double want;
  } rows[] = {{7, 250}, {8, 25}, {9, 4.5}, {10, 220.5}, {13, 0}, {14, 220.5}, {15, 44.1}, {17, 66.15}, {18, 330.75}};
  for (const auto& c : rows) EXPECT_NEAR(r[std::size_t(c.row - 1)], c.want, 1e-9) << "row " << c.row;
  EXPECT_DOUBLE_EQ(money::round2(r[17] / r[5]), 33.08);
  EXPECT_EQ(sheetText(r[17] / r[5]), "33.08          ");
  // The wholesale price proposed: ROUND(220.50 / 10 + 44.10 / 10, 2).
  EXPECT_DOUBLE_EQ(money::round2(r[13] / 10 + r[14] / 10), 26.46);
}

TEST(Sheet, ImportRowsOfTheReceiptExample) {
  std::string error;
  const auto s = CompiledSheet::compile(importSheet(), error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->rows(), 22);
  // 3 at 92.98 (12.34 at 7.5345), 3 % discount, customs-office costs 1.5 %,
  // forwarding 2.5 %, currency costs 0.4 %, transport 12.00, duty 10 %.
  const std::vector<double> r = run(*s, {"", "", "", "", "12.34", "92.98", "3", "", "3%", "", "1.5%", "", "2.5%",
                                         "0.4%", "12.00", "10%", "", "30%", "", "25.00%", "", "174.45"});
  EXPECT_NEAR(r[7], 278.94, 1e-9);
  EXPECT_NEAR(r[11], 278.94 - 8.3682 + 270.5718 * 0.015, 1e-9);  // the customs base, unrounded
  EXPECT_NEAR(r[16], r[11] * 0.129 + 12.00, 1e-9);              // the costs: 12.9 % of it and the transport
}

TEST(Sheet, WhatEachRowTakes) {
  std::string error;
  const auto s = CompiledSheet::compile(domesticSheet(), error);
  ASSERT_TRUE(s);
  std::vector<double> above(19, 0);
  above[6] = 250;
  struct Case {
    int row;
    const char* text;
    CompiledSheet::Result::Status status;
    double value;
  } cases[] = {
      {5, "25", CompiledSheet::Result::Ok, 25},        {5, "12,5", CompiledSheet::Result::Refused, 0},
      {5, "1.2.3", CompiledSheet::Result::Refused, 0}, {5, "0", CompiledSheet::Result::Refused, 0},
      {6, "", CompiledSheet::Result::Refused, 0},      {5, "10%", CompiledSheet::Result::Refused, 0},
      {8, "10%", CompiledSheet::Result::Ok, 25},       {8, "7.5", CompiledSheet::Result::Ok, 7.5},
      {8, "abc%", CompiledSheet::Result::Refused, 0},  {8, "%", CompiledSheet::Result::Refused, 0},
      {8, "--1", CompiledSheet::Result::Refused, 0},   {8, "", CompiledSheet::Result::Ok, 0},
      {16, "5-", CompiledSheet::Result::Refused, 0},   {17, "25", CompiledSheet::Result::Refused, 0},
  };
  for (const Case& c : cases) {
    const CompiledSheet::Result r = s->evaluate(c.row, c.text, std::vector<double>(above.begin(), above.begin() + (c.row - 1)));
    EXPECT_EQ(r.status, c.status) << c.row << " \"" << c.text << "\"";
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.row << " \"" << c.text << "\"";
  }
}

TEST(Sheet, BrokenDefinitionsKeepTheSheetClosed) {
  struct Case {
    const char* formula;
    const char* message;  // part of the error; "" when it compiles
  } cases[] = {
      {"medju_rez[1]*(", "red 3: formula \"medju_rez[1]*(\" se ne može izračunati"},
      {"medju_rez[0]+1", "navodi red 0 koji nije iznad njega"},
      {"medju_rez[3]", "navodi red 3 koji nije iznad njega"},
      {"medju_rez[4]", "navodi red 4 koji nije iznad njega"},
      {"NEMA_FJE(medju_rez[1])", "red 3: formula \"NEMA_FJE(medju_rez[1])\" se ne može izračunati"},
      {"medju_rez[n]", "ne navodi red brojem"},
      {"medju_rez[2]/0", ""},
  };
  for (const Case& c : cases) {
    SheetDef def{"PROBA", ReceiptKind::Domestic, {}, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    def.rows = {{"CJ_KN", Input::Amount, "rez_unos", ""},
                {"KOLICINA", Input::Amount, "rez_unos", ""},
                {"", Input::Computed, c.formula, ""}};
    std::string error;
    const auto s = CompiledSheet::compile(def, error);
    if (*c.message == 0) {
      ASSERT_TRUE(s) << error;
      // Division by zero still gives 0.
      const CompiledSheet::Result r = s->evaluate(3, "", {5, 0});
      EXPECT_EQ(r.status, CompiledSheet::Result::Ok);
      EXPECT_EQ(r.value, 0);
      continue;
    }
    EXPECT_FALSE(s) << c.formula;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("Kalkulacija PROBA"), std::string::npos) << error;
  }
  // A text result is no price: the row and its formula are told.
  SheetDef def{"PROBA", ReceiptKind::Domestic, {}, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  def.rows = {{"CJ_KN", Input::Amount, "rez_unos", ""}, {"", Input::Computed, "STR(medju_rez[1])", ""}};
  std::string error;
  const auto s = CompiledSheet::compile(def, error);
  ASSERT_TRUE(s) << error;
  const CompiledSheet::Result r = s->evaluate(2, "", {7});
  EXPECT_EQ(r.status, CompiledSheet::Result::Failed);
  EXPECT_NE(r.message.find("red 2: formula \"STR(medju_rez[1])\""), std::string::npos) << r.message;
}

TEST(Sheet, RowsCarriedToTheNextLine) {
  // The discounts, the costs and the margin; each under a letter of its own.
  const struct {
    const SheetDef* def;
    std::vector<int> rows;
  } sheets[] = {{&domesticSheet(), {8, 9, 11, 12, 15}}, {&importSheet(), {9, 10, 11, 13, 14, 15, 16, 18}}};
  for (const auto& s : sheets) {
    std::vector<int> carried;
    std::string letters;
    for (int n = 1; n <= int(s.def->rows.size()); ++n)
      if (s.def->rows[std::size_t(n - 1)].carried()) {
        carried.push_back(n);
        letters += s.def->rows[std::size_t(n - 1)].headerRate;
      }
    EXPECT_EQ(carried, s.rows) << s.def->name;
    EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), letters.size()) << s.def->name << " " << letters;
  }
}

TEST(Sheet, HeaderRatesOfANewLine) {
  HeaderAmounts h;
  h.vrKn = 1234.56;
  h.rabat = 61.73;
  h.csSco = 23.46;
  h.trTra = 45.67;
  h.trOst = 12.34;
  const struct {
    char letter;
    const char* text;
  } cases[] = {{'D', "      5.000162%"}, {'C', "      2.000290%"}, {'T', "      3.973481%"}, {'O', "      1.073632%"}};
  for (const auto& c : cases) EXPECT_EQ(headerRate(ReceiptKind::Domestic, c.letter, h), c.text) << c.letter;
  // Nothing to spread over: the zero rates of each kind, and 0 for a division by zero.
  const HeaderAmounts none;
  EXPECT_EQ(headerRate(ReceiptKind::Domestic, 'T', none), "      0.000000%");
  EXPECT_EQ(headerRate(ReceiptKind::Import, 'S', none), "     0.0000000%");
  EXPECT_EQ(headerRate(ReceiptKind::Import, 'D', none), "      0.000000%");
}

}  // namespace
}  // namespace zolt::receipts
