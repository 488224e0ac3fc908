// print_test.cpp - the printed stock documents: golden print files (code
// page 852 bytes) of every layout (delivery notes with and without prices, a
// picture letterhead, eight empty header lines, three pages; write-offs of
// each kind; issue slips, returns, orders, offers and pro-formas), their
// figures read back from the print and checked to the cent, the company
// rows, and the reprint of the stored text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "document_fixture.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/note_print.h"
#include "zolt/kit/printed_text.h"

namespace zolt::documents::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

fs::path goldenDir() { return fs::path(ZOLT_SOURCE_DIR) / "zolt/stock_documents/tests/golden"; }

// A golden print file, exact bytes; ZOLT_UPDATE_GOLDEN writes it instead.
void expectGolden(const std::string& name, const std::string& print) {
  const fs::path p = goldenDir() / name;
  if (std::getenv("ZOLT_UPDATE_GOLDEN")) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << print;
    return;
  }
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(partners::testing::fileBytes(p), print) << "golden " << name << " differs";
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
  return partners::testing::utf8(out);
}

class NotePrint : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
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
    for (const char* kind : {"OTPZAG", "IZDZAG", "PREZAG"})
      for (int i = 0; i < 8; ++i)
        core::setVarText(kind + std::to_string(i + 1),
                         std::size_t(i) < ls.size() ? partners::testing::cp(ls[std::size_t(i)]) : "");
  }
  // Note n saved with `ls`, its footer lines naming number and partner.
  void note(long n, const std::vector<DocLine>& ls, double docDiscount, int paymentDays = 15) {
    const DocumentKind& k = *findKind("OTP");
    const std::string alias = lines(k, n, ls);
    StockHeader h = header(k, n, alias, 'V', docDiscount, 0);
    h.netto = paymentDays;
    h.dostav = "kupac preuzima";
    h.narud = "tel. 28.2.";
    h.podn[0] = partners::testing::cp("Robu primio: ________  otpremnica <BROJ>, kupac <KUPAC>");
    ASSERT_TRUE(saveDocument(h, alias).complete);
  }
  // Document n of `kind` saved with `ls`; `change` adjusts the header first.
  void saved(const DocumentKind& k, long n, const std::vector<DocLine>& ls, double docDiscount = 0,
             double cashDiscount = 0, const std::function<void(StockHeader&)>& change = {}) {
    const std::string alias = lines(k, n, ls);
    StockHeader h = header(k, n, alias, k.code == "IZD" ? 'A' : 'V', docDiscount, cashDiscount);
    h.dostav = "kupac preuzima";
    h.narud = "tel. 28.2.";
    h.podn[0] = partners::testing::cp("Primio: ________  dokument <BROJ>, kupac <KUPAC>");
    if (change) change(h);
    ASSERT_TRUE(saveDocument(h, alias).complete);
    core::closeTable(alias);
  }
  std::string renderDoc(const DocumentKind& k, long n, int layout, PrintChoice choice = {}) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    const bool ok = writeDocument(k, n, layout, choice);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    return ok ? out : std::string();
  }
  // Sets `field` of the records of table file `file` whose `key` field is `value`.
  void setField(const fs::path& file, const char* key, const std::string& value, const char* field, const Value& v) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(file.string(), {.alias = "FIXER"}).isOk()) << file;
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
      if (!value.empty() && core::trim(a.get(key).text()) != value) continue;
      ASSERT_TRUE(a.lockRecord().isOk());
      ASSERT_TRUE(a.replace(field, v).isOk()) << field;
      (void)a.unlock();
    }
    (void)s.closeAll();
  }
  fs::path fileIn(const fs::path& folder, const std::string& lowerName) {
    for (const auto& e : fs::directory_iterator(folder))
      if (core::upper(e.path().filename().string()) == core::upper(lowerName)) return e.path();
    return folder / lowerName;
  }
  std::string render(long n, int layout, bool prices) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    const bool ok = writeDeliveryNote(n, layout, prices);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    return ok ? std::regex_replace(out, std::regex(R"(\d\d\.\d\d\.\d\d\d\d)"), "DD.MM.YYYY") : std::string();
  }
};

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
  EXPECT_EQ(plain(render(7, 1, false)).find("Sveukupno"), std::string::npos);
  expectGolden("otp_layout2.prn", render(7, 2, true));
  EXPECT_EQ(render(7, 2, false), render(7, 2, true)) << "layout 2 always prints prices";
}

