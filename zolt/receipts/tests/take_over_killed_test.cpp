// take_over_killed_test.cpp - a goods receipt's take-over and its storno
// killed at every file event of their runs, over an earlier receipt of the
// same number taken over and stornoed (its number free again), then another
// station's start: the earlier receipt's rows untouched, the run whole or
// absent, the box true, every card equal to its movements.
#include <gtest/gtest.h>

#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/receipts/tests/take_over_fixture.h"

namespace zolt::receipts::testing {
namespace {

// The books a take-over or a storno only appends to.
const char* const kBooks[] = {"STATIST", "KUR", "POREZ", "A_ANLT", "TRGOVAC", "NIVEL", "KALK_02P", "KAZG_02P"};
// The tables that keep an open receipt, 908 among them.
const char* const kOpen[] = {"KLK_IMNK", "KAZG_02", "KALK_02"};

class TakeOverKilledTest : public TakeOverTest {
 protected:
  void SetUp() override {
    TakeOverTest::SetUp();
    registerReceiptResumes();
  }
  reconcile::Company books() const { return reconcile::Company::withStation(dbf(), dbf2()); }

  // Receipt 907 written open with the cards as they stand (the fixture's
  // own figures would put the cards off their movements).
  void receipt907() {
    std::map<std::string, std::map<std::string, std::string>> kept;
    for (const char* code : {"1001", "1002"}) kept[code] = card(code);
    domesticReceipt();
    for (const auto& [code, c] : kept)
      setCard(code, std::stod(c.at("SKL_KOL")), std::stod(c.at("NAB_CIJ2")), std::stod(c.at("MALO_CIJ")));
  }
  // The company: receipt 907 taken over and stornoed (open again as 908),
  // then a new receipt 907 typed, not yet taken over.
  void earlierReceipt() {
    receipt907();
    ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
    ASSERT_TRUE(stornoReceipt(ReceiptKind::Domestic, kNumber, 908).done);
    (void)tb::workAreas().closeAll();
    receipt907();
    (void)tb::workAreas().closeAll();
    ASSERT_EQ(reconcile::checkCards(books()), std::nullopt);
    for (const char* t : kBooks) earlierBooks_[t] = rows(t);
    for (const char* t : kOpen) open908_[t] = rowsOf908(t);
    ASSERT_FALSE(open908_["KALK_02"].empty());
  }
  std::vector<std::map<std::string, std::string>> rowsOf908(const std::string& table) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : rows(table))
      if (r.at("RBR_KALK") == "908") out.push_back(r);
    return out;
  }
  // The earlier receipt's rows as they were: the books' live rows before the
  // run still first and equal, receipt 908 still open as it was.
  void expectEarlierUntouched() {
    for (const char* t : kBooks) {
      const auto now = rows(t);
      const auto& before = earlierBooks_[t];
      EXPECT_TRUE(now.size() >= before.size() && std::equal(before.begin(), before.end(), now.begin()))
          << t << ": an earlier row changed";
    }
    for (const char* t : kOpen) EXPECT_EQ(rowsOf908(t), open908_[t]) << t;
  }

  // `run` killed at each of its file events in [first, last) over the
  // company saved in `saved`, then another station's start: the run whole
  // (`whole`) or absent (`absent`), the box true.
  void killEach(const std::function<void()>& run, int first, int last, const core::testing::SavedFolder& saved,
                const std::string& whole,
                const std::string& absent, const std::string& journal, const std::string& what) {
    const fs::path folder = dir_ / "JADRAN";
    for (int at = first; at < last && !HasFatalFailure(); ++at) {
      (void)tb::workAreas().closeAll();
      saved.restore();
      const std::string event = core::testing::killedAt(at, run);
      SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
      ASSERT_FALSE(event.empty());
      const bool left = core::PostingJournal::leftBehind("DBFVAR", journal);
      const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(folder);
      const std::string now = state();
      if (!left) {
        EXPECT_TRUE(swept.empty());
        EXPECT_TRUE(now == whole || now == absent) << differences(now, whole);
      } else {
        ASSERT_EQ(swept.size(), 1u);
        EXPECT_EQ(platform::cp::cp852ToUtf8(swept[0].what), what);
        if (swept[0].finished) {
          EXPECT_EQ(swept[0].todo, "");
          EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
          EXPECT_EQ(differences(now, whole), "");
        } else {
          // Not finished: nothing of the run written, and the box says what to do.
          EXPECT_NE(swept[0].todo, "");
          EXPECT_EQ(differences(now, absent), "") << platform::cp::cp852ToUtf8(swept[0].todo);
        }
      }
      expectEarlierUntouched();
      expectTradeNumbersApart();
      EXPECT_EQ(reconcile::checkCards(books()), std::nullopt);
    }
  }

  std::map<std::string, std::vector<std::map<std::string, std::string>>> earlierBooks_, open908_;
};

// The events of `run` over the company in `saved` (the count run writes, so
// the company is put back after).
int eventsOf(const std::function<void()>& run, const core::testing::SavedFolder& saved) {
  const int n = core::testing::fileEventsOf(run);
  (void)tb::workAreas().closeAll();
  saved.restore();
  return n;
}

// The runs have many events: each case kills one part of them.
class TakeOverKilled : public TakeOverKilledTest, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int kParts = 4;
  std::pair<int, int> part(int events) const {
    const int size = (events + kParts - 1) / kParts;
    return {1 + GetParam() * size, std::min(events + 1, 1 + (GetParam() + 1) * size)};
  }
};

TEST_P(TakeOverKilled, ATakeOverIsFinishedByAnotherStationsStart) {
  earlierReceipt();
  ASSERT_FALSE(HasFatalFailure());
  const core::testing::SavedFolder saved(dir_ / "JADRAN");
  const std::string absent = state();
  const auto run = [] {
    (void)takeOver(ReceiptKind::Domestic, kNumber, shop());
    (void)tb::workAreas().closeAll();
  };
  const int events = eventsOf(run, saved);
  ASSERT_GT(events, 10);
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  (void)tb::workAreas().closeAll();
  const std::string whole = state();
  ASSERT_EQ(reconcile::checkCards(books()), std::nullopt);
  const auto [first, last] = part(events);
  killEach(run, first, last, saved, whole, absent, "KAL2_907", "kalkulacije br. 907");
  errors_.clear();
}

TEST_P(TakeOverKilled, AStornoIsFinishedByAnotherStationsStart) {
  earlierReceipt();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  (void)tb::workAreas().closeAll();
  const core::testing::SavedFolder saved(dir_ / "JADRAN");
  const std::string absent = state();
  const auto run = [] {
    (void)stornoReceipt(ReceiptKind::Domestic, kNumber, 909);
    (void)tb::workAreas().closeAll();
  };
  const int events = eventsOf(run, saved);
  ASSERT_GT(events, 10);
  ASSERT_TRUE(stornoReceipt(ReceiptKind::Domestic, kNumber, 909).done);
  (void)tb::workAreas().closeAll();
  const std::string whole = state();
  ASSERT_EQ(reconcile::checkCards(books()), std::nullopt);
  const auto [first, last] = part(events);
  killEach(run, first, last, saved, whole, absent, "KAL2_907", "kalkulacije br. 907");
  errors_.clear();
}

INSTANTIATE_TEST_SUITE_P(Parts, TakeOverKilled, ::testing::Range(0, 4));

}  // namespace
}  // namespace zolt::receipts::testing
