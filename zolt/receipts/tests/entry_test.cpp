// entry_test.cpp - a goods receipt typed through its header and its
// calculation sheet by scripted keys: the number, register row, header and
// the stored line texts; bad input rings the bell and keeps the row.
#include <gtest/gtest.h>

#include <functional>

#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/receipts/print.h"
#include "zolt/receipts/take_over.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/tests/receipt_fixture.h"
#include "zolt/receipts/tests/without_demo_receipts.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;
namespace con = platform::console;

class ReceiptEntry : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    clearDemoReceipts();
  }
  // The live rows of a DBFVAR table as field -> trimmed text.
  std::vector<std::map<std::string, std::string>> rows(const std::string& table, std::vector<std::string> fields) {
    tb::WorkAreas s;
    std::vector<std::map<std::string, std::string>> out;
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk());
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      std::map<std::string, std::string> row;
      for (const std::string& f : fields) row[f] = core::trim(r.raw(r.field(f)));
      out.push_back(row);
      return true;
    });
    (void)s.closeAll();
    return out;
  }
  // A new domestic receipt into VELEPROD from supplier 1 with no header
  // amounts, up to the first line number.
  void header() {
    kit().keys("Enter Enter Enter Enter").type("1").keys("Enter Enter").type("R-78");
    kit().keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter");
    kit().keys("Enter Enter Enter Enter Enter");
  }
  int bells() const {
    int n = 0;
    for (const auto& t : kit_->tones().tones()) n += t.hz == 4500 ? 1 : 0;
    return n / 2;
  }
};

TEST_F(ReceiptEntry, DomesticReceiptThroughHeaderAndSheet) {
  // Kind (domestic), the number proposed, date and warehouse as proposed,
  // supplier 1, the invoice number, no header amounts.
  kit().keys("Enter Enter Enter Enter").type("1").keys("Enter Enter").type("R-77");
  kit().keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter");
  kit().keys("Enter Enter Enter Enter Enter");
  // Line 1: card 1001 (25 %); "12,5" and then 0 and "1.2.3" refused, then
  // price 25, quantity 10, "abc%" refused, 10 % discount, 2 % cash
  // discount, no costs, 20 % margin, the wholesale price proposed.
  kit().keys("Enter").type("1001").keys("Enter Enter Enter Enter");
  kit().type("12,5").keys("Enter").type("25").keys("Enter");
  kit().type("0").keys("Enter").type("1.2.3").keys("Enter").type("10").keys("Enter");
  kit().type("abc%").keys("Enter").type("10%").keys("Enter").type("2%").keys("Enter");
  kit().keys("Enter Enter").type("20%").keys("Enter");
  kit().expectRowContains(18, "26.46");
  kit().keys("Enter Enter");
  // The retail price proposed: retail value 330.75 / 10.
  kit().expectRowContains(20, "330.75");
  kit().expectRowContains(21, "33.08");
  kit().keys("Enter");
  kit().expectRowContains(24, "POHRANA-IZLAZ");
  kit().keys("Enter");
  kit().expectRowContains(1, "2");  // the next line number
  kit().keys("Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  EXPECT_EQ(bells(), 4);

  const auto reg = rows("KLK_IMNK", {"RBR_KALK", "BAZA_ZAP", "SKLAD", "SIF_DOB", "BR_RAC", "PREUZETA"});
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("BAZA_ZAP"), "KALK_02");
  EXPECT_EQ(reg[0].at("SKLAD"), "VELEPROD");
  EXPECT_EQ(reg[0].at("SIF_DOB"), "1");
  EXPECT_EQ(reg[0].at("BR_RAC"), "R-77");
  EXPECT_EQ(reg[0].at("PREUZETA"), "F");
  const std::string number = reg[0].at("RBR_KALK");
  const auto counter = rows("KLK_RBR", {"RBR_KALK2"});
  ASSERT_EQ(counter.size(), 1u);
  EXPECT_EQ(counter[0].at("RBR_KALK2"), number);
  const auto header = rows("KAZG_02", {"RBR_KALK", "RACUN", "SIF_DOB"});
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("RBR_KALK"), number);
  EXPECT_EQ(header[0].at("RACUN"), "R-77");
  const auto lines = rows("KALK_02", {"RBR_KALK", "BR_STVK", "SIF_PRO1", "CJ_KN", "KOLICINA", "RABAT", "CS_SCO",
                                      "MARZA", "VEL_CIJ", "POREZ", "PR_CIJ", "AMBALAZA", "GP"});
  ASSERT_EQ(lines.size(), 1u);
  const std::map<std::string, std::string> want = {
      {"RBR_KALK", number}, {"BR_STVK", "1"},  {"SIF_PRO1", "1001"}, {"CJ_KN", "25"},  {"KOLICINA", "10"},
      {"RABAT", "10%"},     {"CS_SCO", "2%"}, {"MARZA", "20.00000000%"}, {"VEL_CIJ", "26.46"}, {"POREZ", "25.00%"},
      {"PR_CIJ", "33.08"},  {"AMBALAZA", ""}, {"GP", "HRANA"}};
  for (const auto& [f, v] : want) EXPECT_EQ(lines[0].at(f), v) << f;
}

