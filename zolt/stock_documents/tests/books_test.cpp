// books_test.cpp - the books and recapitulations of the stock documents:
// golden print files (code page 852 bytes, today's date normalised) on a
// small company, rows marked deleted never counted, the summary's tax after
// the line discount, and a range whose "to" is below its "from" refused.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "document_fixture.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/books.h"
#include "zolt/kit/module_tables.h"
#include "zolt/stock_documents/register.h"

namespace zolt::documents::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;
namespace dates = platform::dates;

// ZOLT_SOURCE_DIR comes from the build, so the golden files are found in the source tree wherever
// the test binary runs.
fs::path goldenDir() { return fs::path(ZOLT_SOURCE_DIR) / "zolt/stock_documents/tests/golden"; }

void expectGolden(const std::string& name, const std::string& print) {
  const fs::path p = goldenDir() / name;
  // With ZOLT_UPDATE_GOLDEN set in the environment, the print is written over the golden file and
  // nothing is compared, so a run in that mode passes whatever the print holds.
  if (std::getenv("ZOLT_UPDATE_GOLDEN")) {
    std::ofstream(p, std::ios::binary) << print;
    return;
  }
  // An ASSERT inside this void helper returns only from the helper; the calling test goes on and
  // reports the fatal failure at its end.
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(partners::testing::fileBytes(p), print) << "golden " << name << " differs";
}

// The print's text without printer codes, as UTF-8.
std::string plain(const std::string& s) {
  // Keeps only the printable text. An ESC byte is dropped together with the byte after it, so
  // CHR(27)+'E' leaves nothing behind.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The skip assumes every escape sequence is exactly two bytes; a longer sequence would leave
    // its tail in the text.
    if (s[i] == '\x1B') {
      ++i;
      continue;
    }
    // Carriage returns and any other byte below 0x20 are dropped (so CHR(15) and CHR(18) vanish),
    // but newline and form feed stay, and the assertions rely on them to find rows and page
    // breaks.
    if (s[i] == '\r' || (static_cast<unsigned char>(s[i]) < 0x20 && s[i] != '\n' && s[i] != '\f')) continue;
    out += s[i];
  }
  return partners::testing::utf8(out);
}

// This is a substring test, so the callers pad numbers with spaces or a newline so that, for
// example, note 1 does not match inside 11.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The arguments run product code, warehouse, then quantity, price, discount % and VAT %, all as
// the text the line table receives.
DocLine line(const char* code, const char* warehouse, const char* qty, const char* price, const char* disc,
             const char* vat) {
  return {code, warehouse, {qty, price, disc, vat}};
}

class BooksTest : public DocumentTest {
 protected:
  // The console takes the print variables below as expression text (CHR(...)), so it is given the
  // expression evaluator for its control codes first.
  void SetUp() override {
    DocumentTest::SetUp();
    // When the base fixture already failed fatally, the company setup is skipped rather than run
    // on tables that may not be open.
    if (HasFatalFailure()) return;
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("SIROKI", "CHR(27)+'E'");
    core::setVarText("NORMAL2", "CHR(27)+'F'");
    core::setVarText("CRTA", "-");
    // These company variables only fill the prints' headings; the golden files depend on them, so
    // changing any of them changes every golden print.
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVar("PONUDA", Value::logical(false));
  }

  // Each call saves one document through saveDocument and asserts that the save is complete, so a
  // partial save fails the test at this point.
  void save(const char* code, long n, const std::vector<DocLine>& ls, char warehouseKind = 'V',
            const char* vrsta = nullptr, int direction = -1, double docDiscount = 0) {
    const DocumentKind& k = *findKind(code);
    const std::string alias = lines(k, n, ls, direction);
    StockHeader h = header(k, n, alias, warehouseKind, docDiscount, 0);
    if (vrsta) h.vrsta = vrsta;
    h.direction = direction;
    // The day is 1 + n % 20, which gives March 8 for note 7 and March 12 and 13 for offers 11 and
    // 12; all of them fall inside the year that ranges() spans.
    h.date = dates::fromYmd(2026, 3, int(1 + n % 20));
    ASSERT_TRUE(saveDocument(h, alias).complete) << code << " " << n;
    // The line table is closed so that the next document's line table can be opened fresh.
    core::closeTable(alias);
  }

