// books_lists_test.cpp - the cheque list (pages of 20 with their sums and
// "n/pages"), the card amounts (a kind without payments prints 0.00) and the
// trade book (renumbered from 1 in date order also outside the printed
// range, idempotent, carry-over, "KLK" and prefix selection).
#include <gtest/gtest.h>

#include "zolt/core/modules.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/trade_book.h"
#include "zolt/retail/tests/print_text.h"
#include "zolt/retail/tests/retail_fixture.h"

namespace zolt::retail::testing {
namespace {

namespace dates = platform::dates;

// Installs the expression evaluator for print control and sets the text variables NORMAL, USKI,
// CRTA and SET_GODINA to fixed values before the retail routines are registered.
class BookListsTest : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    // A fatal failure in the base setup leaves nothing to configure.
    if (HasFatalFailure()) return;
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("CRTA", "-");
    core::setVarText("SET_GODINA", "2026");
    registerRetailRoutines();
  }
};

// Forty-five cheques in the period split into pages of 20, 20 and 5, and each page sums only its
// own cheques.
TEST_F(BookListsTest, FortyFiveChequesPrintOnThreePagesWithTheirSums) {
  empty("CEK", {"cek"});
  std::vector<Row> cheques;
  long long pageSums[3] = {0, 0, 0};
  for (int i = 0; i < 45; ++i) {
    // i / 20 below picks the page. The last cheque is 1001 + 137 × 44 = 70.29.
    const long long cents = 1001 + 137 * i;  // 10.01, 11.38 ...
    pageSums[i / 20] += cents;
    // Dates cycle through January to March 2026 and days 1 to 28, all inside the queried year.
    cheques.push_back({{"BR_MALO", C("1000001")}, {"SER_BR", C("SB" + std::to_string(1000 + i))},
                       {"DAT_CEK", D(2026, 1 + i % 3, 1 + i % 28)}, {"TEK_RAC", C("2340009-11")},
                       {"IZNOS", N(double(cents) / 100)}});
  }
  cheques.push_back({{"SER_BR", C("IZVAN")}, {"DAT_CEK", D(2025, 12, 31)}, {"IZNOS", N(5)}});  // outside the period
  append("CEK", cheques, "DBFVAR", {"cek"});

  kit().keys("Ctrl+Y").type("010126").keys("Ctrl+Y").type("311226");  // each date fills its field
  kit().keys("Esc");  // the output menu
  core::runRoutine("MAL_C_ISP");
  expectScriptClean();
  const auto p = pages(lastPrint());
  ASSERT_EQ(p.size(), 3u) << lastPrint();
  const int counts[3] = {20, 20, 5};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_TRUE(has(p[i], "SPECIFIKACIJA ČEKOVA ZA NAPLATU"));
    // The sum line is found by " kn ". Its columns 1 to 3 hold the page's count right-aligned,
    // e.g. " 20" or "  5".
    const std::string sum = lineWith(p[i], " kn ");
    char expected[64];
    std::snprintf(expected, sizeof expected, "%3d", counts[i]);
    EXPECT_EQ(sum.substr(1, 3), expected) << sum;
    EXPECT_TRUE(has(sum, transform(double(pageSums[i]) / 100, "999 999 999.99"))) << sum;
    // The page number is printed as "n/3".
    EXPECT_TRUE(has(p[i], std::to_string(i + 1) + "/3")) << p[i];
    EXPECT_FALSE(has(p[i], "IZVAN"));
  }
}