TEST_F(ReceiptEntry, SecondLineTakesTheFirstLinesRatesAndMargin) {
  header();
  // Line 1: card 1001 at 10.00, one piece, 4 % discount, the header's zero rates kept, 30 % margin.
  kit().keys("Enter").type("1001").keys("Enter Enter Enter Enter");
  kit().type("10").keys("Enter").type("1").keys("Enter");
  kit().type("4%").keys("Enter Enter Enter Enter").type("30%").keys("Enter");
  kit().expectRowContains(18, "12.48");  // the wholesale price: 9.60 and 30 % of it
  kit().keys("Enter Enter Enter Enter");
  // Line 2: 20.00 and two pieces; the discount and the margin come from line 1.
  kit().keys("Enter").type("1001").keys("Enter Enter Enter Enter");
  kit().type("20").keys("Enter").type("2").keys("Enter");
  kit().expectRowContains(10, "4%");
  kit().keys("Enter Enter Enter Enter");
  kit().expectRowContains(17, "30%");
  kit().keys("Enter Enter Enter Enter Enter");
  kit().keys("Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  const auto lines = rows("KALK_02", {"BR_STVK", "RABAT", "MARZA", "VEL_CIJ", "PR_CIJ"});
  ASSERT_EQ(lines.size(), 2u);
  // Purchase value 2 × 20.00 less 4 %: 38.40; 30 % on it gives the wholesale
  // price ROUND(38.40 × 1.3 / 2, 2) and the retail price that price with 25 %.
  const double wholesale = money::round2(38.40 * 1.3 / 2), retail = money::round2(wholesale * 1.25);
  EXPECT_EQ(lines[1].at("RABAT"), "4%");
  EXPECT_EQ(money::cents(std::stod(lines[1].at("VEL_CIJ"))), money::cents(wholesale));
  EXPECT_EQ(money::cents(std::stod(lines[1].at("PR_CIJ"))), money::cents(retail));
  EXPECT_EQ(lines[1].at("MARZA").back(), '%');
  EXPECT_NEAR(std::stod(lines[1].at("MARZA")), 30, 0.02);
}

// With the setting for a second unit of measure the unit row also takes the
// second unit and its ratio; a negative ratio is refused. The line keeps
// them, the take-over writes them to the card beside prices that do not
// change, and the labels print the price of one second unit.
TEST_F(ReceiptEntry, SecondUnitOfMeasureFromTheSheetToTheCardAndLabels) {
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf2() / "SETUP.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().goTop().isOk());
    ASSERT_TRUE(s.current().replace("VOD_MJJED", Value::logical(true)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  header();
  kit().keys("Enter").type("1001").keys("Enter Enter Enter");
  kit().expectRowContains(6, "...jedinica mjere:    /   0.00");
  kit().keys("Enter").type("L").keys("Enter").type("-2").keys("Enter");
  kit().expectRowContains(24, "negativan");
  kit().keys("Home Ctrl+Y").type("1.2").keys("Enter");
  kit().expectRowContains(6, "...jedinica mjere: L  /   1.20");
  kit().type("9.99").keys("Enter").type("4").keys("Enter");
  kit().keys("Enter Enter Enter Enter").type("20%").keys("Enter");
  kit().keys("Enter Enter Enter Enter");
  kit().keys("Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  EXPECT_EQ(bells(), 1);

  const auto lines = rows("KALK_02", {"RBR_KALK", "MJ", "MJ2", "DIO_MJ_JED", "VEL_CIJ", "PR_CIJ"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("MJ"), "KOM");
  EXPECT_EQ(lines[0].at("MJ2"), "L");
  EXPECT_EQ(lines[0].at("DIO_MJ_JED"), "1.20");
  // 4 at 9.99 with 20 %: the wholesale price ROUND(9.99 × 1.2, 2), the
  // retail price it with 25 %; one litre of it is the retail price / 1.20.
  const double wholesale = money::round2(9.99 * 1.2), retail = money::round2(wholesale * 1.25);
  EXPECT_EQ(money::cents(std::stod(lines[0].at("VEL_CIJ"))), money::cents(wholesale));
  EXPECT_EQ(money::cents(std::stod(lines[0].at("PR_CIJ"))), money::cents(retail));

  const long number = std::stol(lines[0].at("RBR_KALK"));
  const auto cardOf = [this] {
    for (const auto& c : rows("skl_1", {"SIF_PRO1", "MJ2", "DIO_MJ_JED", "SKL_KOL", "NAB_CIJ2", "VELE_CIJ", "MALO_CIJ"}))
      if (c.at("SIF_PRO1") == "1001") return c;
    return std::map<std::string, std::string>{};
  };
  const auto before = cardOf();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, number).done);
  const auto card = cardOf();
  EXPECT_EQ(card.at("MJ2"), "L");
  EXPECT_EQ(card.at("DIO_MJ_JED"), "1.20");
  const double stock = std::stod(before.at("SKL_KOL")), average = std::stod(before.at("NAB_CIJ2"));
  EXPECT_EQ(money::cents(std::stod(card.at("SKL_KOL"))), money::cents(stock + 4));
  // The average purchase price of the stock and 4 at 9.99.
  EXPECT_EQ(money::cents(std::stod(card.at("NAB_CIJ2"))),
            money::cents(money::round2((stock * average + 4 * 9.99) / (stock + 4))));
  EXPECT_EQ(money::cents(std::stod(card.at("VELE_CIJ"))), money::cents(wholesale));
  EXPECT_EQ(money::cents(std::stod(card.at("MALO_CIJ"))), money::cents(retail));

  ReceiptPrintOptions o;
  o.shelfLabels = true;
  o.wMode = true;
  con::Console& c = kit().console();
  c.printFile().openMemory();
  c.routing() = {false, true, true};
  ASSERT_EQ(writeReceipts(ReceiptKind::Domestic, number, number, o), 1);
  const std::string print = c.printFile().memory();
  (void)c.closePrintFile();
  c.routing() = {};
  char perLitre[16];
  std::snprintf(perLitre, sizeof perLitre, "%7.2f", money::round2(retail / 1.2));
  EXPECT_NE(print.find(std::string(" kn/L:") + perLitre), std::string::npos) << perLitre;
}

// A supplier code the partner table lacks is refused with its code named,
// takes no name, and is asked again; the labels beside the delivery-note
// and transport fields stay whole once the header form is up.
TEST_F(ReceiptEntry, UnknownSupplierCodeIsRefused) {
  // Domestic, the number proposed, date and warehouse as proposed.
  kit().keys("Enter Enter Enter Enter").type("99999").keys("Enter");
  kit().expectRowContains(24, "Dobavljač 99999 nije u adresaru KUPCI ! (Adresar / Promjena adres.dat.)");
  kit().expectRowContains(5, "<== F2=pretraživanje; F3=novi partner");  // no name over the hint
  kit().keys("Ctrl+Y").type("2").keys("Enter");
  kit().expectRowContains(5, "Ribarnica Lanterna");
  kit().expectRowContains(7, "Otpremnica:").expectRowContains(7, "Dat.:");
  kit().expectRowContains(8, "Prijevoz.isp.:").expectRowContains(8, "Dat.:");
  kit().check("message gone", [](const con::Screen& s) -> std::string {
    return s.rowText(24).find("nije u adresaru") == std::string::npos ? "" : "row 24 still: " + s.rowText(24);
  });
  kit().keys("Enter").type("R-5");
  for (int i = 0; i < 10 + 5; ++i) kit().keys("Enter");
  kit().keys("Esc");  // no lines
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  auto header = rows("KAZG_02", {"RBR_KALK", "SIF_DOB", "DOBAV", "RACUN"});
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("SIF_DOB"), "2");
  EXPECT_EQ(header[0].at("DOBAV"), "Ribarnica Lanterna obrt");
  EXPECT_EQ(header[0].at("RACUN"), "R-5");

  // Corrected: an unknown code typed over the supplier is refused and Esc
  // leaves the stored supplier as it was.
  kit().keys("Enter").type(header[0].at("RBR_KALK")).keys("Enter Enter Enter");
  kit().keys("Ctrl+Y").type("77777").keys("Enter");
  kit().expectRowContains(24, "Dobavljač 77777 nije u adresaru");
  kit().keys("Esc");
  KAL_ULAZ();
  expectScriptClean();
  header = rows("KAZG_02", {"RBR_KALK", "SIF_DOB", "DOBAV", "RACUN"});
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("SIF_DOB"), "2");
  EXPECT_EQ(header[0].at("DOBAV"), "Ribarnica Lanterna obrt");
}

// A new receipt's entry left before its header is stored (Esc at any of
// the header's forms, or a change of operator that unwinds it) leaves no
// register row with a number and a warehouse only; its number stays
// counted. A stored receipt reopened and left keeps its row.
TEST_F(ReceiptEntry, AnEntryLeftBeforeItsHeaderLeavesNoRegisterRow) {
  struct Case {
    const char* where;
    std::function<void(con::TestKit&)> keys;
  };
  const Case cases[] = {
      {"Esc at the date", [](con::TestKit& k) { k.keys("Enter Enter Esc"); }},
      {"Esc at the supplier", [](con::TestKit& k) { k.keys("Enter Enter Enter Enter Esc"); }},
      {"Esc at the costs",
       [](con::TestKit& k) {
         k.keys("Enter Enter Enter Enter").type("1").keys("Enter Enter").type("R-78");
         k.keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Esc");
       }},
      {"Alt+L at the supplier", [](con::TestKit& k) { k.keys("Enter Enter Enter Enter Alt+L"); }},
  };
  // Alt+L as the session binds it: the level drops and the entry is unwound.
  kit().console().hotKeys().bind(con::keys::kAltL, [](con::HotKeyCall&) { throw core::OperatorChanged{}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const auto counter = rows("KLK_RBR", {"RBR_KALK2"});
    ASSERT_EQ(counter.size(), 1u);
    c.keys(kit());
    try {
      KAL_ULAZ();
    } catch (const core::OperatorChanged&) {
      (void)tb::workAreas().closeAll();  // as the main menu does
    }
    expectScriptClean();
    EXPECT_TRUE(rows("KLK_IMNK", {"RBR_KALK"}).empty());
    EXPECT_TRUE(rows("KAZG_02", {"RBR_KALK"}).empty());
    EXPECT_EQ(rows("KLK_RBR", {"RBR_KALK2"}).at(0).at("RBR_KALK2"),
              std::to_string(std::stol(counter[0].at("RBR_KALK2")) + 1));
  }
  kit().console().hotKeys().unbind(con::keys::kAltL);

  // Stored, then reopened and left at its date: the row stays, whole.
  header();
  kit().keys("Esc");
  KAL_ULAZ();
  const std::string number = rows("KLK_IMNK", {"RBR_KALK"}).at(0).at("RBR_KALK");
  kit().keys("Enter").type(number).keys("Enter Esc");
  KAL_ULAZ();
  expectScriptClean();
  const auto reg = rows("KLK_IMNK", {"RBR_KALK", "SIF_DOB", "BR_RAC"});
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("SIF_DOB"), "1");
  EXPECT_EQ(reg[0].at("BR_RAC"), "R-78");
}

// A stored receipt corrected in "Upis-ispravak", from its number to the
// line number: date, warehouse and supplier code as stored, the header form
// and costs as they are.
class StoredReceipt : public ReceiptFixture {
 protected:
  void correctUpToTheLines(long number) {
    kit().keys("Enter").type(std::to_string(number)).keys("Enter Enter Enter");
    kit().keys("Enter");  // the supplier code as stored
    for (int i = 0; i < 11 + 5; ++i) kit().keys("Enter");
  }
  ReceiptSpec receipt(long number, std::string code, std::string name) {
    ReceiptSpec r;
    r.number = number;
    r.supplierCode = std::move(code);
    r.supplier = std::move(name);
    r.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "4", "", "25.00%", "15.00"}};
    return r;
  }
  std::uint32_t deletedRows(const std::string& table) {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk()) << table;
    const std::uint32_t all = s.current().recordCount();
    (void)s.closeAll();
    return all - std::uint32_t(rows(table).size());
  }
};

