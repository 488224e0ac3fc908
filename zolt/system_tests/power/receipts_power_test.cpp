// A domestic goods receipt taken over into the shop with its prices levelled
// (the goods receipt's road to the price levelling), and its storno, with
// the power failing at a seeded write and with the disk full from a sample
// of their writes: the receipt taken over (or stornoed) again from its list
// finishes the cut-off run, the receipt is wholly posted or not at all, and
// the books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_journal.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/document_runs.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/take_over_fixture.h"

namespace zolt::receipts::testing {
namespace {

constexpr long kStornoNumber = 908;
const char* const kJournal = "KAL2_907";

class ReceiptPower : public TakeOverTest {
 protected:
  void SetUp() override {
    TakeOverTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    registerReceiptResumes();
    domesticReceipt();
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(reconcile::Company::ofSession());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    TakeOverTest::TearDown();
  }

  power::DocumentRun run(bool storno) {
    power::DocumentRun d;
    d.what = storno ? "storno of receipt 907" : "take-over of receipt 907 with its levelling";
    d.company = dbf().parent_path();
    d.tables = dbf();
    const auto outcome = [this](const TakeOverOutcome& o) {
      (void)tb::workAreas().closeAll();
      said_ = platform::cp::utf8ToCp852(o.message);
      return o.done;
    };
    d.perform = [this, storno, outcome] {
      return outcome(storno ? stornoReceipt(ReceiptKind::Domestic, kNumber, kStornoNumber, true)
                            : takeOver(ReceiptKind::Domestic, kNumber, shop()));
    };
    d.said = [this] { return said_; };
    // A cut-off take-over is listed as open and taken over again; a cut-off
    // storno is stornoed again (its journal keeps the new number).
    d.reopen = [this, storno, outcome]() -> std::string {
      if (!core::PostingJournal::leftBehind("DBFVAR", kJournal)) return {};
      const bool done = outcome(storno ? stornoReceipt(ReceiptKind::Domestic, kNumber, kStornoNumber, true)
                                       : takeOver(ReceiptKind::Domestic, kNumber, shop()));
      EXPECT_TRUE(done) << platform::cp::cp852ToUtf8(said_);
      return said_;
    };
    d.state = [this] { return state() + power::tableText(dbf(), "NIVEL"); };
    d.kit = &kit();
    d.errors = &errors_;
    return d;
  }
  std::vector<std::string> left_;
  std::string said_;
};

// Seed 125: the cut keeps a trade row taken blank and a later row of the
// take-over whole, and loses the journal's record of the append.
TEST_F(ReceiptPower, TakeOverWithItsLevellingSurvivesAPowerCutAtAnyWrite) {
  power::cutAtSeededWrites(run(false), left_, 10, {125});
}

TEST_F(ReceiptPower, TakeOverWithItsLevellingWithTheDiskFullFromAnyWrite) {
  power::fullDiskFromWrites(run(false), left_, 8);
  errors_.clear();
}

TEST_F(ReceiptPower, StornoSurvivesAPowerCutAtAnyWrite) {
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  (void)tb::workAreas().closeAll();
  power::cutAtSeededWrites(run(true), left_, 10);
}

TEST_F(ReceiptPower, StornoWithTheDiskFullFromAnyWrite) {
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  (void)tb::workAreas().closeAll();
  power::fullDiskFromWrites(run(true), left_, 8);
  errors_.clear();
}

}  // namespace
}  // namespace zolt::receipts::testing
