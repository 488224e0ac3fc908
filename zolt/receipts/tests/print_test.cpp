// print_test.cpp - goods receipts in print: golden print files (code page
// 852 bytes) of every layout in every warehouse variant with the VAT
// recapitulation, the four pages of a 50-line receipt, the figures of a
// line worked out by hand read back from the print, the recapitulation's
// rows, shelf labels and sticker labels.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/labels.h"
#include "zolt/receipts/print.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;
namespace con = platform::console;
namespace dates = platform::dates;

fs::path goldenDir() { return fs::path(ZOLT_SOURCE_DIR) / "zolt/receipts/tests/golden"; }

// A golden print file, exact bytes; ZOLT_UPDATE_GOLDEN writes it instead.
void expectGolden(const std::string& name, const std::string& print) {
  const fs::path p = goldenDir() / name;
  if (std::getenv("ZOLT_UPDATE_GOLDEN")) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << print;
    return;
  }
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(fileBytes(p), print) << "golden " << name << " differs";
}

// The print's text without printer codes, as UTF-8.
std::string plain(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1B') {
      ++i;
      continue;
    }
    if (s[i] == '\r' || (static_cast<unsigned char>(s[i]) < 0x20 && s[i] != '\n' && s[i] != '\f')) continue;
    out += s[i];
  }
  return utf8(out);
}

struct LineSpec {
  std::string code, name, price, quantity, discount, cash, transport, other, margin, wholesale, vat, retail,
      deposit;
  std::string currency = "", customs = "", customsOffice = "", forwarding = "", currencyCosts = "", transportIn = "";
};

// The domestic line of the recomputation's hand-worked case, then 13 %, 0 %
// with a deposit and 5 %.
const std::vector<LineSpec> kDomestic = {
    {"1001", "Maslinovo ulje 1 l", "13.37", "7.5", "5.000162%", "2.000290%", "3.973481%", "1.073632%", "25%", "",
     "25.00%", "22.99", ""},
    {"1002", "Paški sir", "12.00", "10", "", "2%", "", "", "20%", "", "13.00%", "16.95", ""},
    {"9001", "Povratna boca", "0.50", "20", "", "", "", "", "", "", "0.00%", "0.50", "0.10"},
    {"1003", "Kruh bijeli", "5.00", "3", "10%", "", "0.50", "", "10%", "6.00", "5.00%", "7.50", ""},
};

// Import lines: currency price, kuna price and costs.
const std::vector<LineSpec> kImport = {
    {"2001", "Espresso aparat", "92.98", "3", "3%", "", "", "", "30%", "", "25.00%", "174.45", "", "12.34", "10%",
     "1.5%", "2.5%", "0.4%", "12.00"},
    {"2002", "Kapsule kave", "15.07", "12", "", "2%", "", "", "25%", "", "13.00%", "22.40", "", "2.00", ""},
};

