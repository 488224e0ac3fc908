// print_test.cpp - the printed delivery note: golden print files (code page
// 852 bytes) of both layouts, with and without prices, a picture letterhead
// and eight empty header lines, a note long enough for three pages; the
// four-line note's figures read back from the print.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "document_fixture.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/util.h"
#include "zolt/documents/note_print.h"

namespace zolt::documents::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

fs::path goldenDir() { return fs::path(ZOLT_SOURCE_DIR) / "zolt/documents/tests/golden"; }

// A golden print file, exact bytes; ZOLT_UPDATE_GOLDEN writes it instead.
void expectGolden(const std::string& name, const std::string& print) {
  // With ZOLT_UPDATE_GOLDEN set to any value, the print is written to the source tree's golden
  // folder, creating it if needed, and nothing is compared, so such a run passes every golden
  // check.
  const fs::path p = goldenDir() / name;
  if (std::getenv("ZOLT_UPDATE_GOLDEN")) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << print;
    return;
  }
  // A missing golden file fails through ASSERT, which returns only from this helper; the calling
  // test goes on with its other checks.
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(partners::testing::fileBytes(p), print) << "golden " << name << " differs";
}

// The print's text without printer codes, as UTF-8.
std::string plain(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // ESC and the one byte after it are both dropped, so "\x1B" "E" "Zadar" yields "Zadar".
    if (s[i] == '\x1B') {
      ++i;
      continue;
    }
    // Carriage returns and every other byte below 0x20 go, such as NORMAL's CHR(18) and USKI's
    // CHR(15). Newline and form feed stay, so lines and page breaks can still be searched.
    if (s[i] == '\r' || (static_cast<unsigned char>(s[i]) < 0x20 && s[i] != '\n' && s[i] != '\f')) continue;
    out += s[i];
  }
  // The print is code page 852, so it is converted to let the tests search for text such as "Rok
  // plaćanja".
  return partners::testing::utf8(out);
}

class NotePrint : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // With the expression evaluator, settings written as expressions, such as CHR(27)+'E', become
    // their bytes in the print.
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("SIROKI", "CHR(27)+'E'");
    core::setVarText("NORMAL2", "CHR(27)+'F'");
    core::setVarText("CRTA", "-");
    core::setVarText("POZ_BR", "8");
    letterhead({"JADRANSKA TRGOVINA MORNAR d.o.o.", "Obala kneza Branimira 14, 23000 Zadar",
                "OIB: 12345678903   Tel: 023 250 111"});
  }
  void letterhead(const std::vector<std::string>& ls) {
    // All eight OTPZAG settings are written each time, and those past the given lines are set to
    // "", so no earlier letterhead survives; letterhead({}) blanks all eight.
    for (int i = 0; i < 8; ++i)
      core::setVarText("OTPZAG" + std::to_string(i + 1), std::size_t(i) < ls.size() ? partners::testing::cp(ls[std::size_t(i)]) : "");
  }
  // Note n saved with `ls`, its footer lines naming number and partner.
  void note(long n, const std::vector<DocLine>& ls, double docDiscount, int paymentDays = 15) {
    const DocumentKind& k = *findKind("OTP");
    const std::string alias = lines(k, n, ls);
    StockHeader h = header(k, n, alias, 'V', docDiscount, 0);
    h.netto = paymentDays;
    h.dostav = "kupac preuzima";
    h.narud = "tel. 28.2.";
    // The footer's <BROJ> and <KUPAC> are expected back filled in, as "otpremnica 7, kupac 1" for
    // note 7.
    h.podn[0] = partners::testing::cp("Robu primio: ________  otpremnica <BROJ>, kupac <KUPAC>");
    ASSERT_TRUE(saveDocument(h, alias).complete);
  }
  std::string render(long n, int layout, bool prices) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    // Output goes to the in-memory print file only for this call; routing is reset to its defaults
    // before returning.
    c.routing() = {false, true, true};
    const bool ok = writeDeliveryNote(n, layout, prices);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    // Dates become DD.MM.YYYY so the golden files do not depend on the day of the run. A failed
    // write gives "", which the first test rejects.
    return ok ? std::regex_replace(out, std::regex(R"(\d\d\.\d\d\.\d\d\d\d)"), "DD.MM.YYYY") : std::string();
  }
};