// The kinds print in the order they appear in CARD. AMEX has no rows and still prints 0.00. VISA
// sums 100.10 and the lowercase "visa" 0.20 into 100.30, the 2025 row is left out, and the grand
// total is 100.30 + 33.33 = 133.63.
TEST_F(BookListsTest, ACardKindWithoutPaymentsPrintsItsHeadingAndZero) {
  empty("CARD", {"card"});
  empty("CARD_REP", {"card_rep"});
  append("CARD", {{{"NAZIV", C("AMEX")}}, {{"NAZIV", C("MASTERCARD")}}, {{"NAZIV", C("VISA")}}}, "DBFVAR", {"card"});
  append("CARD_REP",
         {{{"DATUM", D(2026, 2, 1)}, {"NAZIV", C("VISA")}, {"IZNOS", N(100.10)}},
          {{"DATUM", D(2026, 2, 3)}, {"NAZIV", C("visa")}, {"IZNOS", N(0.20)}},
          {{"DATUM", D(2025, 2, 3)}, {"NAZIV", C("VISA")}, {"IZNOS", N(999)}},
          {{"DATUM", D(2026, 2, 2)}, {"NAZIV", C("MASTERCARD")}, {"IZNOS", N(33.33)}}},
         "DBFVAR", {"card_rep"});
  kit().keys("Ctrl+Y").type("010126").keys("Ctrl+Y").type("311226");  // each date fills its field
  kit().keys("Esc");
  core::runRoutine("CARD_ISP");
  expectScriptClean();
  const std::string t = lastPrint();
  EXPECT_TRUE(has(t, "Popis iznosa po kreditnim karticama")) << t;
  // Each kind: heading, rows, rule, sum.
  const std::size_t amex = t.find("AMEX"), master = t.find("MASTERCARD"), visa = t.find("VISA");
  ASSERT_NE(amex, std::string::npos);
  ASSERT_LT(amex, master);
  ASSERT_LT(master, visa);
  EXPECT_TRUE(has(t.substr(amex, master - amex), "0.00")) << t;
  EXPECT_TRUE(has(t.substr(master, visa - master), "33.33"));
  EXPECT_TRUE(has(t.substr(visa), "100.30"));
  EXPECT_FALSE(has(t, "999.00"));
  EXPECT_TRUE(has(lineWith(t, "SVEUKUPNO:"), "133.63")) << t;
}

// Shop 1 has five 2026 rows out of date order, with two of them on 03-05, plus a 2025 row and one
// shop 2 row.
class TradeBookTest : public BookListsTest {
 protected:
  void SetUp() override {
    BookListsTest::SetUp();
    if (HasFatalFailure()) return;
    empty("TRGOVAC", {"trgovac"});
    // Written out of date order, as entries come.
    append("TRGOVAC",
           {{{"RB", N(9)}, {"DATUM", D(2026, 3, 5)}, {"OPIS", C("Kalkulacija 12")}, {"NAB_IZN", N(100)},
             {"BR_KALK", C("12")}, {"BR_PROD", C("1")}},
            {{"RB", N(3)}, {"DATUM", D(2026, 1, 10)}, {"OPIS", C("Dnevni utržak")}, {"PROD_IZN", N(50)},
             {"BR_DOK", C("1-4")}, {"BR_PROD", C("1")}},
            {{"RB", N(4)}, {"DATUM", D(2026, 2, 1)}, {"OPIS", C("Dnevni utržak")}, {"PROD_IZN", N(70)},
             {"BR_PROD", C("1")}},
            {{"RB", N(1)}, {"DATUM", D(2026, 3, 5)}, {"OPIS", C("Obračun čekova")}, {"PROD_IZN", N(20)},
             {"BR_PROD", C("1")}},
            {{"RB", N(7)}, {"DATUM", D(2026, 4, 1)}, {"OPIS", C("Dnevni utržak")}, {"PROD_IZN", N(30)},
             {"BR_PROD", C("1")}},
            {{"RB", N(99)}, {"DATUM", D(2025, 12, 31)}, {"OPIS", C("Dnevni utržak")}, {"PROD_IZN", N(5)},
             {"BR_PROD", C("1")}},
            {{"RB", N(8)}, {"DATUM", D(2026, 2, 2)}, {"OPIS", C("Dnevni utržak")}, {"PROD_IZN", N(999)},
             {"BR_PROD", C("2")}}},
           "DBFVAR", {"trgovac"});
    ASSERT_TRUE(core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 1, {"trgovac"}));
  }
  // Runs the trade book between PRIPREMA and POZOR2 with Esc queued, and returns the captured
  // print.
  std::string print(const TradeBookQuery& q) {
    EXPECT_TRUE(core::PRIPREMA());
    writeTradeBook(q);
    kit().keys("Esc");
    core::POZOR2();
    return lastPrint();
  }
  // Queries February 1 to March 31 2026 for shop 1. A non-empty prefix sets partial.
  TradeBookQuery query(std::string prefix = {}) {
    TradeBookQuery q;
    q.from = dates::fromYmd(2026, 2, 1);
    q.to = dates::fromYmd(2026, 3, 31);
    q.shop = "1";
    q.prefix = std::move(prefix);
    q.partial = !q.prefix.empty();
    return q;
  }
};