class ReceiptPrint : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("FIRMA", cp("JADRANSKA TRGOVINA MORNAR d.o.o."));
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("POZ_BR", "8");
    for (const char* t : {"KLK_IMNK", "KAZG_01", "KAZG_02", "KALK_01", "KALK_02"}) zap(t);
  }

  void zap(const std::string& table) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().zap().isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  void append(const std::string& table, const std::vector<std::pair<std::string, Value>>& fields) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    for (const auto& [f, v] : fields) ASSERT_TRUE(s.current().replace(f, v).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Receipt `n` of `kind` into `warehouse` with `lines`.
  void receipt(ReceiptKind kind, long n, const std::string& warehouse, const std::vector<LineSpec>& lines,
               bool posted = false) {
    const bool import = kind == ReceiptKind::Import;
    const std::string suffix = import ? "01" : "02";
    append("KLK_IMNK", {{"RBR_KALK", Value::number(double(n))}, {"BAZA_ZAP", Value::character("KALK_" + suffix)},
                        {"PREUZETA", Value::logical(posted)}, {"SKLAD", Value::character(warehouse)},
                        {"SIF_DOB", Value::character("7")}, {"DOBAV", Value::character("Podravka d.d.")},
                        {"DAT_KALK", Value::date(dates::fromYmd(2026, 3, 2))}, {"BR_RAC", Value::character("R-15")}});
    append((posted ? "KAZG_" + suffix + "P" : "KAZG_" + suffix),
           {{"RBR_KALK", Value::number(double(n))}, {"SIF_DOB", Value::character("7")},
            {"DOBAV", Value::character("Podravka d.d.")}, {"RACUN", Value::character("R-15")},
            {"DAT_RAC", Value::date(dates::fromYmd(2026, 2, 27))}, {"DOSTAVN", Value::character("D-88")},
            {"DAT_DOS", Value::date(dates::fromYmd(2026, 2, 28))}, {"TRANSP", Value::character("CMR 4")},
            {"DAT_TRA", Value::date(dates::fromYmd(2026, 2, 28))}, {"DOPREMA", Value::character(cp("kamion dobavljača"))},
            {"DATUM", Value::date(dates::fromYmd(2026, 3, 2))}, {"BR_UCD", Value::character(import ? "UCD-77" : "")},
            {"TECAJ", Value::number(import ? 7.5345 : 0)}});
    int i = 0;
    for (const LineSpec& l : lines)
      append((posted ? "KALK_" + suffix + "P" : "KALK_" + suffix),
             {{"RBR_KALK", Value::number(double(n))}, {"BR_STVK", Value::number(++i)},
              {"SIF_PRO1", Value::character(l.code)}, {"NAZIV1", Value::character(cp(l.name))},
              {"MJ", Value::character("KOM")}, {"CJ_VAL", Value::character(l.currency)},
              {"CJ_KN", Value::character(l.price)}, {"KOLICINA", Value::character(l.quantity)},
              {"RABAT", Value::character(l.discount)}, {"CS_SCO", Value::character(l.cash)},
              {"TRO_TRA", Value::character(l.transport)}, {"TRO_OST", Value::character(l.other)},
              {"CARINA", Value::character(l.customs)}, {"OST_CO", Value::character(l.customsOffice)},
              {"TRO_SPED", Value::character(l.forwarding)}, {"DEV_PRA", Value::character(l.currencyCosts)},
              {"TRO_PREV", Value::character(l.transportIn)}, {"MARZA", Value::character(l.margin)},
              {"VEL_CIJ", Value::character(l.wholesale)}, {"POREZ", Value::character(l.vat)},
              {"PR_CIJ", Value::character(l.retail)}, {"AMBALAZA", Value::character(l.deposit)}});
  }

  std::string render(ReceiptKind kind, long from, long to, const ReceiptPrintOptions& o, int* printed = nullptr) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    const int n = writeReceipts(kind, from, to, o);
    if (printed) *printed = n;
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    return std::regex_replace(out, std::regex(R"(\d\d\.\d\d\.\d\d(\d\d)?)"), "DD.MM.YY");
  }
};

