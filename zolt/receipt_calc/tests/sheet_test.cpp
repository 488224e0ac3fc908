// sheet_test.cpp - the calculation sheets as data: their formulas over the
// rows typed, the input each row takes, broken definitions, and the header
// rates a new line proposes, against figures worked out by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "zolt/core/money.h"
#include "zolt/core/util.h"
#include "zolt/receipt_calc/sheet.h"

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

// The value the posting (and every print) takes for a row of the sheet;
// nullptr for a row with none.
using Posted = double (*)(const LineValues&);
const std::map<int, Posted>& postedRows(ReceiptKind kind) {
  static const std::map<int, Posted> domestic = {
      {5, [](const LineValues& v) { return v.cjKn; }},           {6, [](const LineValues& v) { return v.kolicina; }},
      {7, [](const LineValues& v) { return v.iznKn; }},          {8, [](const LineValues& v) { return v.rabat.amount; }},
      {9, [](const LineValues& v) { return v.csSco.amount; }},   {10, [](const LineValues& v) { return v.fakVr; }},
      {11, [](const LineValues& v) { return v.troTra.amount; }}, {12, [](const LineValues& v) { return v.troOst.amount; }},
      {13, [](const LineValues& v) { return v.ukTro; }},         {14, [](const LineValues& v) { return v.nabVr; }},
      {15, [](const LineValues& v) { return v.marza.amount; }},  {16, [](const LineValues& v) { return v.veleCij; }},
      {17, [](const LineValues& v) { return v.iPorez; }},        {18, [](const LineValues& v) { return v.proVr; }},
      {19, [](const LineValues& v) { return v.proCij; }},
  };
  static const std::map<int, Posted> import = {
      {5, [](const LineValues& v) { return v.cjVal; }},           {6, [](const LineValues& v) { return v.cjKn; }},
      {7, [](const LineValues& v) { return v.kolicina; }},        {8, [](const LineValues& v) { return v.iznKn; }},
      {9, [](const LineValues& v) { return v.rabat.amount; }},    {10, [](const LineValues& v) { return v.csSco.amount; }},
      {11, [](const LineValues& v) { return v.ostCo.amount; }},   {12, [](const LineValues& v) { return v.fakVr; }},
      {13, [](const LineValues& v) { return v.troSped.amount; }}, {14, [](const LineValues& v) { return v.devPra.amount; }},
      {15, [](const LineValues& v) { return v.troPrev.amount; }}, {16, [](const LineValues& v) { return v.carina.amount; }},
      {17, [](const LineValues& v) { return v.ukTro; }},          {18, [](const LineValues& v) { return v.marza.amount; }},
      {19, [](const LineValues& v) { return v.veleCij; }},        {20, [](const LineValues& v) { return v.iPorez; }},
      {21, [](const LineValues& v) { return v.proVr; }},          {22, [](const LineValues& v) { return v.proCij; }},
  };
  return kind == ReceiptKind::Import ? import : domestic;
}

// The texts of a line by the sheet's fields.
LineTexts textsOf(const SheetDef& def, const std::vector<std::string>& texts) {
  std::map<std::string_view, std::string> by;
  for (std::size_t i = 0; i < def.rows.size() && i < texts.size(); ++i) by[def.rows[i].field] = texts[i];
  LineTexts t;
  t.cjVal = by["CJ_VAL"], t.cjKn = by["CJ_KN"], t.kolicina = by["KOLICINA"], t.rabat = by["RABAT"];
  t.csSco = by["CS_SCO"], t.ostCo = by["OST_CO"], t.troSped = by["TRO_SPED"], t.devPra = by["DEV_PRA"];
  t.troPrev = by["TRO_PREV"], t.carina = by["CARINA"], t.troTra = by["TRO_TRA"], t.troOst = by["TRO_OST"];
  t.marza = by["MARZA"], t.velCij = by["VEL_CIJ"], t.porez = by["POREZ"], t.prCij = by["PR_CIJ"];
  return t;
}

