// card_reports_test.cpp - the turnover card and open items (golden prints),
// the reconciliation of turnovers with the books, and the books or tables
// that cannot be read.
#include <gtest/gtest.h>

#include <map>

#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/tests/books_fixture.h"

namespace zolt::partners::testing {
namespace {

class CardReportTest : public PartnerBooksTest {
 protected:
  // Partner "1"'s period 2026 card: the Part's edge cases with the rows that
  // must not reach it, and `fillers` paid invoices in April.
  void edgeCaseBooks(int fillers) {
    // Of these rows, only 101, 102, 105, 106, U-7 and U-9 reach partner 1's 2026 card. The rest
    // are kept out by another partner, a deletion, adr_2, a 2025 date or kind "C".
    std::vector<BookRow> kir = {
        {"adr_1", "1", "101", ymd(2026, 1, 10), 1000, 400, ymd(2026, 1, 25)},
        {"adr_1", "1", "102", ymd(2026, 2, 1), 250, 250, ymd(2026, 2, 15), ymd(2026, 2, 10)},
        {"adr_1", "12", "901", ymd(2026, 1, 15), 777, 0},                           // partner "12"
        {"adr_1", "1", "903", ymd(2026, 1, 16), 555, 0, 0, 0, "", true},            // deleted
        {"adr_2", "1", "904", ymd(2026, 1, 17), 333, 0},                            // another partner file
        {"adr_1", "1", "105", ymd(2026, 3, 1), -100, 0, ymd(2026, 3, 15)},          // credit note, open
        {"adr_1", "1", "100", ymd(2025, 12, 20), 80, 0},                            // before the period
        {"adr_1", " 1", "106", ymd(2026, 3, 2), 0.01, 0.00, ymd(2026, 3, 2)},       // code with a blank: trimmed
    };
    for (int i = 0; i < fillers; ++i) {
      // The fillers total 10.00, 10.37, 10.74 and so on, each paid in full, two per April day.
      // Their numbers run from "2100" upward.
      const double total = 10 + i * 0.37;
      kir.push_back({"adr_1", "1", "2" + std::to_string(100 + i), ymd(2026, 4, 1 + i / 2), total, total,
                     ymd(2026, 4, 20), ymd(2026, 4, 25)});
    }
    issued(kir);
    received({
        {"adr_1", "1", "U-7", ymd(2026, 1, 20), 300, 0, ymd(2026, 2, 20)},
        {"adr_1", "1", "U-8", ymd(2026, 1, 21), 120, 0, 0, 0, "C"},  // kind "C": never
        {"adr_1", "1", "U-9", ymd(2026, 2, 5), 99.99, 99.99, ymd(2026, 2, 20), ymd(2026, 2, 18)},
    });
  }
  void period(DayNumber from, DayNumber to) {
    core::setVar("M_DAT_OD", Value::date(from));
    core::setVar("M_DAT_DO", Value::date(to));
  }
  // M_SIFRA1 is padded to eight characters, as the field holds it. The queued Esc answers the
  // output menu, and the text is read from the print file that NAZIV names.
  std::string report(bool openItems) {
    core::setVarText("M_SIFRA1", "1       ");
    core::setVarText("M_ZR1", "HR1210010051863000160");
    kit().keys("Esc");  // the output menu
    openItems ? ADR_ANLT2() : ADR_ANLT();
    expectScriptClean();
    return printed();
  }
  // Formats cents with the print picture, so totals can be found in the text as printed.
  static std::string amount(money::Cents c) {
    return platform::expr::transform(Value::number(money::toNumber(c)), "9999999.99");
  }
};

TEST_F(CardReportTest, TurnoverCardOfTheEdgeCasesBreaksThePageAfterRow58) {
  edgeCaseBooks(50);
  period(ymd(2026, 1, 1), ymd(2026, 12, 31));
  const std::string text = report(false);
  expectGolden("turnover_card.txt", text);

  // The totals against sums made here: 1000 + 250 - 100 + 0.01 + the fillers.
  money::Cents fillers = 0;
  for (int i = 0; i < 50; ++i) fillers += 1000 + i * 37;
  // The 50 fillers sum to 50,000 + 37 × 1,225 = 95,325 cents. Issued is then 210,326, paid 160,325
  // and open 50,001. The next line checks the received side: 399.99 issued, 99.99 paid, 300.00
  // open.
  const money::Cents issuedSum = 100000 + 25000 - 10000 + 1 + fillers, paidSum = 40000 + 25000 + fillers;
  const std::string totals = text.substr(text.rfind("UKUPNO:"));
  EXPECT_NE(totals.find(amount(issuedSum) + " " + amount(paidSum) + " " + amount(issuedSum - paidSum)),
            std::string::npos)
      << totals;
  EXPECT_NE(totals.find(amount(39999) + " " + amount(9999) + " " + amount(30000)), std::string::npos) << totals;

  // Page 1 holds rows 0-58; page 2 repeats the heading without the partner line.
  const std::size_t ff = text.find('\f');
  ASSERT_NE(ff, std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.begin() + long(ff), '\n'), 58);
  const std::string page2 = text.substr(ff);
  EXPECT_NE(page2.find("Stranica: 2"), std::string::npos);
  EXPECT_EQ(page2.find("PARTNER->"), std::string::npos);
  // "IFA 100" is searched rather than "100", because "100" also occurs inside filler numbers such
  // as "2100".
  for (const char* absent : {"901", "903", "904", "IFA 100", "U-8"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// Three fillers, all paid in full, so "IFA 2100" stands for every one of them.
TEST_F(CardReportTest, OpenItemsKeepOnlyWhatIsNotPaidInFull) {
  edgeCaseBooks(3);
  period(ymd(2026, 1, 1), ymd(2026, 12, 31));
  const std::string text = report(true);
  expectGolden("open_items.txt", text);
  EXPECT_NE(text.find("IFA 101"), std::string::npos);  // 1,000.00 paid 400.00
  // The leading blanks keep this from matching a longer amount such as 1,600.00.
  EXPECT_NE(text.find("     600.00"), std::string::npos);
  EXPECT_NE(text.find("IFA 105"), std::string::npos);  // the credit note
  EXPECT_NE(text.find("UFA U-7"), std::string::npos);
  for (const char* paid : {"IFA 102", "UFA U-9", "IFA 2100"}) EXPECT_EQ(text.find(paid), std::string::npos) << paid;
}

TEST_F(CardReportTest, EachReportFillsTheStationsWorkTableAnew) {
  edgeCaseBooks(0);
  // From day 0 to 31 January, partner 1's rows are 100 (20 December 2025), 101 and U-7. Two runs
  // that leave three rows, not six, show the table is refilled rather than appended to.
  period(0, ymd(2026, 1, 31));
  (void)report(false);
  (void)report(false);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf2() / "ADR_ANL.dbf").string()).isOk());
  tb::WorkArea& a = s.current();
  std::vector<std::string> numbers;
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) numbers.push_back(core::trim(a.get("BR_DOK").text()));
  EXPECT_EQ(numbers, (std::vector<std::string>{"100", "101", "U-7"}));
  EXPECT_TRUE(fs::exists(dbf2() / "ADR_ANL.ntx"));
}