// Each line is quantity, price, line discount % and VAT %. It includes a fractional quantity and
// the rates 25, 13, 5 and 0.
const std::vector<RefLine> kFour = {
    {"3", "33.33", "7.5", "25"}, {"0.07", "12.50", "0", "13"}, {"2", "0.99", "10", "5"}, {"1", "19.99", "0", "0"}};

std::vector<DocLine> four() {
  std::vector<DocLine> out;
  for (std::size_t i = 0; i < kFour.size(); ++i) out.push_back({"P" + std::to_string(i + 1), "VELEPROD", kFour[i]});
  return out;
}

TEST_F(NotePrint, LayoutsMatchTheirGoldenFilesAndTheFiguresAreTheNotes) {
  note(7, four(), 3);
  const std::string one = render(7, 1, true);
  ASSERT_FALSE(one.empty());
  expectGolden("otp_layout1.prn", one);
  const std::string text = plain(one);
  for (const char* want : {"Otpremnica br. 7", "Sveukupno:", "134.32 kn", "89.72", "22.43", "0.85", "1.73", "19.39",
                           "Slovima: ", "Robu primio: ________  otpremnica 7, kupac 1", "Rok plaćanja"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  expectGolden("otp_layout1_no_prices.prn", render(7, 1, false));
  // Without prices the total line is left out altogether.
  EXPECT_EQ(plain(render(7, 1, false)).find("Sveukupno"), std::string::npos);
  expectGolden("otp_layout2.prn", render(7, 2, true));
}

TEST_F(NotePrint, LetterheadsAndPages) {
  std::vector<DocLine> many;
  // Forty identical lines with no payment days, enough to need three pages.
  for (int i = 0; i < 40; ++i) many.push_back({"P1", "VELEPROD", {"1", "9.58", "0", "25"}});
  note(8, many, 0, 0);
  // Three pages: two breaks among the lines.
  const std::string pages = render(8, 1, true);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), '\f'), 2);
  expectGolden("otp_three_pages.prn", pages);
  // The same note 8 printed again with all eight header lines blank.
  letterhead({});
  const std::string bare = render(8, 1, true);
  expectGolden("otp_no_letterhead.prn", bare);
  // A letterhead whose first line is "*SLIKA*", the picture letterhead, printed on a fresh
  // four-line note 9.
  letterhead({"*SLIKA*"});
  note(9, four(), 0);
  expectGolden("otp_picture_letterhead.prn", render(9, 1, true));
}

TEST_F(NotePrint, WriteOffsOfEachKindInBothLayoutsWithTheAmountInWords) {
  const DocumentKind& k = *findKind("OKL");
  struct Case {
    const char* kind;
    const char* title;
  };
  const Case cases[] = {{"O", "Otpis robe br. 5"}, {"K", "Zapisnik o kalu br. 5"}, {"L", "Zapisnik o lomu br. 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case saves number 5 again, on a freshly prepared OTPIS table.
    freshTable("OTPIS");
    const std::string alias = lines(k, 5, four());
    StockHeader h = header(k, 5, alias, 'V');
    // The kind O, K or L chooses the title checked below.
    h.vrsta = c.kind;
    ASSERT_TRUE(saveDocument(h, alias).complete);
    for (int layout : {1, 2}) {
      con::Console& con = kit().console();
      con.printFile().openMemory();
      con.routing() = {false, true, true};
      ASSERT_TRUE(writeNote(k, 5, layout, false));
      const std::string out = con.printFile().memory();
      (void)con.closePrintFile();
      con.routing() = {};
      expectGolden(std::string("okl_") + c.kind + "_layout" + std::to_string(layout) + ".prn", out);
      const std::string text = plain(out);
      // Always with prices, the amount in words, no partner.
      for (const char* want : {c.title, "Sveukupno:", "138.46 kn", "Slovima: "})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
      // The write-off prints no partner, so the demo partner's name must not appear.
      EXPECT_EQ(text.find("Konzum"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zolt::documents::testing
