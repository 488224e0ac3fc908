// The print frame with a kind defined here, not an invoice: its own position
// table (fields the invoices do not have), letterhead lines and header-code
// keys, footer placeholder, header table and memo field. A whole small print
// with a page break, the "W" twin, the row shift of a picture letterhead,
// the refusals, and the stored text with its reprint.
#include <gtest/gtest.h>

#include <functional>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/kit/print_frame.h"
#include "zolt/kit/printed_text.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::documents {
namespace {

using namespace zolt::partners::testing;
namespace con = platform::console;

constexpr PositionTable kSlipLayouts[] = {{"tst_koor", "tst_Wkor", "TST_KOOR"}};

// A goods slip: its header TST_ZAG keeps the print in ISPIS; number "<BR>"
// in its footer, no partner placeholder.
DocumentKind slipKind() {
  DocumentKind k;
  k.code = "TST";
  k.genitive = "primke";
  k.header = {"TST_ZAG", {}};
  k.print = {kSlipLayouts, "ISPIS", "TSTZAG", 'T', "<BR>", "", "primka", "primku", "Greška u pronalaženju primke!"};
  return k;
}
const DocumentKind kSlip = slipKind();

using Row = std::vector<std::pair<std::string, double>>;

class PrintFrameTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("SIROKI", "CHR(27)+'E'");
    core::setVarText("NORMAL2", "CHR(27)+'F'");
    core::setVarText("POZ_BR", "8");
    core::setVarText("FAKZAG1", "JADRANSKA TRGOVINA d.o.o.");
    core::setVarText("TSTZAG1", cp("SKLADIŠTE MORNAR"));
    core::setVarText("TSTZAG2", "Zadar");
    for (int n = 3; n <= 8; ++n) core::setVarText("TSTZAG" + std::to_string(n), "");
    zagx({{"T11", "'<'"}, {"T12", "'>'"}});
    // The number above the partner block, the lines from row 14 to 16.
    positionTable("tst_koor", {{{"ADR_GR", 10}, {"ADR_LM", 30}, {"BR_GR", 9}, {"BR_LM", 0}, {"RB", 0}, {"NAZIV", 5},
                                {"REDP_POC", 14}, {"REDP_MAX", 16}, {"UKUPNO_R", 40}}});
    positionTable("tst_Wkor", {{{"ADR_GR", 12}, {"ADR_LM", 30}, {"BR_GR", 5}, {"BR_LM", 0}, {"RB", 0}, {"NAZIV", 5},
                                {"REDP_POC", 14}, {"REDP_MAX", 16}, {"UKUPNO_R", 40}}});
  }

  // A position table of the station's folder; NASLOV set on every row.
  void positionTable(const std::string& name, const std::vector<Row>& rows) {
    std::vector<tb::FieldDef> fields = {{"NASLOV", 'L', 1, 0}};
    if (!rows.empty())
      for (const auto& [f, v] : rows[0]) fields.push_back({f, 'N', 3, 0});
    const std::string path = (dbf2() / (name + ".dbf")).string();
    ASSERT_TRUE(tb::DbfTable::create(path, fields, true).isOk());
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const Row& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      ASSERT_TRUE(a.replace("NASLOV", Value::logical(true)).isOk());
      for (const auto& [f, v] : r) ASSERT_TRUE(a.replace(f, Value::number(v)).isOk());
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Header codes of the kind's keys added to the company's "zagx".
  void zagx(const std::vector<std::pair<std::string, std::string>>& codes) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "ZAGX.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& z = s.current();
    ASSERT_TRUE(z.openIndex((dbf() / "zagx.ntx").string()).isOk());
    for (const auto& [key, code] : codes) {
      ASSERT_TRUE(z.appendBlank().isOk());
      (void)z.replace("ZID", Value::character(key));
      (void)z.replace("ZNAK", Value::character(code));
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  void openPrint() {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
  }
  std::string closePrint() {
    con::Console& c = kit().console();
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    return out;
  }
  // The print with ESC codes and carriage returns taken out.
  static std::string plain(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1B') {
        ++i;
        continue;
      }
      if (s[i] != '\r' && s[i] != '\x12') out += s[i];
    }
    return utf8(out);
  }
};