TEST_F(ReceiptPrint, EveryLayoutInEveryVariantMatchesItsGoldenFile) {
  struct Warehouse {
    const char* name;
    int variant;
  };
  const Warehouse warehouses[] = {{"TRGOVINA", 1}, {"VELEPROD", 2}, {"MATERIJAL", 3}};
  long n = 0;
  for (const Warehouse& w : warehouses) {
    receipt(ReceiptKind::Domestic, ++n, w.name, kDomestic);
    receipt(ReceiptKind::Import, n, w.name, kImport);
  }
  // VR_KAL per layout: import 2 → 1, 3 → 3, other → 5; domestic 2 → 2, 3 → 4, 4 → 7, 5 → 8, other → 6.
  struct Layout {
    int layout;
    ReceiptKind kind;
    char setting;
  };
  const Layout layouts[] = {{1, ReceiptKind::Import, '2'},   {2, ReceiptKind::Domestic, '2'},
                            {3, ReceiptKind::Import, '3'},   {4, ReceiptKind::Domestic, '3'},
                            {5, ReceiptKind::Import, '1'},   {6, ReceiptKind::Domestic, '9'},
                            {7, ReceiptKind::Domestic, '4'}, {8, ReceiptKind::Domestic, '5'}};
  for (const Layout& l : layouts) {
    EXPECT_EQ(layoutFor(l.kind, l.setting), l.layout);
    for (const Warehouse& w : warehouses) {
      if (l.layout == 7 && w.variant > 1) continue;  // one variant
      SCOPED_TRACE(std::to_string(l.layout) + " " + w.name);
      ReceiptPrintOptions o;
      o.layoutSetting = l.setting;
      o.razKlk = true;
      o.recapitulation = true;
      const std::string print = render(l.kind, w.variant, w.variant, o);
      ASSERT_FALSE(print.empty());
      expectGolden("layout" + std::to_string(l.layout) + "_" + std::to_string(w.variant) + ".prn", print);
    }
  }
  EXPECT_EQ(layoutFor(ReceiptKind::Import, '4'), 5);
  // Without RAZ_KLK a wholesale warehouse prints the retail columns.
  ReceiptPrintOptions o;
  o.layoutSetting = '9';
  o.recapitulation = true;
  const std::string wholesale = render(ReceiptKind::Domestic, 2, 2, o);
  const std::string retail = render(ReceiptKind::Domestic, 1, 1, o);
  EXPECT_NE(plain(wholesale).find("Prod.vr."), std::string::npos);
  EXPECT_EQ(plain(wholesale).find("Vel.vr."), std::string::npos);
  EXPECT_EQ(wholesale, std::regex_replace(retail, std::regex("BR\\.: 1"), "BR.: 2"));
}

