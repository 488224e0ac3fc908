// The book of issued invoices: order, renumbering, carry-over, ranges and the
// two printed parts, read from the print text; the editor's payment and
// the pack on leaving, by scripted keys.
#include <gtest/gtest.h>

#include "zolt/core/money.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/vat/book.h"

namespace zolt::vat::testing {
namespace {

using namespace zolt::partners::testing;
namespace con = platform::console;
namespace dates = platform::dates;
using platform::DayNumber;

// One KIR row as the tests describe it. Brace initialisation fills the fields in order, so {"10",
// day, 125, "00", 0, 100, 25} is a taxable row with a 25 % base of 100 and VAT of 25. base13 and
// vat13 are written into the O_10 columns.
struct Row {
  std::string number;
  DayNumber date;
  double total;
  std::string kind = "00";
  double exempt = 0;
  double base25 = 0, vat25 = 0, base13 = 0, vat13 = 0, base5 = 0, vat5 = 0;
  double rbr = 0;
  bool deleted = false;
  bool paid = false;
  std::string r1r2 = "1";
  DayNumber paidOn = 0;
};

DayNumber d(int y, int m, int day) { return dates::fromYmd(y, m, day); }

class BookTest : public PartnerTest {
 protected:
  // The expression evaluator turns NORMAL "CHR(18)" and USKI "CHR(15)" into the control bytes \x12
  // and \x0f, which printed() and printedOnce() strip out of the text again.
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("MBRP", "12345678903");
    core::setVarText("CRTA", "-");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
  }

