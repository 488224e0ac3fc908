// A stocktaking's take-over (a shop's counts: more, fewer, a product without
// a card) with the power failing at a seeded write, and with the disk full
// from a sample of its writes: the count entry opened again finishes the
// cut-off take-over, the counts are wholly taken over or not at all, and the
// books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/document_runs.h"
#include "zolt/warehouse/tests/fixture.h"
#include "zolt/warehouse_documents/stocktaking.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

Row card(const std::string& code, double stock, double price) {
  return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Proizvod " + code)}, {"SKL_KOL", N(stock)},
          {"VELE_CIJ", N(price)}, {"MALO_CIJ", N(price)},     {"NAB_CIJ2", N(price / 2)},
          {"POREZ", N(25)},      {"SELECT2", L(true)},       {"MJ_JED", C("KOM")}};
}

class StocktakingPower : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    registerStocktakingResume();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("TRGOVAC", {"trgovac"});
    empty("INVENTUR", {"inv_sif", "inv_naz"});
    fs::remove(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
    fs::remove(dir_ / "JADRAN" / "DBF2" / "INV_POM.ntx");
    warehouse("DUCAN", 'M', 3, {card("A1", 4, 10), card("A2", 2, 3.30), card("A3", 5, 1), card("A4", 7, 2.5)}, "12");
    ASSERT_TRUE(startCount(*activeWarehouse(), false));
    count("A1", 6);
    count("A2", 0);
    count("A4", 7.5);
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(reconcile::Company::ofSession());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    WarehouseTest::TearDown();
  }
  // A count written as the card forms write it.
  void count(const std::string& code, double qty) {
    ASSERT_TRUE(openCountTable(false));
    ASSERT_TRUE(openStockCards(stockCardTable(3), false, 1, "CARDS"));
    tb::WorkArea& cards = *core::areaOf("CARDS");
    ASSERT_TRUE(seekCode(cards, code));
    ASSERT_TRUE(recordCount(*core::areaOf("INVENT"), *activeWarehouse(), cards, qty, false));
    (void)tb::workAreas().closeAll();
  }

  power::DocumentRun run() {
    power::DocumentRun d;
    d.what = "take-over of the counts of DUCAN";
    d.company = dir_ / "JADRAN";
    d.tables = dir_ / "JADRAN" / "DBF";
    d.perform = [this] {
      const TakeOverResult r = takeOverCounts();
      (void)tb::workAreas().closeAll();
      said_ = r.outcome.complete ? std::string() : takeOverFailure(r);
      return r.outcome.complete;
    };
    d.said = [this] { return said_; };
    // The count entry finishes a cut-off take-over first; row 24 says so.
    d.reopen = [this] {
      std::string shown;
      kit().dropScript();
      kit().check("row 24", [&shown](const platform::console::Screen& s) {
        shown = platform::cp::utf8ToCp852(s.rowText(24));
        return std::string();
      });
      kit().key(platform::console::keys::kEsc);  // the message's wait ends on a key
      const bool finished = finishCutOffTakeOver();
      (void)tb::workAreas().closeAll();
      if (shown.empty()) shown = platform::cp::utf8ToCp852(kit().screen().rowText(24));
      kit().dropScript();
      EXPECT_TRUE(finished) << platform::cp::cp852ToUtf8(shown);
      return core::trim(shown);
    };
    d.state = [this] {
      std::string s;
      for (const char* t : {"skl_3", "STATIST", "TRGOVAC", "INVENTUR"}) s += power::tableText(dir_ / "JADRAN" / "DBF", t);
      return s + power::tableText(dir_ / "JADRAN" / "DBF2", "INVENT");
    };
    d.kit = &kit();
    d.errors = &errors_;
    return d;
  }
  std::vector<std::string> left_;
  std::string said_;
};

TEST_F(StocktakingPower, TakeOverSurvivesAPowerCutAtAnyWrite) { power::cutAtSeededWrites(run(), left_, 10); }

TEST_F(StocktakingPower, TakeOverWithTheDiskFullFromAnyWrite) {
  power::fullDiskFromWrites(run(), left_, 8);
  errors_.clear();
}

}  // namespace
}  // namespace zolt::warehouse::testing