// The hand-worked line: 13.37 × 7.5 = 100.28; discount 5.01, cash discount
// 1.91, invoice value 93.36, transport 3.71, other costs 1.00, all costs
// 4.71, purchase value 98.07; retail 22.99 × 7.5 = 172.43 with VAT 34.49,
// so the margin is 172.43 − 34.49 − 98.07 = 39.87; wholesale 16.35.
TEST_F(ReceiptPrint, FiguresOfAHandWorkedLineAndTheRecapitulation) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[0]});
  ReceiptPrintOptions o;
  o.layoutSetting = '2';
  o.recapitulation = true;
  const std::string text = plain(render(ReceiptKind::Domestic, 1, 1, o));
  for (const char* want : {"KALKULACIJA/PRIMKA BR.: 1", "5.01", "1.91", "93.36", "3.71", "1.00", "4.71",
                           "98.07", "16.35", "172.43", "34.49", "39.87", "22.99"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The recapitulation: the 25 % row and the total, purchase + margin = 137.94.
  const std::string row25 = " 25%         98.07         39.87        137.94         34.49        172.43";
  EXPECT_NE(text.find("          25%         98.07"), std::string::npos) << text;
  EXPECT_NE(text.find("              98.07         39.87        137.94         34.49        172.43"), std::string::npos)
      << text;
  (void)row25;
  // Layout 7 shows price × quantity.
  o.layoutSetting = '4';
  EXPECT_NE(plain(render(ReceiptKind::Domestic, 1, 1, o)).find("100.28"), std::string::npos);
}

// The import line worked out by hand: 92.98 × 3 = 278.94, discount 8.37,
// customs-office costs 1.5 % of 270.57 = 4.06, invoice value 274.63;
// forwarding 6.87, currency costs 1.10, transport 12.00 (other costs
// 19.97), duty 27.46, all costs 47.43, purchase value 322.06; retail
// 174.45 × 3 = 523.35 with VAT 104.67.
TEST_F(ReceiptPrint, FiguresOfAnImportLineWorkedOutByHand) {
  receipt(ReceiptKind::Import, 4, "TRGOVINA", {kImport[0]});
  ReceiptPrintOptions o;
  o.layoutSetting = '2';
  const std::string text = plain(render(ReceiptKind::Import, 4, 4, o));
  for (const char* want : {"8.37", "4.06", "274.63", "19.97", "27.46", "47.43", "322.06", "523.35", "104.67",
                           "12.34", "92.98"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// The rows for 5, 13 and 25 % always; 0, 22 and 23 % when they hold
// anything; the total row is the sum of the rows shown; a line at 10 %
// reaches no row.
TEST_F(ReceiptPrint, RecapitulationRowsAndTheirTotal) {
  const auto line = [](const char* vat, const char* retail) {
    return LineSpec{"1001", "Roba", "10.00", "1", "", "", "", "", "", "", vat, retail, ""};
  };
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {line("25.00%", "12.50"), line("22.00%", "12.20"), line("10.00%", "11.00")});
  receipt(ReceiptKind::Domestic, 2, "TRGOVINA", {line("5.00%", "10.50"), line("13.00%", "11.30")});
  ReceiptPrintOptions o;
  o.layoutSetting = '9';
  o.recapitulation = true;
  const std::string one = plain(render(ReceiptKind::Domestic, 1, 1, o));
  // 25 %: 12.50 with VAT 2.50; 22 %: 12.20 with VAT 2.20; total 24.70 and 4.70.
  EXPECT_NE(one.find("22%         10.00          0.00         10.00          2.20         12.20"), std::string::npos) << one;
  EXPECT_NE(one.find("25%         10.00          0.00         10.00          2.50         12.50"), std::string::npos) << one;
  EXPECT_NE(one.find("    20.00          0.00         20.00          4.70         24.70"), std::string::npos) << one;
  EXPECT_EQ(one.find(" 0%  "), std::string::npos);
  EXPECT_EQ(one.find("10%  "), std::string::npos);
  EXPECT_EQ(one.find("23%  "), std::string::npos);
  const std::string two = plain(render(ReceiptKind::Domestic, 2, 2, o));
  EXPECT_NE(two.find(" 5%         10.00"), std::string::npos) << two;
  EXPECT_NE(two.find("13%         10.00"), std::string::npos) << two;
  EXPECT_NE(two.find("25%          0.00"), std::string::npos) << two;
  EXPECT_EQ(two.find("22%  "), std::string::npos);
}

TEST_F(ReceiptPrint, FiftyLinesInLayoutOneAreFourPages) {
  std::vector<LineSpec> many;
  for (int i = 0; i < 50; ++i) many.push_back(kImport[i % 2]);
  receipt(ReceiptKind::Import, 3, "TRGOVINA", many);
  ReceiptPrintOptions o;
  o.layoutSetting = '2';
  const std::string print = render(ReceiptKind::Import, 3, 3, o);
  EXPECT_EQ(std::count(print.begin(), print.end(), '\f'), 3);
  expectGolden("layout1_50_lines.prn", print);
  // Lines 1-45 in both passes, then 46-50 with the totals in both.
  const std::string text = plain(print);
  std::vector<std::string> pages;
  std::size_t from = 0;
  for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) pages.push_back(text.substr(from, ff - from));
  pages.push_back(text.substr(from));
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_NE(pages[0].find("Str.: 1"), std::string::npos);
  EXPECT_NE(pages[1].find("Str.: 2"), std::string::npos);
  EXPECT_NE(pages[0].find(" 45 2001"), std::string::npos);
  EXPECT_EQ(pages[0].find(" 46 2002"), std::string::npos);
  EXPECT_NE(pages[2].find(" 46 2002"), std::string::npos);
  EXPECT_NE(pages[1].find("Fakturna"), std::string::npos);
  EXPECT_EQ(pages[1].find("*****"), std::string::npos);
  EXPECT_NE(pages[3].find("*****"), std::string::npos);
}

TEST_F(ReceiptPrint, AReceiptWithoutHeaderOrOutsideTheRangePrintsNothing) {
  receipt(ReceiptKind::Domestic, 5, "TRGOVINA", {kDomestic[1]});
  append("KLK_IMNK", {{"RBR_KALK", Value::number(6)}, {"BAZA_ZAP", Value::character("KALK_02")},
                      {"SKLAD", Value::character("TRGOVINA")}});
  int printed = -1;
  EXPECT_TRUE(render(ReceiptKind::Domestic, 6, 6, {}, &printed).empty());
  EXPECT_EQ(printed, 0);
  EXPECT_TRUE(render(ReceiptKind::Import, 5, 5, {}, &printed).empty());
  EXPECT_EQ(printed, 0);
  // Both in one range: only receipt 5, no form feed for the missing one.
  const std::string both = render(ReceiptKind::Domestic, 5, 6, {}, &printed);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(std::count(both.begin(), both.end(), '\f'), 0);
}

// A line table that cannot be opened ends the print with a message naming it.
TEST_F(ReceiptPrint, ATableThatCannotBeOpenedEndsThePrint) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[0]});
  receipt(ReceiptKind::Domestic, 2, "TRGOVINA", {kDomestic[1]});
  std::string unavailable;
  {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    fs::remove(dbf() / "KALK_02.dbf");
    EXPECT_EQ(writeReceipts(ReceiptKind::Domestic, 1, 2, {}, &unavailable), 0);
    (void)c.closePrintFile();
    c.routing() = {};
  }
  EXPECT_EQ(unavailable, "KALK_02");
  core::setVar("KLK_TAB", Value::logical(false));
  kit().keys("Enter Enter").keys("Ctrl+Y").type("1").keys("Enter Enter");
  kit().expectRowContains(24, "Tablica KALK_02 se ne može otvoriti - ispis je prekinut !").keys("Enter").keys("Esc");
  KAL_ISPS();
  expectScriptClean();
}