  // Marks the rows of `table` whose `field` is `number` deleted, as a pack
  // another station refused leaves them.
  void markDeleted(const std::string& table, const char* field, long number) {
    // The table is closed before it is reopened so that the rows are edited through a fresh area.
    core::closeTable(core::upper(table));
    ASSERT_TRUE(core::ensureOpen(core::CompanyTable{table, {}}, true, 0)) << table;
    tb::WorkArea& a = *core::areaOf(core::upper(table));
    // remove() marks the row and the loop then skips on, so every row of that number is marked,
    // the archive's several lines included.
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
      if (long(a.get(field).num()) == number) {
        ASSERT_TRUE(a.remove().isOk());
      }
    (void)a.commit();
    core::closeTable(core::upper(table));
  }

  // Sets PREU on offer 12, so the take-over filter can tell it from offer 11.
  void setTaken(long number) {
    core::closeTable("PREDRAC");
    ASSERT_TRUE(core::ensureOpen(core::CompanyTable{"PREDRAC", {}}, true, 0));
    tb::WorkArea& a = *core::areaOf("PREDRAC");
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
      if (long(a.get("BR_PRE").num()) == number) (void)a.replace("PREU", Value::logical(true));
    (void)a.commit();
    core::closeTable("PREDRAC");
  }

  // A small company: three delivery notes (the third marked deleted), an
  // issue slip, two returns, write-offs of two kinds, an order and two
  // offers (one taken over).
  void company() {
    // Note 7 is the only document with a document discount (3 %), and its four lines mix discounts
    // and VAT rates. The recap test's worked figures use its P1 line.
    const std::vector<DocLine> four = {line("P1", "VELEPROD", "3", "33.33", "7.5", "25"),
                                       line("P2", "VELEPROD", "0.07", "12.50", "0", "13"),
                                       line("P3", "VELEPROD", "2", "0.99", "10", "5"),
                                       line("P4", "VELEPROD", "1", "19.99", "0", "0")};
    save("OTP", 7, four, 'V', nullptr, -1, 3);
    save("OTP", 8, {line("P1", "VELEPROD", "2", "9.58", "0", "25"), line("P3", "VELEPROD", "5", "1.59", "0", "5")});
    // Note 9 is saved normally and then marked deleted in both the header and archive tables.
    // Every book and recap must leave it out, so its 40 units must never appear in a total.
    save("OTP", 9, {line("P1", "VELEPROD", "40", "9.58", "0", "25")});
    markDeleted("OTPREM", "BR_OTP", 9);
    markDeleted("OTPR_ARH", "BR_OTP", 9);
    // The issue slip is saved with warehouse kind 'A' and material cards, unlike the 'V' documents
    // around it.
    save("IZD", 3, {line("M1", "MATERIJAL", "100", "0.60", "10", "25"), line("M2", "MATERIJAL", "2", "15.00", "0", "25")},
         'A');
    // Return 4 is incoming (+1, "U") and return 5 is outgoing (-1, "I"); the direction filter in
    // the book test separates them.
    save("POV", 4, {line("P1", "VELEPROD", "2", "9.58", "0", "25")}, 'V', nullptr, 1);
    save("POV", 5, {line("P2", "VELEPROD", "1", "55.00", "0", "13")}, 'V', nullptr, -1);
    // The write-off kinds are padded to three characters, "K  " and "O  "; the write-off book's
    // golden shows "Vrsta od: K do: O".
    save("OKL", 2, {line("P1", "VELEPROD", "4", "7.20", "0", "25")}, 'V', "K  ");
    save("OKL", 3, {line("P3", "VELEPROD", "10", "1.10", "0", "5")}, 'V', "O  ");
    save("NAR", 6, {line("P2", "VELEPROD", "5", "55.00", "5", "13")});
    save("PRE", 11, {line("P1", "VELEPROD", "5", "9.58", "0", "25"), line("P6", "VELEPROD", "1", "20.00", "0", "25")});
    save("PRE", 12, {line("P4", "VELEPROD", "1", "120.00", "10", "0")});
    setTaken(12);
  }