TEST_F(NotePrint, LetterheadsAndPages) {
  std::vector<DocLine> many;
  for (int i = 0; i < 40; ++i) many.push_back({"P1", "VELEPROD", {"1", "9.58", "0", "25"}});
  note(8, many, 0, 0);
  // Three pages: two breaks among the lines.
  const std::string pages = render(8, 1, true);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), '\f'), 2);
  expectGolden("otp_three_pages.prn", pages);
  letterhead({});
  const std::string bare = render(8, 1, true);
  expectGolden("otp_no_letterhead.prn", bare);
  // Continuation pages start at row 0 with a letterhead, at row 9 with eight empty lines.
  const auto titleRow = [](const std::string& print) {
    const std::string page = plain(print.substr(print.find('\f') + 1));
    const std::string above = page.substr(0, page.find("Otpremnica br. 8"));
    return std::count(above.begin(), above.end(), '\n');
  };
  EXPECT_EQ(titleRow(pages), 0);
  EXPECT_EQ(titleRow(bare), 9);
  // A picture letterhead (the invoices' first line decides): every
  // first-page row 9 higher, the place and date on row 1 instead of 10.
  letterhead({"*SLIKA*"});
  core::setVarText("FAKZAG1", "*SLIKA*");
  note(9, four(), 0);
  const std::string picture = render(9, 1, true);
  core::setVarText("FAKZAG1", "");
  expectGolden("otp_picture_letterhead.prn", picture);
  const std::string text = plain(picture);
  EXPECT_EQ(text.rfind("*SLIKA*\nZadar, ", 0), 0u) << text;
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
    freshTable("OTPIS");
    const std::string alias = lines(k, 5, four());
    StockHeader h = header(k, 5, alias, 'V');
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
      EXPECT_EQ(text.find("Konzum"), std::string::npos);
    }
  }
}

