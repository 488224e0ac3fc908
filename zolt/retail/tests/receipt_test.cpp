// The receipt screens headless on a copy of the test demo: a sale from the
// number prompt to the saved header, stock moved by exactly what was sold,
// lines that took no stock never moving a card, an interrupted receipt
// continued, and bad input refused with a message.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/os/tests/pty.h"
#include "zolt/core/platform/tables/tests/file_calls.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_books.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/print.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/seam.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/tests/kept_port.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace {

namespace tb = platform::tables;
using platform::Value;

class ReceiptTest : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    registerTillForms();  // as the program does at start
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("PRIORITY", "1");
    core::setVarText("MSKLAD", "TRGOVINA");
    core::setVarText("BR_NET", "1");
    core::setVarText("MALISP", "0");  // no print: these tests look at the tables
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    ASSERT_TRUE(loadTillSettings(s_));
    s_.fiscalFolder = "NEMA_FISKALA";  // no fiscal program: saved without codes
    s_.fiscalWait = 1;
    auto shop = warehouse::findWarehouse("TRGOVINA");
    ASSERT_TRUE(shop);
    warehouse::setActiveWarehouse(*shop);
    // Stock to spare for the card the sales use, whatever the demo sold of it.
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, "1001"));
    (void)cards.replace("SKL_KOL", Value::number(50));
    zolt::core::closeTable("STOCK_FX");
  }
  void TearDown() override {
    platform::dates::setToday(0);
    platform::os::setSerialFactory({});
    platform::os::setPortTable("");
    DemoTest::TearDown();
  }

  // A saved receipt: its header in MALO and, when `lines` is not empty, its line table.
  void saved(const std::string& number, const std::vector<ReceiptLine>& lines, Cents cash, Cents card = 0,
             const std::string& premises = "1") {
    core::SelectGuard keep;
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO_FX", true, 1, {"malo"}));
    tb::WorkArea& m = *tb::workAreas().find("MALO_FX");
    ASSERT_TRUE(m.appendBlank().isOk());
    (void)m.replace("BR_MALO", Value::character(number));
    (void)m.replace("DATUM", Value::date(platform::dates::fromYmd(2026, 2, 27)));
    (void)m.replace("VRIJEME", Value::character("09:05:00"));
    (void)m.replace("IZN_CASH", Value::number(partners::lines::toNumber(cash)));
    (void)m.replace("IZN_CARD", Value::number(partners::lines::toNumber(card)));
    (void)m.replace("VRACENO", Value::number(0.5));
    (void)m.replace("NAC_PLAC", Value::character(card ? "K" : "G"));
    (void)m.replace("BLAGAJNIK", Value::character("Ana Mornar"));
    (void)m.replace("FISK_PROST", Value::character(premises));
    (void)m.replace("FISK_NAPL", Value::character("1"));
    (void)m.replace("STATUS", Value::character("P"));
    (void)m.commit();
    zolt::core::closeTable("MALO_FX");
    if (lines.empty()) return;
    ASSERT_TRUE(openLineTable(s_, number, true));
    tb::WorkArea& a = *tb::workAreas().find(lineAlias(number));
    for (ReceiptLine l : lines) ASSERT_TRUE(writeLine(a, l));
    zolt::core::closeTable(lineAlias(number));
  }
  static ReceiptLine item(const std::string& code, double qty, double price, double vat, double fee = 0) {
    ReceiptLine l;
    l.code = code;
    l.name = "Artikl " + code;
    l.quantity = qty;
    l.price = price;
    l.vat = vat;
    l.packaging = fee;
    l.amount = partners::lines::gross(qty, price);
    return l;
  }

  // A field of the active warehouse's card `code` (-1e9 when there is none).
  double cardValue(const std::string& code, const char* field) {
    core::SelectGuard keep;
    EXPECT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), false, 1, "STOCK_RB"));
    tb::WorkArea* a = tb::workAreas().find("STOCK_RB");
    if (!a) return -1e9;
    const double q = warehouse::seekCode(*a, code) ? a->get(field).num() : -1e9;
    zolt::core::closeTable("STOCK_RB");
    return q;
  }
  double stock(const std::string& code) { return cardValue(code, "SKL_KOL"); }
  double cardPrice(const std::string& code) { return cardValue(code, "MALO_CIJ"); }
  void setCard(const std::string& code, double quantity, double price) {
    core::SelectGuard keep;
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, code));
    (void)cards.replace("SKL_KOL", Value::number(quantity));
    (void)cards.replace("MALO_CIJ", Value::number(price));
    zolt::core::closeTable("STOCK_FX");
  }
  // Live rows of a table (of one product code when `code` is given).
  std::size_t rowsOf(const std::string& table, const std::string& code, const std::string& folder = "DBFVAR") {
    core::SelectGuard keep;
    tb::WorkArea* open = tb::workAreas().find(table);
    if (!open && !core::openTable(folder, table, "ROWS_FX", false, 1)) return 0;
    tb::WorkArea& a = open ? *open : *tb::workAreas().find("ROWS_FX");
    std::size_t n = 0;
    for (std::uint32_t i = 1; i <= a.recordCount(); ++i)
      if (a.goTo(i).isOk() && !a.isDeleted() && (code.empty() || core::trim(a.get("SIF_PRO1").text()) == code)) ++n;
    if (!open) zolt::core::closeTable("ROWS_FX");
    return n;
  }
  std::vector<ReceiptLine> linesOf(const std::string& number) {
    core::SelectGuard keep;
    if (!openLineTable(s_, number, false)) return {};
    std::vector<ReceiptLine> l = readLines(*tb::workAreas().find(lineAlias(number)));
    zolt::core::closeTable(lineAlias(number));
    return l;
  }
  // MAL_RBR's BR: the demo's past days used the first numbers.
  std::string counter() {
    core::SelectGuard keep;
    EXPECT_TRUE(core::openTable("DBF2VAR", "MAL_RBR", "RBR_FX", false, 1));
    tb::WorkArea* a = tb::workAreas().find("RBR_FX");
    if (!a) return "";
    (void)a->goTop();
    const std::string br = core::trim(a->get("BR").text());
    zolt::core::closeTable("RBR_FX");
    return br;
  }
  // The demo's first salesperson.
  const Salesperson ana{"01", "Ana Mornar", "69123456782"};
  // The receipt loop for `who` on the scripted keys; a script that ends
  // early shows the screen.
  void sell(const Salesperson& who) {
    try {
      MAL_UNB1(s_, who);
    } catch (const platform::console::ScriptExhausted&) {
      ADD_FAILURE() << "the script ended early:\n" << kit().dump();
    }
  }
  // The number the receipt loop proposes next.
  std::string proposed() {
    char b[24];
    std::snprintf(b, sizeof b, "1%06ld", std::atol(counter().c_str()) + 1);
    return b;
  }
  // Receipt line tables in the station folder.
  std::size_t lineTables() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "JADRAN" / "DBF2")) {
      const std::string f = e.path().filename().string();
      if ((f[0] == 'M' || f[0] == 'm') && f.size() == 12 && std::isdigit(static_cast<unsigned char>(f[1]))) ++n;
    }
    return n;
  }
  bool lineTableExists(const std::string& number) {
    return std::filesystem::exists(dir_ / "JADRAN" / "DBF2" / ("M" + number + ".dbf")) ||
           std::filesystem::exists(dir_ / "JADRAN" / "DBF2" / ("m" + number + ".dbf"));
  }

  // Runs one receipt's line entry on an open line table.
  void entry(Receipt& r) {
    if (!tb::workAreas().find(core::varText("SKL_AKT"))) {
      ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    }
    ASSERT_TRUE(openLineTable(s_, r.number, true));
    LineEntry e(s_, r, false);
    try {
      e.run();
    } catch (const platform::console::ScriptExhausted&) {
      ADD_FAILURE() << "the script ended inside line entry:\n" << kit().dump();
    }
  }

  TillSettings s_;
};

TEST_F(ReceiptTest, DeleteAndRestoreMoveStockOnlyForLinesThatTookIt) {
  const double oil = stock("1001"), paper = stock("3003");
  Receipt r;
  r.number = "1000901";
  r.lineAlias = lineAlias(r.number);
  r.salesperson = "Ana Mornar";
  // 1001 scanned; "!" with the code 1001 (takes no stock); 3003 by its EAN.
  kit().type("1001").keys("Enter").type("!").keys("Enter").type("1001").keys("Enter").type("3853300300199").keys("Enter");
  // Up to the "!" line and Del it, Del and restore the first line, then leave.
  kit().keys("Up Up Del Up Del Del Esc");
  entry(r);
  EXPECT_DOUBLE_EQ(stock("1001"), oil - 1) << "the line of 1001 deleted and restored; the \"!\" line never counts";
  EXPECT_DOUBLE_EQ(stock("3003"), paper - 1);
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(lines[0].deleted);
  EXPECT_TRUE(lines[1].deleted);
  EXPECT_TRUE(lines[1].noStock);
  EXPECT_EQ(core::trim(lines[2].code), "3003") << "found by EAN, kept with the card's code";
  expectScriptClean();
}