  // KIR from its definition when the installation has one, else the columns the book uses.
  void book(const std::vector<Row>& rows) {
    // Removing the table and both index files makes every call start from an empty book.
    const fs::path p = dbf() / "kir.dbf";
    fs::remove(p);
    fs::remove(dbf() / "kir.ntx");
    fs::remove(dbf() / "kir2.ntx");
    // Uses the installed definition of KIR when there is one; otherwise a table with only the
    // columns these tests touch.
    if (auto def = core::tabledefs::find("KIR")) {
      ASSERT_TRUE(core::tabledefs::create(*def, p).isOk());
    } else {
      std::vector<tb::FieldDef> f = {
          {"VRSTA", 'C', 2, 0},     {"NEOP_VR", 'C', 2, 0},  {"R1_R2", 'C', 1, 0},     {"BR_IFA", 'C', 25, 0},
          {"VALUTA", 'D', 8, 0},    {"DATUM", 'D', 8, 0},    {"SIF_KUP", 'C', 8, 0},   {"ADR", 'C', 8, 0},
          {"KUPAC", 'C', 40, 0},    {"MB_KUPAC", 'C', 15, 0}, {"PDV_BROJ", 'C', 15, 0}, {"UK_IZNOS", 'N', 15, 2},
          {"PLAC_IZN", 'N', 15, 2}, {"NPOR_UK", 'N', 15, 2}, {"NEOPOREZIV", 'N', 15, 2}, {"O_5_OSN", 'N', 15, 2},
          {"O_5_POR", 'N', 15, 2},  {"O_10_OSN", 'N', 15, 2}, {"O_10_POR", 'N', 15, 2}, {"O_25_OSN", 'N', 15, 2},
          {"O_25_POR", 'N', 15, 2}, {"VRST_DOK", 'C', 2, 0},  {"PLACENO", 'L', 1, 0},   {"DAT_PLAC", 'D', 8, 0},
          {"RBR", 'N', 5, 0}};
      ASSERT_TRUE(tb::DbfTable::create(p.string(), f, false).isOk());
    }
    tb::WorkAreas s;
    // Opened exclusively and writable, because rows are appended and replaced one field at a time.
    ASSERT_TRUE(s.use(p.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const Row& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("BR_IFA", Value::character(r.number));
      (void)a.replace("DATUM", Value::date(r.date));
      (void)a.replace("UK_IZNOS", Value::number(r.total));
      (void)a.replace("NEOP_VR", Value::character(r.kind));
      (void)a.replace("NEOPOREZIV", Value::number(r.exempt));
      (void)a.replace("O_25_OSN", Value::number(r.base25));
      (void)a.replace("O_25_POR", Value::number(r.vat25));
      (void)a.replace("O_10_OSN", Value::number(r.base13));
      (void)a.replace("O_10_POR", Value::number(r.vat13));
      (void)a.replace("O_5_OSN", Value::number(r.base5));
      (void)a.replace("O_5_POR", Value::number(r.vat5));
      (void)a.replace("RBR", Value::number(r.rbr));
      (void)a.replace("R1_R2", Value::character(r.r1r2));
      (void)a.replace("PLACENO", Value::logical(r.paid));
      (void)a.replace("DAT_PLAC", Value::date(r.paidOn));
      (void)a.replace("KUPAC", Value::character("Kupac " + r.number));
      (void)a.replace("SIF_KUP", Value::character("3"));
      // A deleted row is appended first and then marked, so it stays in record order with its RBR;
      // the expected RBR lists count it.
      if (r.deleted) (void)a.remove();
    }
    // Two index files are built, on BR_IFA and then additively on DATUM, and everything is closed
    // so the code under test opens the book itself.
    ASSERT_TRUE(a.createIndex((dbf() / "kir.ntx").string(), "BR_IFA").isOk());
    ASSERT_TRUE(a.createIndex((dbf() / "kir2.ntx").string(), "DATUM", {.unique = false, .descending = false,
                                                                         .forExpression = {}, .additive = true})
                    .isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // RBR of every row, in record order.
  std::vector<double> rbrs() {
    // The table is opened without an index, so the RBR values come back in record order, deleted
    // rows included.
    tb::WorkAreas s;
    std::vector<double> out;
    EXPECT_TRUE(s.use((dbf() / "kir.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) out.push_back(a.get("RBR").num());
    (void)s.closeAll();
    return out;
  }

  // "Pregled/ispis" of the ranges into memory (renumbering and carry-over as the menu does).
  std::string printed(const BookRange& r, bool analytic = false, bool cashBasis = false) {
    con::Console& c = kit().console();
    EXPECT_TRUE(openBook(false));
    tb::WorkArea& kir = tb::workAreas().current();
    renumberBook(kir, "2026");
    BookPrint p{r.dateFrom, r.dateTo, {}, analytic};
    if (!analytic) p.carry = carryOver(kir, "2026", r.dateFrom);
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    if (analytic)
      writeBook(kir, [&](tb::WorkArea& k) { return inAnalytic(k, r.dateFrom, r.dateTo, cashBasis); }, p);
    else
      writeBook(kir, [&](tb::WorkArea& k) { return inRange(k, r); }, p);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    (void)tb::workAreas().closeAll();
    std::string plain;
    for (char ch : out)
      if (ch != '\r' && ch != '\x0f' && ch != '\x12') plain += ch;
    return utf8(plain);
  }

  // The same print in the one pass of the menu (printBookRows).
  std::string printedOnce(const BookRange& r, bool analytic = false, bool cashBasis = false) {
    con::Console& c = kit().console();
    EXPECT_TRUE(openBook(false));
    tb::WorkArea& kir = tb::workAreas().current();
    BookPass pass;
    pass.year = "2026";
    pass.carryOver = !analytic;
    if (analytic)
      pass.keep = [&](tb::WorkArea& k) { return inAnalytic(k, r.dateFrom, r.dateTo, cashBasis); };
    else
      pass.keep = [&](tb::WorkArea& k) { return inRange(k, r); };
    bool opened = false;
    const bool printed = printBookRows(kir, pass, BookPrint{r.dateFrom, r.dateTo, {}, analytic}, issuedBook(), [&] {
      c.printFile().openMemory();
      c.routing() = {false, true, true};
      return opened = true;
    });
    EXPECT_TRUE(printed);
    std::string out = opened ? c.printFile().memory() : std::string();
    if (opened) (void)c.closePrintFile();
    c.routing() = {};
    (void)tb::workAreas().closeAll();
    std::string plain;
    for (char ch : out)
      if (ch != '\r' && ch != '\x0f' && ch != '\x12') plain += ch;
    return utf8(plain);
  }

  // The book's files, to print the same rows twice from the same start.
  void keepBook(const fs::path& to) {
    fs::create_directories(to);
    for (const char* f : {"kir.dbf", "kir.ntx", "kir2.ntx"})
      fs::copy_file(dbf() / f, to / f, fs::copy_options::overwrite_existing);
  }
  void restoreBook(const fs::path& from) {
    for (const char* f : {"kir.dbf", "kir.ntx", "kir2.ntx"})
      fs::copy_file(from / f, dbf() / f, fs::copy_options::overwrite_existing);
  }
};

// Returns npos when the text is absent, which the tests compare against to check that something is
// or is not printed.
std::size_t at(const std::string& text, const std::string& what) { return text.find(what); }

// The one pass of the menu prints byte for byte what renumbering, carry-over
// and print one after the other did, and leaves the same numbers: a year of
// several pages with rows of other years, rows from before the numbering,
// stale and missing numbers, numbers out of record order, rows marked
// deleted (in no number, sum or print), paid and cash-basis rows and every
// non-taxable kind; the print from the year's start, from the middle with a
// carry-over, a number range, only the paid rows and the analytic book.
TEST_F(BookTest, OnePassPrintsWhatTheThreePassesPrinted) {
  // 130 generated rows. Because 131 is prime, (i * 37) % 131 + 1 gives each row its own number: i
  // = 1 gives 38, i = 4 gives 18, so numbers and record order disagree.
  std::vector<Row> rows;
  const char* const kinds[] = {"00", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "00", "00"};
  for (int i = 1; i <= 130; ++i) {
    Row r;
    r.number = std::to_string((i * 37) % 131 + 1);
    // Month 1 + (i * 7) % 12 and day 1 + (i * 11) % 28: i = 1 falls on 12 August 2026, so the
    // dates also run out of record order.
    r.date = d(2026, 1 + (i * 7) % 12, 1 + (i * 11) % 28);
    // kinds[i % 13] is "00" for i = 11, 12 and each multiple of 13; all other rows take one of the
    // non-taxable kinds.
    r.kind = kinds[i % 13];
    // The integer remainder is divided by 100.0, so the net has cents: i = 1 gives 10 + 7919 /
    // 100.0 = 89.19.
    const double net = 10 + (i * 7919) % 100000 / 100.0;
    if (r.kind == "00") {
      // i % 3 chooses the rate, 0 for 5 %, 1 for 13 % and 2 for 25 %; the VAT goes through
      // money::cents so it is a whole number of cents.
      double& base = i % 3 == 0 ? r.base5 : i % 3 == 1 ? r.base13 : r.base25;
      double& vat = i % 3 == 0 ? r.vat5 : i % 3 == 1 ? r.vat13 : r.vat25;
      base = net;
      vat = money::toNumber(money::cents(net * (i % 3 == 0 ? 0.05 : i % 3 == 1 ? 0.13 : 0.25)));
      r.total = net + r.vat5 + r.vat13 + r.vat25;
    } else {
      r.exempt = net;
      r.total = net;
    }
    // Every fourth row starts unnumbered; the rest get (i * 13) % 200, which for i = 1 is 13, so
    // there are stale numbers for renumbering to replace.
    r.rbr = i % 4 == 0 ? 0 : (i * 13) % 200;
    // Deleted every 17th row, paid every fifth (20 days after its date), and R1_R2 "2" every
    // sixth.
    r.deleted = i % 17 == 0;
    r.paid = i % 5 == 0;
    r.paidOn = r.paid ? r.date + 20 : 0;
    r.r1r2 = i % 6 == 0 ? "2" : "1";
    rows.push_back(r);
  }
  // Positional fields again: 900 has a 25 % base of 44, VAT 11 and RBR 17; 901 has RBR 9; 902 has
  // RBR 3 and is deleted.
  rows.push_back({"900", d(2025, 12, 31), 55, "00", 0, 44, 11, 0, 0, 0, 0, 17});  // other year
  rows.push_back({"901", d(2013, 6, 30), 66, "00", 0, 0, 0, 0, 0, 0, 0, 9});     // before the numbering
  rows.push_back({"902", d(2026, 7, 1), 77, "00", 0, 0, 0, 0, 0, 0, 0, 3, true});  // deleted, numbered once
  book(rows);
  // The copy lives next to the data folder, so the restore in each case starts from the book as it
  // was built.
  const fs::path kept = dbf().parent_path() / "kir_kept";
  keepBook(kept);

  struct Case {
    const char* what;
    BookRange range;
    bool analytic = false, cashBasis = false;
  };
  // The number bounds are right-aligned five-character texts, and the defaults "    1" and "99999"
  // take every number.
  auto range = [](DayNumber from, DayNumber to, std::string nf = "    1", std::string nt = "99999", bool paid = false) {
    BookRange r;
    r.dateFrom = from;
    r.dateTo = to;
    r.numberFrom = nf;
    r.numberTo = nt;
    r.onlyPaid = paid;
    return r;
  };
  const std::vector<Case> cases = {
      {"the year", range(d(2026, 1, 1), d(2026, 12, 31))},
      {"from May, carried over", range(d(2026, 5, 1), d(2026, 9, 30))},
      {"a number range", range(d(2026, 2, 1), d(2026, 12, 31), "   20", "   90")},
      {"only paid", range(d(2026, 3, 1), d(2026, 12, 31), "    1", "99999", true)},
      {"analytic", range(d(2026, 4, 1), d(2026, 6, 30)), true},
      {"analytic on the payment basis", range(d(2026, 4, 1), d(2026, 8, 31)), true, true},
  };
  // Each case prints once in three steps and once in one pass, each from the restored book, and
  // compares the text and the renumbered RBRs.
  for (const Case& c : cases) {
    restoreBook(kept);
    const std::string before = printed(c.range, c.analytic, c.cashBasis);
    const std::vector<double> numbersBefore = rbrs();
    restoreBook(kept);
    const std::string once = printedOnce(c.range, c.analytic, c.cashBasis);
    EXPECT_EQ(once, before) << c.what;
    EXPECT_EQ(rbrs(), numbersBefore) << c.what;
    // Every case but the cash-basis one has enough rows for a second page.
    if (!c.cashBasis) {
      EXPECT_NE(at(once, "Stranica: 2"), std::string::npos) << c.what;
    }
    // Row 902 is deleted and must not be printed in any of the cases.
    EXPECT_EQ(at(once, "Kupac 902"), std::string::npos) << c.what;
  }
}

TEST_F(BookTest, OrderRenumberingAndCarryOver) {
  book({
      {"10", d(2026, 3, 5), 125, "00", 0, 100, 25},
      {"9", d(2026, 3, 5), 250, "00", 0, 200, 50},
      {"3", d(2026, 1, 10), 1000, "15", 1000},              // export, carried over
      {"4", d(2026, 1, 12), 113, "00", 0, 0, 0, 100, 13},   // 13 % carried over
      {"5", d(2026, 1, 15), 500, "00", 0, 0, 0, 0, 0, 0, 0, 0, true},  // deleted: nothing
      {"77", d(2025, 12, 30), 90, "00", 0, 0, 0, 0, 0, 0, 0, 41},      // other year keeps its RBR
      {"12", d(2013, 6, 30), 60, "00", 0, 0, 0, 0, 0, 0, 0, 8},        // before 1 July 2013 keeps its RBR
      {"6", d(2026, 3, 6), 40, "00", 40},                    // kind 0 with a non-taxable amount
  });
  BookRange r;
  r.dateFrom = d(2026, 3, 1);
  r.dateTo = d(2026, 3, 31);
  const std::string text = printed(r);
  // Numbers of 2026 from 1 July 2013 in date and right-aligned number order.
  EXPECT_EQ(rbrs(), (std::vector<double>{4, 3, 1, 2, 0, 41, 8, 5}));
  ASSERT_NE(at(text, "Kupac 9"), std::string::npos);
  EXPECT_LT(at(text, "Kupac 9"), at(text, "Kupac 10"));
  EXPECT_EQ(at(text, "Kupac 5"), std::string::npos);
  EXPECT_EQ(at(text, "Kupac 77"), std::string::npos);
  // Carry-over: the two January rows (the deleted one not), export in column 15.
  const std::size_t carry = at(text, "Prijen.:");
  ASSERT_NE(carry, std::string::npos);
  const std::string carryLine = text.substr(carry, text.find('\n', carry) - carry);
  // The carried total is 1000 + 113 = 1113.00, as eleven characters from column 10; the export
  // amount of 1000 is in the column starting at 110.
  EXPECT_EQ(carryLine.substr(10, 11), "    1113.00");
  EXPECT_EQ(carryLine.substr(110, 10), "   1000.00");
  const std::size_t prij = at(text, "Prij:");
  ASSERT_NE(prij, std::string::npos);
  const std::string prijLine = text.substr(prij, text.find('\n', prij) - prij);
  // The January 13 % row carries its base of 100 and VAT of 13 into the columns at 72 and 83.
  EXPECT_EQ(prijLine.substr(72, 10), "    100.00");
  EXPECT_EQ(prijLine.substr(83, 10), "     13.00");
  // The kind-0 row's non-taxable amount is in no column; the range sums.
  const std::size_t ukupno = at(text, "UKUPNO");
  const std::string ukupnoLine = text.substr(ukupno, text.find('\n', ukupno) - ukupno);
  // The March rows total 125 + 250 + 40 = 415. The columns checked in steps of 11 from 22 all stay
  // at 0, which includes the non-taxable columns, so the kind-0 row's 40 lands in none of them.
  EXPECT_EQ(ukupnoLine.substr(10, 11), "     415.00");
  for (int col = 22; col <= 121; col += 11) EXPECT_EQ(ukupnoLine.substr(std::size_t(col), 10), "      0.00") << col;
  const std::size_t sve = at(text, "SVEUKUPNO");
  // SVEUKUPNO is the carry-over plus the range: 1113 + 415 = 1528.
  EXPECT_EQ(text.substr(sve + 10, 11), "    1528.00");
  const std::size_t sveuk = at(text, "SVEUK.");
  const std::string taxable = text.substr(sveuk, text.find('\n', sveuk) - sveuk);
  // Taxable grand totals: the 25 % base is 100 + 200 = 300 with VAT 75, and the 13 % base of 100
  // comes from the carry-over.
  EXPECT_EQ(taxable.substr(94, 10), "    300.00");
  EXPECT_EQ(taxable.substr(105, 10), "     75.00");
  EXPECT_EQ(taxable.substr(72, 10), "    100.00");
}

TEST_F(BookTest, EmptyRangePrintsHeadersCarryAndZeroTotals) {
  // The only row is in January and the range is February, so the whole sum is carried over and the
  // range itself totals 0.00.
  book({{"1", d(2026, 1, 5), 125, "00", 0, 100, 25}});
  BookRange r;
  r.dateFrom = d(2026, 2, 1);
  r.dateTo = d(2026, 2, 28);
  const std::string text = printed(r);
  EXPECT_NE(at(text, "KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos);
  EXPECT_NE(at(text, "Obrazac I-RA"), std::string::npos);
  auto amountAfter = [&](const std::string& label) {
    const std::size_t a = at(text, label);
    return a == std::string::npos ? std::string() : text.substr(a + 10, 11);
  };
  EXPECT_EQ(amountAfter("Prijen.:"), "     125.00");
  EXPECT_EQ(amountAfter("UKUPNO"), "       0.00");
  EXPECT_EQ(amountAfter("SVEUKUPNO"), "     125.00");
}

TEST_F(BookTest, NumberRangeComparesRightAlignedNumbers) {
  // Numbers compare right-aligned: "9" sorts below "10" and "150" above "20", although as plain
  // texts "9" > "20" and "150" < "20".
  book({{"15", d(2026, 3, 1), 1}, {"150", d(2026, 3, 1), 2}, {"9", d(2026, 3, 1), 3}, {"20", d(2026, 3, 1), 4}});
  BookRange r;
  r.numberFrom = "   10";
  r.numberTo = "   20";
  r.dateFrom = d(2026, 1, 1);
  r.dateTo = d(2026, 12, 31);
  const std::string text = printed(r);
  EXPECT_NE(at(text, "Kupac 15"), std::string::npos);
  EXPECT_NE(at(text, "Kupac 20"), std::string::npos);
  EXPECT_EQ(at(text, "Kupac 150"), std::string::npos);
  EXPECT_EQ(at(text, "Kupac 9\n"), std::string::npos);
}

TEST_F(BookTest, AnalyticTakesCashBasisRowsByPaymentDate) {
  // Row 1 (R1) counts by its invoice date, row 2 ("2", cash basis) by its payment on 3 February
  // although it is dated in January, and row 3 (cash basis, unpaid) not at all.
  book({{"1", d(2026, 2, 10), 100, "00", 0, 80, 20},                                             // by invoice date
        {"2", d(2026, 1, 10), 200, "00", 0, 160, 40, 0, 0, 0, 0, 0, false, true, "2", d(2026, 2, 3)},  // paid in period
        {"3", d(2026, 2, 11), 300, "00", 0, 240, 60, 0, 0, 0, 0, 0, false, false, "2"}});        // cash basis, unpaid
  BookRange r;
  r.dateFrom = d(2026, 2, 1);
  r.dateTo = d(2026, 2, 28);
  const std::string text = printed(r, true);
  EXPECT_NE(at(text, "ANALITIKA KNJIGE IZDANIH"), std::string::npos);
  EXPECT_NE(at(text, "Kupac 1"), std::string::npos);
  EXPECT_NE(at(text, "Kupac 2"), std::string::npos);
  EXPECT_EQ(at(text, "Kupac 3"), std::string::npos);
  // On the payment basis only cash-basis rows paid in the period are printed, so row 1 drops out
  // and row 2 stays.
  const std::string cash = printed(r, true, true);
  EXPECT_EQ(at(cash, "Kupac 1"), std::string::npos);
  EXPECT_NE(at(cash, "Kupac 2"), std::string::npos);
}

TEST_F(BookTest, PagesSplitIntoTwoPartsWithTheSameRows) {
  std::vector<Row> rows;
  // Forty rows on the same day, each with a 25 % base of 100 and VAT of 25.
  for (int i = 1; i <= 40; ++i) rows.push_back({std::to_string(i), d(2026, 3, 2), 125, "00", 0, 100, 25});
  book(rows);
  BookRange r;
  r.dateFrom = d(2026, 3, 1);
  r.dateTo = d(2026, 3, 31);
  const std::string text = printed(r);
  // Page 1 in its first pass and its second, then page 2 ...: every row twice.
  for (int i : {1, 17, 18, 40}) {
    // The trailing blank keeps "Kupac 1" from matching "Kupac 17"; finding each name a second time
    // shows that every row is printed in both parts of its page.
    const std::string who = "Kupac " + std::to_string(i) + " ";
    const std::size_t first = text.find(who);
    ASSERT_NE(first, std::string::npos) << i;
    EXPECT_NE(text.find(who, first + 1), std::string::npos) << i;
  }
  EXPECT_NE(at(text, "Stranica: 2"), std::string::npos);
  EXPECT_NE(at(text, "UK.STR.:"), std::string::npos);
  EXPECT_NE(at(text, "STR     "), std::string::npos);
  const std::size_t sveuk = at(text, "SVEUK.");
  // The 25 % base summed over all forty rows: 40 × 100 = 4000.00.
  EXPECT_EQ(text.substr(sveuk + 94, 10), "   4000.00");
}

// The whole print of a book over two pages: the carry-over of January, every
// non-taxable kind in its own column, the three printed rates, paid rows
// starred, a deleted row left out; sums to the cent over many rows.
TEST_F(BookTest, PrintedBookIsTheGoldenOne) {
  // Two January rows go into the carry-over. In March, every third row (i % 3 == 0) takes a
  // non-taxable kind; the others have amounts at all three rates. Each row with i % 4 == 1 is
  // paid, and row i = 5 is deleted.
  std::vector<Row> rows = {
      {"1", d(2026, 1, 8), 105.05, "00", 0, 0, 0, 0, 0, 100.05, 5.00},
      {"2", d(2026, 1, 9), 300.33, "8", 300.33},
  };
  const char* kinds[] = {"7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
  for (int i = 0; i < 34; ++i) {
    Row r{std::to_string(10 + i), d(2026, 3, 1 + i % 28), 0};
    if (i % 3 == 0) {
      r.kind = kinds[i % 10];
      r.exempt = r.total = 10.01 * (i + 1);
    } else {
      r.base25 = 0.07 * (i + 1);
      r.vat25 = 0.02 * (i + 1);
      r.base13 = 1.11 * i;
      r.vat13 = 0.14 * i;
      r.base5 = 0.33;
      r.vat5 = 0.02;
      r.total = r.base25 + r.vat25 + r.base13 + r.vat13 + r.base5 + r.vat5;
    }
    r.paid = i % 4 == 1;
    r.deleted = i == 5;
    rows.push_back(r);
  }
  book(rows);
  BookRange r;
  r.dateFrom = d(2026, 3, 1);
  r.dateTo = d(2026, 3, 31);
  // The print is compared with the stored text; the test expects an empty result.
  EXPECT_EQ(con::compareWithGolden(printed(r), std::string(ZOLT_SOURCE_DIR) + "/zolt/vat/tests/golden/knjiga_ira.txt"),
            "");
}

// ---- the editor, by scripted keys

class BookEditor : public BookTest {
 protected:
  // Invoice 1 has RBR 1 and nothing paid. Invoice 2 is marked paid on 20 February, and setPaid
  // records its paid amount of 250, which Row has no field for.
  void SetUp() override {
    BookTest::SetUp();
    Row paid{"2", d(2026, 2, 1), 250, "00", 0, 200, 50};
    paid.paid = true;
    paid.paidOn = d(2026, 2, 20);
    book({{"1", d(2026, 1, 5), 125, "00", 0, 100, 25, 0, 0, 0, 0, 1}, paid});
    setPaid(2, 250);
    const fs::path p = dbf() / "KIR_UPL.dbf";
    fs::remove(p);
    if (auto def = core::tabledefs::find("KIR_UPL")) {
      ASSERT_TRUE(core::tabledefs::create(*def, p).isOk());
    } else {
      // Without an installed definition, KIR_UPL gets the payment columns and an index on invoice
      // number, partner and invoice date.
      fixtureTable("KIR_UPL",
                   {{"BR_IFA", 'C', 25, 0}, {"SIF_KUP", 'C', 8, 0}, {"KUPAC", 'C', 40, 0}, {"DAT_RAC", 'D', 8, 0},
                    {"UPL_IZN", 'N', 15, 2}, {"DAT_UPL", 'D', 8, 0}, {"NAPOMENA", 'C', 40, 0}},
                   {}, {{"KIR_UPL", "BR_IFA+SIF_KUP+DTOS(DAT_RAC)"}});
    }
  }
  void setPaid(std::uint32_t rec, double amount) {
    tb::WorkAreas s;
    ASSERT_TRUE(
        s.use((dbf() / "kir.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
            .isOk());
    ASSERT_TRUE(s.current().goTo(rec).isOk());
    ASSERT_TRUE(s.current().replace("PLAC_IZN", Value::number(amount)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Runs the editor over the whole book with the scripted keys ("|"
  // separates key names from typed text: "Enter|50|Enter").
  void edit(std::string_view script) {
    bool typed = false;
    for (std::size_t start = 0;;) {
      const std::size_t bar = script.find('|', start);
      const std::string_view part = script.substr(start, bar == std::string_view::npos ? bar : bar - start);
      if (typed) kit().type(part);
      else if (!part.empty()) kit().keys(part);
      typed = !typed;
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    ASSERT_TRUE(openBook(true, true));
    ASSERT_TRUE(tb::workAreas().current().goTop().isOk());
    KIR_AZEU();
  }
  struct Stored {
    std::string number;
    double total, paid, rbr;
    bool placeno;
    DayNumber paidOn;
    bool deleted;
  };
  std::vector<Stored> rows() {
    tb::WorkAreas s;
    std::vector<Stored> out;
    EXPECT_TRUE(s.use((dbf() / "kir.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
      out.push_back({core::trim(a.get("BR_IFA").text()), a.get("UK_IZNOS").num(), a.get("PLAC_IZN").num(),
                     a.get("RBR").num(), a.get("PLACENO").flag(), a.get("DAT_PLAC").day(), a.isDeleted()});
    (void)s.closeAll();
    return out;
  }
  std::vector<double> payments() {
    tb::WorkAreas s;
    std::vector<double> out;
    EXPECT_TRUE(s.use((dbf() / "KIR_UPL.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) out.push_back(a.get("UPL_IZN").num());
    (void)s.closeAll();
    return out;
  }
};

// First a payment of 50 out of 125: the amount is recorded but the row is not yet paid and has no
// date. Then Enter accepts the open amount of 75, which completes the payment and stores a payment
// date; KIR_UPL then holds both payments.
TEST_F(BookEditor, PaymentOfLessThenOfTheOpenAmount) {
  // Book order: invoice 1 first. "Uplata" is six items right of "+".
  edit("Right Right Right Right Right Right Enter|50|Enter Enter Esc");
  std::vector<Stored> r = rows();
  EXPECT_DOUBLE_EQ(r[0].paid, 50);
  EXPECT_FALSE(r[0].placeno);
  EXPECT_EQ(r[0].paidOn, 0);
  EXPECT_EQ(payments(), std::vector<double>{50});
  edit("Right Right Right Right Right Right Enter Enter Enter Esc");
  r = rows();
  EXPECT_DOUBLE_EQ(r[0].paid, 125);
  EXPECT_TRUE(r[0].placeno);
  EXPECT_EQ(r[0].paidOn, d(2026, 3, 2));
  EXPECT_EQ(payments(), (std::vector<double>{50, 75}));
  expectScriptClean();
}

TEST_F(BookEditor, PaymentChangesNothingWhilePaymentsAreHeldElsewhere) {
  // A second set of work areas keeps KIR_UPL open, so the editor's payment stores nothing:
  // PLAC_IZN stays 0 and, once the table is released, no payment has been written.
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "KIR_UPL.dbf").string()).isOk());
  // The amount and the date; Esc gives up the wait for the table, a key
  // after its failure line and one after the message; Esc leaves.
  edit("Right Right Right Right Right Right Enter Enter Enter Esc Enter Enter Esc");
  EXPECT_DOUBLE_EQ(rows()[0].paid, 0);
  (void)other.closeAll();
  EXPECT_TRUE(payments().empty());
}

TEST_F(BookEditor, DeleteMarkIsPackedAwayOnLeaving) {
  // Marks the first invoice deleted; on leaving, the book is packed and only invoice 2 remains in
  // the file.
  edit("Right Right Right Right Right Enter Esc");
  const std::vector<Stored> r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].number, "2");
}

TEST_F(BookEditor, EntryOfAZeroTotalAndACopyOfAPaidRow) {
  // Enters a row numbered "N1" with a total of 0, then copies the paid invoice 2. The copy keeps
  // the total of 250 but has no paid amount, paid flag or payment date.
  edit("Right Right Right Enter|00N1|Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Esc");
  std::vector<Stored> r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].number, "N1");
  EXPECT_DOUBLE_EQ(r[2].total, 0);
  // The copy of paid invoice 2 (third in book order: the new row has no date) is open.
  edit("Enter Enter Right Right Right Right Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Esc");
  r = rows();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[3].number, "2");
  EXPECT_DOUBLE_EQ(r[3].total, 250);
  EXPECT_FALSE(r[3].placeno);
  EXPECT_DOUBLE_EQ(r[3].paid, 0);
  EXPECT_EQ(r[3].paidOn, 0);
}

// The editor's display of a non-taxable row with a packaging fee, of a
// taxable one, and its entry form, text and colours, as the golden ones.
TEST_F(BookEditor, ScreensAreTheGoldenOnes) {
  // Replaces the book with one non-taxable row and one row at all three rates. Record 1 then gets
  // a packaging fee of 1.5 and a VAT number for the display.
  book({{"7", d(2026, 3, 2), 300.33, "8", 300.33}, {"8", d(2026, 3, 3), 113.02, "00", 0, 80, 20, 10, 1.3, 1.6, 0.12}});
  {
    tb::WorkAreas s;
    ASSERT_TRUE(
        s.use((dbf() / "kir.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
            .isOk());
    ASSERT_TRUE(s.current().goTo(1).isOk());
    ASSERT_TRUE(s.current().replace("NPOR_UK", Value::number(1.5)).isOk());
    ASSERT_TRUE(s.current().replace("PDV_BROJ", Value::character("HR12345678903")).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  std::string screens;
  // Each check appends the screen text and its attributes under a label, so the captured screens
  // are compared in one piece after the editor has run.
  auto capture = [&](const std::string& label) {
    kit().check(label, [&screens, label](const con::Screen& sc) {
      screens += "==== " + label + "\n" + sc.dump() + sc.dumpAttributes();
      return std::string();
    });
  };
  capture("row 7");
  kit().keys("Enter");
  capture("row 8");
  kit().keys("Right Right Enter");
  capture("form");
  kit().keys("Esc Esc");
  ASSERT_TRUE(openBook(true, true));
  ASSERT_TRUE(tb::workAreas().current().goTop().isOk());
  KIR_AZEU();
  EXPECT_EQ(con::compareWithGolden(screens, std::string(ZOLT_SOURCE_DIR) + "/zolt/vat/tests/golden/editor_ira.txt"), "");
}

// The book's amount columns fill their pictures as the transform does:
// signs, the leading zero, the widest amounts, asterisks past them and for a
// sign without a blank place; other pictures go to the transform.
TEST(BookRules, AmountPicturesAsTheTransformFillsThem) {
  // Amounts in cents around each change of width and sign, plus a series v = v * 13 + 5 (7, 96,
  // 1253, ...) below 10^11, each also taken with a minus sign.
  std::vector<Cents> amounts = {0,          1,          -1,          9,           -9,          10,         99,
                                100,        -100,       12345,       -12345,      99999999,    -99999999,  100000000,
                                -100000000, 999999999,  -999999999,  1000000000,  -1000000000, 9999999999, 10000000000,
                                -9999999999, 123456789012, -123456789012};
  for (Cents v = 7; v < 100000000000; v = v * 13 + 5) amounts.push_back(v), amounts.push_back(-v);
  // money::inPicture must match the transform for each picture, including the narrow ones where
  // the amount no longer fits.
  for (const char* picture : {"9999999.99", "99999999.99", "999,999,999,999.99", "99999", "9.99", "999.9"})
    for (Cents v : amounts)
      EXPECT_EQ(money::inPicture(v, picture),
                platform::expr::transform(Value::number(money::toNumber(v)), picture))
          << picture << " " << v;
}

TEST(BookRules, PaidAndKindsAndOrder) {
  // Paid in full allows a small rounding difference: 100.004 paid against 100.00 counts, and 99.99
  // does not.
  EXPECT_TRUE(paidInFull(100.00, 100.00));
  EXPECT_TRUE(paidInFull(100.004, 100.00));
  EXPECT_FALSE(paidInFull(99.99, 100.00));
  // Two digits give the kind's number, and blanks or a non-digit give -1.
  EXPECT_EQ(kindNumber("00"), 0);
  EXPECT_EQ(kindNumber("15"), 15);
  EXPECT_EQ(kindNumber("  "), -1);
  EXPECT_EQ(kindNumber("5A"), -1);
  // Numbers rank by value and not by text, so "9" comes before "10".
  EXPECT_LT(orderNumber("9"), orderNumber("10"));
  EXPECT_LT(orderNumber("10"), orderNumber("15"));
  EXPECT_LT(orderNumber("15"), orderNumber("20"));
  // Fiscal numbers and the till's day ranges rank by their first number:
  // inside the default range "    1" .. "99999".
  for (const char* n : {"5/1/1", "1/1/1-3/1/1", "120/1/1-128/1/1"}) {
    EXPECT_GE(orderNumber(n), orderNumber("    1")) << n;
    EXPECT_LE(orderNumber(n), orderNumber("99999")) << n;
  }
  EXPECT_LT(orderNumber("9/1/1-12/1/1"), orderNumber("10/1/1-15/1/1"));
}

}  // namespace
}  // namespace zolt::vat::testing
