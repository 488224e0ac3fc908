// A price levelling's take-over of the station's list (a shop's three cards
// up by 10 %) with the power failing at a seeded write, and with the disk
// full from a sample of its writes: the levelling menu opened again finishes
// the cut-off run, the levelling is wholly applied or not at all, and the
// books agree. (The goods receipt's road to the levelling is the receipt's
// take-over with its levelling asked: receipts_power_test.cpp.)
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/document_runs.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

class LevellingPower : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    registerLevellingResume();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("NIVEL", {"niv_dat"});
    empty("TRGOVAC", {"trgovac"});
    warehouse("DUCAN", 'M', 1,
              {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(100)}, {"SKL_KOL", N(7)}, {"POREZ", N(25)}},
               {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(3.33)}, {"POREZ", N(13)}},
               {{"SIF_PRO1", C("C")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(4.2)}, {"SKL_KOL", N(2)}, {"POREZ", N(5)}}},
              "1");
    ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 10));
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(reconcile::Company::ofSession());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    WarehouseTest::TearDown();
  }

  power::DocumentRun run() {
    power::DocumentRun d;
    d.what = "levelling take-over of DUCAN";
    d.company = dir_ / "JADRAN";
    d.tables = dir_ / "JADRAN" / "DBF";
    d.perform = [this] {
      core::PostingOutcome o;
      const bool done = takeOverLevelling(nullptr, &o);
      (void)tb::workAreas().closeAll();
      said_ = done ? std::string() : levellingStoppedMessage(o);
      return done;
    };
    d.said = [this] { return said_; };
    // The levelling menu finishes a cut-off take-over first, as it began.
    d.reopen = [this]() -> std::string {
      if (!levellingLeftCutOff()) return {};
      core::PostingOutcome o;
      const bool done = takeOverLevelling(nullptr, &o);
      (void)tb::workAreas().closeAll();
      EXPECT_TRUE(done) << platform::cp::cp852ToUtf8(levellingStoppedMessage(o));
      return done ? levellingFinishedMessage() : levellingStoppedMessage(o);
    };
    d.state = [this] {
      std::string s;
      for (const char* t : {"skl_1", "STATIST", "NIVEL", "TRGOVAC"}) s += power::tableText(dir_ / "JADRAN" / "DBF", t);
      return s + power::tableText(dir_ / "JADRAN" / "DBF2", "niv1");
    };
    d.kit = &kit();
    d.errors = &errors_;
    return d;
  }
  std::vector<std::string> left_;
  std::string said_;
};

TEST_F(LevellingPower, TakeOverSurvivesAPowerCutAtAnyWrite) { power::cutAtSeededWrites(run(), left_, 10); }

TEST_F(LevellingPower, TakeOverWithTheDiskFullFromAnyWrite) {
  power::fullDiskFromWrites(run(), left_, 8);
  errors_.clear();
}

}  // namespace
}  // namespace zolt::warehouse::testing