TEST_F(ReceiptTest, QuantityChangeMovesTheDifferenceAndPackagingIsInThePrice) {
  const double water = stock("4005");
  Receipt r;
  r.number = "1000902";
  r.lineAlias = lineAlias(r.number);
  kit().type("4005").keys("Enter");
  kit().keys("F5").type("3").keys("Enter Esc");
  entry(r);
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].price, 1.50) << "1.00 plus the 0.50 fee of an AMB card";
  EXPECT_DOUBLE_EQ(lines[0].packaging, 0.50);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 3);
  EXPECT_EQ(lines[0].amount, 450);
  EXPECT_DOUBLE_EQ(stock("4005"), water - 3);
  expectScriptClean();
}

// A line or a quantity that takes the receipt's total past the fields it is
// written into (999,999,999,999.99) is refused with the limit named; the
// line table and the card stay as they were.
TEST_F(ReceiptTest, ATotalTooLargeForItsFieldsIsRefusedAtLineEntry) {
  setCard("1001", 100, 600000000000.00);
  const double before = stock("1001");
  Receipt r;
  r.number = "1000905";
  r.lineAlias = lineAlias(r.number);
  const char* refused = "Iznos računa je prevelik (najviše 999,999,999,999.99) !";
  kit().type("1001").keys("Enter");                                            // 600,000,000,000.00: fits
  kit().type("1001").keys("Enter").expectRowContains(22, refused).keys("Enter");  // a second one does not
  kit().keys("F5").type("2").keys("Enter").expectRowContains(22, refused).keys("Enter");  // nor twice the first
  kit().keys("Esc");
  entry(r);
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 1);
  EXPECT_EQ(lines[0].amount, 60000000000000);
  EXPECT_DOUBLE_EQ(stock("1001"), before - 1);
  expectScriptClean();
}

// A quantity that takes the card below zero is told on row 22 and waits for
// a key; the line and the card keep the quantity.
TEST_F(ReceiptTest, AQuantityThatTakesTheCardBelowZeroIsTold) {
  setCard("1001", 14, 11.98);
  Receipt r;
  r.number = "1000906";
  r.lineAlias = lineAlias(r.number);
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;  // as the program runs its forms: a full field is left with Enter
  kit().type("1001").keys("Enter");
  kit().keys("F5").type("9999999.90").keys("Enter");
  kit().expectRowContains(22, "Količina na skladištu negativna!").keys("Enter");
  kit().keys("Esc");
  entry(r);
  settings.confirm = confirm;
  expectScriptClean();
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 9999999.90);
  EXPECT_DOUBLE_EQ(stock("1001"), 14 - 9999999.90);
  EXPECT_FALSE(kit().tones().tones().empty()) << "the signal tones";
}

TEST_F(ReceiptTest, UnknownCodeAddsNothing) {
  Receipt r;
  r.number = "1000903";
  r.lineAlias = lineAlias(r.number);
  kit().type("NEPOSTOJI").keys("Enter");
  kit().expectRowContains(23, "Proizvod sa šifrom \"NEPOSTOJI\" ne postoji u skladištu.").keys("Esc");
  entry(r);
  EXPECT_TRUE(linesOf(r.number).empty());
  EXPECT_FALSE(kit().tones().tones().empty()) << "the signal tones";
  expectScriptClean();
}

// The letter case of a typed code: upper case while typing in the first
// build, as typed in the second.
TEST_F(ReceiptTest, TypedCodeLetterCaseInEachBuild) {
  const struct {
    core::Build build;
    const char* shown;
  } cases[] = {{core::Build::First, "Proizvod sa šifrom \"NEMA-AB\" ne postoji u skladištu."},
               {core::Build::Second, "Proizvod sa šifrom \"nema-Ab\" ne postoji u skladištu."}};
  int n = 0;
  for (const auto& k : cases) {
    core::ScopedBuild build(k.build);
    Receipt r;
    r.number = "100092" + std::to_string(n++);
    r.lineAlias = lineAlias(r.number);
    kit().type("nema-Ab").keys("Enter");
    kit().expectRowContains(23, k.shown).keys("Esc");
    entry(r);
    EXPECT_TRUE(linesOf(r.number).empty());
  }
  expectScriptClean();
}

TEST_F(ReceiptTest, QuantitiesKeepThreeDecimalsWithTriDecim) {
  for (bool three : {false, true}) {
    s_.threeDecimals = three;
    const std::string number = three ? "1000911" : "1000910";
    ASSERT_TRUE(openLineTable(s_, number, true));
    tb::WorkArea& a = *tb::workAreas().find(lineAlias(number));
    ReceiptLine l = item("5001", 0.333, 1.59, 5);
    ASSERT_TRUE(writeLine(a, l));
    zolt::core::closeTable(lineAlias(number));
    EXPECT_DOUBLE_EQ(linesOf(number)[0].quantity, three ? 0.333 : 0.33) << three;
  }
}

// A receipt's new line table is created and opened once: no second open, no
// look for the side files of a pack (a table just made cannot have them).
// One left by an interrupted receipt is opened as before, its side files
// looked for; both are the receipt's table, exclusively, as the layout says.
TEST_F(ReceiptTest, ANewLineTableIsCreatedAndOpenedOnce) {
  const std::string number = "1000912";
  tb::testing::FileCalls calls("M" + number + ".");
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "new" : "left");
    calls.reset();
    const int selected = tb::workAreas().selected();
    {
      const auto counting = calls.count();
      ASSERT_TRUE(openLineTable(s_, number, true));
    }
    EXPECT_EQ(tb::workAreas().selected(), selected);
    EXPECT_EQ(calls.opens(), fresh ? 2 : 1) << "opens of the line table";
    if (fresh) EXPECT_EQ(calls.probes(), 0) << "side files looked for";
    else EXPECT_GT(calls.probes(), 0);
    tb::WorkArea& a = *tb::workAreas().find(lineAlias(number));
    EXPECT_FALSE(a.table().shared());
    EXPECT_EQ(a.recordCount(), fresh ? 0u : 1u);
    if (fresh) {
      ReceiptLine l = item("5001", 2, 1.59, 5);
      ASSERT_TRUE(writeLine(a, l));
    }
    zolt::core::closeTable(lineAlias(number));
  }
  EXPECT_EQ(linesOf(number).size(), 1u);
}

TEST_F(ReceiptTest, NextNumberSkipsNumbersMaloHolds) {
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_TRUE(m.appendBlank().isOk());
  ASSERT_TRUE(m.replace("BR_MALO", Value::character("1000042")).isOk());
  (void)m.commit();
  EXPECT_EQ(nextReceiptNumber(s_, "000041"), "1000043");
  EXPECT_EQ(nextReceiptNumber(s_, "000042"), "1000043");
  zolt::core::closeTable("MALO");
  EXPECT_EQ(nextReceiptNumber(s_, "000041"), "1000042");
}

TEST_F(ReceiptTest, AnInterruptedReceiptIsContinuedNotOverwritten) {
  const double oil = stock("1001");
  Receipt first;
  first.number = "1000904";
  first.lineAlias = lineAlias(first.number);
  kit().type("1001").keys("Enter Esc");
  entry(first);
  zolt::core::closeTable(first.lineAlias);
  // The station stops here; the same number opens its table again with the line.
  Receipt again;
  again.number = "1000904";
  again.lineAlias = lineAlias(again.number);
  kit().type("1001").keys("Enter Esc");
  entry(again);
  const std::vector<ReceiptLine> lines = linesOf("1000904");
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(stock("1001"), oil - 2) << "both lines' stock accounted for";
  expectScriptClean();
}

TEST_F(ReceiptTest, ASaleFromTheNumberToTheSavedHeader) {
  const double oil = stock("1001"), water = stock("4005");
  const std::string number = proposed();
  // Number confirmed; 1001 and the bottled water; Esc to payment; no loyalty
  // member; cash; 10.00 tendered is refused (below 13.48), 20.00 taken.
  kit().keys("Enter").type("1001").keys("Enter").type("4005").keys("Enter Esc");
  kit().keys("Enter");        // loyalty code empty: no member
  kit().keys("Enter");        // "Gotovina"
  kit().keys("Enter");        // the kind's discount, 0 %
  kit().type("10").keys("Enter");
  kit().expectRowContains(24, "manji od iznosa");
  kit().keys("Ctrl+Y").type("20").keys("Enter");
  kit().expectRowContains(21, "Za vratiti:").expectRowContains(21, "6.52");
  kit().check("the refusal is gone once the amount is right", [](const platform::console::Screen& sc) {
    return sc.rowText(24).find("manji od iznosa") == std::string::npos ? std::string() : "row 24: " + sc.rowText(24);
  });
  kit().keys("Enter");        // leaves the payment screen
  kit().keys("Enter");        // the fiscal failure box (no fiscal program here)
  kit().keys("Esc");          // the next number prompt
  sell(ana);
  expectScriptClean();
  EXPECT_DOUBLE_EQ(stock("1001"), oil - 1);
  EXPECT_DOUBLE_EQ(stock("4005"), water - 1);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_EQ(m.recordCount(), 1u);
  (void)m.goTop();
  EXPECT_EQ(core::trim(m.get("BR_MALO").text()), number);
  // 11.98 + (1.00 + 0.50 fee) = 13.48, all of it cash.
  EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), 13.48);
  EXPECT_DOUBLE_EQ(m.get("IZN_CEK").num() + m.get("IZN_CARD").num() + m.get("IZN_TRANS").num() + m.get("IZN_OST").num(), 0);
  EXPECT_EQ(core::trim(m.get("NAC_PLAC").text()), "G");
  EXPECT_EQ(core::trim(m.get("BLAG_OIB").text()), "69123456782");
  zolt::core::closeTable("MALO");
  EXPECT_EQ(linesOf(number).size(), 2u);
  EXPECT_EQ(counter(), number.substr(1)) << "the counter moved with the header";
}