TEST(Sheet, WhatTheScreenShowsAgainstWhatIsPosted) {
  // Each line typed into its sheet: the rows whose figure on the screen is
  // not the one the posting and the prints take. The sheet keeps every row
  // unrounded for the rows below it and shows it rounded; the posting rounds
  // each part first. So a row can differ only where a row above it had part
  // of a cent, and the retail value, its VAT and (for the posting) the margin
  // the retail price leaves are other figures altogether.
  const struct Line {
    ReceiptKind kind;
    std::vector<std::string> texts;  // by row; "" for computed rows
    std::set<int> differ;
    std::map<int, std::string> posted;  // by hand
  } lines[] = {
      // Whole cents all through: 250.00, 25.00, 4.50, 220.50, 5.00, 2.21
      // (2.205), costs 7.21, purchase value 227.71, margin 45.54; the
      // retail value the sheet shows, 227.705 + 45.541 + 25 % = 341.56, is
      // not 34.16 × 10 = 341.60, nor its VAT 68.31 the 68.32 in 341.60.
      {ReceiptKind::Domestic,
       {"", "", "", "", "25", "10", "", "10%", "2%", "", "5.00", "1%", "", "", "20%", "27.33", "25.00%", "", "34.16", ""},
       {17, 18},
       {{7, "250.00"}, {10, "220.50"}, {12, "2.21"}, {13, "7.21"}, {14, "227.71"}, {15, "45.54"}, {17, "68.32"}, {18, "341.60"}}},
      // 5 % and 5 % of 5.68 are 0.284 each: costs 0.568 shown 0.57, posted
      // 0.28 + 0.28 = 0.56; the purchase value 6.248 shown 6.25, posted 6.24;
      // the margin 0.6248 and 0.624 both 0.62.
      {ReceiptKind::Domestic,
       {"", "", "", "", "5.68", "1", "", "", "", "", "5%", "5%", "", "", "10%", "6.86", "25.00%", "", "8.58", ""},
       {13, 14, 18},
       {{11, "0.28"}, {12, "0.28"}, {13, "0.56"}, {14, "6.24"}, {15, "0.62"}}},
      // 1.005: the invoice value 1.01 is shown and posted, but the sheet's
      // 50 % discount is half of 1.005 (0.5025, shown 0.50), the posting's
      // half of 1.01 (0.505, 0.51); what is left, 0.5025 and 0.50, is 0.50
      // both ways. The VAT of the wholesale value 0.125625 is shown 0.13, the
      // VAT in the retail value 0.62 − 0.50 posted 0.12.
      {ReceiptKind::Domestic,
       {"", "", "", "", "1.005", "1", "", "50%", "", "", "", "", "", "", "", "0.49", "25.00%", "", "0.62", ""},
       {8, 17, 18},
       {{7, "1.01"}, {8, "0.51"}, {10, "0.50"}, {14, "0.50"}, {17, "0.12"}, {18, "0.62"}}},
      // Three decimals and half a cent: 0.005 × 3 = 0.015, 0.02 both; 50 %
      // of it 0.0075 shown 0.01 and 50 % of 0.02 posted 0.01.
      {ReceiptKind::Domestic,
       {"", "", "", "", "0.005", "3", "", "50%", "", "", "", "", "", "", "", "0.00", "25.00%", "", "0.01", ""},
       {17, 18},
       {{7, "0.02"}, {8, "0.01"}, {10, "0.01"}, {14, "0.01"}, {18, "0.03"}}},
      // A margin the sheet wrote from a price, eight decimals: 34.89041097 %
      // of 12345.67 is 4307.454999999998..., posted 4307.45; the screen's
      // unrounded row holds fifteen digits of it, 4307.45500000000, and
      // shows 4307.46; its retail value 20816.40625 shows 20816.41.
      {ReceiptKind::Domestic,
       {"", "", "", "", "12345.67", "1", "", "", "", "", "", "", "", "", "34.89041097%", "16653.12", "25.00%", "",
        "20816.40", ""},
       {15, 18},
       {{14, "12,345.67"}, {15, "4,307.45"}, {16, "16,653.12"}, {17, "4,163.28"}, {18, "20,816.40"}}},
      // Import: 12.34 at 7.5345 = 92.98 × 3 = 278.94, 3 % 8.37 (8.3682),
      // customs-office costs 1.5 % of 270.5718 = 4.058577 against 1.5 % of
      // 270.57 = 4.06 posted; the customs base 274.630377 shown 274.63;
      // purchase value 322.0577 shown 322.06, as posted, and its 30 % margin
      // 96.62 both; the retail value 523.34375 against 174.45 × 3 = 523.35.
      {ReceiptKind::Import,
       {"", "", "", "", "12.34", "92.98", "3", "", "3%", "", "1.5%", "", "2.5%", "0.4%", "12.00", "10%", "", "30%",
        "139.56", "25.00%", "", "174.45"},
       {21},
       {{8, "278.94"}, {9, "8.37"}, {11, "4.06"}, {12, "274.63"}, {17, "47.43"}, {18, "96.62"}, {20, "104.67"}, {21, "523.35"}}},
  };
  for (const Line& l : lines) {
    std::string error;
    const auto s = CompiledSheet::compile(sheetOf(l.kind), error);
    ASSERT_TRUE(s) << error;
    SCOPED_TRACE(std::string(s->def().name) + " " + l.texts[std::size_t(s->def().quantityRow - 2)]);
    const std::vector<double> shown = run(*s, l.texts);
    // The margin as the sheet has it, on the purchase value: as a wholesale
    // print with RAZ_KLK keeps it.
    const LineValues typed = recompute(l.kind, textsOf(s->def(), l.texts), {true, 'V', true});
    const LineValues posted = recompute(l.kind, textsOf(s->def(), l.texts));
    std::set<int> differ;
    for (const auto& [row, value] : postedRows(l.kind)) {
      const double p = row == s->def().marginRow ? value(typed) : value(posted);
      if (shownResult(shown[std::size_t(row - 1)]) != shownResult(p)) differ.insert(row);
    }
    EXPECT_EQ(differ, l.differ);
    for (const auto& [row, want] : l.posted) {
      const double p = postedRows(l.kind).at(row)(row == s->def().marginRow ? typed : posted);
      EXPECT_EQ(core::trim(shownResult(p)), want) << "row " << row;
    }
  }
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