  // Only the dates are widened, to all of 2026. The other bounds stay as bookRanges or recapRanges
  // propose them.
  static DocRanges ranges(DocRanges r) {
    r.dateFrom = Value::date(dates::fromYmd(2026, 1, 1));
    r.dateTo = Value::date(dates::fromYmd(2026, 12, 31));
    return r;
  }

  // Output goes to a memory print file under a temporary routing; the routing is reset afterwards
  // so later renders and routines start from the default.
  std::string render(const std::function<bool()>& write) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    const bool ok = write();
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    EXPECT_TRUE(ok);
    const std::string today = dates::dtoc(dates::today());
    // Each search starts again from the beginning. This ends because the replacement "DD.MM.YY"
    // holds no digits and cannot match a date.
    for (std::size_t at; (at = out.find(today)) != std::string::npos;) out.replace(at, today.size(), "DD.MM.YY");
    return out;
  }
};

TEST_F(BooksTest, EachBookMatchesItsGoldenFileAndSkipsRowsMarkedDeleted) {
  company();
  struct Case {
    const char* code;
    const char* golden;
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {"OTP", "book_otp.prn", {"Knjiga otpremnica", "134.32", "UKUPNO:"}},
      {"IZD", "book_izd.prn", {"Knjiga izdatnica", "Vrsta od:", "UKUPNO:"}},
      {"POV", "book_pov.prn", {"Knjiga povratnica", "UKUPNO:"}},
      {"OKL", "book_okl.prn", {"Knjiga OTPISA", "Kalo", "Otpis", "Vrsta od: K do: O"}},
      {"NAR", "book_nar.prn", {"Knjiga narudžbi", "UKUPNO:"}},
      {"PRE", "book_pre.prn", {"Knjiga predračuna", "UKUPNO:"}},
  };
  for (const Case& c : cases) {
    const DocumentKind& k = *findKind(c.code);
    // Each book is rendered with the ranges its kind proposes, and only the dates are widened.
    const std::string print = render([&] { return writeBook(k, ranges(bookRanges(k))); });
    expectGolden(c.golden, print);
    const std::string text = plain(print);
    for (const char* want : c.shown) EXPECT_TRUE(has(text, want)) << c.code << ": " << want << "\n" << text;
  }
  // The book's sum is the live notes' totals, the deleted note 9 left out.
  std::int64_t live = 0;
  // The expected total is the sum of UK_IZNOS in cents. Summing integers avoids rounding drift,
  // and the result is divided by 100 only for formatting.
  for (const Row& r : rows("OTPREM")) live += cents(r.at("UK_IZNOS"));
  const std::string otp = plain(render([] { return writeBook(*findKind("OTP"), ranges(bookRanges(*findKind("OTP")))); }));
  // The sum is formatted with the same picture as a book amount, so the text compares exactly with
  // the printed total.
  const std::string sum = platform::expr::transform(Value::number(double(live) / 100), "999999999999.99");
  const std::size_t total = otp.find("UKUPNO:");
  ASSERT_NE(total, std::string::npos);
  EXPECT_TRUE(has(otp.substr(total), sum)) << sum << "\n" << otp;
  // The number is matched at the start of a row with its padding, so a printed note 9 would show
  // as this row.
  EXPECT_FALSE(has(otp, "\n    9 ")) << otp;

  // A return book of one direction; offers by their taken-over flag.
  DocRanges out = ranges(bookRanges(*findKind("POV")));
  // 'I' keeps only outgoing returns: 5, saved with direction -1, is shown and 4, saved with +1, is
  // left out.
  out.direction = 'I';
  const std::string pov = plain(render([&] { return writeBook(*findKind("POV"), out); }));
  EXPECT_TRUE(has(pov, "    5 ")) << pov;
  EXPECT_FALSE(has(pov, "    4 ")) << pov;
  // "N" should show only offer 11, which is not taken over, and "P" only offer 12, which setTaken
  // marked.
  for (const auto& [choice, shown, hidden] : {std::tuple{"N", "   11 ", "   12 "}, std::tuple{"P", "   12 ", "   11 "}}) {
    DocRanges r = ranges(bookRanges(*findKind("PRE")));
    r.takenOver = Value::character(choice);
    const std::string pre = plain(render([&] { return writeBook(*findKind("PRE"), r); }));
    EXPECT_TRUE(has(pre, shown)) << choice << "\n" << pre;
    EXPECT_FALSE(has(pre, hidden)) << choice << "\n" << pre;
  }
}