// The member's code goes on every line at the licensee's till only, with
// or without the member's discount (a discount set to 0 still records the
// purchase as the member's); the total takes the discount.
TEST_F(ReceiptTest, TheLicenseesTillWritesTheMembersCodeOnEveryLine) {
  const struct {
    const char* licence;
    const char* discount;  // typed over the member's own 5 %; "" keeps it
    const char* code;      // expected on the lines
    double cash;
  } cases[] = {
      {"ZELENA KRUSKA d.o.o.", "", "3850000000011", 11.38},  // 11.98 less 5 %
      {"ZELENA KRUSKA d.o.o.", "0", "3850000000011", 11.98},
      {"Jadranska trgovina", "", "", 11.38},
  };
  // As the program runs its forms: a full field is left with Enter.
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.licence) + " / '" + c.discount + "'");
    s_.licence = c.licence;
    const std::string number = proposed();
    kit().keys("Enter").type("1001").keys("Enter Esc");
    kit().type("3850000000011").keys("Enter");
    if (*c.discount) kit().keys("Ctrl+Y").type(c.discount);
    kit().keys("Enter");  // the member's discount
    kit().keys("Enter");  // "Gotovina"
    kit().keys("Enter");  // the kind's discount, 0 %
    kit().keys("Enter");  // tendered as proposed
    kit().keys("Enter");  // leaves the payment screen
    kit().keys("Enter");  // the fiscal failure box (no fiscal program here)
    kit().keys("Esc");    // the next number prompt
    sell(ana);
    expectScriptClean();
    core::SelectGuard keep;
    ASSERT_TRUE(openLineTable(s_, number, false));
    tb::WorkArea& lines = *tb::workAreas().find(lineAlias(number));
    std::size_t live = 0;
    for (std::uint32_t n = 1; n <= lines.recordCount(); ++n) {
      if (!lines.goTo(n).isOk() || lines.isDeleted()) continue;
      ++live;
      EXPECT_EQ(core::trim(lines.get("VJER_SIF").text()), c.code);
    }
    zolt::core::closeTable(lineAlias(number));
    EXPECT_EQ(live, 1u);
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    ASSERT_TRUE(m.seek(Value::character(number)).isOk() && m.found());
    EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), c.cash);
    zolt::core::closeTable("MALO");
  }
  settings.confirm = confirm;
}

// A quantity typed with more digits than its field holds is refused with a
// message, never cut; a quantity the field holds makes a total the tendered
// field shows in full (it is as wide as what it proposes), and a tendered
// amount too long for it is refused in turn. The total is worked out here.
TEST_F(ReceiptTest, NoAmountIsCutOrTakenUnseen) {
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;  // as the program runs its forms
  s_.discountCash = 0;
  // 9,999,999.99 pieces of 11.98: hundredths of a piece times cents, rounded to the cent.
  const long long total = (999999999LL * 1198 + 50) / 100;
  ASSERT_EQ(total, 11979999988LL);  // 119,799,999.88
  const std::string number = proposed();
  kit().keys("Enter").type("1001").keys("Enter");
  kit().keys("F5").type("99999999999").keys("Enter");
  kit().expectRowContains(0, "Previše znamenki - najviše 9999999.99");
  kit().keys("Esc");  // the line keeps its piece
  kit().check("one piece", [](const platform::console::Screen& sc) {
    return sc.rowText(5).find("      1.00") == std::string::npos ? "row 5: " + sc.rowText(5) : std::string();
  });
  kit().keys("F5").type("9999999.99").keys("Enter");
  kit().expectRowContains(22, "negativna").keys("Enter");  // the card's stock below zero
  kit().keys("Esc Enter Enter Enter");  // to payment, no member, "Gotovina", its 0 %
  kit().expectRowContains(16, "119799999.88");
  kit().type("1234567890123").keys("Enter");
  kit().expectRowContains(0, "Previše znamenki - najviše 999999999.99");
  kit().keys("Enter");  // the total, as proposed
  kit().expectRowContains(21, "Za vratiti:").expectRowContains(21, "0.00");
  kit().keys("Enter Enter Esc");  // leave, the fiscal failure box, the number prompt
  sell(ana);
  expectScriptClean();
  settings.confirm = confirm;
  const std::vector<ReceiptLine> lines = linesOf(number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 9999999.99);
  EXPECT_EQ(lines[0].amount, total);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_TRUE(m.seek(Value::character(number)).isOk() && m.found());
  EXPECT_EQ(partners::lines::cents(m.get("IZN_CASH").num()), total);
  zolt::core::closeTable("MALO");
}

TEST_F(ReceiptTest, ChequesCountTowardsTheTotalAndCashTakesTheRest) {
  const std::string number = proposed();
  kit().keys("Enter").type("1001").keys("Enter Esc Enter");  // 11.98; no loyalty member
  // F10 at the payment menu: a cheque of 5.00; "NE" to a second one.
  kit().keys("F10").type("AB1234").keys("Enter Enter").type("2340009").keys("Enter Ctrl+Y").type("5").keys("Enter");
  kit().expectRowContains(24, "Unos čeka ?").keys("Right Enter");
  kit().keys("Enter Enter");  // "Gotovina" without a discount: 6.98 is left for cash
  kit().keys("Enter Enter Enter Esc");  // tendered as proposed, leave, the fiscal failure box, the number prompt
  sell(ana);
  expectScriptClean();
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  EXPECT_DOUBLE_EQ(m.get("IZN_CEK").num(), 5.00);
  EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), 6.98);
  EXPECT_EQ(core::trim(m.get("NAC_PLAC").text()), "G");
  zolt::core::closeTable("MALO");
  ASSERT_TRUE(core::openTable("DBFVAR", "CEK", "CEK", false, 1, {"cek"}));
  tb::WorkArea& cek = *tb::workAreas().find("CEK");
  (void)cek.goBottom();
  EXPECT_EQ(core::trim(cek.get("BR_MALO").text()), number);
  EXPECT_DOUBLE_EQ(cek.get("IZNOS").num(), 5.00);
  zolt::core::closeTable("CEK");
}

// A refund (one line at quantity -1) paid "Gotovina" is cash: the header
// holds the negative total in IZN_CASH and no cheque, the screen shows the
// whole amount to hand back, and the till state counts it as cash.
TEST_F(ReceiptTest, ARefundPaidInCashIsCash) {
  const double oil = stock("1001");
  const std::string number = proposed();
  kit().keys("Enter").type("1001").keys("Enter F5").type("-1").keys("Enter Esc");
  kit().keys("Enter Enter Enter");  // no loyalty member, "Gotovina", the kind's 0 %
  kit().keys("Enter");              // nothing is taken in
  kit().expectRowContains(21, "Za vratiti:").expectRowContains(21, "11.98");
  kit().keys("Enter Enter Esc");  // leave, the fiscal failure box, the number prompt
  sell(ana);
  expectScriptClean();
  EXPECT_DOUBLE_EQ(stock("1001"), oil + 1);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_EQ(m.recordCount(), 1u);
  (void)m.goTop();
  EXPECT_EQ(core::trim(m.get("BR_MALO").text()), number);
  EXPECT_EQ(partners::lines::cents(m.get("IZN_CASH").num()), -1198);
  EXPECT_EQ(partners::lines::cents(m.get("IZN_CEK").num()), 0);
  EXPECT_EQ(partners::lines::cents(m.get("IZN_CARD").num()) + partners::lines::cents(m.get("IZN_TRANS").num()) +
                partners::lines::cents(m.get("IZN_OST").num()),
            0);
  const long n = std::atol(number.c_str());
  const Takings t = tillState(s_, n, n);
  zolt::core::closeTable("MALO");
  EXPECT_EQ(t.cash, -1198);
  EXPECT_EQ(t.cheque, 0);
  EXPECT_EQ(t.vat.total(), -1198);
}