// A whole print of four lines on pages of three: the letterhead with its
// codes, head items written in row order though queued out of it, the column
// heading above the first line row, the break with the continuation heading,
// the footer with the kind's placeholder replaced and another left as typed.
TEST_F(PrintFrameTest, SmallPrintWithABreakAndTheFooter) {
  PrintFrame f(kSlip);
  ASSERT_TRUE(f.open(1));
  ASSERT_NE(tb::workAreas().find("ZAGX"), nullptr);
  openPrint();
  f.start(0);
  f.heading = {"------------------------", {"RB   Naziv"}};
  f.continued = {"Primka br. 5", 12, {}, {}};
  f.letterhead();
  ++f.row;
  const auto adr = f.positions().place("ADR"), br = f.positions().place("BR");
  f.queue(adr.row, adr.col, "Kupac d.o.o.");
  f.queue(br.row, br.col, "Primka br. 5");
  f.queueHeading();
  f.flushHead();
  f.beginLines();
  con::Console& c = kit().console();
  for (int i = 1; i <= 4; ++i) {
    if (f.row > f.bottom) f.lineBreak();
    c.say(f.row, f.positions().number("RB"), std::to_string(i));
    c.say(f.row, f.positions().number("NAZIV"), "Artikl " + std::to_string(i));
    ++f.row;
  }
  f.row += 1;
  const std::string footer[] = {"Primka <BR> za <KUPAC>   ", "", "Hvala"};
  f.footerLines(footer, "5/1", "3");
  f.publish();
  f.close();
  EXPECT_EQ(tb::workAreas().find("ZAGX"), nullptr);
  const std::string raw = closePrint();

  // Codes T11 and T12 around line 1, each at the line's place.
  EXPECT_NE(raw.find("<\r" + cp("SKLADIŠTE MORNAR") + "\r>\r\nZadar"), std::string::npos) << raw;
  EXPECT_EQ(plain(raw),
            "<SKLADIŠTE MORNAR>\n"
            "Zadar\n"
            "\n\n\n\n\n\n\n"
            "Primka br. 5\n"                      // row 9: BR, queued after the partner
            "                              Kupac d.o.o.\n"
            "------------------------\n"          // rows 11-13: the heading above REDP_POC 14
            "RB   Naziv\n"
            "------------------------\n"
            "1    Artikl 1\n"
            "2    Artikl 2\n"
            "3    Artikl 3\n"
            "------------------------\f"          // row 17 passed the bottom 16
            "Primka br. 5\n"
            "------------\n"
            "Stranica: 2\n"
            "\n"
            "------------------------\n"
            "RB   Naziv\n"
            "------------------------\n"
            "\n\n"
            "4    Artikl 4\n"                     // nine rows below the continuation's start
            "\n"
            "Primka 5/1 za <KUPAC>\n"
            "\n"
            "Hvala");
  EXPECT_EQ(core::varText("CRTAO"), "------------------------");
  EXPECT_EQ(core::var("STRP").num(), 2);
  EXPECT_EQ(core::var("REDP").num(), 14);
  EXPECT_TRUE(core::var("M_IMA_ZAG").flag());
  EXPECT_EQ(core::varText("ZAG2"), "Zadar");
}

TEST_F(PrintFrameTest, PrintModeWReadsTheTwin) {
  const struct {
    const char* mode;
    int numberRow;
  } cases[] = {{"8", 9}, {"", 9}, {"W", 5}, {"w1", 5}, {"  W", 5}, {"2W", 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("POZ_BR '") + k.mode + "'");
    core::setVarText("POZ_BR", k.mode);
    PrintFrame f(kSlip);
    ASSERT_TRUE(f.open(1));
    EXPECT_EQ(f.positions().place("BR").row, k.numberRow);
    EXPECT_EQ(f.wMode(), k.numberRow == 5);
    EXPECT_EQ(tb::workAreas().find("TST_KOOR"), nullptr) << "the position table is closed after reading";
  }
}