// Issue slips: one layout, no VAT column, "Porez" rows, no words; the grand
// total by the partner's discount.
TEST_F(NotePrint, IssueSlipsPrintTheirLayoutAndTheGrandTotalByThePartnersDiscount) {
  const DocumentKind& k = *findKind("IZD");
  const fs::path partnersFile = fileIn(dbf(), "adr_1.dbf");
  std::vector<DocLine> ls;
  for (std::size_t i = 0; i < kFour.size(); ++i) ls.push_back({i % 2 ? "M2" : "M1", "MATERIJAL", kFour[i]});
  setField(partnersFile, "SIFRA1", "1", "RABAT", Value::number(0));
  saved(k, 3, ls);
  const std::string slip = renderDoc(k, 3, 1);
  expectGolden("izd_layout1.prn", slip);
  expectGolden("izd_no_prices.prn", renderDoc(k, 3, 1, {.prices = false}));
  // Per line amount + VAT − discount: 117.49 + 0.99 + 1.88 + 19.99.
  const std::string text = plain(slip);
  for (const char* want : {"Izdatnica br. 3", "Stranica: 1", "Porez   25.00 %:", "140.35 kn", "dokument <BROJ>"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("Slovima"), std::string::npos);

  // 100.00 less 10 % at 25 %: 100.00 + 25.00 − 10.00 without a partner
  // discount, ROUND(90.00 × 1.25, 2) with one.
  const struct {
    double partnerDiscount;
    const char* grand;
  } cases[] = {{0, "115.00 kn"}, {5, "112.50 kn"}};
  for (const auto& c : cases) {
    setField(partnersFile, "SIFRA1", "1", "RABAT", Value::number(c.partnerDiscount));
    freshTable("IZDAT");
    saved(k, 4, {{"M2", "MATERIJAL", {"1", "100.00", "10", "25"}}});
    const std::string t = plain(renderDoc(k, 4, 1));
    const std::size_t at = t.find("Sveukupno:");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_NE(t.substr(at, t.find('\n', at) - at).find(c.grand), std::string::npos) << c.partnerDiscount << "\n" << t;
  }
}

TEST_F(NotePrint, ReturnsPrintPerLineTotalsWithAndWithoutPrices) {
  const DocumentKind& k = *findKind("POV");
  core::setVarText("POV_VR", "1");
  saved(k, 6, four());
  const std::string ret = renderDoc(k, 6, 1);
  expectGolden("pov_layout1.prn", ret);
  expectGolden("pov_no_prices.prn", renderDoc(k, 6, 1, {.prices = false}));
  // Per line ROUND((amount − discount) × (1 + VAT), 2): 115.61 + 0.99 + 1.87 + 19.99.
  const std::string text = plain(ret);
  for (const char* want : {"Povratnica br. 6", "Ukupni rabat:-", "PDV  25.00% osn.:      92.49", "138.46 kn"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("Rabat na uk.iznos"), std::string::npos);
}

// Orders print the purchase prices of the cards and either product code;
// the totals are those of the printed lines.
TEST_F(NotePrint, OrdersPrintPurchasePricesAndTheSecondCode) {
  const DocumentKind& k = *findKind("NAR");
  saved(k, 2, {{"P1", "VELEPROD", {"3", "12.00", "0", "25"}}, {"P3", "VELEPROD", {"2", "1.59", "10", "5"}}});
  setField(fileIn(dbf(), "na_2.dbf"), "SIF_PRO1", "P1", "SIF_PRO2", Value::character("CK-100"));
  const std::string order = renderDoc(k, 2, 1, {.prices = true, .secondCode = true});
  expectGolden("nar_second_code.prn", order);
  const std::string text = plain(order);
  // 3 × 7.20 = 21.60 at 25 %: 27.00; 2 × 1.10 = 2.20 less 0.22 at 5 %: 2.08.
  for (const char* want : {"Narudžba br. 2", "CK-100", "7.20", "21.60 kn", "Sveukupno:", "29.08 kn"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("12.00"), std::string::npos) << "the sales price is not printed";
  EXPECT_EQ(text.find("P1 "), std::string::npos) << "the first code is not printed";
  EXPECT_NE(plain(renderDoc(k, 2, 1)).find("P1 "), std::string::npos);
}

class OfferPrint : public NotePrint {
 protected:
  void SetUp() override {
    NotePrint::SetUp();
    core::setVar("PONUDA", Value::logical(true));
  }
  void TearDown() override {
    core::setVar("PONUDA", Value::logical(false));
    NotePrint::TearDown();
  }
  const DocumentKind& pre() { return *findKind("PRE"); }
  void alternativeTitle(const std::string& t) {
    setField(fileIn(dbf2(), "setup.dbf"), "PON_ALT", "", "PON_ALT", Value::character(t));
  }
};

// The four lines with 3 % on the total and 2 % cash discount in 8 days:
// the main total stays without the cash discount, the block adds it.
TEST_F(OfferPrint, BothLayoutsWithTheCashDiscountBlock) {
  saved(pre(), 11, four(), 3, 2, [](StockHeader& h) { h.sktoDn = 8; });
  for (int layout : {1, 2}) {
    const std::string out = renderDoc(pre(), 11, layout);
    expectGolden("pre_layout" + std::to_string(layout) + ".prn", out);
    const std::string text = plain(out);
    // Base 111.69 (as the delivery note's), VAT 22.63: 134.32; cash 2 % of
    // the base 2.23; after the cash discount per line: bases 87.93, 0.83,
    // 1.70, 19.00 with VAT 21.98, 0.11, 0.09: 109.46 + 22.18 = 131.64.
    for (const char* want : {"Ponuda br. 11", "Stranica: 1", "134.32 kn", "Slovima: ",
                             "OPCIONALNO; Skonto u danima: 8, rok plaćanja: 10.03.26", "2.23 kn", "109.46 kn",
                             "131.64 kn", "dokument 11, kupac 1"})
      EXPECT_NE(text.find(want), std::string::npos) << layout << ": " << want << "\n" << text;
    EXPECT_LT(text.find("134.32 kn"), text.find("OPCIONALNO")) << "the main total comes first, without the cash discount";
  }
}

// A line of 100.00 less 5 % with 10 % on the total and 2 % cash discount:
// the printed base is the offer's net price 85.50, and after the cash
// discount the delivery note's 83.79.
TEST_F(OfferPrint, TheCashDiscountBlockOfTheNetPriceCases) {
  saved(pre(), 17, {{"P1", "VELEPROD", {"1", "100.00", "5", "25"}}}, 10, 2, [](StockHeader& h) { h.sktoDn = 8; });
  const std::string text = plain(renderDoc(pre(), 17, 1));
  const auto amountAfter = [&](const std::string& label, std::size_t from) {
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) return std::string();
    const std::string row = text.substr(at, text.find('\n', at) - at);
    return core::trim(row.substr(row.rfind("  ")));
  };
  const std::size_t block = text.find("OPCIONALNO");
  ASSERT_NE(block, std::string::npos) << text;
  // Main: 95.00 − 9.50 = 85.50, VAT 21.38 (21.375), 106.88.
  EXPECT_EQ(amountAfter("Rabat na uk.iznos:-", 0), "9.50 kn");
  EXPECT_EQ(amountAfter("Uk.izn.bez poreza:", 0), "85.50 kn");
  EXPECT_EQ(amountAfter("Sveukupno:", 0), "106.88 kn");
  // Block: 85.50 − 1.71 = 83.79, VAT 20.95 (20.9475), 104.74.
  EXPECT_EQ(amountAfter("Uk.skonto(2.00%):-", block), "1.71 kn");
  EXPECT_EQ(amountAfter("Uk.izn.bez poreza:", block), "83.79 kn");
  EXPECT_EQ(amountAfter("PDV ", block), "20.95 kn");
  EXPECT_EQ(amountAfter("Sveukupno:", block), "104.74 kn");
}

// The discount on the total is taken line by line in print as in the
// stored total (and the invoice taking the document over): two lines of
// 10.50 at 25 % with 3 % on the total lose 0.32 each, not 0.63 together;
// bases 10.18 + 10.18 = 20.36, VAT 2.55 + 2.55, total 25.46 (on the total
// it would print 25.47).
TEST_F(OfferPrint, ThePrintedTotalIsTheStoredTotal) {
  for (const char* kind : {"PRE", "OTP"}) {
    SCOPED_TRACE(kind);
    const DocumentKind& k = *findKind(kind);
    saved(k, 21, {{"P1", "VELEPROD", {"1", "10.50", "0", "25"}}, {"P3", "VELEPROD", {"1", "10.50", "0", "25"}}}, 3);
    const std::string text = plain(renderDoc(k, 21, 1));
    const auto amountAfter = [&](const std::string& label) {
      const std::size_t at = text.find(label);
      if (at == std::string::npos) return std::string();
      const std::string row = text.substr(at, text.find('\n', at) - at);
      return core::trim(row.substr(row.rfind("  ")));
    };
    EXPECT_EQ(amountAfter("Ukupno: "), "21.00 kn") << text;
    EXPECT_EQ(amountAfter("Rabat na uk.iznos:-"), "0.64 kn");
    EXPECT_EQ(amountAfter("Uk.izn.bez poreza:"), "20.36 kn");
    EXPECT_EQ(amountAfter("Sveukupno:"), "25.46 kn");
    const std::vector<Row> hs = rows(std::string(k.header.name));
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(cents(hs[0].at("UK_IZNOS")), 2546);
    freshTable(std::string(k.header.name));
  }
}

// "MPC" in any case prints retail prices: 2 × 10.00 at 25 % shows 12.50 and
// 25.00, the sum without VAT 20.00.
TEST_F(OfferPrint, TheRetailKindPrintsPricesWithVat) {
  saved(pre(), 12, {{"P1", "VELEPROD", {"2", "10.00", "0", "25"}}}, 0, 0, [](StockHeader& h) { h.vrsta = "mpc"; });
  for (int layout : {1, 2}) {
    const std::string out = renderDoc(pre(), 12, layout);
    expectGolden("pre_mpc_layout" + std::to_string(layout) + ".prn", out);
    const std::string text = plain(out);
    for (const char* want : {"MPC", "12.50", "25.00 kn", "Ukupno bez PDV-a:", "20.00 kn"})
      EXPECT_NE(text.find(want), std::string::npos) << layout << ": " << want << "\n" << text;
  }
}

TEST_F(OfferPrint, AnAlternativeTitleReplacesTheWordOnEveryTitleRow) {
  std::vector<DocLine> many;
  for (int i = 0; i < 30; ++i) many.push_back({"P1", "VELEPROD", {"1", "9.58", "0", "25"}});
  saved(pre(), 13, many);
  alternativeTitle("PONUDBENI LIST");
  const std::string out = renderDoc(pre(), 13, 1);
  alternativeTitle("");
  expectGolden("pre_alternative_title.prn", out);
  const std::string text = plain(out);
  EXPECT_EQ(text.find("Ponuda br."), std::string::npos) << text;
  std::size_t titles = 0;
  for (std::size_t at = 0; (at = text.find("PONUDBENI LIST br. 13", at)) != std::string::npos; ++at) ++titles;
  EXPECT_EQ(titles, 2u) << "the first page and the continuation\n" << text;
}

// Lines that end on the second page where "Ukupno" passes its limit
// (REDP_MAX − 5 in layout 1, − 8 in layout 2): the totals go on on a third
// page that starts with "Ukupno" again; the column heading is on both pages
// of lines.
TEST_F(OfferPrint, TheTotalsBlockPushedToANewPage) {
  const struct {
    int layout, lines;
    const char* golden;
    const char* sum;
  } cases[] = {{1, 41, "pre_totals_next_page.prn", "392.78 kn"},  // 41 × 9.58
               {2, 83, "pre_layout2_totals_next_page.prn", "795.14 kn"}};  // 83 × 9.58
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    freshTable("PREDRAC");
    std::vector<DocLine> many;
    for (int i = 0; i < c.lines; ++i) many.push_back({"P1", "VELEPROD", {"1", "9.58", "0", "25"}});
    saved(pre(), 14, many);
    const std::string out = renderDoc(pre(), 14, c.layout);
    expectGolden(c.golden, out);
    const std::string text = plain(out);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
    std::size_t headings = 0;
    for (std::size_t at = 0; (at = text.find("Naziv proizvoda", at)) != std::string::npos; ++at) ++headings;
    EXPECT_EQ(headings, 2u) << text;
    const std::string last = text.substr(text.rfind('\f'));
    EXPECT_NE(last.find("Stranica: 3"), std::string::npos) << last;
    EXPECT_NE(last.find("Ukupno: "), std::string::npos) << last;
    EXPECT_NE(last.find(c.sum), std::string::npos) << last;
    EXPECT_NE(last.find("Sveukupno:"), std::string::npos) << last;
  }
}

// The weight row belongs to the company of that rule, in both layouts.
TEST_F(OfferPrint, TheWeightTotalForTheCompanyOfItsRule) {
  const fs::path cards = fileIn(dbf(), "skl_1.dbf");
  setField(cards, "SIF_PRO1", "P1", "SELEKT", Value::character("0.25"));
  setField(cards, "SIF_PRO1", "P2", "SELEKT", Value::character("1.5"));
  saved(pre(), 15, {{"P1", "VELEPROD", {"4", "9.58", "0", "25"}}, {"P2", "VELEPROD", {"2", "55.00", "0", "13"}}});
  for (const char* firma : {"ARMONIKAS d.o.o.", "JADRAN TRGOVINA"}) {
    core::setVarText("FIRMA", firma);
    const bool shown = std::string(firma) != "JADRAN TRGOVINA";
    for (int layout : {1, 2}) {
      const std::string text = plain(renderDoc(pre(), 15, layout));
      // 4 × 0.25 + 2 × 1.5 kg.
      EXPECT_EQ(text.find("UKUPNA TEŽINA:       4 kg") != std::string::npos, shown) << firma << " " << layout << "\n" << text;
    }
  }
}

// The order's questions: prices (Esc: with them) and the code (the second chosen).
TEST_F(NotePrint, TheOrdersQuestionsChooseThePricesAndTheCode) {
  const DocumentKind& k = *findKind("NAR");
  saved(k, 5, {{"P1", "VELEPROD", {"3", "12.00", "0", "25"}}});
  setField(fileIn(dbf(), "na_5.dbf"), "SIF_PRO1", "P1", "SIF_PRO2", Value::character("CK-100"));
  kit().keys("Esc");          // "Želite ispisati narudžbu": with prices
  kit().keys("Right Enter");  // "ŠIFRE 2"
  kit().keys("Esc");          // the output menu
  printDocument(k, 5, 1);
  expectScriptClean();
  std::string stored;
  for (Row& r : rows("NARUD")) stored = r["IZGLED"].text();
  const std::string text = plain(stored);
  EXPECT_NE(text.find("CK-100"), std::string::npos) << text;
  EXPECT_NE(text.find("21.60 kn"), std::string::npos) << text;
}

// The narrow pictures and rules of the company of that rule, in the
// delivery note's layout 1.
TEST_F(NotePrint, NarrowAmountsForTheCompanyOfTheirRule) {
  note(7, four(), 3);
  core::setVarText("FIRMA", "KOLNIK-OS D&B");
  const std::string narrow = plain(render(7, 1, true));
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  const std::string wide = plain(render(7, 1, true));
  EXPECT_NE(narrow.find("\n" + std::string(77, '-') + "\n"), std::string::npos) << narrow;
  EXPECT_EQ(narrow.find(std::string(79, '-')), std::string::npos) << narrow;
  EXPECT_NE(narrow.find(std::string(30, ' ') + std::string(46, '-') + "\n"), std::string::npos) << "the totals' rules\n" << narrow;
  // The line amount " 999,999.99" and the totals "999,999,999.99", each two
  // columns shorter: the amounts end two columns further left.
  const auto column = [](const std::string& text, const std::string& what) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? -1 : int(at - text.rfind('\n', at));
  };
  EXPECT_EQ(column(narrow, "99.99 kn"), column(wide, "99.99 kn") - 2) << narrow;
  EXPECT_EQ(column(narrow, "134.32 kn"), column(wide, "134.32 kn") - 2) << narrow;
  EXPECT_NE(column(narrow, "134.32 kn"), -1);
}