TEST_F(ReceiptTest, LoyaltyMemberFoundByNameGivesTheDiscount) {
  const std::string number = proposed();
  s_.discounts = true;
  s_.discountCash = 0;
  kit().keys("Enter").type("1001").keys("Enter").type("1002").keys("Enter Esc");
  kit().type("bab").keys("Enter");  // no such code: the members whose name begins so
  kit().keys("Enter");              // Babić Marija, 5 %
  kit().keys("Enter");              // her discount as proposed
  kit().keys("Enter Enter");        // "Gotovina", the kind's discount 0 %
  kit().keys("Enter Enter Enter Esc");
  sell(ana);
  expectScriptClean();
  // 11.98 − 0.60 and 15.85 − 0.79 (half a cent away from zero) = 26.44.
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), 26.44);
  zolt::core::closeTable("MALO");
  const std::vector<ReceiptLine> lines = linesOf(number);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].discount, 5);
  EXPECT_EQ(lines[0].amount + lines[1].amount, 2644);
}

// A member's discount is given only where the till allows discounts; the
// member is still chosen where it does not, shown with the name and the
// "Rab.vj:" field as anywhere else. The sum of the discounts is shown with
// the picture of the discount field.
TEST_F(ReceiptTest, AMembersDiscountOnlyWhereDiscountsAreAllowed) {
  const struct {
    bool discounts, amountDiscount;
    const char* shown;  // row 16 after the kind's discount, "" when none
    double cash;
  } cases[] = {
      {false, false, "", 11.98},
      {true, false, "Uk.rabat:  5.00%", 11.38},         // 11.98 less ROUND(0.599, 2)
      {true, true, "Uk.rabat:   5.00000", 11.38},          // its "%" under the amount tendered
  };
  // As the program runs its forms: a full field is left with Enter.
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.discounts ? "discounts" : "no discounts") + (k.amountDiscount ? ", by amount" : ""));
    s_.discounts = k.discounts;
    s_.amountDiscount = k.amountDiscount;
    s_.discountCash = 0;
    const std::string number = proposed();
    kit().keys("Enter").type("1001").keys("Enter Esc");
    if (k.discounts && k.amountDiscount) kit().keys("Enter");  // no amount discount
    kit().type("3850000000011").keys("Enter");                  // the member, 5 %
    kit().expectRowContains(15, "Babić Marija").expectRowContains(15, "Rab.vj: 5.00%");
    kit().keys("Enter");                                        // her discount as proposed
    kit().keys("Enter");                                        // "Gotovina"
    if (k.discounts) kit().keys("Enter").expectRowContains(16, k.shown);  // the kind's 0 %
    kit().check("no member discount without discounts", [&k](const platform::console::Screen& sc) {
      if (k.discounts) return std::string();
      for (int row : {15, 16})
        if (sc.rowText(row).find("Rab") != std::string::npos) return "row " + std::to_string(row) + ": " + sc.rowText(row);
      return std::string();
    });
    kit().keys("Enter Enter Enter Esc");  // tendered as proposed, leave, the fiscal failure box, the number prompt
    sell(ana);
    expectScriptClean();
    const std::vector<ReceiptLine> lines = linesOf(number);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].discount, k.discounts ? 5 : 0);
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    ASSERT_TRUE(m.seek(Value::character(number)).isOk() && m.found());
    EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), k.cash);
    zolt::core::closeTable("MALO");
  }
  settings.confirm = confirm;
}

TEST_F(ReceiptTest, TheLoyaltyDiscountIsOffTheGoodsAndTheBottleFeeStaysWhole) {
  const std::string number = proposed();
  s_.discounts = true;
  s_.discountCash = 0;
  // 4005 (1.00 + 0.50 fee) × 3 and 4006 (1.40 + 0.50 fee); Babić Marija's 5 %.
  kit().keys("Enter").type("4005").keys("Enter F5").type("3").keys("Enter");
  kit().type("4006").keys("Enter Esc");
  kit().type("bab").keys("Enter Enter Enter");  // the member, her 5 % as proposed
  kit().keys("Enter Enter");                    // "Gotovina", the kind's discount 0 %
  kit().keys("Enter Enter Enter Esc");
  sell(ana);
  expectScriptClean();
  // Goods 3.00 and 1.40 take 0.15 and 0.07; the fees 1.50 and 0.50 stay:
  // 4.50 − 0.15 = 4.35 and 1.90 − 0.07 = 1.83, together 6.18.
  const std::vector<ReceiptLine> lines = linesOf(number);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 3);
  EXPECT_DOUBLE_EQ(lines[0].discount, 5);
  EXPECT_EQ(lines[0].amount, 435);
  EXPECT_EQ(lines[1].amount, 183);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), 6.18);
  zolt::core::closeTable("MALO");
  // The breakdown the fiscal request and the books take: the fee whole,
  // gross 2.85 + 1.33 = base 2.28 + 1.06 and VAT 0.57 + 0.27.
  const ReceiptVat v = receiptVatOf(lines);
  EXPECT_EQ(v.packaging(), 200);
  ASSERT_EQ(v.rates.size(), 1u);
  EXPECT_EQ(v.rates[0].base, 334);
  EXPECT_EQ(v.rates[0].vat, 84);
}

TEST_F(ReceiptTest, SalespersonsWithoutANameOrAFullTaxNumberCannotSell) {
  // "04" has a 10-digit tax number: the alert; "99" does not exist: a message
  // naming it. Each time another code can be typed; "01" then sells.
  const std::size_t tables = lineTables();
  kit().keys("Enter").type("04");  // the two-character field is left when full
  kit().check("the alert", [](const platform::console::Screen& sc) {
    return sc.dump().find("PAŽNJA - NEISPRAVNI PODACI PRODAVAČA!") != std::string::npos ? "" : sc.dump();
  });
  kit().keys("Enter").type("99");
  kit().expectRowContains(24, "Prodavač sa šifrom \"99\" ne postoji! Upišite drugu šifru (F2 - popis).");
  kit().keys("Enter").type("01");
  kit().expectRowContains(22, "Potvrdite Enterom broj blag.rač.").keys("Esc");  // the receipt loop of "01"
  kit().expectRowContains(10, "Unos blag. računa").keys("K");  // back in the menu: "Kraj"
  const std::size_t tones = kit().tones().tones().size();
  MAL_UNOS();
  expectScriptClean();
  EXPECT_GE(kit().tones().tones().size(), tones + 2);
  EXPECT_EQ(lineTables(), tables);
  EXPECT_FALSE(salespersonValid({"05", "", "69123456782"}));
  EXPECT_TRUE(salespersonValid({"01", "Ana Mornar", "69123456782"}));
}

TEST_F(ReceiptTest, DamagedTablesAreNamedAndLeftAsTheyWere) {
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::filesystem::path station = dir_ / "JADRAN" / "DBF2";
  // A line table of the proposed number that is not a table.
  const std::string before = counter(), number = proposed();
  std::ofstream(station / ("M" + number + ".dbf"), std::ios::binary) << "\x03garbage, not a table";
  const std::string lines = bytes(station / ("M" + number + ".dbf"));
  kit().keys("Enter");  // the number
  kit().expectRowContains(24, "M" + number).keys("Enter");
  kit().keys("Esc");  // the number prompt again
  sell(ana);
  expectScriptClean();
  EXPECT_EQ(bytes(station / ("M" + number + ".dbf")), lines) << "kept for whoever mends it";
  EXPECT_EQ(counter(), before) << "no receipt saved";
  std::filesystem::remove(station / ("M" + number + ".dbf"));

  // The receipt headers damaged: the till says which file and does not start.
  std::ofstream(station / "MALO.dbf", std::ios::binary | std::ios::trunc) << "\x03not a table either";
  const std::string headers = bytes(station / "MALO.dbf");
  kit().expectRowContains(24, "MALO").keys("Enter");
  sell(ana);
  expectScriptClean();
  EXPECT_EQ(bytes(station / "MALO.dbf"), headers);
}

TEST_F(ReceiptTest, DiscountsOutOfRangeAreToldAndAskedAgain) {
  s_.discounts = true;
  s_.amountDiscount = true;
  s_.discountCash = 0;
  const std::string number = proposed();
  kit().keys("Enter").type("1001").keys("Enter Esc");  // 11.98
  kit().type("99").keys("Enter");                      // an amount discount above the total
  kit().expectRowContains(24, "Rabat u iznosu mora biti manji od iznosa računa");
  kit().keys("Enter Enter");                           // no loyalty member; "Gotovina"
  kit().keys("Ctrl+Y").type("150").keys("Enter");
  kit().expectRowContains(24, "Rabat mora biti između 0 i 100 %");
  kit().keys("Ctrl+Y").type("10").keys("Enter");
  kit().keys("Enter Enter Enter Esc");  // tendered as proposed, leave, the fiscal failure box, the number prompt
  sell(ana);
  expectScriptClean();
  const std::vector<ReceiptLine> lines = linesOf(number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].discount, 10);
  EXPECT_EQ(lines[0].amount, 1198 - 120) << "11.98 less ROUND(1.198, 2)";
}