// ---------------------------------------------------------------- reconciliation

struct Sums {
  money::Cents customer = 0, supplier = 0;
};

// Turnovers per trimmed code, in cents, so the comparisons are exact. A repeated code keeps the
// last record's values.
std::map<std::string, Sums> turnoversOnCards(const fs::path& file) {
  std::map<std::string, Sums> out;
  tb::WorkAreas s;
  EXPECT_TRUE(s.use(file.string()).isOk());
  tb::WorkArea& a = s.current();
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
    out[core::trim(a.get("SIFRA1").text())] = {money::cents(a.get("KUPAC").num()), money::cents(a.get("DOBAV").num())};
  (void)s.closeAll();
  return out;
}

TEST_F(CardReportTest, ReconciliationCountsTheBusinessYearOfThePartnerOnly) {
  // The card values 5, 1 and 99 are there to be overwritten, not added to. Partner 2 has no rows
  // and must end at zero.
  cards({{"1", "Prvi", true, 5, 5}, {"12", "Dvanaesti", true, 1, 1}, {"2", "Bez prometa", true, 99, 99}});
  issued({
      {"adr_1", "1", "a", ymd(2026, 1, 10), 1000, 0},
      {"adr_1", "1", "b", ymd(2025, 12, 31), 500, 0},  // last year
      {"adr_1", "1", "c", ymd(2026, 6, 1), 0.05, 0},
      {"adr_1", "1", "d", ymd(2026, 6, 2), 70, 0, 0, 0, "", true},  // deleted
      {"adr_2", "1", "e", ymd(2026, 6, 3), 40, 0},                   // another file
      {"adr_1", "12", "f", ymd(2026, 6, 4), 12.12, 0},
  });
  received({
      {"adr_1", "1", "u1", ymd(2026, 2, 1), 300, 0},
      {"adr_1", "1", "u2", ymd(2026, 2, 2), 120, 0, 0, 0, "C"},  // never a supplier turnover
      {"adr_1", "12", "u3", ymd(2027, 1, 1), 8, 0},             // next year
  });
  ASSERT_TRUE(ADR_USKLAD());
  const auto got = turnoversOnCards(dbf() / "adr_1.dbf");
  // Partner 1 is a 1,000.00 plus c 0.05 = 100,005 cents, with u1 alone as supplier turnover.
  // Partner 12 is f 12.12, since u3 falls in 2027.
  EXPECT_EQ(got.at("1").customer, 100005);
  EXPECT_EQ(got.at("1").supplier, 30000);
  EXPECT_EQ(got.at("12").customer, 1212);
  EXPECT_EQ(got.at("12").supplier, 0);
  EXPECT_EQ(got.at("2").customer, 0);
  EXPECT_EQ(got.at("2").supplier, 0);
}

