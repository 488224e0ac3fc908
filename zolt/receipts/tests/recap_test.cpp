// recap_test.cpp - the recapitulation of taken-over receipts: each receipt's
// sums against figures worked out by hand from the stored texts, the print
// with and without a warehouse as golden files, receipts without lines left
// out, the form refusing a "to" below its "from", and the defaults of the
// supplier ranges covering every receipt and partner of the demo.
#include <gtest/gtest.h>

#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/receipts/payments.h"
#include "zolt/receipts/recap.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {
namespace {

using money::Cents;

std::string golden(const std::string& name) { return std::string(ZOLT_SOURCE_DIR) + "/zolt/receipts/tests/golden/" + name; }

class RecapTest : public ReceiptFixture {
 protected:
  void SetUp() override {
    ReceiptFixture::SetUp();
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
  }
  // 907 into the shop from supplier 1, 908 into VELEPROD from supplier 3,
  // both taken over; 905 open; 909 taken over without a line left; an
  // import 907 from supplier 30.
  void receipts() {
    ReceiptSpec shop;
    shop.number = 907;
    shop.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "4", "10%", "25.00%", "15.00", {{"CS_SCO", "2%"}, {"TRO_TRA", "1.00"}}},
                  {"1002", "Paški sir", "HRANA", "12.00", "10", "", "13.00%", "16.95", {{"CS_SCO", "2%"}}}};
    addReceipt(shop);
    ReceiptSpec wholesale;
    wholesale.number = 908;
    wholesale.warehouse = "VELEPROD";
    wholesale.supplierCode = "3";
    wholesale.supplier = "Tommy trgovina d.o.o.";
    wholesale.date = dates::fromYmd(2026, 3, 5);
    wholesale.lines = {{"1003", "Kava mljevena", "HRANA", "7.50", "3", "", "25.00%", "12.50", {{"TRO_OST", "5%"}}}};
    addReceipt(wholesale);
    ReceiptSpec open = wholesale;
    open.number = 905;
    addReceipt(open);
    ReceiptSpec import;
    import.kind = ReceiptKind::Import;
    import.number = 907;
    import.supplierCode = "30";
    import.supplier = "Feinkost Müller GmbH";
    import.origin = "2";
    import.rate = 7.5345;
    import.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "5", "", "25.00%", "15.00",
                     {{"CJ_VAL", "1.33"}, {"CARINA", "10%"}, {"TRO_SPED", "2.00"}}}};
    addReceipt(import);
    ASSERT_TRUE(takeOver(ReceiptKind::Import, 907, {}).done);
    ASSERT_TRUE(takeOver(ReceiptKind::Domestic, 907, {}).done);
    ASSERT_TRUE(takeOver(ReceiptKind::Domestic, 908, {}).done);
    append("KLK_IMNK", {{"RBR_KALK", Value::number(909)}, {"BAZA_ZAP", Value::character("KALK_02")},
                        {"PREUZETA", Value::logical(true)}, {"SKLAD", Value::character("TRGOVINA")},
                        {"SIF_DOB", Value::character("1")}, {"DAT_KALK", Value::date(dates::fromYmd(2026, 3, 6))}});
  }
  RecapRanges ranges() {
    RecapRanges r;
    r.numberFrom = 900;
    r.numberTo = 999;
    r.dateFrom = dates::fromYmd(2026, 1, 1);
    r.dateTo = dates::fromYmd(2026, 3, 31);
    r.supplierTo = "99";
    return r;
  }
  std::string printed(const RecapRanges& r) {
    auto& c = platform::console::console();
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    c.printFile().setPosition(0, 0);
    writeRecap(r);
    const std::string out = c.printFile().memory();
    c.routing() = {};
    return out;
  }
};