// All five of shop 1's 2026 rows change number (9, 3, 4, 1, 7 become 3, 1, 2, 4, 5), so 5 is
// returned. The two 03-05 rows keep record order, and the 2025 row and shop 2's row keep 99 and 8.
TEST_F(TradeBookTest, TheShopsRowsOfTheYearAreRenumberedInDateOrderOnce) {
  EXPECT_EQ(renumberTradeBook("1"), 5);
  std::vector<long> rb;
  for (const Row& r : rows("TRGOVAC")) rb.push_back(long(r.at("RB").num()));
  // By record: 03-05 kalk, 01-10, 02-01, 03-05 cheques, 04-01, last year's, shop 2.
  EXPECT_EQ(rb, (std::vector<long>{3, 1, 2, 4, 5, 99, 8}));
  // The return value counts only the rows whose number changed.
  EXPECT_EQ(renumberTradeBook("1"), 0) << "printing twice changes nothing more";
  // A blank shop numbers every shop from 1.
  EXPECT_EQ(renumberTradeBook(""), 1);
  EXPECT_EQ(rows("TRGOVAC")[6].at("RB").num(), 1);
}

// The January 10 row of 50 falls before the range and always carries over as 50. Unfiltered, the
// period holds 100 in charges and 70 + 20 = 90 in discharges, which gives 100 and 140 with the
// carry-over. "dnevni" keeps only the 70, so the grand discharge is 120 and the balance 0 − 120.
// "klk" keeps the calculation (100 against 50). Only a prefix prints the balance line.
TEST_F(TradeBookTest, ThePrintCarriesOverAndSelects) {
  ASSERT_EQ(renumberTradeBook("1"), 5);
  struct Case {
    const char* prefix;
    std::vector<std::string> shown, hidden;
    const char* total;   // "Ukupno:" charges and discharges
    const char* grand;   // with the carry-over
    const char* balance;  // MAL_TRG2's last line ("" none)
  };
  const Case cases[] = {
      {"", {"Dnevni utržak", "Kalkulacija 12", "Obračun čekova"}, {}, "100.00        90.00", "100.00       140.00", ""},
      {"dnevni", {"Dnevni utržak"}, {"Kalkulacija", "Obračun"}, "0.00        70.00", "0.00       120.00",
       "-120.00"},
      {"klk", {"Kalkulacija 12", "klk.12"}, {"Dnevni utržak", "Obračun"}, "100.00         0.00",
       "100.00        50.00", "50.00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("prefix \"") + k.prefix + "\"");
    const std::string t = print(query(k.prefix));
    EXPECT_TRUE(has(t, "K N J I G A   P O P I S A"));
    EXPECT_TRUE(has(lineWith(t, "Prijenos:"), "0.00        50.00")) << t;
    for (const std::string& s : k.shown) EXPECT_TRUE(has(t, s)) << s << "\n" << t;
    for (const std::string& s : k.hidden) EXPECT_FALSE(has(t, s)) << s << "\n" << t;
    // The 999 belongs to shop 2, which the query excludes.
    EXPECT_FALSE(has(t, "999.00")) << "another shop's row";
    EXPECT_TRUE(has(lineWith(t, "Ukupno:"), k.total)) << t;
    EXPECT_TRUE(has(lineWith(t, "Sveukupno:"), k.grand)) << t;
    if (*k.balance) EXPECT_TRUE(has(lineWith(t, "ZADUŽENJE - RAZDUŽENJE:"), k.balance)) << t;
    else EXPECT_FALSE(has(t, "ZADUŽENJE - RAZDUŽENJE:"));
  }
  // The numbers printed are the renumbered ones.
  const std::string t = print(query());
  // The renumbered values 3 and 4 appear in place of the stored 9 and 1.
  EXPECT_TRUE(has(lineWith(t, "Kalkulacija 12"), "    3 ")) << t;
  EXPECT_TRUE(has(lineWith(t, "Obračun čekova"), "    4 ")) << t;
}

}  // namespace
}  // namespace zolt::retail::testing