TEST_F(ReceiptTest, AReceiptLeftEmptyLeavesNothing) {
  const std::string before = counter(), number = proposed();
  kit().keys("Enter").type("1001").keys("Enter Up Del Esc");
  kit().keys("Esc");  // the next number prompt
  sell(ana);
  expectScriptClean();
  EXPECT_FALSE(lineTableExists(number));
  EXPECT_EQ(counter(), before);
}

TEST_F(ReceiptTest, BoxedEntryConfirmsEachLineAndWarnsBelowTheSignalQuantity) {
  {
    core::SelectGuard keep;
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, "1001"));
    (void)cards.replace("SKL_KOL", Value::number(2));  // signal quantity 2
    zolt::core::closeTable("STOCK_FX");
  }
  const double oil = stock("1001");
  Receipt r;
  r.number = "1000905";
  r.lineAlias = lineAlias(r.number);
  // Code; name kept; quantity 2; price and discount 10 %; "Da".
  kit().type("1001").keys("Enter");
  kit().expectRowContains(22, "Prekid").keys("Enter");  // "Da" of the choice bar
  kit().keys("Enter Ctrl+Y").type("2").keys("Enter Enter Ctrl+Y").type("10").keys("Enter");
  kit().expectRowContains(22, "Jesu li podaci ispravno uneseni?").keys("Enter");
  kit().expectRowContains(22, "Količina ispod signalne količine!").keys("Enter");
  kit().keys("Esc");
  if (!tb::workAreas().find(core::varText("SKL_AKT"))) {
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
  }
  ASSERT_TRUE(openLineTable(s_, r.number, true));
  LineEntry e(s_, r, true);
  try {
    e.run();
  } catch (const platform::console::ScriptExhausted&) {
    ADD_FAILURE() << kit().dump();
  }
  expectScriptClean();
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 2);
  EXPECT_DOUBLE_EQ(lines[0].discount, 10);
  EXPECT_EQ(lines[0].amount, 2396 - 240) << "2 × 11.98 less ROUND(23.96 × 10 %, 2)";
  EXPECT_DOUBLE_EQ(stock("1001"), oil - 2);
}

TEST_F(ReceiptTest, BoxedEntryOffersToLevelTheCardToAChangedPrice) {
  // 1002 costs 15.85 on its card; the line is sold at 16.50.
  struct Case {
    const char* answer;  // keys on the levelling question ("Ne" proposed)
    double cardPrice;    // MALO_CIJ afterwards
    std::size_t newLevellings;
  };
  const Case cases[] = {{"Enter", 15.85, 0}, {"Left Enter", 16.50, 1}};
  int n = 0;
  for (const Case& c : cases) {
    setCard("1002", 50, 15.85);
    const std::size_t before = rowsOf("NIVEL", "1002");
    Receipt r;
    r.number = "100091" + std::to_string(n++);
    r.lineAlias = lineAlias(r.number);
    r.date = platform::dates::today();
    kit().type("1002").keys("Enter");
    kit().expectRowContains(22, "Prekid").keys("Enter");
    kit().keys("Enter Enter Ctrl+Y").type("16.50").keys("Enter Enter");
    kit().expectRowContains(22, "Jesu li podaci ispravno uneseni?").keys("Left Enter");
    kit().expectRowContains(22, "Želite nivelirati cijene na skladištu ?").keys(c.answer);
    kit().keys("Esc");
    ASSERT_TRUE(openLineTable(s_, r.number, true));
    if (!tb::workAreas().find(core::varText("SKL_AKT"))) {
      ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    }
    LineEntry e(s_, r, true);
    try {
      e.run();
    } catch (const platform::console::ScriptExhausted&) {
      ADD_FAILURE() << kit().dump();
    }
    (void)tb::workAreas().closeAll();
    expectScriptClean();
    const std::vector<ReceiptLine> lines = linesOf(r.number);
    ASSERT_EQ(lines.size(), 1u) << c.answer;
    EXPECT_DOUBLE_EQ(lines[0].price, 16.50);
    EXPECT_DOUBLE_EQ(cardPrice("1002"), c.cardPrice) << c.answer;
    EXPECT_EQ(rowsOf("NIVEL", "1002"), before + c.newLevellings) << c.answer;
    EXPECT_DOUBLE_EQ(stock("1002"), 49) << "the line took its piece either way";
  }
}

// A card chosen with F9 goes into the card list (CARD_REP) only when the
// receipt is saved paid by card, with the receipt's date; an amount above
// what the receipt owes is refused as the cheque form refuses one.
TEST_F(ReceiptTest, ACardPaymentIsRecordedOnlyWhenTheReceiptIsPaidByCard) {
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;  // as the program runs its forms
  s_.discountCash = s_.discountCard = 0;
  const Cents due = 1198;  // one 1001
  const struct {
    const char* what;
    const char* kind;  // keys at the kind menu, the kind's discount, what follows
    std::size_t rows;
    Cents card;  // IZN_CARD
  } cases[] = {
      {"paid in cash", "Enter Enter Enter", 0, 0},
      {"paid by card", "Down Enter Enter", 1, due},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = rowsOf("CARD_REP", "");
    const std::string number = proposed();
    kit().keys("Enter").type("1001").keys("Enter Esc Enter");  // 11.98; no member
    // F9: "Kreditna kartica A"; almost ten million refused, what is due taken.
    kit().keys("F9 Down Enter Ctrl+Y").type("9999999.99").keys("Enter");
    kit().expectRowContains(24, "ne veći od ostatka računa");
    kit().keys("Home Ctrl+Y").type("11.98").keys("Enter");
    kit().keys(c.kind);
    kit().keys("Enter Enter Esc");  // leave, the fiscal failure box, the number prompt
    sell(ana);
    expectScriptClean();
    ASSERT_EQ(rowsOf("CARD_REP", ""), before + c.rows);
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    ASSERT_TRUE(m.seek(Value::character(number)).isOk() && m.found());
    EXPECT_EQ(partners::lines::cents(m.get("IZN_CARD").num()), c.card);
    EXPECT_EQ(partners::lines::cents(m.get("IZN_CASH").num()), due - c.card);
    zolt::core::closeTable("MALO");
    if (c.rows == 0) continue;
    ASSERT_TRUE(core::openTable("DBFVAR", "CARD_REP", "REP_FX", false, 1));
    tb::WorkArea& a = *tb::workAreas().find("REP_FX");
    (void)a.goBottom();
    EXPECT_EQ(core::trim(a.get("NAZIV").text()), "Kreditna kartica A");
    EXPECT_EQ(partners::lines::cents(a.get("IZNOS").num()), due);
    EXPECT_EQ(a.get("DATUM").day(), platform::dates::today());
    zolt::core::closeTable("REP_FX");
  }
  settings.confirm = confirm;
}