TEST_F(BooksTest, EachRecapitulationMatchesItsGoldenFile) {
  company();
  struct Case {
    const char* code;
    RecapBy by;
    const char* golden;
    const char* title;
  };
  const Case cases[] = {
      {"OTP", RecapBy::Document, "rek_otp.prn", "Rekapitulacija otpremnica, "},
      {"OTP", RecapBy::Product, "rek_otp2.prn", "Rekapitulacija otpremnica prema proizvodima, "},
      {"OTP", RecapBy::Summary, "rek_otp3.prn", "Rekapitulacija otpremnica prema proizvodima, "},
      {"IZD", RecapBy::Document, "rek_izd.prn", "Rekapitulacija izdatnica, "},
      {"IZD", RecapBy::Product, "rek_izd2.prn", "Rekapitulacija izdatnica prema proizvodima, "},
      {"OKL", RecapBy::Document, "rek_okl.prn", "Rekapitulacija otpisa, "},
      {"OKL", RecapBy::Product, "rek_okl2.prn", "Rekapitulacija otpisa prema proizvodima, "},
  };
  for (const Case& c : cases) {
    const std::string print = render([&] { return writeRecap(*findKind(c.code), c.by, ranges(recapRanges())); });
    expectGolden(c.golden, print);
    const std::string text = plain(print);
    EXPECT_TRUE(has(text, c.title)) << c.golden << "\n" << text;
    EXPECT_TRUE(has(text, "SVEUKUPNO: ")) << c.golden;
    // The check runs for every kind. For the issue slips and write-offs it holds trivially, since
    // their prints use other labels.
    EXPECT_FALSE(has(text, "Br.otpremnice: 9 ")) << c.golden << ": the deleted note counted\n" << text;
  }
  const std::string pre = render([] { return writeOfferRecap(ranges(recapRanges())); });
  expectGolden("rek_pre.prn", pre);
  EXPECT_TRUE(has(plain(pre), "Br.predračuna: 11  Datum: ")) << plain(pre);
}

// A line's name is the table's own text, already in the print's code page:
// printed as stored, its national letters kept.
TEST_F(BooksTest, RecapitulationByProductPrintsTheLineNameAsStored) {
  company();
  ASSERT_TRUE(core::ensureOpen(core::CompanyTable{"OTPR_ARH", {}}, true, 0));
  tb::WorkArea& a = *core::areaOf("OTPR_ARH");
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
    if (a.get("SIF_PRO1").text().starts_with("P1")) {
      // The name is stored as CP852 bytes. plain() converts the print back to UTF-8, so the
      // expected text appears only if the recap copies the bytes unchanged.
      ASSERT_TRUE(a.replace("NAZIV1", Value::character(platform::cp::utf8ToCp852("Čaj od šljive"))).isOk());
    }
  ASSERT_TRUE(a.commit().isOk());
  core::closeTable("OTPR_ARH");
  const std::string text = plain(render([] { return writeRecap(*findKind("OTP"), RecapBy::Product, ranges(recapRanges())); }));
  EXPECT_TRUE(has(text, "Naziv pr.: Čaj od šljive")) << text;
}

