// The book of received invoices (KUR) on the book routines: the printed
// form "Obrazac U-RA" in its two parts with the month lines and the
// carry-over, the kind asked for, and the editor's F2 amounts and entry.
#include <gtest/gtest.h>

#include <sstream>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/vat/book.h"

namespace zolt::vat::testing {
namespace {

using namespace zolt::partners::testing;
namespace con = platform::console;
namespace dates = platform::dates;
using platform::DayNumber;

DayNumber d(int y, int m, int day) { return dates::fromYmd(y, m, day); }

struct Row {
  std::string kind, number;
  DayNumber date;
  double total;
  std::vector<std::pair<std::string, double>> amounts;
  bool deleted = false;
  DayNumber paidOn = 0;
  long receipt = 0;  // a row of a goods receipt's take-over: its number
};

class ReceivedBook : public PartnerTest {
 protected:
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
    // The book starts empty: the demo's receipts and rows go.
    for (const core::CompanyTable& t : {core::CompanyTable{"KUR", {"kur"}}, core::CompanyTable{"KUR_UPL", {"kUR_UPL"}}}) {
      ASSERT_TRUE(core::ensureOpen(t, true)) << t.name;
      ASSERT_TRUE(core::areaOf(t.alias())->zap().isOk()) << t.name;
      core::closeTable(t.alias());
    }
  }