TEST_F(RecapTest, SumsOfEachReceiptAsWorkedOutByHand) {
  receipts();
  // 907, line 1: 10.00 × 4 = 40.00, 10 % 4.00, 2 % of 36.00 0.72, invoice
  // 35.28, transport 1.00, purchase 36.28; retail 60.00 with VAT 60.00 −
  // 48.00 = 12.00, margin 60.00 − 12.00 − 36.28 = 11.72. Line 2: 120.00, 2 %
  // 2.40, invoice 117.60; retail 169.50 with VAT 169.50 − 150.00 = 19.50,
  // margin 32.40. 908: 7.50 × 3 = 22.50, other costs 5 % 1.125 → 1.13,
  // purchase 23.63; retail 37.50, VAT 7.50, margin 6.37.
  // Import 907: 10.00 × 5 = 50.00, customs 10 % 5.00 and forwarding 2.00,
  // purchase 57.00; retail 75.00 with VAT 15.00, margin 3.00.
  struct Want {
    ReceiptKind kind;
    long number;
    Cents amount, discount, cash, invoice, transport, other, costs, purchase, margin, vat, selling;
  } wants[] = {{ReceiptKind::Domestic, 907, 16000, 400, 312, 15288, 100, 0, 100, 15388, 4412, 3150, 22950},
               {ReceiptKind::Domestic, 908, 2250, 0, 0, 2250, 0, 113, 113, 2363, 637, 750, 3750},
               {ReceiptKind::Import, 907, 5000, 0, 0, 5000, 500, 200, 700, 5700, 300, 1500, 7500}};
  for (const Want& w : wants) {
    const std::optional<RecapSums> s = receiptSums(w.kind, w.number);
    ASSERT_TRUE(s) << w.number;
    const Cents got[] = {s->amount, s->discount, s->cashDiscount, s->invoice, s->customsOrTransport, s->otherCosts,
                         s->costs, s->purchase, s->margin, s->vat, s->selling};
    const Cents want[] = {w.amount, w.discount, w.cash, w.invoice, w.transport, w.other,
                          w.costs, w.purchase, w.margin, w.vat, w.selling};
    for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], want[i]) << w.number << " value " << i;
  }
  EXPECT_FALSE(receiptSums(ReceiptKind::Domestic, 909));
  EXPECT_FALSE(receiptSums(ReceiptKind::Import, 908));
}

TEST_F(RecapTest, PrintWithAndWithoutAWarehouseGolden) {
  receipts();
  const std::string all = printed(ranges());
  EXPECT_EQ(platform::console::compareWithGolden(utf8(all), golden("rekap_kalkulacija.txt")), "");
  // The grand totals are the two receipts' (selling value 229.50 + 37.50).
  const std::size_t at = all.find("SVEUKUPNO: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(all.find("267.00", at), std::string::npos);
  EXPECT_EQ(all.find("     909 "), std::string::npos) << "a receipt without lines prints nothing";
  EXPECT_EQ(all.find("     905 "), std::string::npos) << "an open receipt is not summed";

  RecapRanges shop = ranges();
  shop.warehouse = "trgovina";
  const std::string one = printed(shop);
  EXPECT_EQ(platform::console::compareWithGolden(utf8(one), golden("rekap_kalkulacija_trgovina.txt")), "");
  EXPECT_NE(one.find("     907 "), std::string::npos);
  EXPECT_EQ(one.find("     908 "), std::string::npos);

  // The import head and columns: 10.00 × 5 = 50.00, customs 10 % 5.00,
  // forwarding 2.00, costs 7.00, purchase 57.00; retail 75.00 with VAT 15.00.
  RecapRanges imports = ranges();
  imports.kind = ReceiptKind::Import;
  EXPECT_EQ(platform::console::compareWithGolden(utf8(printed(imports)), golden("rekap_uvoz.txt")), "");

  // The supplier range: up to "1" leaves out supplier 3.
  RecapRanges first = ranges();
  first.supplierTo = "1";
  EXPECT_EQ(printed(first).find("     908 "), std::string::npos);
}

TEST_F(RecapTest, FormRefusesAToBelowItsFromAndEscTakesNoPrintFile) {
  receipts();
  const std::string naziv = core::varText("NAZIV");
  // Domestic; the number from stays, the number to typed below it.
  kit().keys("Enter");
  kit().expectRowContains(14, "907");
  kit().keys("Enter").keys("Ctrl+Y").type("906").keys("Enter");
  kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
  // The dates the same way (a full date leaves its field).
  kit().keys("Ctrl+Y").type("999").keys("Enter").keys("Ctrl+Y").type("010326").keys("Ctrl+Y").type("010226");
  kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
  kit().keys("Esc");
  KAL_REK();
  expectScriptClean();
  EXPECT_EQ(core::varText("NAZIV"), naziv) << "no print file taken";
}

// The demo's own receipts, as the build entered them.
class RecapDemoTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    core::setVarText("ADR_AKT", "adr_2");
    core::setOpenWait(0.2);
  }
  std::string printed(const RecapRanges& r) {
    auto& c = platform::console::console();
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    c.printFile().setPosition(0, 0);
    writeRecap(r);
    const std::string out = c.printFile().memory();
    c.routing() = {};
    return out;
  }
  // Every live partner code of one of the demo's partner files.
  std::vector<std::string> partnerCodes(const std::string& file) {
    std::vector<std::string> codes;
    core::OpenedHere opened;
    EXPECT_TRUE(opened.ensure({file, {}}));
    (void)core::forEachLive(*core::areaOf(core::upper(file)), [&](const core::RowView& r) {
      codes.push_back(r.text("SIFRA1"));
      return true;
    });
    return codes;
  }
};

