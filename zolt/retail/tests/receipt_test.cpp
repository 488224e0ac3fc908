// The receipt screens headless on a copy of the test demo: a sale from the
// number prompt to the saved header, stock moved by exactly what was sold,
// lines that took no stock never moving a card, an interrupted receipt
// continued, and bad input refused with a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/receipt.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace {

namespace tb = platform::tables;
using platform::Value;

class ReceiptTest : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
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
  }
  void TearDown() override {
    platform::dates::setToday(0);
    DemoTest::TearDown();
  }

  double stock(const std::string& code) {
    core::SelectGuard keep;
    EXPECT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), false, 1, "STOCK_RB"));
    tb::WorkArea* a = tb::workAreas().find("STOCK_RB");
    if (!a) return -1e9;
    const double q = warehouse::seekCode(*a, code) ? a->get("SKL_KOL").num() : -1e9;
    warehouse::closeAlias("STOCK_RB");
    return q;
  }
  std::vector<ReceiptLine> linesOf(const std::string& number) {
    core::SelectGuard keep;
    if (!openLineTable(s_, number, false)) return {};
    std::vector<ReceiptLine> l = readLines(*tb::workAreas().find(lineAlias(number)));
    warehouse::closeAlias(lineAlias(number));
    return l;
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

TEST_F(ReceiptTest, UnknownCodeAddsNothing) {
  Receipt r;
  r.number = "1000903";
  r.lineAlias = lineAlias(r.number);
  kit().type("NEPOSTOJI").keys("Enter Esc");
  entry(r);
  EXPECT_TRUE(linesOf(r.number).empty());
  EXPECT_FALSE(kit().tones().tones().empty()) << "the signal tones";
  expectScriptClean();
}

TEST_F(ReceiptTest, NextNumberSkipsNumbersMaloHolds) {
  ASSERT_TRUE(warehouse::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_TRUE(m.appendBlank().isOk());
  ASSERT_TRUE(m.replace("BR_MALO", Value::character("1000042")).isOk());
  (void)m.commit();
  EXPECT_EQ(nextReceiptNumber(s_, "000041"), "1000043");
  EXPECT_EQ(nextReceiptNumber(s_, "000042"), "1000043");
  warehouse::closeAlias("MALO");
  EXPECT_EQ(nextReceiptNumber(s_, "000041"), "1000042");
}

TEST_F(ReceiptTest, AnInterruptedReceiptIsContinuedNotOverwritten) {
  const double oil = stock("1001");
  Receipt first;
  first.number = "1000904";
  first.lineAlias = lineAlias(first.number);
  kit().type("1001").keys("Enter Esc");
  entry(first);
  warehouse::closeAlias(first.lineAlias);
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
  const Salesperson ana{"01", "Ana Mornar", "69123456782"};
  // Number confirmed; 1001 and the bottled water; Esc to payment; no loyalty
  // member; cash; 10.00 tendered is refused (below 13.48), 20.00 taken.
  kit().keys("Enter").type("1001").keys("Enter").type("4005").keys("Enter Esc");
  kit().keys("Enter");        // loyalty code empty: no member
  kit().keys("Enter");        // "Gotovina"
  kit().type("10").keys("Enter");
  kit().expectRowContains(24, "manji od iznosa");
  kit().keys("Ctrl+Y").type("20").keys("Enter");
  kit().expectRowContains(21, "Za vratiti:").expectRowContains(21, "6.52");
  kit().keys("Enter");        // leaves the payment screen
  kit().keys("Enter");        // the fiscal failure box (no fiscal program here)
  kit().keys("Esc");          // the next number prompt
  try {
    MAL_UNB1(s_, ana);
  } catch (const platform::console::ScriptExhausted&) {
    ADD_FAILURE() << "the script ended early:\n" << kit().dump();
  }
  expectScriptClean();
  EXPECT_DOUBLE_EQ(stock("1001"), oil - 1);
  EXPECT_DOUBLE_EQ(stock("4005"), water - 1);
  ASSERT_TRUE(warehouse::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
  tb::WorkArea& m = *tb::workAreas().find("MALO");
  ASSERT_EQ(m.recordCount(), 1u);
  (void)m.goTop();
  EXPECT_EQ(core::trim(m.get("BR_MALO").text()), "1000001");
  // 11.98 + (1.00 + 0.50 fee) = 13.48, all of it cash.
  EXPECT_DOUBLE_EQ(m.get("IZN_CASH").num(), 13.48);
  EXPECT_DOUBLE_EQ(m.get("IZN_CEK").num() + m.get("IZN_CARD").num() + m.get("IZN_TRANS").num() + m.get("IZN_OST").num(), 0);
  EXPECT_EQ(core::trim(m.get("NAC_PLAC").text()), "G");
  EXPECT_EQ(core::trim(m.get("BLAG_OIB").text()), "69123456782");
  warehouse::closeAlias("MALO");
  EXPECT_EQ(linesOf("1000001").size(), 2u);
}

TEST_F(ReceiptTest, AReceiptLeftEmptyLeavesNothing) {
  const Salesperson ana{"01", "Ana Mornar", "69123456782"};
  kit().keys("Enter").type("1001").keys("Enter Up Del Esc");
  kit().keys("Esc");  // the next number prompt
  try {
    MAL_UNB1(s_, ana);
  } catch (const platform::console::ScriptExhausted&) {
    ADD_FAILURE() << "the script ended early:\n" << kit().dump();
  }
  expectScriptClean();
  EXPECT_FALSE(lineTableExists("1000001"));
  ASSERT_TRUE(warehouse::openTable("DBF2VAR", "MAL_RBR", "MAL_RBR", false, 1));
  (void)tb::workAreas().find("MAL_RBR")->goTop();
  EXPECT_EQ(core::trim(tb::workAreas().find("MAL_RBR")->get("BR").text()), "000000");
  warehouse::closeAlias("MAL_RBR");
}

}  // namespace
}  // namespace zolt::retail