// A receipt whose supplier the active partner file lacks (entered with
// another file active) keeps its stored supplier when its code is left as
// it was; the header is saved again with it.
TEST_F(StoredReceipt, ASupplierOfAnotherPartnerFileLeftAsStoredPasses) {
  addReceipt(receipt(31, "203", "Tekstil Dalmacija d.o.o."));
  ASSERT_TRUE(rowsWith("adr_1", "SIFRA1", "203").empty()) << "the supplier is in DOBAVLJAČI only";
  correctUpToTheLines(31);
  kit().expectRowContains(1, "Tekstil Dalmacija d.o.o.");  // the line loop's supplier
  kit().keys("Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  const auto header = rowsWith("KAZG_02", "RBR_KALK", "31");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("SIF_DOB"), "203");
  EXPECT_EQ(header[0].at("DOBAV"), "Tekstil Dalmacija d.o.o.");
  EXPECT_EQ(rowsWith("KLK_IMNK", "RBR_KALK", "31").at(0).at("DOBAV"), "Tekstil Dalmacija d.o.o.");
}

// Esc on the line number packs the kind's line table: the rows other
// receipts' deletions and take-overs left marked go.
TEST_F(StoredReceipt, EscOnTheLineNumberPacksTheLineTable) {
  addReceipt(receipt(31, "1", "Konzum Dalmacija d.o.o."));
  addReceipt(receipt(32, "1", "Konzum Dalmacija d.o.o."));
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "KALK_02.dbf").string(), {.share = tb::lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(s.current().goTo(2).isOk());  // receipt 32's line
    ASSERT_TRUE(s.current().remove().isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  ASSERT_EQ(deletedRows("KALK_02"), 1u);
  correctUpToTheLines(31);
  kit().keys("Esc");
  KAL_ULAZ();
  expectScriptClean();
  EXPECT_EQ(deletedRows("KALK_02"), 0u);
  EXPECT_EQ(rowsWith("KALK_02", "RBR_KALK", "31").size(), 1u);
}

}  // namespace
}  // namespace zolt::receipts::testing