// By document and in the summary too, the line's and the partner's names
// are the tables' own text: printed as stored, national letters kept.
TEST_F(BooksTest, RecapitulationsByDocumentAndSummaryPrintTheNamesAsStored) {
  company();
  ASSERT_TRUE(core::ensureOpen(core::CompanyTable{"OTPR_ARH", {}}, true, 0));
  tb::WorkArea& a = *core::areaOf("OTPR_ARH");
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
    if (a.get("SIF_PRO1").text().starts_with("P1")) {
      ASSERT_TRUE(a.replace("NAZIV1", Value::character(platform::cp::utf8ToCp852("Čaj od šljive"))).isOk());
    }
    // NAZ_STR is overwritten on every archive row, not only P1's, so every note's partner line
    // reads the same.
    ASSERT_TRUE(a.replace("NAZ_STR", Value::character(platform::cp::utf8ToCp852("Žitnjak Đakovo"))).isOk());
  }
  ASSERT_TRUE(a.commit().isOk());
  core::closeTable("OTPR_ARH");
  const std::string byNote = plain(render([] { return writeRecap(*findKind("OTP"), RecapBy::Document, ranges(recapRanges())); }));
  EXPECT_TRUE(has(byNote, "Kupac: Žitnjak Đakovo")) << byNote;
  EXPECT_TRUE(has(byNote, "\nČaj od šljive ")) << byNote;
  const std::string summary = plain(render([] { return writeRecap(*findKind("OTP"), RecapBy::Summary, ranges(recapRanges())); }));
  EXPECT_TRUE(has(summary, "\nČaj od šljive")) << summary;
}

// Figures worked out by hand for the four-line note 7 alone.
TEST_F(BooksTest, RecapitulationsTakeTheTaxAfterTheLineDiscount) {
  company();
  DocRanges r = ranges(recapRanges());
  // Note 7 and product P1 are chosen as both bounds, so the summary holds just the one line whose
  // figures are worked below.
  r.numFrom = Value::number(7, 5, 0);
  r.numTo = Value::number(7, 5, 0);
  r.productFrom = Value::character("P1");
  r.productTo = Value::character("P1");
  // 3 x 33.33 = 99.99; discount 7.5 % = 7.50; tax 25 % of 92.49 = 23.12
  // (not 25.00, 25 % of the amount before the discount); with tax 115.61;
  // purchase 3 x 7.20 = 21.60, margin 92.49 - 21.60 = 70.89.
  const std::string summary = plain(render([&] { return writeRecap(*findKind("OTP"), RecapBy::Summary, r); }));
  const std::size_t row = summary.find("\nP1 ");
  ASSERT_NE(row, std::string::npos) << summary;
  // The row is cut from its leading newline to the next one, so the figures must all be on P1's
  // own line.
  const std::string p1 = summary.substr(row, summary.find('\n', row + 1) - row);
  for (const char* want : {"7.50", "92.49", "23.12", "115.61", "21.60", "70.89"}) EXPECT_TRUE(has(p1, want)) << want << "\n" << p1;
  // 25.00 would be the tax on the amount before the line discount.
  EXPECT_FALSE(has(p1, "25.00")) << p1;
  const std::string byNote = plain(render([&] { return writeRecap(*findKind("OTP"), RecapBy::Document, r); }));
  EXPECT_TRUE(has(byNote, "23.12")) << byNote;
}

// The offers' group is the card's group in the line's warehouse (the line
// table has none): a document without a line of the group prints nothing.
TEST_F(BooksTest, TheOfferRecapitulationMatchesTheGroupOnTheCards) {
  company();
  // SKL_1 is closed before the card table is reopened, so the group change goes through a fresh
  // area and is committed before the recap reads it.
  core::closeTable("SKL_1");
  ASSERT_TRUE(core::ensureOpen(core::CompanyTable{"skl_1", {}}, true, 0));
  tb::WorkArea& cards = *core::areaOf("SKL_1");
  for (tb::Status st = cards.goTop(); st.isOk() && !cards.eof(); st = cards.skip(1))
    if (core::trim(cards.get("SIF_PRO1").text()) == "P1") {
      ASSERT_TRUE(cards.replace("GR_PR", Value::character("SLATKO")).isOk());
    }
  (void)cards.commit();
  core::closeTable("SKL_1");
  DocRanges r = ranges(recapRanges());
  // After the change only P1 carries SLATKO. Offer 11 prints its P1 line without P6, and offer 12,
  // whose only line is P4, prints nothing.
  r.group = Value::character("SLATKO");
  const std::string text = plain(render([&] { return writeOfferRecap(r); }));
  EXPECT_TRUE(has(text, "Br.predračuna: 11 ")) << text;
  EXPECT_TRUE(has(text, "\nP1 ")) << text;
  EXPECT_FALSE(has(text, "\nP6 ")) << text;
  EXPECT_FALSE(has(text, "Br.predračuna: 12 ")) << text;
}