// The supplier file's last row is "206"; codes "5" and "7" sort after it as
// text, so a "to" taken from the last row as stored leaves their receipts out.
TEST_F(RecapDemoTest, TheDefaultsCoverEveryTakenOverReceipt) {
  const RecapRanges r = defaultRecapRanges(ReceiptKind::Domestic);
  // Taken over (by hand from the demo's lines, price × quantity): supplier 5
  // 69.60 + 41.60 + 63.00 = 174.20; 7: 273.60 + 28.80 = 302.40; 203: 88.00 +
  // 42.24 = 130.24; 201: 97.92; 120: 85.20 + 40.00 = 125.20; together 829.96.
  // Supplier 200's receipt was reversed; 202's is open.
  const std::string out = printed(r);
  for (const char* supplier : {"5", "7", "203", "201", "120"}) {
    const std::string row = " " + std::string(supplier) + std::string(31 - std::string(supplier).size(), ' ');
    EXPECT_NE(out.find(row), std::string::npos) << "supplier " << supplier << " missing";
  }
  const std::size_t at = out.find("SVEUKUPNO: ");
  ASSERT_NE(at, std::string::npos);
  const std::string total = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(total.find("      829.96"), std::string::npos) << total;

  // The import receipts likewise: suppliers 204 and 205 (twice).
  const std::string imports = printed(defaultRecapRanges(ReceiptKind::Import));
  for (const char* supplier : {" 204 ", " 205 "}) EXPECT_NE(imports.find(supplier), std::string::npos) << supplier;
}

// Each supplier-range form of the goods receipts, with the defaults it
// proposes, admits every partner code of the active partner file, whichever
// of the demo's two files is active.
TEST_F(RecapDemoTest, EverySupplierRangeFormsDefaultsAdmitEveryPartner) {
  for (const char* file : {"adr_1", "adr_2"}) {
    core::setVarText("ADR_AKT", file);
    const PaymentRanges payments;
    const struct Form {
      const char* name;
      std::function<bool(const std::string&)> admits;
    } forms[] = {
        {"recapitulation, domestic",
         [r = defaultRecapRanges(ReceiptKind::Domestic)](const std::string& c) {
           return supplierInRecap(c, r.supplierFrom, r.supplierTo);
         }},
        {"recapitulation, import",
         [r = defaultRecapRanges(ReceiptKind::Import)](const std::string& c) {
           return supplierInRecap(c, r.supplierFrom, r.supplierTo);
         }},
        {"payments and their lists",
         [&payments](const std::string& c) { return supplierInRange(c, payments.supplierFrom, payments.supplierTo); }},
    };
    const std::vector<std::string> codes = partnerCodes(file);
    ASSERT_GT(codes.size(), 5u) << file;
    for (const Form& f : forms)
      for (const std::string& c : codes) EXPECT_TRUE(f.admits(c)) << file << ", " << f.name << ": partner " << c;
  }
}

TEST(RecapSupplierRange, CodesCompareAsTrimmedTextAndAnEmptyBoundIsNone) {
  const struct {
    const char *code, *from, *to;
    bool in;
  } cases[] = {
      {"5", "", "206", false},  // "5" sorts after "206" as text
      {"5", "", "7", true},     {"120", "12", "12", false}, {"12", "12 ", " 12", true},
      {"7", "", "", true},      {"206", "3", "", false},    {"7", "3", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(supplierInRecap(c.code, c.from, c.to), c.in) << c.code << " in " << c.from << ".." << c.to;
}

}  // namespace
}  // namespace zolt::receipts::testing