  void book(const std::vector<Row>& rows) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "KUR.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& a = s.current();
    for (const Row& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("VRSTA", Value::character(r.kind));
      (void)a.replace("BR_UFA", Value::character(r.number));
      (void)a.replace("DATUM", Value::date(r.date));
      (void)a.replace("R1_R2", Value::character("1"));
      (void)a.replace("DOBAV", Value::character(cp("Dobavljač ") + r.number));
      (void)a.replace("MB_DOBAV", Value::character("1234567"));
      (void)a.replace("UK_IZNOS", Value::number(r.total));
      for (const auto& [f, v] : r.amounts) (void)a.replace(f, Value::number(v));
      if (r.paidOn) {
        (void)a.replace("PLACENO", Value::logical(true));
        (void)a.replace("DAT_PLAC", Value::date(r.paidOn));
        (void)a.replace("PLAC_IZN", Value::number(r.total));
      }
      if (r.receipt) {
        (void)a.replace("KALKULAC", Value::logical(true));
        (void)a.replace("RBR_KALK", Value::number(double(r.receipt)));
      }
      if (r.deleted) (void)a.remove();
    }
    ASSERT_TRUE(a.createIndex((dbf() / "kur.ntx").string(), "DATUM").isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // "Pregled/ispis" of the range into memory, as the menu runs it.
  std::string printed(const BookRange& r) {
    const Book& b = receivedBook();
    con::Console& c = kit().console();
    EXPECT_TRUE(openBook(false, false, b));
    tb::WorkArea& kur = tb::workAreas().current();
    renumberBook(kur, "2026", b);
    BookPrint p{r.dateFrom, r.dateTo, {}, false, r.kind};
    BookRange before = r;
    before.dateFrom = 0;
    before.dateTo = r.dateFrom - 1;
    p.carry = carryOver(kur, "2026", r.dateFrom, b, [&](tb::WorkArea& k) { return inRange(k, before, true, b); });
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    writeBook(kur, [&](tb::WorkArea& k) { return inRange(k, r, true, b); }, p, b);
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
  std::string printedOnce(const BookRange& r) {
    const Book& b = receivedBook();
    con::Console& c = kit().console();
    EXPECT_TRUE(openBook(false, false, b));
    tb::WorkArea& kur = tb::workAreas().current();
    BookRange before = r;
    before.dateFrom = 0;
    before.dateTo = r.dateFrom - 1;
    BookPass pass;
    pass.year = "2026";
    pass.carryOver = true;
    pass.carryKeep = [&](tb::WorkArea& k) { return inRange(k, before, true, b); };
    pass.keep = [&](tb::WorkArea& k) { return inRange(k, r, true, b); };
    EXPECT_TRUE(printBookRows(kur, pass, BookPrint{r.dateFrom, r.dateTo, {}, false, r.kind}, b, [&] {
      c.printFile().openMemory();
      c.routing() = {false, true, true};
      return true;
    }));
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    (void)tb::workAreas().closeAll();
    std::string plain;
    for (char ch : out)
      if (ch != '\r' && ch != '\x0f' && ch != '\x12') plain += ch;
    return utf8(plain);
  }

  // RBR of every row, in record order.
  std::vector<double> rbrs() {
    tb::WorkAreas s;
    std::vector<double> out;
    EXPECT_TRUE(s.use((dbf() / "KUR.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) out.push_back(a.get("RBR").num());
    (void)s.closeAll();
    return out;
  }

  static BookRange range(DayNumber from, DayNumber to, std::string kind = "") {
    BookRange r;
    r.numberFrom.clear();
    r.numberTo.clear();
    r.dateFrom = from;
    r.dateTo = to;
    r.kind = std::move(kind);
    return r;
  }

  // The printed line that begins with `label`.
  static std::string line(const std::string& text, const std::string& label) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l.rfind(label, 0) == 0) return l;
    return {};
  }
  static std::string col(const std::string& l, std::size_t at, std::size_t width) {
    return l.size() < at ? std::string() : l.substr(at, width);
  }

  // February's row for the carry-over, March's rows of four kinds: one
  // paid, one of kind "C", one deleted (unpacked), one after the range.
  std::vector<Row> march() {
    return {
        {"R", "U-0", d(2026, 2, 10), 125.00, {{"OSN_25", 100.00}, {"POR_25_M", 25.00}}},
        {"R", "U-1", d(2026, 3, 3), 113.00, {{"OSN_10", 100.00}, {"POR_10_M", 13.00}}, false, d(2026, 3, 10)},
        {"E", "U-2", d(2026, 3, 5), 262.50,
         {{"OSN_5", 50.00}, {"POR_5_M", 2.50}, {"OSN_25", 168.00}, {"POR_25_M", 30.00}, {"POR_25_N", 12.00}}},
        {"C", "U-3", d(2026, 3, 6), 999.00, {{"OSN_25", 999.00}}},
        {"R", "U-4", d(2026, 3, 7), 50.00, {{"OSN_25", 40.00}, {"POR_25_M", 10.00}}, true},
        {"V", "U-5", d(2026, 3, 15), 40.00, {{"NEOPOREZIV", 40.00}}},
        {"R", "U-6", d(2026, 3, 25), 10.00, {{"OSN_25", 8.00}, {"POR_25_M", 2.00}}},
    };
  }
};

TEST_F(ReceivedBook, RangeInsideOneMonthWithCarryOver) {
  book(march());
  const std::string text = printed(range(d(2026, 3, 3), d(2026, 3, 20)));
  for (const char* shown : {"U-1", "U-2", "U-5"}) EXPECT_NE(text.find(std::string(shown) + " "), std::string::npos) << shown;
  for (const char* left : {"U-0", "U-3", "U-4", "U-6"}) EXPECT_EQ(text.find(left), std::string::npos) << left;
  // One pair of month lines after the last row, from the range's first day to the month's last.
  const std::string from = dates::dtoc(d(2026, 3, 3));
  EXPECT_NE(text.find("Ukupno od    " + from + " do 31.3.2026"), std::string::npos);
  EXPECT_NE(text.find("Kumulativ od 01.01.2026 do " + dates::dtoc(d(2026, 3, 20))), std::string::npos);
  // First half of the page: the 5 % and 13 % bases; the carried February row had none.
  const std::string prijenos = line(text, "Prijenos:"), all1 = line(text, "SVEUKUPNO");
  EXPECT_EQ(col(prijenos, 107, 10), "      0.00");
  EXPECT_EQ(col(all1, 107, 10), "     50.00");
  EXPECT_EQ(col(all1, 118, 10), "    100.00");
  // Second half of the page: the 25 % base, the total and the input VAT of the six fields,
  // with February's row carried over (100.00, 125.00, 25.00).
  const std::string prijen = line(text, "Prijen:"), all2 = line(text, "SVEUKUP.");
  EXPECT_EQ(col(prijen, 8, 11), "     100.00");
  EXPECT_EQ(col(prijen, 34, 11), "      25.00");
  EXPECT_EQ(col(all2, 8, 11), "     268.00");
  EXPECT_EQ(col(all2, 21, 11), "     540.50");
  EXPECT_EQ(col(all2, 34, 11), "      82.50");
  EXPECT_EQ(col(all2, 94, 11), "      55.00");
  EXPECT_EQ(col(all2, 106, 11), "      12.00");
  EXPECT_EQ(col(all2, 118, 11), "      40.00");
  // The paid row (the year's second: February's is the first) is starred with its payment date.
  const std::string paid = line(text, "    2 *");
  EXPECT_NE(paid.find(dates::dtoc(d(2026, 3, 10))), std::string::npos) << paid;
  EXPECT_EQ(con::compareWithGolden(text, std::string(ZOLT_SOURCE_DIR) + "/zolt/vat/tests/golden/knjiga_ura.txt"), "");
}

TEST_F(ReceivedBook, MonthLinesAfterEachMonthAndKindsAskedFor) {
  book(march());
  // Two months: a pair of month lines after February's row and after March's.
  const std::string both = printed(range(d(2026, 2, 1), d(2026, 3, 31)));
  EXPECT_NE(both.find("Ukupno od    " + dates::dtoc(d(2026, 2, 1)) + " do 28.2.2026"), std::string::npos);
  EXPECT_NE(both.find("Ukupno od    01.3.2026 do 31.3.2026"), std::string::npos);
  EXPECT_NE(both.find("Kumulativ od 01.01.2026 do 28.2.2026"), std::string::npos);
  EXPECT_EQ(col(line(both, "SVEUKUP."), 21, 11), "     550.50");
  // "E" keeps its kind's rows; "D" every kind but "C", under the domestic title.
  const std::string eu = printed(range(d(2026, 3, 1), d(2026, 3, 31), "E"));
  EXPECT_NE(eu.find("U-2"), std::string::npos);
  EXPECT_EQ(eu.find("U-1"), std::string::npos);
  EXPECT_NE(eu.find("STJECANJE IZ EU"), std::string::npos);
  const std::string domestic = printed(range(d(2026, 3, 1), d(2026, 3, 31), "D"));
  EXPECT_NE(domestic.find("KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA - DOMAĆI RAČUNI"), std::string::npos);
  for (const char* n : {"U-1", "U-2", "U-5", "U-6"}) EXPECT_NE(domestic.find(n), std::string::npos) << n;
  EXPECT_EQ(domestic.find("U-3"), std::string::npos);
}

// The one pass of the menu prints byte for byte what renumbering, carry-over
// and print one after the other did, with the kind and paid conditions on
// the carry-over too, and leaves the same numbers; a row marked deleted is
// in none of them.
TEST_F(ReceivedBook, OnePassPrintsWhatTheThreePassesPrinted) {
  std::vector<Row> rows = march();
  const char* const kinds[] = {"U", "E", "R", "V", "P", "T", "C"};
  for (int i = 0; i < 60; ++i) {
    const double base = 10 + (i * 7919) % 50000 / 100.0;
    Row r{kinds[i % 7], "M-" + std::to_string(i), d(2026, 1 + i % 6, 1 + (i * 11) % 28),
          money::toNumber(money::cents(base * 1.25)),
          {{"O_25_OSN", base}, {"O_25_POR", money::toNumber(money::cents(base * 0.25))}}};
    r.deleted = i % 9 == 4;
    r.paidOn = i % 4 == 1 ? r.date + 3 : 0;
    rows.push_back(r);
  }
  book(rows);
  const fs::path kept = dbf().parent_path() / "kur_kept";
  fs::create_directories(kept);
  for (const char* f : {"KUR.dbf", "kur.ntx"}) fs::copy_file(dbf() / f, kept / f, fs::copy_options::overwrite_existing);
  auto restore = [&] {
    for (const char* f : {"KUR.dbf", "kur.ntx"}) fs::copy_file(kept / f, dbf() / f, fs::copy_options::overwrite_existing);
  };
  BookRange paid = range(d(2026, 3, 1), d(2026, 6, 30));
  paid.onlyPaid = true;
  for (const BookRange& r : {range(d(2026, 1, 1), d(2026, 12, 31)), range(d(2026, 3, 3), d(2026, 5, 20)),
                             range(d(2026, 4, 1), d(2026, 6, 30), "E"), range(d(2026, 2, 1), d(2026, 6, 30), "D"), paid}) {
    restore();
    const std::string before = printed(r);
    const std::vector<double> numbers = rbrs();
    restore();
    EXPECT_EQ(printedOnce(r), before) << dates::dtoc(r.dateFrom) << " " << r.kind << " " << r.onlyPaid;
    EXPECT_EQ(rbrs(), numbers) << dates::dtoc(r.dateFrom) << " " << r.kind;
  }
}

TEST_F(ReceivedBook, EditorF2ComputesBaseAndVatFromTheTotal) {
  // "Unos" twice: 113.00 with F2 in the 13 % base and its deductible VAT;
  // 99.99 with F2 in the 25 % ones. A third entry with a total of 0 appends nothing.
  struct Entry {
    const char* number;
    const char* total;
    int baseField;  // 0: 5 %, 1: 13 %, 2: 25 %
  } entries[] = {{"A1", "113.00", 1}, {"A2", "99.99", 2}, {"A3", "0.00", 1}};
  bool first = true;
  for (const Entry& e : entries) {
    // The bar stays on "Unos" after the first.
    kit().keys(first ? "Right Right Right Enter" : "Enter");
    first = false;
    kit().type("R1").type(e.number).keys("Enter Enter Enter Enter Enter Enter Enter");
    kit().type(e.total).keys("Enter");  // the total's last decimal leaves the field
    for (int i = 0; i < 3; ++i) kit().keys(i == e.baseField ? "F2 Enter" : "Enter");
    for (int i = 0; i < 6; ++i) kit().keys(i == 2 * e.baseField ? "F2 Enter" : "Enter");
  }
  kit().keys("Esc");
  ASSERT_TRUE(openBook(true, true, receivedBook()));
  ASSERT_TRUE(tb::workAreas().current().goTop().isOk());
  KUR_AZEU();
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "KUR.dbf").string()).isOk());
  tb::WorkArea& a = s.current();
  ASSERT_EQ(a.recordCount(), 2u);
  const struct {
    const char* number;
    const char* base;
    const char* vat;
    Cents total, baseCents, vatCents;
  } want[] = {{"A1", "OSN_10", "POR_10_M", 11300, 10000, 1300}, {"A2", "OSN_25", "POR_25_M", 9999, 7999, 2000}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(a.goTo(i + 1).isOk());
    EXPECT_EQ(core::trim(a.get("BR_UFA").text()), want[i].number);
    EXPECT_EQ(core::trim(a.get("VRSTA").text()), "R");
    EXPECT_EQ(money::cents(a.get("UK_IZNOS").num()), want[i].total);
    EXPECT_EQ(money::cents(a.get(want[i].base).num()), want[i].baseCents) << want[i].number;
    EXPECT_EQ(money::cents(a.get(want[i].vat).num()), want[i].vatCents) << want[i].number;
    EXPECT_FALSE(a.get("KALKULAC").flag());
  }
  (void)s.closeAll();
  expectScriptClean();
}

TEST_F(ReceivedBook, EditorShowsTheGoodsReceiptARowComesFrom) {
  // A row of receipt 12345, one of receipt 907, one entered by hand.
  book({{"R", "K-1", d(2026, 3, 3), 125.00, {{"OSN_25", 100.00}, {"POR_25_M", 25.00}}, false, 0, 12345},
        {"R", "K-2", d(2026, 3, 4), 125.00, {{"OSN_25", 100.00}, {"POR_25_M", 25.00}}, false, 0, 907},
        {"R", "K-3", d(2026, 3, 5), 125.00, {{"OSN_25", 100.00}, {"POR_25_M", 25.00}}}});
  auto place = [this](const std::string& label, const std::string& want) {
    kit().check(label, [want](const con::Screen& sc) {
      std::string at;
      for (int col = 50; col < 73; ++col) at += char(sc.cell(4, col).ch);
      return at == want ? std::string() : "row 4 from column 50: \"" + at + "\"";
    });
  };
  place("K-1", "- KALKULACIJA: 12345   ");
  kit().keys("Enter");  // "+", where the bar starts
  place("K-2", "- KALKULACIJA:   907   ");
  kit().keys("Enter");
  place("K-3", std::string(23, ' '));
  kit().keys("Esc");
  ASSERT_TRUE(openBook(true, true, receivedBook()));
  ASSERT_TRUE(tb::workAreas().current().goTop().isOk());
  KUR_AZEU();
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::vat::testing