// A receipt reopened with Alt+P (its note left by a till cut off before
// paying it again) comes first in the next receipt loop, keeps its number
// and its single header, and its card or cheque list holds its last
// payment only.
TEST_F(ReceiptTest, AReopenedReceiptPaidAgainKeepsItsLastPaymentOnly) {
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;
  s_.discountCash = s_.discountCard = s_.discountCheque = 0;
  const struct {
    const char* what;
    const char* table;
    const char* paid;   // keys from the payment menu to the kind's discount, given the amount due typed after F9
    const char* field;  // MALO's amount
  } cases[] = {
      {"card", "CARD_REP", "card", "IZN_CARD"},
      {"cheque", "CEK", "cheque", "IZN_CEK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = rowsOf(c.table, "");
    std::uint32_t records = 0;  // the table's rows before the sale
    ASSERT_TRUE(core::openTable("DBFVAR", c.table, "REP_FX", false, 1));
    records = tb::workAreas().find("REP_FX")->recordCount();
    zolt::core::closeTable("REP_FX");
    const std::string number = proposed();
    const auto pay = [&](const char* amount) {
      if (std::string(c.paid) == "card") {
        kit().keys("F9 Down Enter Ctrl+Y").type(amount).keys("Enter");
        kit().keys("Down Enter Enter");
      } else {
        kit().keys("F10").type("AB1234").keys("Enter Enter").type("2340009").keys("Enter Enter");
        kit().keys("Down Down Enter Enter");
      }
      kit().keys("Enter Enter Esc");  // leave, the fiscal failure box, the next number prompt
    };
    kit().keys("Enter").type("1001").keys("Enter Esc Enter");  // 11.98; no member
    pay("11.98");
    sell(ana);
    ASSERT_EQ(rowsOf(c.table, ""), before + 1);

    ASSERT_TRUE(noteReopened(number));  // Alt+P, and the till cut off
    kit().type("1001").keys("Enter Esc Enter");  // no number prompt: a second 1001, 23.96
    pay("23.96");
    sell(ana);
    expectScriptClean();
    EXPECT_EQ(reopenedReceipt(), "");
    EXPECT_EQ(proposed(), std::to_string(std::atol(number.c_str()) + 1)) << "the number stays the receipt's";
    EXPECT_EQ(rowsOf(c.table, ""), before + 1) << "the earlier payment taken back";
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    int headers = 0;
    for (std::uint32_t i = 1; i <= m.recordCount(); ++i)
      if (m.goTo(i).isOk() && !m.isDeleted() && core::trim(m.get("BR_MALO").text()) == number) {
        ++headers;
        EXPECT_EQ(partners::lines::cents(m.get(c.field).num()), 2396);
      }
    EXPECT_EQ(headers, 1);
    zolt::core::closeTable("MALO");
    ASSERT_TRUE(core::openTable("DBFVAR", c.table, "REP_FX", false, 1));
    tb::WorkArea& a = *tb::workAreas().find("REP_FX");
    Cents live = 0;
    for (std::uint32_t i = 1; i <= a.recordCount(); ++i)
      if (a.goTo(i).isOk() && !a.isDeleted() && i > records) live += partners::lines::cents(a.get("IZNOS").num());
    EXPECT_EQ(live, 2396);
    zolt::core::closeTable("REP_FX");
  }
  settings.confirm = confirm;
}

TEST_F(ReceiptTest, TheListOfMarkedReceipts) {
  // F5 of the reprint browse: one marked number per row from row 2, column 3.
  ASSERT_TRUE(core::openTable("DBF2VAR", "PAMTI", "PAMTI", true, 1, {"pamti"}));
  for (const char* number : {"1000003", "1000001"}) ASSERT_TRUE(MAL_PAM(number));
  ASSERT_TRUE(MAL_PAM("1000003")) << "marked once";
  kit().keys("Esc");  // the end-of-list menu
  EXPECT_EQ(DBED_MAL(s_, platform::console::keys::kF5), 1);
  expectScriptClean();
  std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_NE(text.find("\n   1000001\n   1000003"), std::string::npos) << "in number order:\n" << text;
  EXPECT_EQ(text.find("1000003", text.find("1000003") + 1), std::string::npos) << text;
  EXPECT_EQ(DBED_MAL(s_, platform::console::keys::kF10), 1);
  EXPECT_EQ(rowsOf("PAMTI", "", "DBF2VAR"), 0u) << "F10 removes the marks";
  zolt::core::closeTable("PAMTI");
}

TEST_F(ReceiptTest, AReopenedReceiptShowsItsLastTwelveLinesWithoutTheArrow) {
  Receipt r;
  r.number = "1000960";
  r.lineAlias = lineAlias(r.number);
  ASSERT_TRUE(openLineTable(s_, r.number, true));
  tb::WorkArea& a = *tb::workAreas().find(r.lineAlias);
  for (int i = 1; i <= 14; ++i) {
    ReceiptLine l = item("K" + std::to_string(i), 1, 1, 25);
    ASSERT_TRUE(writeLine(a, l));
  }
  LineEntry e(s_, r, false);
  e.MPR_STR9();
  const platform::console::Screen& sc = kit().screen();
  EXPECT_EQ(core::trim(sc.rowText(5).substr(2, 15)), "K3") << "lines 3 to 14";
  EXPECT_EQ(core::trim(sc.rowText(16).substr(2, 15)), "K14");
  EXPECT_EQ(core::trim(sc.rowText(17)), "");
  for (int row = 5; row <= 16; ++row) EXPECT_EQ(sc.rowText(row)[1], ' ') << row;
  zolt::core::closeTable(r.lineAlias);
}

TEST_F(ReceiptTest, CardKindsAreEditedFromTheRetailMenu) {
  // "Kred.kart.": the first kind marked with Del goes when the browse ends.
  const std::size_t kinds = rowsOf("CARD", "");
  kit().keys("Left Enter");  // "Izvještaj" is proposed
  kit().check("the card kinds' browse", [](const platform::console::Screen& sc) {
    return sc.dump().find("KRED.KART.") != std::string::npos ? "" : sc.dump();
  });
  kit().keys("Del Esc");
  MAL_CARDS();
  expectScriptClean();
  EXPECT_EQ(rowsOf("CARD", ""), kinds - 1);
  {
    ASSERT_TRUE(core::openTable("DBFVAR", "CARD", "CARD_FX", false, 1));
    tb::WorkArea& a = *tb::workAreas().find("CARD_FX");
    EXPECT_EQ(a.recordCount(), kinds - 1) << "packed";
    for (std::uint32_t i = 1; i <= a.recordCount(); ++i) {
      if (a.goTo(i).isOk()) {
        EXPECT_NE(core::trim(a.get("NAZIV").text()), "Debitna kartica");
      }
    }
    zolt::core::closeTable("CARD_FX");
  }
  // "Izvještaj" -> "Pregled i ispis": the card list of the reports, by name.
  bool listed = false;
  core::registerRoutine("CARD_ISP", [&] { listed = true; });
  kit().keys("Enter Enter");
  MAL_CARDS();
  core::registerRoutine("CARD_ISP", {});
  expectScriptClean();
  EXPECT_TRUE(listed);
}

TEST_F(ReceiptTest, TillStateSumsTheReceiptsThatHaveTheirLines) {
  // Two bottles with the 0.50 fee on the first, a card payment on the third;
  // the middle receipt has no line table and is left out.
  saved("1000001", {item("4005", 2, 1.50, 25, 0.50), item("1002", 1, 15.85, 13)}, 1885);
  saved("1000002", {}, 999);
  saved("1000003", {item("1001", 1, 11.98, 25)}, 0, 1198);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  const Takings t = tillState(s_, 1000001, 1000003);
  zolt::core::closeTable("MALO");
  EXPECT_EQ(t.first, "1/1/1");
  EXPECT_EQ(t.last, "3/1/1");
  EXPECT_EQ(t.vat.packaging(), 100);
  EXPECT_EQ(t.vat.total(), 300 + 1585 + 1198);
  EXPECT_EQ(t.card, 1198);
  EXPECT_EQ(t.cash, 300 + 1585) << "the running sum less the other kinds";
  s_.openingBalance = 10000;
  std::string all;
  for (const std::string& l : takingsLines(s_, t, false, "", "")) all += l + "\n";
  EXPECT_NE(all.find(core::t852("Povratna ambalažna naknada:") + std::string(8, ' ') + "1.00"), std::string::npos) << all;
  EXPECT_NE(all.find("SVEUKUPNI PROMET:" + std::string(12, ' ') + "     30.83"), std::string::npos) << all;
  EXPECT_NE(all.find("Sveukupno:" + std::string(19, ' ') + "    130.83"), std::string::npos) << all;
  // The 25 % row carries only the goods: 2.00 + 11.98 = 13.98, base 11.18.
  EXPECT_NE(all.find("     11.18  25.00      2.80       13.98"), std::string::npos) << all;
}

TEST_F(ReceiptTest, ReprintTakesTheStoredCodesAndRefusesChanges) {
  saved("1000007", {item("1001", 1, 11.98, 25)}, 1198, 0, "PJ2");
  s_.premises = "1";  // the till moved on; the receipt keeps its own premises code
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  const Receipt r = receiptFromHeader(m);
  EXPECT_EQ(fiscalNumber(r.number, r.fiscalPremises, r.fiscalTill, s_.separator), "7/PJ2/1");
  EXPECT_EQ(headerAmount(m), 1198 - 50) << "all parts less VRACENO";
  EXPECT_EQ(r.date, platform::dates::fromYmd(2026, 2, 27)) << "the day it was saved";
  kit().check("the refusal", [](const platform::console::Screen& sc) {
    return sc.dump().find("SPREMLJENI RAČUN SE NE MOŽE MIJENJATI !") != std::string::npos ? "" : sc.dump();
  });
  kit().keys("Enter");
  EXPECT_EQ(DBED_MAL(s_, platform::console::keys::kAltS), 1);
  zolt::core::closeTable("MALO");
  EXPECT_EQ(linesOf("1000007").size(), 1u);
  expectScriptClean();
}

TEST_F(ReceiptTest, ReprintOpensTheDrawerInLayoutFiveNotTwo) {
  registerRetailRoutines();
  kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
  saved("1000008", {item("1001", 1, 11.98, 25)}, 1198);
  const std::filesystem::path drawer = dir_ / "ladica.bin";
  s_.drawerCode = "CHR(7)";
  s_.drawerPort = drawer.string();
  s_.printFile = "RACUN.TXT";
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  Receipt r = receiptFromHeader(m);
  for (int layout : {2, 5}) {
    kit().keys("Enter");  // the bridge is not installed here: its message waits for a key
    std::filesystem::remove(drawer);
    s_.layout = layout;
    MAL_ISPP(s_, r, true);
    EXPECT_EQ(std::filesystem::exists(drawer), layout == 5) << layout;
    std::ifstream in(dir_ / "RACUN.TXT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Blag. ra"), std::string::npos) << layout;
    EXPECT_NE(text.find("Datum: 27.02.26"), std::string::npos) << "the receipt's own day";
  }
  // The same with the drawer on a pseudo-terminal given to the till as COM2.
  platform::os::testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  platform::os::setPortTable("COM2=" + pty.name());
  s_.drawerCode = "CHR(27)+'p'+CHR(0)";
  s_.drawerPort = "COM2";
  for (int layout : {2, 5}) {
    kit().keys("Enter");
    s_.layout = layout;
    MAL_ISPP(s_, r, true);
    EXPECT_EQ(pty.drain(), layout == 5 ? std::string("\x1bp\0", 3) : "") << layout;
  }
  platform::os::setPortTable("");
  zolt::core::closeTable("MALO");
}