// ---------------------------------------------------------------- the menu item

std::string fileText(const fs::path& p) { return plain(fileBytes(p)); }

// A number range by keys: both receipts in one print file, a form feed
// between them; the output menu left with Esc.
TEST_F(ReceiptPrint, MenuPrintsTheRangeTyped) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[0]});
  receipt(ReceiptKind::Domestic, 2, "VELEPROD", {kDomestic[1]});
  core::setVar("KLK_TAB", Value::logical(false));
  kit().keys("Enter Enter").keys("Ctrl+Y").type("1").keys("Enter Enter").keys("Esc");
  KAL_ISPS();
  expectScriptClean();
  const std::string text = fileText(dir_ / core::varText("NAZIV"));
  EXPECT_NE(text.find("KALKULACIJA/PRIMKA BR.: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("KALKULACIJA/PRIMKA BR.: 2"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1);
}

// A range without receipts: "kal_nm", a signal and a key; no print file taken.
TEST_F(ReceiptPrint, MenuWithoutReceiptsInTheRangeSaysSo) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[0]});
  core::setVar("KLK_TAB", Value::logical(false));
  const std::string before = core::varText("NAZIV");
  kit().keys("Enter Enter").keys("Ctrl+Y").type("5").keys("Enter").keys("Ctrl+Y").type("9").keys("Enter").keys("Enter");
  KAL_ISPS();
  expectScriptClean();
  EXPECT_EQ(core::varText("NAZIV"), before);
  EXPECT_FALSE(kit().tones().tones().empty());
}

// A receipt chosen in the browse: its print with shelf labels, then its
// sticker labels from the label settings (the line's and its card's fields).
TEST_F(ReceiptPrint, BrowsePrintsOneReceiptWithItsStickerLabels) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[0]});
  LineSpec two = kDomestic[1];
  two.quantity = "2";
  receipt(ReceiptKind::Domestic, 2, "TRGOVINA", {two});
  core::setVar("KLK_TAB", Value::logical(true));
  kit().keys("Enter").keys("Left Enter");  // domestic, shelf labels "DA"
  kit().keys("Enter").keys("Esc");          // the last receipt; the output menu of its print
  kit().keys("Esc");                        // the output menu of its sticker labels
  kit().keys("Esc");                        // the browse
  KAL_ISPS();
  expectScriptClean();
  const std::string stickers = fileText(dir_ / core::varText("NAZIV"));
  // The demo's label settings: code, name, price of the card (15.85).
  EXPECT_NE(stickers.find("1002"), std::string::npos) << stickers;
  EXPECT_NE(stickers.find("Cijena:      15,85"), std::string::npos) << stickers;
  EXPECT_EQ(stickers.find("1001"), std::string::npos) << "only the receipt chosen";
}