// The print kept in IZGLED after the print of a new kind; the reprint gives
// it byte for byte and keeps a change made through "Izmjene".
TEST_F(OfferPrint, TheStoredPrintIsReprintedAndAChangeThroughIzmjeneKept) {
  saved(pre(), 16, four(), 3);
  kit().keys("Esc");  // the output menu
  printDocument(pre(), 16, 1);
  const auto stored = [&] {
    for (Row& r : rows("PREDRAC"))
      if (long(r["BR_PRE"].num()) == 16) return r["IZGLED"].text();
    return std::string();
  };
  const std::string text = stored();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(partners::testing::fileBytes(dir_ / core::varText("NAZIV")), text);
  EXPECT_NE(plain(text).find("Ponuda br. 16"), std::string::npos);

  core::TableUse h(pre().header.table());
  ASSERT_TRUE(h.ok());
  const auto reprint = [&] {
    (void)h->goTop();
    while (!h->eof() && long(h->get("BR_PRE").num()) != 16) (void)h->skip(1);
    return reprintStored(pre(), *h);
  };
  kit().keys("Esc");
  ASSERT_TRUE(reprint());
  EXPECT_EQ(partners::testing::fileBytes(dir_ / core::varText("NAZIV")), text);
  // "Izmjene" with an editor that changes the file.
  core::setVarText("EDITA", "sed -i s/Ponuda/PONUDA/");
  kit().keys("Right Right Right Right Right Enter Esc");
  ASSERT_TRUE(reprint());
  std::string edited = text;
  edited.replace(edited.find("Ponuda br. 16"), 6, "PONUDA");
  EXPECT_EQ(stored(), edited);
  kit().keys("Esc");
  ASSERT_TRUE(reprint());
  EXPECT_EQ(partners::testing::fileBytes(dir_ / core::varText("NAZIV")), edited);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::documents::testing

namespace zolt::documents::testing {
namespace {

// The demo's documents were printed when the demo was made: every one of
// them is reprinted from its kept text, byte for byte.
class DemoDocuments : public partners::lines::testing::LinesTest {};

TEST_F(DemoDocuments, EveryDemoDocumentReprintsItsKeptText) {
  int reprinted = 0;
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    core::TableUse h(k.header.table());
    ASSERT_TRUE(h.ok()) << code;
    for ((void)h->goTop(); !h->eof(); (void)h->skip(1)) {
      if (h->isDeleted()) continue;
      const std::string text = h->get("IZGLED").text();
      ASSERT_FALSE(text.empty()) << code << " row " << h->recno() << " has no kept text";
      kit().keys("Esc");  // the output menu
      ASSERT_TRUE(reprintStored(k, *h)) << code;
      EXPECT_EQ(partners::testing::fileBytes(dir_ / core::varText("NAZIV")), text) << code;
      ++reprinted;
    }
  }
  EXPECT_GT(reprinted, 0);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::documents::testing