// The shared till code reaches the drawer and the end of a document only
// through the seam: another program's forms registered under the names are
// the ones that run, told whether the print is a reprint.
TEST_F(ReceiptTest, TheDrawerAndTheDocumentEndAreReachedThroughTheSeam) {
  registerRetailRoutines();
  saved("1000009", {item("1001", 1, 11.98, 25)}, 1198);
  ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  (void)m.goTop();
  Receipt r = receiptFromHeader(m);
  std::vector<std::string> calls;
  core::registerFunction<DrawerForm>("OTV_LAD", [&](const TillSettings&) { calls.push_back("drawer"); });
  core::registerFunction<DocumentEndForm>("POZOR3", [&](bool fromReprint) {
    (void)platform::console::console().closePrintFile();
    platform::console::console().routing().screenOut = true;
    calls.push_back(fromReprint ? "end reprint" : "end");
  });
  s_.printFile = "RACUN.TXT";
  struct Case {
    int layout;
    bool reprint;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {1, false, {"end"}},
      {1, true, {"end reprint"}},
      {5, false, {"drawer"}},
      {2, true, {}},  // a reprint in layout 2 leaves the drawer shut
  };
  for (const Case& c : cases) {
    calls.clear();
    if (c.layout != 1) kit().keys("Enter");  // the bridge is not installed here: its message waits for a key
    s_.layout = c.layout;
    MAL_ISPP(s_, r, c.reprint);
    EXPECT_EQ(calls, c.calls) << c.layout << (c.reprint ? " reprint" : "");
  }
  registerTillForms();
  EXPECT_TRUE(core::hasFunction<SalespersonForm>("F2_PROD"));
  EXPECT_TRUE(core::hasFunction<ListEndForm>("POZOR2"));
  zolt::core::closeTable("MALO");
  expectScriptClean();
}

TEST_F(ReceiptTest, PoleDisplayShowsEachItemAndTheTotal) {
  std::shared_ptr<platform::os::RecordingSerialPort> port;
  testing::recordPorts(port);
  s_.display = true;
  s_.displayPort = 2;
  kit().keys("Enter").type("1001").keys("Enter Esc Enter Enter Enter Enter Enter Enter Esc");
  sell(ana);
  ASSERT_TRUE(port);
  const auto& ev = port->events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].text, "COM2");
  EXPECT_EQ(ev[1].settings, (platform::os::SerialSettings{9600, 'N', 8, 1}));
  const std::string sent = port->written();
  EXPECT_NE(sent.find("MASLINOVO ULJE EKSTR"), std::string::npos) << sent;
  EXPECT_NE(sent.find("CIJENA:"), std::string::npos) << sent;
  EXPECT_NE(sent.find("UKUPNO:"), std::string::npos) << sent;
  EXPECT_NE(sent.find("11.98"), std::string::npos) << sent;
}


TEST_F(ReceiptTest, PoleDisplayOnAPseudoTerminalDuringEntryAndPayment) {
  platform::os::testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  platform::os::setPortTable("COM2=" + pty.name());
  s_.display = true;
  s_.displayPort = 2;
  // The oil and the bottled water, then cash as proposed.
  kit().keys("Enter").type("1001").keys("Enter").type("4005").keys("Enter Esc Enter Enter Enter Enter Enter Enter Esc");
  sell(ana);
  const std::string sent = pty.drain();
  platform::os::setPortTable("");
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
  // Each item as it is entered, then the total at payment, in that order.
  const auto oil = sent.find("MASLINOVO ULJE EKSTR"), water = sent.find("1.50"), total = sent.find("UKUPNO:");
  ASSERT_NE(oil, std::string::npos) << sent;
  ASSERT_NE(water, std::string::npos) << "the water with its fee: " << sent;
  ASSERT_NE(total, std::string::npos) << sent;
  EXPECT_LT(oil, water) << sent;
  EXPECT_LT(water, total) << sent;
  EXPECT_NE(sent.find("13.48", total), std::string::npos) << sent;
}


// The quick card stores what it shows or refuses at the field: a card's
// 40-character name passes through whole and a new card takes one whole, a
// VAT the card's POREZ keeps without decimals (13.5) and a fee its KONTO
// cannot hold as text (12345.67) are refused with their reason, and what is
// typed instead is stored.
TEST_F(ReceiptTest, TheQuickCardStoresWhatItShowsOrRefusesAtTheField) {
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;  // Enter confirms a full field, as the programs run
  const std::string longName = "MINERALNA VODA GAZIRANA BOCA STAKLO 1 L";  // 39
  const std::string full = longName + "X";
  ASSERT_EQ(full.size(), 40u);
  {
    core::SelectGuard keep;
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, "4005"));
    ASSERT_TRUE(cards.replace("NAZIV1", Value::character(full)).isOk());
    zolt::core::closeTable("STOCK_FX");
  }
  const double price = cardPrice("4005");
  struct Case {
    const char* code;
    std::string name;  // typed; "" keeps the card's
    const char* price;  // typed for a new card
  };
  for (const Case& k : {Case{"4005", "", ""}, Case{"Z903", "NOVI " + longName.substr(0, 35), "7.40"}}) {
    SCOPED_TRACE(k.code);
    (void)tb::workAreas().closeAll();
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    kit().type(k.code).keys("Enter");
    if (k.name.empty()) kit().keys("Enter");
    else kit().type(k.name).keys("Enter");
    kit().type("13.5").keys("Enter");
    kit().expectRowContains(24, "PDV kartice se upisuje bez decimala !");
    kit().keys("Ctrl+Y").type("13").keys("Enter");
    if (*k.price) kit().type(k.price).keys("Enter");
    else kit().keys("Enter");
    kit().type("12345.67").keys("Enter");
    kit().expectRowContains(24, "Ambalaža je prevelika (najviše 9999.99) !");
    kit().keys("Ctrl+Y").type("0.75").keys("Enter");
    MAL_UNUL(s_);
    expectScriptClean();
    (void)tb::workAreas().closeAll();
    core::SelectGuard keep;
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), false, 1, "STOCK_RB"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_RB");
    ASSERT_TRUE(warehouse::seekCode(cards, k.code));
    EXPECT_EQ(cards.get("NAZIV1").text(), k.name.empty() ? full : k.name + std::string(40 - k.name.size(), ' '));
    EXPECT_DOUBLE_EQ(cards.get("POREZ").num(), 13);
    EXPECT_EQ(core::trim(cards.get("KONTO").text()), "0.75");
    EXPECT_EQ(partners::lines::cents(cards.get("MALO_CIJ").num()),
              k.name.empty() ? partners::lines::cents(price) : 740);
    zolt::core::closeTable("STOCK_RB");
  }
  settings.confirm = confirm;
}

// A card whose fee its line's AMBALAZA cannot hold (an account number in
// KONTO of an "AMB" card) is refused whole at the sale with the reason: no
// half line, and the goods stay on the card.
TEST_F(ReceiptTest, ALineItsTableCannotHoldIsRefusedWholeAndTheGoodsStay) {
  {
    core::SelectGuard keep;
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, "4005"));
    ASSERT_TRUE(cards.replace("KONTO", Value::character("1234567")).isOk());
    zolt::core::closeTable("STOCK_FX");
  }
  const double water = stock("4005");
  Receipt r;
  r.number = "1000903";
  r.lineAlias = lineAlias(r.number);
  kit().type("4005").keys("Enter");
  kit().expectRowContains(22, "Ambalaža stavke je prevelika (najviše 9,999.99) !").keys("Enter");
  kit().type("1001").keys("Enter Esc");
  entry(r);
  expectScriptClean();
  const std::vector<ReceiptLine> lines = linesOf(r.number);
  ASSERT_EQ(lines.size(), 1u) << "only the line that fits";
  EXPECT_EQ(core::trim(lines[0].code), "1001");
  EXPECT_EQ(lines[0].amount, 1198);
  EXPECT_DOUBLE_EQ(stock("4005"), water);
}