// FAKZAG1 decides the shift for every kind: this kind's own letterhead is
// printed as usual while its rows are taken 9 higher on the first page.
TEST_F(PrintFrameTest, PictureLetterheadShiftsRowsOfTheFirstPageOnly) {
  core::setVarText("FAKZAG1", " *slika* ");
  PrintFrame f(kSlip);
  ASSERT_TRUE(f.open(1));
  const Positions& p = f.positions();
  EXPECT_EQ(f.shift(), 9);
  EXPECT_EQ(p.place("BR").row, 0);
  EXPECT_EQ(p.place("ADR").row, 1);
  EXPECT_EQ(p.place("ADR").col, 30) << "columns stay";
  EXPECT_EQ(p.number("REDP_POC"), 5);
  EXPECT_EQ(p.number("UKUPNO_R"), 40) << "a column, though it ends in R";
  EXPECT_EQ(p.number("IZNOS"), 0) << "a field this kind's table has not";
  EXPECT_TRUE(p.flag("NASLOV"));
  openPrint();
  f.start(0);
  EXPECT_EQ(f.bottom, 7);
  f.letterhead();
  f.flushHead();
  f.newPage();
  EXPECT_EQ(f.bottom, 16) << "the first break moves the bottom back down";
  f.newPage();
  EXPECT_EQ(f.bottom, 16) << "once";
  EXPECT_EQ(f.page, 3);
  f.publish();
  EXPECT_EQ(core::var("M_RTF_POMAK").num(), 9);
  const std::string text = plain(closePrint());
  EXPECT_EQ(text.rfind("<SKLADIŠTE MORNAR>\nZadar\n", 0), 0u) << text;
}

TEST_F(PrintFrameTest, ThePrintIsRefusedWithAMessageAndZagxClosed) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    int layout;
    const char* message;
  } cases[] = {
      {"no position table", [&] { fs::remove(dbf2() / "tst_koor.dbf"); }, 1, "Nema tablice"},
      {"an empty position table", [&] { positionTable("tst_koor", {}); }, 1, "je prazna - primka nije ispisana !"},
      {"a layout the kind has not", [] {}, 2, "Nema ispisa 2 - primka nije ispisana !"},
      {"no header codes", [&] { fs::remove(dbf() / "ZAGX.dbf"); }, 1, "Nema tablice"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.arrange();
    kit().expectRowContains(24, k.message).keys("Enter");
    PrintFrame f(kSlip);
    EXPECT_FALSE(f.open(k.layout));
    EXPECT_EQ(tb::workAreas().find("ZAGX"), nullptr);
    expectScriptClean();
  }
}

// The printed text goes into the kind's own memo field of its header table,
// and the reprint writes it out again or says the kind's message.
TEST_F(PrintFrameTest, StoredTextAndReprintUseTheKindsHeader) {
  fixtureTable("tst_zag", {{"BR", 'N', 8, 0}, {"ISPIS", 'M', 10, 0}}, {{{"BR", "5"}}, {{"BR", "6"}}});
  tb::WorkAreas& wa = tb::workAreas();
  ASSERT_TRUE(wa.use((dbf() / "tst_zag.dbf").string(), {.alias = "TST_ZAG"}).isOk());
  tb::WorkArea& h = *wa.find("TST_ZAG");
  ASSERT_TRUE(h.goTop().isOk());
  const std::string text = cp("Primka br. 5\r\n") + "\x1B" + "E\f" + std::string(1500, 'x');
  std::ofstream("5.dok", std::ios::binary) << text;
  core::setVarText("NAZIV", "5.dok");
  ASSERT_TRUE(storePrintedText(kSlip));
  EXPECT_EQ(h.get("ISPIS").text(), text);

  kit().keys("Esc");
  ASSERT_TRUE(reprintStored(kSlip, h));
  EXPECT_NE(core::varText("NAZIV"), "5.dok");
  EXPECT_EQ(fileBytes(dir_ / core::varText("NAZIV")), text);

  ASSERT_TRUE(h.skip(1).isOk());
  kit().expectRowContains(24, "Greška u pronalaženju primke!").keys("Enter");
  EXPECT_FALSE(reprintStored(kSlip, h));
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::documents