// Bad input: a "to" below its "from" keeps the cursor with the message; Esc
// then leaves without a print file.
TEST_F(BooksTest, AnUpperBoundBelowTheLowerIsRefused) {
  // The list and recap routines must be registered before runRoutine can find them by name.
  registerDocumentRoutines();
  struct Case {
    const char* routine;
    const char* kind;
    const char* before;  // the fields passed before the lower bound
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"OTP_LST", "OTP", "Enter Enter", "20", "10"},
      {"IZD_LST", "IZD", "Enter Enter Enter Enter", "100326", "010326"},
      {"OKL_LST", "OKL", "", "O", "K"},
      {"OTP_REK3", "OTP", "Enter Enter Enter Enter Enter Enter Enter Enter Enter", "P4", "P1"},
      {"PRE_REK", "PRE", "Enter Enter", "12", "11"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openModuleTables(*findKind(c.kind))) << c.routine;
    // NAZIV is remembered so the test can show afterwards that no print file name was taken.
    const std::string naziv = core::varText("NAZIV");
    // The whole key script is queued before the routine runs and is consumed as the form reads its
    // fields. Ctrl+Y comes before each typed bound.
    kit().keys(c.before).keys("Ctrl+Y").type(c.from).keys("Enter").keys("Ctrl+Y").type(c.to).keys("Enter");
    // The message must stand on row 24 before Enter acknowledges it; the cursor stays on the upper
    // bound, and Esc then leaves the form.
    kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
    kit().keys("Esc");
    core::runRoutine(c.routine);
    // scriptDone shows that every queued key was read, so the form neither stopped early nor asked
    // for more than the script gives.
    EXPECT_TRUE(kit().scriptDone()) << c.routine << "\n" << kit().dump();
    EXPECT_TRUE(kit().failures().empty()) << c.routine << "\n" << kit().dump();
    EXPECT_EQ(core::varText("NAZIV"), naziv) << c.routine << ": no print file taken";
  }
}

// The book through its routine: the form as proposed, the print file, the
// output menu.
TEST_F(BooksTest, TheBookRoutinePrintsThroughTheOutputMenu) {
  company();
  registerDocumentRoutines();
  ASSERT_TRUE(openModuleTables(*findKind("OTP")));
  const std::string naziv = core::varText("NAZIV");
  kit().keys("Enter Enter Enter Enter");               // kinds and numbers as proposed
  kit().keys("Ctrl+Y").type("010126").keys("Enter");  // dates: the notes' year
  kit().keys("Ctrl+Y").type("311226").keys("Enter");
  kit().keys("PgDn");                                  // the rest as proposed
  kit().keys("Esc");                                   // the output menu
  core::runRoutine("OTP_LST");
  EXPECT_TRUE(kit().failures().empty()) << kit().dump();
  // This is an ASSERT because the file named by NAZIV is opened next.
  ASSERT_NE(core::varText("NAZIV"), naziv) << kit().dump();
  // The stored name is passed through mapPathForOpen before opening, since NAZIV holds the
  // program's own form of the path.
  std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
  const std::string print{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string text = plain(print);
  EXPECT_TRUE(has(text, "Knjiga otpremnica")) << text;
  // 134.32 is the same figure the book's golden check shows, so the routine and writeBook are
  // expected to print the same amounts.
  EXPECT_TRUE(has(text, "134.32")) << text;
}

}  // namespace
}  // namespace zolt::documents::testing