// For the licensee whose quick card asks a quantity, the quantity goes on
// the card with a journal row of its own: the quantity reconciliation,
// which sets every card to the sum of its journal rows, keeps it (for a
// card that exists and for one the form creates).
TEST_F(ReceiptTest, TheQuickCardsQuantityOutlivesTheQuantityReconciliation) {
  s_.company = "DOLVIN TRADE";
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;
  struct Case {
    const char* code;
    const char* typed;  // name, VAT and price typed for a new card; "" keeps the card's
    double quantity;
  };
  for (const Case& k : {Case{"1001", "", 5}, Case{"Z900", "NOVI ARTIKL", 3.5}}) {
    SCOPED_TRACE(k.code);
    (void)tb::workAreas().closeAll();
    ASSERT_GE(warehouse::reconcileQuantities(), 0);
    const double before = std::string(k.typed).empty() ? stock(k.code) : 0;
    const std::size_t rows = rowsOf("STATIST", k.code);
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    kit().type(k.code).keys("Enter");
    if (std::string(k.typed).empty()) {
      kit().keys("Enter Enter Enter");
    } else {
      kit().type(k.typed).keys("Enter").type("25").keys("Enter").type("7.40").keys("Enter");
    }
    char q[16];
    std::snprintf(q, sizeof q, "%.1f", k.quantity);
    kit().type(q).keys("Enter");
    MAL_UNUL(s_);
    expectScriptClean();
    EXPECT_DOUBLE_EQ(stock(k.code), before + k.quantity);
    EXPECT_EQ(rowsOf("STATIST", k.code), rows + 1) << "one journal row for the quantity";
    (void)tb::workAreas().closeAll();
    ASSERT_GE(warehouse::reconcileQuantities(), 0);
    EXPECT_DOUBLE_EQ(stock(k.code), before + k.quantity) << "the reconciliation keeps the typed quantity";
  }
  settings.confirm = confirm;
}

// The quick card's quantity cut off at any write of its run, as a station
// switched off there: the next opening of the quick card finishes it, says
// so on row 24, and the quantity and its journal row are there once.
TEST_F(ReceiptTest, AQuickCardsQuantityCutAnywhereIsFinishedWhenTheCardOpensAgain) {
  s_.company = "DOLVIN TRADE";
  const auto addFive = [&] {
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    kit().type("1001").keys("Enter").keys("Enter Enter Enter").type("5.0").keys("Enter");
    MAL_UNUL(s_);
  };
  std::vector<std::string> points;
  core::setPostingHook([&](const std::string& p) { points.push_back(p); });
  addFive();
  core::setPostingHook({});
  expectScriptClean();
  ASSERT_GE(points.size(), 4u);
  struct Stop {};
  for (std::size_t stop = 0; stop < points.size(); ++stop) {
    SCOPED_TRACE(points[stop]);
    (void)tb::workAreas().closeAll();
    const double before = stock("1001");
    const std::size_t rows = rowsOf("STATIST", "1001");
    std::size_t seen = 0;
    core::setPostingHook([&](const std::string&) {
      if (seen++ == stop) throw Stop{};
    });
    EXPECT_THROW(addFive(), Stop);
    core::setPostingHook({});
    (void)tb::workAreas().closeAll();
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    kit().expectRowContains(24, "Prekinuto knjiženje količine artikla 1001 je dovršeno.").keys("Enter");
    kit().keys("Esc");  // the card's code: nothing more
    MAL_UNUL(s_);
    expectScriptClean();
    (void)tb::workAreas().closeAll();
    EXPECT_DOUBLE_EQ(stock("1001"), before + 5);
    EXPECT_EQ(rowsOf("STATIST", "1001"), rows + 1);
  }
}

// The quick card's quantity killed at each file event, as a station switched
// off there, after an earlier quantity of the same card, day and warehouse
// (a quick card's number is never given twice): another station's start
// finishes it, and the box says so. The quantity and its journal row are
// there once, every earlier journal row as it was, every card equal to its
// movements.
TEST_F(ReceiptTest, AQuickCardsQuantityKilledAnywhereIsFinishedByAnotherStationsStart) {
  s_.company = "DOLVIN TRADE";
  const core::testing::WithoutSyncs noSyncs;
  registerQuickCardResume();
  const reconcile::Company books = reconcile::Company::ofSession();
  // The fixture's spare stock of 1001 put back to its movements.
  if (const reconcile::Result m = reconcile::checkCards(books); m && m->number == "1001")
    setCard("1001", double(m->expected) / 1000, cardPrice("1001"));
  ASSERT_EQ(reconcile::checkCards(books), std::nullopt);
  const auto addFive = [&] {
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    kit().type("1001").keys("Enter").keys("Enter Enter Enter").type("5.0").keys("Enter");
    MAL_UNUL(s_);
    (void)tb::workAreas().closeAll();
  };
  // Every journal row, deleted ones marked.
  const auto journalRows = [] {
    std::vector<std::string> out;
    EXPECT_TRUE(core::openTable("DBFVAR", "STATIST", "ROWS_KR", false, 1));
    tb::WorkArea& a = *tb::workAreas().find("ROWS_KR");
    for (std::uint32_t i = 1; i <= a.recordCount(); ++i)
      if (a.goTo(i).isOk())
        out.push_back(std::string(a.isDeleted() ? "*" : " ") + core::trim(a.get("DOK").text()) + " " +
                      std::to_string(a.get("BR_DOK").num()) + " " + std::to_string(a.get("DATUM").day()) + " " +
                      core::trim(a.get("SIF_PRO1").text()) + " " + core::trim(a.get("SKLAD").text()) + " " +
                      std::to_string(a.get("ULAZ").num()) + " " + std::to_string(a.get("IZLAZ").num()));
    zolt::core::closeTable("ROWS_KR");
    return out;
  };
  addFive();  // the earlier quantity
  expectScriptClean();
  const double before = stock("1001");
  const std::vector<std::string> earlier = journalRows();
  const std::filesystem::path company = dir_ / "JADRAN", saved = dir_ / "saved";
  std::filesystem::copy(company, saved, std::filesystem::copy_options::recursive);
  const int events = core::testing::fileEventsOf(addFive);
  ASSERT_GE(events, 4);
  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    (void)tb::workAreas().closeAll();
    std::filesystem::remove_all(company);
    std::filesystem::copy(saved, company, std::filesystem::copy_options::recursive);
    const std::string event = core::testing::killedAt(at, addFive);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
    ASSERT_FALSE(event.empty());
    const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(company);
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_TRUE(swept[0].finished) << core::testing::utf8(swept[0].todo);
    EXPECT_EQ(core::testing::utf8(swept[0].what), "količine artikla 1001");
    EXPECT_DOUBLE_EQ(stock("1001"), before + 5);
    const std::vector<std::string> now = journalRows();
    ASSERT_GT(now.size(), earlier.size());
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), now.begin())) << "an earlier journal row changed";
    // After them the run's one row (a row its cut-off write left is marked deleted).
    std::vector<std::string> added;
    for (std::size_t i = earlier.size(); i < now.size(); ++i)
      if (now[i][0] != '*') added.push_back(now[i]);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].substr(0, 6), " KAR 2") << added[0];
    EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
  }
}

// The quick card opened over a receipt (kasaw's F1), the receipt's line
// table the selected area: the card is still written in its own table, the
// quantity goes on it once, and the line table gets no row.
TEST_F(ReceiptTest, TheQuickCardOverAReceiptWritesTheCardNotTheReceiptsLines) {
  s_.company = "DOLVIN TRADE";
  // As the programs run their forms: Enter confirms a field that is full.
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;
  struct Case {
    const char* code;
    const char* typed;  // name, VAT and price typed for a new card; "" keeps the card's
    double quantity;
  };
  int n = 0;
  for (const Case& k : {Case{"1001", "", 4}, Case{"Z901", "NOVI ARTIKL", 2}}) {
    SCOPED_TRACE(k.code);
    (void)tb::workAreas().closeAll();
    const double before = std::string(k.typed).empty() ? stock(k.code) : 0;
    const std::size_t rows = rowsOf("STATIST", k.code);
    const std::string number = "100097" + std::to_string(n++);
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    ASSERT_TRUE(openLineTable(s_, number, true));
    tb::WorkArea& lines = *tb::workAreas().find(lineAlias(number));
    ASSERT_TRUE(tb::workAreas().select(lines.number()).isOk());
    kit().type(k.code).keys("Enter");
    if (std::string(k.typed).empty()) {
      kit().keys("Enter Enter Enter");
    } else {
      kit().type(k.typed).keys("Enter").type("25").keys("Enter").type("7.40").keys("Enter");
    }
    char q[16];
    std::snprintf(q, sizeof q, "%.1f", k.quantity);
    kit().type(q).keys("Enter");
    MAL_UNUL(s_);
    expectScriptClean();
    EXPECT_EQ(lines.recordCount(), 0u) << "no row in the receipt's lines";
    EXPECT_EQ(tb::workAreas().current().number(), lines.number()) << "the receipt's area selected again";
    (void)tb::workAreas().closeAll();
    EXPECT_DOUBLE_EQ(stock(k.code), before + k.quantity);
    EXPECT_EQ(rowsOf("STATIST", k.code), rows + 1);
  }
  settings.confirm = confirm;
}

}  // namespace
}  // namespace zolt::retail