// 100,000 issued and 20,000 received rows over 500 partners, years and
// kinds mixed, some rows deleted: every card equals the sum made here from
// the generated integers; a second run leaves the file as it was.
TEST_F(CardReportTest, ReconciliationOfAHundredThousandRowsIsExactAndIdempotent) {
  constexpr int kPartners = 500;
  std::vector<PartnerCard> list;
  for (int p = 1; p <= kPartners; ++p) list.push_back({std::to_string(p), "Partner " + std::to_string(p)});
  cards(list);
  std::map<std::string, Sums> expected;
  // Amounts run from -300,000 to 1,700,002 cents, so positive and negative amounts mix. For
  // example, i = 1 gives 7,919 − 300,000 = −292,081.
  auto cents = [](std::size_t i) { return money::Cents((i * 7919) % 2000003) - 300000; };
  freshTable("KIR", 100000, [&](tb::WorkArea& a, std::size_t i) {
    // 31 and 500 share no factor, so every 500 consecutive rows reach each of the 500 partners
    // once.
    const std::string code = std::to_string((i * 31) % kPartners + 1);
    // Every fifth row falls in 2025 and every 97th row is deleted; row 0 is both.
    const int year = i % 5 == 0 ? 2025 : 2026;
    const bool deleted = i % 97 == 0;
    bookRow(a, {"adr_1", code, std::to_string(i), ymd(year, int(i % 12) + 1, 1), money::toNumber(cents(i)), 0, 0, 0, "",
                deleted},
            true);
    if (year == 2026 && !deleted) expected[code].customer += cents(i);
  });
  freshTable("KUR", 20000, [&](tb::WorkArea& a, std::size_t i) {
    const std::string code = std::to_string((i * 17) % kPartners + 1);
    // Every 13th received row is kind "C". It stays in the book but never enters the expected
    // supplier sum.
    const std::string kind = i % 13 == 0 ? "C" : "R";
    bookRow(a, {"adr_1", code, std::to_string(i), ymd(2026, 3, 1), money::toNumber(cents(i * 3)), 0, 0, 0, kind},
            false);
    if (kind != "C") expected[code].supplier += cents(i * 3);
  });
  ASSERT_TRUE(ADR_USKLAD());
  const auto got = turnoversOnCards(dbf() / "adr_1.dbf");
  for (int p = 1; p <= kPartners; ++p) {
    const std::string code = std::to_string(p);
    EXPECT_EQ(got.at(code).customer, expected[code].customer) << code;
    EXPECT_EQ(got.at(code).supplier, expected[code].supplier) << code;
  }
  // Byte equality of the whole file after a second run shows the reconciliation changes nothing
  // once the cards agree.
  const std::string before = fileBytes(dbf() / "adr_1.dbf");
  ASSERT_TRUE(ADR_USKLAD());
  EXPECT_EQ(fileBytes(dbf() / "adr_1.dbf"), before);
}

// ---------------------------------------------------------------- bad input

TEST_F(CardReportTest, AMissingOrDamagedBookIsNamedAndNothingIsPrintedOrWritten) {
  struct Case {
    const char* what;
    const char* file;
    const char* shown;  // as row 24 names it
    bool damage;
  };
  // One book is removed and one is overwritten with text that is no table. Row 24 names each by
  // its lower-case name.
  const Case cases[] = {{"KUR missing", "KUR.dbf", "kur", false}, {"KIR damaged", "KIR.dbf", "kir", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cards({{"1", "Prvi", true, 5, 5}});
    edgeCaseBooks(0);
    if (c.damage) {
      std::ofstream(dbf() / c.file, std::ios::binary | std::ios::trunc) << "not a table";
    } else {
      fs::remove(dbf() / c.file);
    }
    // Copies of the cards and of the print counter, compared once both calls have refused.
    const std::string cardsBefore = fileBytes(dbf() / "adr_1.dbf");
    const std::string counterBefore = fileBytes(dbf2() / "NAZ_DOK.dbf");
    period(0, 0);
    core::setVarText("M_SIFRA1", "1");
    // Two messages are queued in call order, one for ADR_ANLT and one for ADR_USKLAD, and each is
    // dismissed with Enter.
    kit().expectRowContains(24, c.shown).keys("Enter");
    ADR_ANLT();
    kit().expectRowContains(24, c.shown).keys("Enter");
    EXPECT_FALSE(ADR_USKLAD());
    expectScriptClean();
    EXPECT_EQ(fileBytes(dbf() / "adr_1.dbf"), cardsBefore);
    EXPECT_EQ(fileBytes(dbf2() / "NAZ_DOK.dbf"), counterBefore) << "no print number taken";
    (void)tb::workAreas().closeAll();
  }
}

}  // namespace
}  // namespace zolt::partners::testing