// ">Pisač" in print mode "8": the real print bridge hands the print file, as
// written, to the private CUPS daemon's capturing queue.
TEST_F(ReceiptPrint, PrinterGetsThePrintFileAsWritten) {
  tiskalo::test::PrivateCups cups({"kalkulacija"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  const char* old = std::getenv("PATH");
  const std::string path = std::string(ZOLT_BINARY_DIR) + "/bin:" + (old ? old : "/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", kDomestic);
  core::setVar("KLK_TAB", Value::logical(false));
  core::setVarText("M_TISKOV1", "/S /SEL'kalkulacija' ");
  kit().keys("Enter Enter Enter Enter").keys("Right Enter").keys("Esc");
  KAL_ISPS();
  expectScriptClean();
  const std::string written = fileBytes(dir_ / core::varText("NAZIV"));
  ASSERT_NE(written.find("KALKULACIJA/PRIMKA BR.: 1"), std::string::npos);
  const std::vector<std::string> jobs = cups.Jobs("kalkulacija", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], written);
  ::setenv("PATH", old ? old : "/usr/bin:/bin", 1);
}

// ---------------------------------------------------------------- labels

TEST_F(ReceiptPrint, ShelfLabelsDrawThePriceInGlyphs) {
  LineSpec l = kDomestic[1];
  l.retail = "12.50";
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {l, kDomestic[2]});
  ReceiptPrintOptions o;
  o.shelfLabels = true;
  const std::string print = render(ReceiptKind::Domestic, 1, 1, o);
  expectGolden("shelf_labels.prn", print);
  // 1, 2, point, 5, 0 in the settings' blocks (219 full, 223 upper, 220 lower).
  EXPECT_NE(print.find("\xDC\xDB \xDF\xDF\xDB   \xDB\xDF\xDF \xDB\xDF\xDB \r\n"), std::string::npos);
  EXPECT_NE(print.find(" \xDB \xDB\xDC\xDC \xDC \xDC\xDC\xDB \xDB\xDC\xDB  kn"), std::string::npos);
  const std::string text = plain(print);
  EXPECT_NE(text.find("Šif: 1002  Mj: KOM  Kalk: 1"), std::string::npos) << text;
  // The deposit line: 0.50 + 0.10.
  EXPECT_NE(print.find("\xDB\xDF\xDB   \xDB\xDF\xDF \xDB\xDF\xDB "), std::string::npos);
  o.wMode = true;
  o.labelFonts[0] = 20;
  o.labelFonts[1] = 40;
  o.labelFonts[2] = 14;
  const std::string w = render(ReceiptKind::Domestic, 1, 1, o);
  EXPECT_NE(w.find("\x1BPPa"), std::string::npos);
  EXPECT_NE(w.find(std::string("\x1Bz(12.50\x1BP kn")), std::string::npos);
  EXPECT_NE(w.find("\x1BP" + cp("Šif: 1002 Mj: KOM Kal: 1")), std::string::npos);
  // The second build's three sequences in place of the first's; the code
  // line has none of its own.
  core::ScopedBuild second(core::Build::Second);
  const std::string w24 = render(ReceiptKind::Domestic, 1, 1, o);
  EXPECT_NE(w24.find("\x1Bz\x14Pa"), std::string::npos);
  EXPECT_NE(w24.find(std::string("\x1Bp1\x1Bz(12.50\x1Bp0\x1Bz\x0E kn")), std::string::npos);
  EXPECT_EQ(w24.find("\x1BP"), std::string::npos);
}

