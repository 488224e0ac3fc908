// A transfer's take-over (wholesale into a shop) with the power failing at a
// seeded write, and with the disk full from a sample of its writes: the next
// take-over finishes the cut-off run, the transfer is wholly taken over or
// not at all, and the books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/document_runs.h"
#include "zolt/warehouse_documents/tests/transfer_fixture.h"
#include "zolt/warehouse_documents/transfer.h"

namespace zolt::warehouse::testing {
namespace {

class TransferPower : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    registerTransferResume();
    twoWarehouses();
    standardLines();
    // The header the entry leaves open, as the take-over finds it.
    { TransferHeaderLock open(false); ASSERT_TRUE(open.ok()); }
    (void)platform::tables::workAreas().closeAll();
    setActiveWarehouse(*findWarehouse("VELE"));
    left_ = power::openBooks(reconcile::Company::ofSession());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    TransferTest::TearDown();
  }
  power::DocumentRun run() {
    power::DocumentRun d;
    d.what = "take-over of transfer 00001";
    d.company = dir_ / "JADRAN";
    d.tables = dbf();
    d.perform = [this] {
      const TransferOutcome o = takeOver();
      said_ = o.message;
      return o.done;
    };
    d.said = [this] { return said_; };
    // Entry and take-over finish a cut-off take-over before anything else.
    d.reopen = [] {
      const std::optional<TransferOutcome> o = finishCutOffTransfer();
      (void)platform::tables::workAreas().closeAll();
      return o ? o->message : std::string();
    };
    // Cards, journal, archive, trade book, headers and the station's lines, every field.
    d.state = [this] {
      std::string s;
      for (const char* t : {"skl_1", "skl_2", "STATIST", "MSKLAD", "TRGOVAC", "MED_SKL"})
        s += power::tableText(dbf(), t);
      return s + power::tableText(dir_ / "JADRAN" / "DBF2", "MED_POM");
    };
    d.kit = &kit();
    d.errors = &errors_;
    return d;
  }
  std::vector<std::string> left_;
  std::string said_;
};

TEST_F(TransferPower, TakeOverSurvivesAPowerCutAtAnyWrite) {
  power::cutAtSeededWrites(run(), left_, 10);
}

TEST_F(TransferPower, TakeOverWithTheDiskFullFromAnyWrite) {
  power::fullDiskFromWrites(run(), left_, 8);
  errors_.clear();
}

}  // namespace
}  // namespace zolt::warehouse::testing
