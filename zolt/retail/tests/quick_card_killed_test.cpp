// quick_card_killed_test.cpp - the quick card's quantity killed at every
// file event of its run, over earlier quantities of the same card, then
// another station's start: the earlier rows untouched, the quantity on the
// card and in the journal once or not at all, the box true, every card
// equal to its movements.
#include <gtest/gtest.h>

#include <filesystem>

#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/receipt.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

class QuickCardKilledTest : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("PRIORITY", "1");
    core::setVarText("MSKLAD", "TRGOVINA");
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    ASSERT_TRUE(loadTillSettings(s_));
    s_.company = "DOLVIN TRADE";  // the licensee whose quick card takes a quantity
    const auto shop = warehouse::findWarehouse("TRGOVINA");
    ASSERT_TRUE(shop);
    warehouse::setActiveWarehouse(*shop);
    registerQuickCardResume();
  }
  void TearDown() override {
    platform::dates::setToday(0);
    DemoTest::TearDown();
  }
  reconcile::Company books() const { return reconcile::Company::withStation(dir_ / "JADRAN" / "DBF", dir_ / "JADRAN" / "DBF2"); }

  // `quantity` of 1001 through the form, the card's own name, VAT and price kept.
  void addQuantity(const char* quantity) {
    if (!warehouse::openStockCards(core::varText("SKL_AKT"))) return;
    kit().type("1001").keys("Enter").keys("Enter Enter Enter").type(quantity).keys("Enter");
    MAL_UNUL(s_);
    (void)tb::workAreas().closeAll();
  }
  // The journal's rows, deleted ones marked.
  std::string journalRows() {
    std::string s;
    core::SelectGuard keep;
    EXPECT_TRUE(core::openTable("DBFVAR", "STATIST", "ROWS_FX", false, 1));
    tb::WorkArea& a = *tb::workAreas().find("ROWS_FX");
    for (std::uint32_t i = 1; i <= a.recordCount(); ++i) {
      if (!a.goTo(i).isOk()) continue;
      s += a.isDeleted() ? "*" : " ";
      for (const char* f : {"DOK", "BR_DOK", "DATUM", "SIF_PRO1", "SKLAD", "ULAZ", "IZLAZ", "CIJENA"})
        s += " " + core::trim(a.get(f).text()) + std::to_string(a.get(f).num()) + std::to_string(a.get(f).day());
      s += "\n";
    }
    core::closeTable("ROWS_FX");
    return s;
  }
  // The live journal rows and the card's stock.
  std::string company() {
    core::SelectGuard keep;
    std::string s = live(journalRows());
    EXPECT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), false, 1, "STOCK_FX"));
    tb::WorkArea& cards = *tb::workAreas().find("STOCK_FX");
    EXPECT_TRUE(warehouse::seekCode(cards, "1001"));
    s += "1001 " + std::to_string(cards.get("SKL_KOL").num()) + "\n";
    core::closeTable("STOCK_FX");
    return s;
  }
  // The live rows only.
  static std::string live(const std::string& all) {
    std::string out;
    std::size_t at = 0;
    while (at < all.size()) {
      const std::size_t end = all.find('\n', at);
      const std::string line = all.substr(at, end - at + 1);
      if (line[0] != '*') out += line;
      at = end + 1;
    }
    return out;
  }

  TillSettings s_;
};

// Numbers of quick card quantities never repeat: the earlier two share the
// card, the warehouse and the day.
TEST_F(QuickCardKilledTest, AQuantityKilledAnywhereIsFinishedByAnotherStationsStart) {
  ASSERT_EQ(reconcile::checkCards(books()), std::nullopt);
  addQuantity("5.0");
  addQuantity("2.0");
  expectScriptClean();
  ASSERT_EQ(reconcile::checkCards(books()), std::nullopt);
  const std::string earlier = journalRows();
  const std::string absent = company();

  const fs::path folder = dir_ / "JADRAN", saved = dir_ / "saved";
  fs::copy(folder, saved, fs::copy_options::recursive);
  const auto run = [&] { addQuantity("3.0"); };
  const int events = core::testing::fileEventsOf(run);
  ASSERT_GE(events, 4);
  core::testing::putBack(saved, folder);
  run();
  expectScriptClean();
  const std::string whole = company();
  ASSERT_NE(whole, absent);
  const std::string journal = core::DocKey{"KAR", 3, 0}.fileName();

  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    (void)tb::workAreas().closeAll();
    core::testing::putBack(saved, folder);
    const std::string event = core::testing::killedAt(at, run);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
    ASSERT_FALSE(event.empty());
    const bool left = core::PostingJournal::leftBehind("DBFVAR", journal);
    fs::create_directories(folder / "DBF2B");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2B");
    const std::vector<core::SweptRun> swept = core::finishCutOffRuns();
    (void)tb::workAreas().closeAll();
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    EXPECT_TRUE(journalRows().starts_with(earlier)) << "an earlier row changed";
    const std::string now = company();
    if (left) {
      ASSERT_EQ(swept.size(), 1u);
      EXPECT_TRUE(swept[0].finished) << platform::cp::cp852ToUtf8(swept[0].todo);
      EXPECT_EQ(platform::cp::cp852ToUtf8(swept[0].what), "količine artikla 1001");
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
      EXPECT_EQ(now, whole);
    } else {
      EXPECT_TRUE(swept.empty());
      EXPECT_TRUE(now == whole || now == absent) << now;
    }
    EXPECT_EQ(reconcile::checkCards(books()), std::nullopt);
  }
}

}  // namespace
}  // namespace zolt::retail