class StickerLabels : public ReceiptPrint {
 protected:
  void settings(const std::vector<std::string>& contents, int columns) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "SET_NALJ.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& a = s.current();
    ASSERT_TRUE(a.zap().isOk());
    ASSERT_TRUE(a.appendBlank().isOk());
    const std::vector<std::pair<std::string, Value>> fields = {
        {"ISP_NALJ", Value::character("D")}, {"REDOVA", Value::number(2)},    {"STUPACA", Value::number(columns)},
        {"VEL_FONT", Value::number(1)},      {"RAZ_RED0", Value::number(1)},  {"RAZ_RED1", Value::number(1)},
        {"DUZ_TEKST", Value::number(14)},    {"RAZ_STUP0", Value::number(1)}, {"RAZ_STUP1", Value::number(2)},
        {"RAZ_STUP2", Value::number(2)},     {"RAZ_STUP3", Value::number(2)}};
    for (const auto& [f, v] : fields) ASSERT_TRUE(a.replace(f, v).isOk()) << f;
    for (std::size_t i = 0; i < contents.size(); ++i)
      ASSERT_TRUE(a.replace("SADRZAJ" + std::to_string(i + 1), Value::character(contents[i])).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
};

TEST_F(StickerLabels, ALabelPerUnitCompletedToAFullRow) {
  LineSpec three = kDomestic[1];
  three.quantity = "3";
  LineSpec two = kDomestic[3];
  two.quantity = "2";
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {three, two});
  // The line's fields, its recomputed values (M_PRO_CIJ) and, for a name
  // the line lacks, the product's card in the receipt's warehouse.
  settings({"KALK_02->(TRIM(SIF_PRO1))", "LEFT(NAZIV1, 20)", "", "TRANSFORM(M_PRO_CIJ, '@R 9999.99 kn')",
            "TRANSFORM(MALO_CIJ, '@E 999,999.99')"},
           4);
  const StickerSettings s = readStickerSettings();
  ASSERT_TRUE(s.print);
  const StickerResult r = stickerLabels(ReceiptKind::Domestic, 1, false, s);
  ASSERT_TRUE(r.ok) << r.message;
  // 3 + 2 labels and three empty ones to fill the second row of four.
  ASSERT_EQ(r.labels.size(), 8u);
  EXPECT_EQ(r.labels[0][0], "1002");
  EXPECT_EQ(r.labels[2][1], cp("Paški sir     "));  // LEFT(NAZIV1, 20) cut to DUZ_TEKST
  EXPECT_EQ(r.labels[2][3], "  16.95 kn");
  EXPECT_EQ(r.labels[3][0], "1003");
  EXPECT_EQ(r.labels[4][3], "   7.50 kn");
  EXPECT_EQ(r.labels[0][4], "     15,85");  // the card's MALO_CIJ
  EXPECT_EQ(r.labels[4][4], "      0,85");
  for (std::size_t i = 5; i < 8; ++i)
    for (const std::string& t : r.labels[i]) EXPECT_TRUE(t.empty());
  con::Console& c = kit().console();
  c.printFile().openMemory();
  c.routing() = {false, true, true};
  writeStickerLabels(r.labels, s);
  const std::string out = c.printFile().memory();
  (void)c.closePrintFile();
  c.routing() = {};
  expectGolden("sticker_labels.prn", out);
  EXPECT_NE(plain(out).find(" 1002            1002            1002            1003"), std::string::npos) << plain(out);
}

TEST_F(StickerLabels, ABrokenContentNamesItsSettingAndPrintsNoLabel) {
  receipt(ReceiptKind::Domestic, 1, "TRGOVINA", {kDomestic[1]});
  struct Case {
    std::vector<std::string> contents;
    const char* setting;
  };
  const Case cases[] = {
      {{"SIF_PRO1", "NAZIV1 +"}, "SADRZAJ2"},              // does not compile
      {{"SIF_PRO1", "", "NEPOSTOJI"}, "SADRZAJ3"},         // fails on the line
      {{"KOLICINA * 2"}, "SADRZAJ1"},                      // a text times a number
      {{"SIF_PRO1", "", "", "", "M_PRO_CIJ"}, "SADRZAJ5"},  // a number, not a text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    settings(c.contents, 1);
    const StickerResult r = stickerLabels(ReceiptKind::Domestic, 1, false, readStickerSettings());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.labels.empty());
    EXPECT_NE(r.message.find(c.setting), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace zolt::receipts::testing
