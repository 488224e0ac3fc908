// reports_test.cpp - the retail business reports headless on a copy of the
// test demo: statistics, receipt lists, reprints, recapitulations and the
// cashier list over one small archive, with amounts worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/retail/business_reports.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/recaps.h"
#include "zolt/retail/receipt_lists.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/statistics.h"
#include "zolt/retail/tests/print_text.h"
#include "zolt/retail/tests/retail_fixture.h"

namespace zolt::retail {
namespace {

using namespace testing;
namespace dates = platform::dates;

// One archive line per entry, mapped in SetUp onto the MALOPROD columns in declaration order;
// amount is IZNOS as stored, already less the discount, and purchase and wholesale are NABVR and
// VELVR.
struct ArchLine {
  const char* number;
  int month, day;
  const char* time;
  const char* code;
  const char* name;
  double qty, price, discount, rate, amount;
  const char* group;
  const char* mark;
  const char* status;
  double purchase, wholesale;
  const char* cashier;
};

// The fixture archive. Line 1: 3 × 3.33 = 9.99, 7.5 % → R 0.75, G 9.24,
// N ROUND(9.24 / 1.13) = 8.18, VAT 1.06. Line 2: marked, NABVR 0: G 20.00,
// N 16.00, VAT 4.00. Receipt 2 is one service of 100.00 at 25 %: N 80.00,
// VAT 20.00. Line 4: 3.33 at 13 %: N 2.95, VAT 0.38. Line 5: 5.00 at 5 %:
// N 4.76, VAT 0.24.
const ArchLine kArchive[] = {
    {"0000001", 2, 10, "09:15:00", "1001", "Kava", 3, 3.33, 7.5, 13, 9.24, "A", " ", " ", 2.00, 2.80, "Ana Mornar"},
    {"0000001", 2, 10, "09:15:00", "2001", "Sok", 2, 10.00, 0, 25, 20.00, "B", "X", " ", 0, 6.00, "Ana Mornar"},
    {"0000002", 2, 11, "14:30:00", "6001", "Usluga", 1, 100.00, 0, 25, 100.00, "C", " ", "U", 0, 0, "Marko Peri"},
    {"0000003", 3, 1, "18:05:00", "1001", "Kava", 1, 3.33, 0, 13, 3.33, "A", " ", " ", 2.00, 2.80, "Ana Mornar"},
    {"0000003", 3, 1, "18:05:00", "3001", "Kruh", 4, 1.25, 0, 5, 5.00, "D", " ", " ", 1.00, 1.10, "Ana Mornar"},
};

// Each test starts from MALOPROD and MALO_P emptied and refilled from kArchive and three headers.
// Tests script keys on kit(), call run() to execute a routine, and then read figures out of the
// print bytes with lines, lastColumn and lineOf.
class ReportsTest : public RetailTest {
 protected:
  // The base SetUp must come first because it provides the copied demo; only then are the
  // variables set, the routines registered and the two tables rebuilt.
  void SetUp() override {
    RetailTest::SetUp();
    core::setVarText("NORMAL", "");
    core::setVarText("USKI", "");
    core::setVarText("CRTA", "-");
    core::setVarText("MULICA", "Obala 1");
    core::setVarText("MPBR", "21000");
    core::setVarText("MMJESTO", "Split");
    // The open wait is lowered for these tests; TearDown puts it back to 3.
    core::setOpenWait(0.2);
    registerRetailRoutines();
    // Rebuilding both tables in every test keeps rows appended by one test (STORNO receipts, extra
    // MALO_P headers) out of the next.
    empty("MALOPROD", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    empty("MALO_P", {"malo_p"});
    std::vector<Row> rows;
    for (const ArchLine& l : kArchive)
      rows.push_back({{"BR_MALO", C(l.number)}, {"DATUM", D(2026, l.month, l.day)}, {"VRIJEME", C(l.time)},
                      {"SIF_PRO1", C(l.code)}, {"NAZIV1", C(l.name)}, {"KOLICINA", N(l.qty)}, {"CIJENA", N(l.price)},
                      {"RABAT", N(l.discount)}, {"POREZ", N(l.rate)}, {"IZNOS", N(l.amount)}, {"GRPR", C(l.group)},
                      {"X", C(l.mark)}, {"STATUS", C(l.status)}, {"NABVR", N(l.purchase)}, {"VELVR", N(l.wholesale)},
                      {"BLAGAJNIK", C(l.cashier)}});
    // The four index names are passed with the rows so the MALOPROD indexes stay in step with the
    // appended data.
    append("MALOPROD", rows, "DBFVAR", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    // Payments per receipt: 1 is cash 30.00 with 0.76 back, 2 is card 100.00, 3 is cheque 8.33.
    // The second receipt list sums these as 30.00 − 0.76 = 29.24, 8.33 and 100.00.
    append("MALO_P",
           {header("0000001", 2, 10, 30.00, 0.76, 0, 0), header("0000002", 2, 11, 0, 0, 0, 100.00),
            header("0000003", 3, 1, 0, 0, 8.33, 0)},
           "DBFVAR", {"malo_p"});
  }
  void TearDown() override {
    core::setOpenWait(3);
    RetailTest::TearDown();
  }

  // A MALO_P header row; time, cashier and both fiscal fields are the same for every header, so
  // only number, date and payments tell receipts apart.
  static Row header(const char* number, int month, int day, double cash, double back, double cheque, double card) {
    return {{"BR_MALO", C(number)},   {"DATUM", D(2026, month, day)}, {"IZN_CASH", N(cash)}, {"VRACENO", N(back)},
            {"IZN_CEK", N(cheque)},   {"IZN_CARD", N(card)},          {"VRIJEME", C("10:00:00")},
            {"BLAGAJNIK", C("Ana Mornar")}, {"FISK_PROST", C("1")}, {"FISK_NAPL", C("1")}};
  }

  // Runs a routine by name; the print file it took, "" when it took none.
  std::string run(const std::string& routine) {
    // By-name form: the routine string both selects the routine and labels any failure.
    return run(routine, [&] { core::runRoutine(routine); });
  }
  // Runs body after the keys were scripted, turns each entry of kit().report() into a test failure
  // with a screen dump, and returns the last print's bytes.
  std::string run(const std::string& routine, const std::function<void()>& body) {
    // A print is detected by NAZIV changing across the run; when it stays the same, "" is returned
    // even if the routine ended normally.
    const std::string before = core::varText("NAZIV");
    body();
    for (const std::string& f : kit().report()) ADD_FAILURE() << routine << ": " << f << "\n" << kit().dump();
    if (core::varText("NAZIV") == before) return {};
    return lastPrintBytes();
  }

  // Splits on '\n' and drops a trailing '\r', so CRLF prints compare like LF ones. A last line
  // without a break is still kept, and an empty print gives no lines.
  static std::vector<std::string> lines(const std::string& print) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(print);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  // The field at columns [col, col + width) of the last line reaching that far.
  static std::string lastColumn(const std::string& print, std::size_t col, std::size_t width) {
    // Scanning from the bottom makes the totals line win over the data lines above it. Lines no
    // longer than col, or blank in that field, are skipped; substr clips a field that runs past
    // the line's end.
    const std::vector<std::string> ls = lines(print);
    for (auto it = ls.rbegin(); it != ls.rend(); ++it)
      if (it->size() > col && core::trim(it->substr(col, width)) != "") return core::trim(it->substr(col, width));
    return {};
  }
  // The line of the print that begins with `start` (after a line break), "\r" dropped.
  static std::string lineOf(const std::string& print, const std::string& start) {
    // Searching for "\n" + start anchors the match at a line start, so the first line of the print
    // is never matched.
    const std::size_t at = print.find("\n" + start);
    if (at == std::string::npos) return {};
    // When no later '\n' exists, npos − at − 1 wraps to a huge count and substr takes the rest of
    // the print.
    std::string l = print.substr(at + 1, print.find('\n', at + 1) - at - 1);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
  }
  static bool has(const std::string& text, const std::string& utf8) {
    // The UTF-8 needle goes through core::t852 before the search, so names with č or đ are
    // compared in the print's own form.
    return text.find(core::t852(utf8)) != std::string::npos;
  }

  // A field typed anew ("" keeps the proposal); a field typed full is left
  // by itself, a shorter one by Enter.
  void field(const std::string& v, std::size_t width) {
    // Enter alone keeps the proposed value.
    if (v.empty()) {
      kit().keys("Enter");
      return;
    }
    kit().keys("Ctrl+Y").type(v);
    // A value filling the width leaves the field on its own, so an extra Enter would land on the
    // next field. "0000002" at width 7 gets none; "A" at width 10 gets one.
    if (v.size() < width) kit().keys("Enter");
  }
  // The criteria form: one entry per field.
  void criteria(const std::vector<std::string>& values) {
    // Widths follow the field order BR_OD … M_X listed in the statistics test; values beyond the
    // ones given send no keys, so callers resize to 11 for a full pass.
    static const std::size_t widths[] = {7, 7, 6, 6, 15, 15, 10, 10, 4, 4, 1};
    for (std::size_t i = 0; i < values.size(); ++i) field(values[i], widths[i]);
  }
};

// ------------------------------------------------------------ statistics

TEST_F(ReportsTest, GeneralStatisticsCriteriaGiveTheirLinesAndTotalsToTheCent) {
  // Expected figures are the strings as printed, with two decimals.
  struct Case {
    const char* what;
    std::vector<std::string> fields;  // BR_OD BR_DO DAT_OD DAT_DO SIF_OD SIF_DO GR_OD GR_DO TIM_OD TIM_DO M_X
    std::vector<std::string> receipts;
    const char *quantity, *discount, *net, *vat, *gross;
  };
  // Defaults: gross 9.24+20.00+100.00+3.33+5.00 = 137.57, net 8.18+16.00+80.00+2.95+4.76 = 111.89,
  // quantity 3+2+1+1+4 = 11. "b" drops the marked line (137.57 − 20.00 = 117.57); 14:00–23:59
  // keeps receipts 2 and 3 (100+3.33+5 = 108.33); groups A–B give 9.24+20+3.33 = 32.57; code 1001
  // gives 9.24+3.33 = 12.57.
  const Case cases[] = {
      {"defaults", {}, {"0000001", "0000002", "0000003"}, "11.00", "0.75", "111.89", "25.68", "137.57"},
      {"unmarked (b)", {"", "", "", "", "", "", "", "", "", "", "b"}, {"0000001", "0000002", "0000003"}, "9.00",
       "0.75", "95.89", "21.68", "117.57"},
      {"marked (X)", {"", "", "", "", "", "", "", "", "", "", "X"}, {"0000001"}, "2.00", "0.00", "16.00", "4.00",
       "20.00"},
      {"one receipt", {"0000002", "0000002"}, {"0000002"}, "1.00", "0.00", "80.00", "20.00", "100.00"},
      {"afternoon", {"", "", "", "", "", "", "", "", "1400", "2359"}, {"0000002", "0000003"}, "6.00", "0.00", "87.71",
       "20.62", "108.33"},
      {"March", {"", "", "010326", "020326"}, {"0000003"}, "5.00", "0.00", "7.71", "0.62", "8.33"},
      {"groups A-B", {"", "", "", "", "", "", "A", "B"}, {"0000001", "0000003"}, "6.00", "0.75", "27.13", "5.44",
       "32.57"},
      {"one code", {"", "", "", "", "1001", "1001"}, {"0000001", "0000003"}, "4.00", "0.75", "11.13", "1.44",
       "12.57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MALOPROD is reopened before each case and every work area is closed after it, so each case
    // starts from the same state.
    ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
    std::vector<std::string> fields = c.fields;
    // Missing fields become "", which field() answers with Enter, keeping the proposal.
    fields.resize(11);
    criteria(fields);
    kit().keys("Esc");  // the output menu
    const std::string print = run("MAL_ST1");
    (void)platform::tables::workAreas().closeAll();
    ASSERT_FALSE(print.empty()) << kit().dump();
    for (const char* n : {"0000001", "0000002", "0000003"}) {
      const bool listed = std::find(c.receipts.begin(), c.receipts.end(), std::string(n)) != c.receipts.end();
      // A receipt counts as listed only when its number starts a line, so a number appearing
      // inside other text does not count.
      EXPECT_EQ(print.find(std::string("\n") + n) != std::string::npos, listed) << n << "\n" << print;
    }
    // Totals columns: quantity 55, discount 66, net 77, VAT 90, gross 101; lastColumn reads them
    // from the last line that fills them.
    EXPECT_EQ(lastColumn(print, 55, 10), c.quantity) << print;
    EXPECT_EQ(lastColumn(print, 66, 10), c.discount);
    EXPECT_EQ(lastColumn(print, 77, 12), c.net);
    EXPECT_EQ(lastColumn(print, 90, 12), c.vat);
    EXPECT_EQ(lastColumn(print, 101, 12), c.gross);
  }
}

// Amounts are in cents: 3 × 3.33 = 999; 7.5 % of that is 74.925 → 75; gross 924; net 924 / 1.13 =
// 817.7 → 818; VAT 106. The margin is 3 × (2.80 − 2.00) = 240, which is 40 % of the purchase
// price. With no purchase price the percentage is 0 rather than a division by zero.
TEST_F(ReportsTest, TheDiscountedLineAndTheLineWithoutPurchasePrice) {
  StatLine l;
  l.quantity = 3, l.price = 3.33, l.discount = 7.5, l.rate = 13, l.purchase = 2, l.wholesale = 2.8;
  StatAmounts a = statAmounts(l);
  EXPECT_EQ(a.amount, 999);
  EXPECT_EQ(a.discount, 75);
  EXPECT_EQ(a.gross, 924);
  EXPECT_EQ(a.net, 818);
  EXPECT_EQ(a.vat, 106);
  EXPECT_EQ(a.margin, 240);
  EXPECT_DOUBLE_EQ(a.marginPercent, 40);
  l.purchase = 0;
  EXPECT_DOUBLE_EQ(statAmounts(l).marginPercent, 0);
}

// GRPR gets groups A–D while the range is A–C. Every group heading still prints, including D, but
// only lines of A–C are listed and summed.
TEST_F(ReportsTest, GroupsAToCPrintEveryRegisterGroupAndOnlyTheirLines) {
  empty("GRPR", {"grpr"});
  append("GRPR", {{{"GR_PR", C("A")}}, {{"GR_PR", C("B")}}, {{"GR_PR", C("C")}}, {{"GR_PR", C("D")}}}, "DBFVAR",
         {"grpr"});
  ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
  // The group range is asked before the criteria form, as two 10-wide fields.
  field("A", 10);
  field("C", 10);
  criteria(std::vector<std::string>(11));
  kit().keys("Esc");
  const std::string print = run("MAL_ST8");
  for (const char* g : {"A", "B", "C", "D"})
    EXPECT_TRUE(has(print, std::string("Grupa proizvoda: ") + g)) << g << "\n" << print;
  EXPECT_TRUE(has(print, "1001"));
  EXPECT_TRUE(has(print, "6001"));
  // Kruh (3001) is in group D, which is why 5.00 is missing from the grand total.
  EXPECT_FALSE(has(print, "3001")) << "group D is outside the range";
  // Grand total: 9.24 + 20.00 + 100.00 + 3.33.
  EXPECT_EQ(lastColumn(print, 105, 12), "132.57") << print;
  // Group D's heading stands with nothing under it but its zero totals.
  const std::size_t d = print.find("Grupa proizvoda: D");
  ASSERT_NE(d, std::string::npos);
  // Searching from D's heading onward shows that no Kruh line appears there.
  EXPECT_EQ(print.find("Kruh", d), std::string::npos);
}

TEST_F(ReportsTest, AGroupThatIsNotInTheArchiveIsTold) {
  ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
  field("Q", 10);
  field("Z", 10);
  // A range that matches no archive group produces a message on row 24; Enter acknowledges it and
  // the routine prints nothing.
  kit().expectRowContains(24, "UNESENA GRUPA PROIZV. NIJE PRONAĐENA !").keys("Enter");
  EXPECT_EQ(run("MAL_ST8"), "");
}

TEST_F(ReportsTest, BadInputIsRefusedAndEscWritesNothing) {
  // "to" below "from" in every pair of the criteria: refused, then Esc.
  ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
  // The "to" number is lower than the "from" number, which triggers the message below; Enter
  // dismisses it and Esc abandons the form.
  field("0000005", 7);
  field("0000004", 7);
  kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
  kit().keys("Esc");
  EXPECT_EQ(run("MAL_ST1"), "");
  // Esc at each question of each statistic and list.
  struct Case {
    const char* routine;
    const char* before;
  };
  const Case cases[] = {
      {"MAL_ST1", ""},      {"MAL_ST5", ""},        {"MAL_ST5", "Enter Enter"}, {"MAL_ST6", ""},
      {"MAL_ST6", "Enter Enter"}, {"MAL_ST7", ""},  {"MAL_ST8", ""},            {"MAL_PBLR", ""},
      {"MAL_PBLR2", ""},    {"REK_PROMBL", ""},     {"MAL_RREK", ""},           {"MAL_RREK", "Enter Enter"},
      {"FAK_KOLR", ""},     {"FAK_KOLR2", "Enter Enter"}, {"MAL_REK", ""},       {"MAL_ISTR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " after '" + c.before + "'");
    ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
    // An empty before sends only Esc, at the first question; "Enter Enter" reaches a later
    // question before escaping.
    if (*c.before) kit().keys(c.before);
    kit().keys("Esc");
    EXPECT_EQ(run(c.routine), "");
    (void)platform::tables::workAreas().closeAll();
  }
  // Checks that none of the escaped routines added or removed archive rows: the count is still the
  // five of kArchive.
  EXPECT_EQ(live("MALOPROD").size(), std::size(kArchive));
}

TEST_F(ReportsTest, ADamagedArchiveIsToldByNameAndEndsTheItem) {
  {
    // Opening for in|out edits the file in place without truncating it; the inner block closes the
    // stream before the routine reads the table.
    std::fstream f(dir_ / "JADRAN" / "DBF" / "MALOPROD.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    // The first 12 bytes of the table file are overwritten.
    f.write("\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\x01\x00", 12);
  }
  kit().keys("Enter");  // "Općenito"
  kit().check("the message names the file", [](const platform::console::Screen& s) {
    return s.rowText(24).find("MALOPROD") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  EXPECT_EQ(run("MAL_STAT"), "");
}

// ------------------------------------------------------------ cashiers

TEST_F(ReportsTest, TheCashierListPutsTheLargestTurnoverFirst) {
  // The cashier list is scripted with two Enters and then Esc at the output menu.
  kit().keys("Enter Enter Esc");
  const std::string print = run("REK_PROMBL");
  const std::size_t marko = print.find(core::t852("Marko Perić")), ana = print.find("Ana Mornar"),
                    ivana = print.find(core::t852("Ivana Kovač"));
  ASSERT_NE(marko, std::string::npos) << print;
  ASSERT_NE(ana, std::string::npos);
  // Order is checked by byte position in the print: Marko's 100.00 comes before Ana's 37.57.
  EXPECT_LT(marko, ana);
  EXPECT_LT(ana, ivana);
  // Ana: 9.24 + 20.00 + 3.33 + 5.00; Marko: the service.
  EXPECT_NE(print.find("37.57", ana), std::string::npos);
  EXPECT_NE(print.find("100.00", marko), std::string::npos);
}

// ------------------------------------------------------------ receipt lists

TEST_F(ReportsTest, ReceiptListOfADayWithOneService) {
  // From and to are both 11.02.26, so only receipt 2 falls in the range.
  field("110226", 6);
  field("110226", 6);
  kit().keys("Enter Esc");
  const std::string print = run("MAL_PBLR");
  // Number, two blanks and the formatted date make a key that only the receipt's data line can
  // begin with.
  const std::string row = "0000002  " + dates::dtoc(dates::fromYmd(2026, 2, 11));
  const std::size_t at = print.find(row);
  ASSERT_NE(at, std::string::npos) << print;
  const std::string line = print.substr(at, print.find('\n', at) - at);
  //                 cash  cheque card   purchase net  margin VAT    discount services retail
  const char* want[] = {"0.00", "0.00", "100.00", "0.00", "0.00", "0.00", "20.00", "0.00", "100.00", "100.00"};
  // The ten figures after that key are read as blank-separated words in the order of want.
  std::istringstream in(line.substr(row.size()));
  for (const char* w : want) {
    std::string got;
    in >> got;
    EXPECT_EQ(got, w) << line;
  }
  EXPECT_EQ(print.find("0000001"), std::string::npos);
}

TEST_F(ReportsTest, ReceiptListTwoSumsShelfValueAndCashLessChange) {
  // Statistics-style totals: the row is found as the last line starting with 17 blanks, since the
  // totals carry no number or date.
  kit().keys("Enter Enter Enter Esc");
  const std::string print = run("MAL_PBLR2");
  ASSERT_TRUE(has(print, "Popis blag. računa (2)")) << print;
  // The totals: cash 30.00 − 0.76, cheque 8.33, card 100.00, shelf value
  // 9.99 + 20.00 + 100.00 + 3.33 + 5.00, retail 137.57.
  const std::vector<std::string> ls = lines(print);
  std::string totals;
  for (auto it = ls.rbegin(); it != ls.rend() && totals.empty(); ++it)
    if (it->rfind(std::string(17, ' '), 0) == 0) totals = *it;
  std::istringstream in(totals);
  std::vector<std::string> got{std::istream_iterator<std::string>(in), {}};
  ASSERT_EQ(got.size(), 10u) << totals;
  EXPECT_EQ(got[0], "29.24");
  EXPECT_EQ(got[1], "8.33");
  EXPECT_EQ(got[2], "100.00");
  EXPECT_EQ(got[3], "138.32");
  EXPECT_EQ(got[9], "137.57");
}

// ------------------------------------------------------------ reprints

TEST_F(ReportsTest, ReprintOfACancelledReceiptTakesItsLinesFromStorno) {
  // Receipt 9 exists only in STORNO and in a MALO_P header, so its lines can come from nowhere but
  // STORNO.
  append("STORNO",
         {{{"BR_MALO", C("0000009")}, {"DATUM", D(2026, 2, 20)}, {"SIF_PRO1", C("7001")}, {"NAZIV1", C("Stornirani čaj")},
           {"KOLICINA", N(2)}, {"CIJENA", N(4.50)}, {"POREZ", N(13)}, {"IZNOS", N(9.00)}}},
         "DBFVAR", {"STORNO"});
  append("MALO_P", {header("0000009", 2, 20, 9.00, 0, 0, 0)}, "DBFVAR", {"malo_p"});
  core::setVar("MALISP", platform::Value::number(1));
  field("9", 7);
  kit().keys("Esc");
  // The body overload calls the function directly with its argument; the name only labels
  // failures.
  const std::string print = run("MAL_ISBR", [] { MAL_ISBR('S'); });
  EXPECT_TRUE(has(print, "Stornirani čaj")) << print;
  EXPECT_TRUE(has(print, "9.00"));
}

TEST_F(ReportsTest, AnUnknownNumberAndAHeaderWithoutLines) {
  // Number 77 has no header; the alert must be shown before Enter dismisses it.
  field("77", 7);
  kit().check("alert", [](const platform::console::Screen& s) {
    return s.dump().find("Račun nije pronađen") != std::string::npos ? std::string() : s.dump();
  });
  kit().keys("Enter");
  EXPECT_EQ(run("MAL_ISBR", [] { MAL_ISBR('P'); }), "");
  // Header 8 has lines in no table, which gives the second message instead of a print.
  append("MALO_P", {header("0000008", 2, 21, 5.00, 0, 0, 0)}, "DBFVAR", {"malo_p"});
  field("8", 7);
  kit().check("mal_ibr7", [](const platform::console::Screen& s) {
    return s.dump().find("nema stavki u arhivi") != std::string::npos ? std::string() : s.dump();
  });
  kit().keys("Enter");
  EXPECT_EQ(run("MAL_ISBR", [] { MAL_ISBR('P'); }), "");
}

// The receipt-printer layouts of the reprint through the real print bridge
// to the private CUPS daemon: one raw job per layout carrying the receipt
// file as CONV_MAL re-coded it.
TEST_F(ReportsTest, ReceiptPrinterLayoutsOfTheReprintReachThePrinter) {
  // One private queue named blagajna; without a usable daemon the test is skipped.
  tiskalo::test::PrivateCups cups({"blagajna"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  const char* old = std::getenv("PATH");
  const std::string keepPath = old ? old : "/usr/bin:/bin";
  ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + keepPath).c_str(), 1);
  kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
  // SETUP sends the receipt printer output to RACUN.TXT with code page WIN, then is closed so the
  // routine reads the new values.
  ASSERT_TRUE(core::openTable("DBF2VAR", "SETUP", "SETUP", true, 1));
  auto& setup = *platform::tables::workAreas().find("SETUP");
  ASSERT_TRUE(setup.goTop().isOk());
  ASSERT_TRUE(setup.replace("MPRNTER", C("RACUN.TXT")).isOk());
  ASSERT_TRUE(setup.replace("MAL_CP", C("WIN")).isOk());
  core::closeTable("SETUP");
  // The queue named in M_TISKOV2 must match the daemon's queue for the jobs to arrive there.
  core::setVarText("M_TISKOV2", "/S /RAW /SEL'blagajna'");
  std::vector<std::string> written;
  // Receipt 3 is reprinted once per layout; RACUN.TXT is read after each run, so written[i] is the
  // file of the i-th layout.
  for (int layout : {2, 4, 5, 6}) {
    SCOPED_TRACE(layout);
    core::setVar("MALISP", platform::Value::number(layout));
    field("3", 7);
    (void)run("MAL_ISBR", [] { MAL_ISBR('P'); });
    std::ifstream f(dir_ / "RACUN.TXT", std::ios::binary);
    written.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // Kruh of receipt 3, its total 8.33.
    EXPECT_NE(written.back().find("Kruh"), std::string::npos) << written.back();
    // 8.33 is 3.33 + 5.00, the total of receipt 3.
    EXPECT_NE(written.back().find("8.33"), std::string::npos);
  }
  const std::vector<std::string> jobs = cups.Jobs("blagajna", 4);
  ASSERT_EQ(jobs.size(), 4u);
  // Jobs come back in submission order and each must equal its layout's file byte for byte.
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i], written[i]) << "layout job " << i;
  ::setenv("PATH", keepPath.c_str(), 1);
}

// ------------------------------------------------------------ recapitulations

TEST_F(ReportsTest, TwoLinesOfOneProductMakeOneRowAtTheFirstPrice) {
  // Fields are code, name, price, quantity, amount in cents. The two 1001 lines merge to quantity
  // 3 + 1 = 4 at the first price, 3.33; the test expects the amount to stay at the first line's
  // 999.
  const std::vector<QuantityLine> rows =
      quantityRows({{"1001", "Kava", 3.33, 3, 999}, {"2001", "Sok", 10, 2, 2000}, {"1001", "Kava", 2.99, 1, 299}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "1001");
  EXPECT_DOUBLE_EQ(rows[0].quantity, 4);
  EXPECT_DOUBLE_EQ(rows[0].price, 3.33);
  EXPECT_EQ(rows[0].amount, 999);
}

TEST_F(ReportsTest, RetailRecapThroughItsScreens) {
  kit().keys("Enter Enter");                        // every group
  criteria(std::vector<std::string>(11));           // the statistics' criteria as proposed
  kit().keys("Esc");
  const std::string print = run("MAL_RREK");
  ASSERT_TRUE(has(print, "Količinska rekapitulacija prodaje u maloprodaji")) << print;
  // 1001 sold 3 and 1: one row of 4.
  const std::string row = lineOf(print, "1001 ");
  ASSERT_GT(row.size(), 59u) << print;
  EXPECT_EQ(core::trim(row.substr(59)), "4.000");
}

TEST_F(ReportsTest, TheConsignmentListAddsInvoiceAndTillQuantities) {
  // Invoice 5 falls in this year; invoice 6 is dated the previous year.
  const auto& fakt = "FAKT_ARH";
  empty(fakt, {"fakt_arh", "fakt_ar2", "fakt_ar3"});
  append(fakt,
         {{{"BR_FAK", N(5)}, {"DAT_FAK", D(2026, 2, 15)}, {"SIF_PRO1", C("1001")}, {"NAZIV1", C("Kava")},
           {"KOLICINA", N(10)}, {"CIJENA", N(2.5)}, {"IZNOS", N(25)}},
          {{"BR_FAK", N(6)}, {"DAT_FAK", D(2025, 12, 31)}, {"SIF_PRO1", C("1001")}, {"NAZIV1", C("Kava")},
           {"KOLICINA", N(100)}, {"CIJENA", N(2.5)}, {"IZNOS", N(250)}}},
         "DBFVAR", {"fakt_arh", "fakt_ar2", "fakt_ar3"});
  kit().keys("Enter Enter Enter Enter Esc");
  const std::string print = run("FAK_KOLR2");
  ASSERT_TRUE(has(print, "Lista odjave robe primljene u komisiju")) << print;
  const std::string row = lineOf(print, "1001 ");
  ASSERT_GT(row.size(), 59u) << print;
  // Invoice 10 (the one of last year is outside the dates) + till 3 + 1.
  EXPECT_EQ(core::trim(row.substr(59)), "14.000");
}

// Codes run from 1000 to 1047. With 47 rows on a page, 1046 ends page one and 1047 must follow the
// form feed under "Stranica: 2".
TEST_F(ReportsTest, MoreThan47ProductsContinueOnPageTwo) {
  std::vector<QuantityLine> rows;
  for (int i = 0; i < 48; ++i) rows.push_back({std::to_string(1000 + i), "Artikl", 1, 1, 100});
  auto& c = platform::console::console();
  // Output goes to a memory print file with the screen switched off, so the page breaks can be
  // read back as a string.
  c.printFile().openMemory();
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
  c.routing().lineToPrinter = true;
  c.printFile().setPosition(0, 0);
  writeQuantityRecap(rows, QuantityForm::Retail, dates::fromYmd(2026, 1, 1), dates::fromYmd(2026, 3, 2), "", "");
  const std::string out = c.printFile().memory();
  // Resets the routing to its defaults so later output is no longer sent to the memory print file.
  c.routing() = {};
  const std::size_t feed = out.find('\f');
  ASSERT_NE(feed, std::string::npos) << out;
  EXPECT_EQ(out.find("1046", feed), std::string::npos) << "47 rows on the first page";
  EXPECT_NE(out.find("Stranica: 2", feed), std::string::npos);
  EXPECT_NE(out.find("1047", feed), std::string::npos);
}

TEST_F(ReportsTest, TariffTaxesAreRoundedSoTheyAddUpToTheAmount) {
  TariffRow r;
  r.amount = 10000;
  r.rate1 = 22;
  r.rate2 = 3;
  r.wholesale = 5000;
  r.purchase = 4000;
  // Cents: 10000 / 1.03 = 9708.7 → 9709, tax2 291; 9709 / 1.22 = 7958.2 → 7958, tax1 1751. Their
  // sum is exactly 10000, and base less margin is 7958 − (5000 − 4000) = 6958.
  const TariffAmounts a = tariffAmounts(r);
  // 100.00 / 1.03 = 97.09 → tax 2 2.91; 97.09 / 1.22 = 79.58 → tax 1 17.51.
  EXPECT_EQ(a.tax2, 291);
  EXPECT_EQ(a.tax1, 1751);
  EXPECT_EQ(a.base, 7958);
  EXPECT_EQ(a.base + a.tax1 + a.tax2, r.amount);
  EXPECT_EQ(a.baseLessMargin, 6958);
}

// ------------------------------------------------------------ the password

TEST_F(ReportsTest, TheGuardedItemsAskTheReportPassword) {
  core::setVarText("FIRMA", "VELKORA d.o.o.");
  // Direct checks of the comparison before the menu is driven: one answer is accepted and a near
  // miss is refused.
  EXPECT_TRUE(reportPassword("promet "));
  EXPECT_FALSE(reportPassword("PROMEX"));
  // A wrong password rings and the statistics menu never opens (the
  // script would run out at its first question).
  kit().keys("Enter").type("krivo").keys("Enter");
  // The tone count is taken before the run, so the wrong password must add at least one tone.
  const std::size_t tones = kit().tones().tones().size();
  EXPECT_EQ(run("MAL_POSL"), "");
  EXPECT_GT(kit().tones().tones().size(), tones);
  // Without the setting the item is refused (a note on row 24, a key).
  core::install::setFileForTesting(dir_ / "none.conf");
  // Wider than its row: begun on row 23, ended on row 24.
  kit().expectRowContains(23, "Lozinka izvještaja nije postavljena").expectRowContains(24, "moguć. (tipka)").keys("Enter");
  EXPECT_FALSE(reportPassword("PROMET"));
  // Every scripted key must have been consumed, and each failure the kit collected is reported.
  EXPECT_TRUE(kit().scriptDone());
  for (const std::string& f : kit().failures()) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace zolt::retail
