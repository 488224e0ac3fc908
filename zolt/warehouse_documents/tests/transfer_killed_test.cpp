// transfer_killed_test.cpp - a transfer's take-over killed at every file
// event of its run, over an earlier transfer between the same warehouses of
// the same cards, then another station's start: the earlier transfer's rows
// untouched, the run whole or absent, the box true, every card equal to its
// movements.
#include <gtest/gtest.h>

#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/posting.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse_documents/tests/transfer_fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

// The tables a transfer's take-over writes (the cards of VELE and DUCAN,
// the station's lines apart).
const char* const kWritten[] = {"STATIST", "MSKLAD", "TRGOVAC", "NIVEL", "MED_SKL", "skl_1", "skl_2"};

class TransferKilledTest : public TransferTest {
 protected:
  // Every record of `table` as text, a deleted one marked so.
  std::vector<std::string> records(const std::string& table, const std::string& folder = "DBFVAR") {
    std::vector<std::string> out;
    for (const Row& r : rows(table, folder)) {
      std::string s;
      for (const auto& [f, v] : r)
        s += " " + f + "=" +
             (v.isNumber() ? std::to_string(money::cents(v.num())) : v.isDate() ? std::to_string(v.day()) : core::trim(v.text()));
      out.push_back(s);
    }
    return out;
  }
  // The live rows of the tables the run writes and of the station's lines.
  std::string company() {
    std::string s;
    for (const char* t : kWritten)
      for (const std::string& r : records(t))
        if (r.find(" _DEL=") == std::string::npos) s += std::string(t) + ":" + r + "\n";
    for (const std::string& r : records("MED_POM", "DBF2VAR"))
      if (r.find(" _DEL=") == std::string::npos) s += "MED_POM:" + r + "\n";
    return s;
  }
  static Row opening(const std::string& warehouse, const std::string& code, double qty) {
    return {{"DOK", C("POC")}, {"BR_DOK", N(1)}, {"DATUM", D(2026, 1, 1)},
            {"SKLAD", C(warehouse)}, {"SIF_PRO1", C(code)}, {"ULAZ", N(qty)}};
  }
};

// Transfer 1 levels A in the shop and takes B in as a new card; transfer 2,
// the one killed, levels A again, adds to B and brings C, new to the shop.
// Transfer numbers never repeat: the earlier one shares the warehouses, the
// cards, the trade book's shop and the levelling of the same card.
TEST_F(TransferKilledTest, ATakeOverKilledAnywhereIsFinishedByAnotherStationsStart) {
  registerTransferResume();
  twoWarehouses();
  const auto ix = stockCardIndexes(1);
  append(stockCardTable(1),
         {{{"SIF_PRO1", C("C")}, {"NAZIV1", C("CEDULJA")}, {"SKL_KOL", N(9)}, {"NAB_CIJ2", N(2.00)},
           {"VELE_CIJ", N(2.40)}, {"MALO_CIJ", N(3.00)}, {"POREZ", N(25)}}},
         "DBFVAR", {ix[0].file, ix[1].file, ix[2].file, ix[3].file});
  empty("STATIST", {"statist", "statist2"});
  append("STATIST", {opening("VELE", "A", 50), opening("VELE", "B", 6), opening("VELE", "C", 9), opening("DUCAN", "A", 10)},
         "DBFVAR", {"statist", "statist2"});
  const reconcile::Company books(dbf());
  ASSERT_EQ(reconcile::checkCards(books), std::nullopt);

  lines({line("A", "JABUKA", 10, 10.00, 30, 25), line("B", "BOCA", 2, 4.00, 25, 25, 0.50)});
  ASSERT_TRUE(takeOver().done);
  lines({line("A", "JABUKA", 5, 10.00, 40, 25), line("B", "BOCA", 1, 4.00, 25, 25, 0.50),
         line("C", "CEDULJA", 3, 2.00, 50, 25)});
  ASSERT_FALSE(HasFatalFailure());
  std::map<std::string, std::vector<std::string>> earlier;
  for (const char* t : kWritten) earlier[t] = records(t);
  ASSERT_FALSE(earlier["NIVEL"].empty()) << "transfer 1 levelled A in the shop";
  const std::string absent = company();

  (void)tb::workAreas().closeAll();
  const fs::path folder = dir_ / "JADRAN";
  const core::testing::SavedFolder saved(folder);
  const auto restore = [&] {
    (void)tb::workAreas().closeAll();
    saved.restore();
  };
  const auto take = [] {
    (void)takeOverTransfer("VELE", "DUCAN");
    (void)tb::workAreas().closeAll();
  };
  const int events = core::testing::fileEventsOf(take);
  ASSERT_GT(events, 10);
  restore();
  ASSERT_TRUE(takeOver().done);
  const std::string whole = company();
  ASSERT_EQ(reconcile::checkCards(books), std::nullopt);

  const std::string journal = documents::journalName(*documents::findKind("MSP"), 2);
  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    restore();
    const std::string event = core::testing::killedAt(at, take);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
    ASSERT_FALSE(event.empty());
    const bool left = core::PostingJournal::leftBehind("DBFVAR", journal);
    const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(folder);
    if (left) {
      ASSERT_EQ(swept.size(), 1u);
      EXPECT_TRUE(swept[0].finished) << platform::cp::cp852ToUtf8(swept[0].todo);
      EXPECT_EQ(platform::cp::cp852ToUtf8(swept[0].what), "međuskladišnice 00002");
      EXPECT_EQ(swept[0].todo, "");
    } else {
      EXPECT_TRUE(swept.empty());
    }
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
    for (const char* t : kWritten) {
      const std::vector<std::string> now = records(t);
      // The cards move and the open header is taken over by design.
      const std::size_t kept = std::string(t).starts_with("skl_") ? 0 : std::string(t) == "MED_SKL" ? 1 : earlier[t].size();
      ASSERT_GE(now.size(), kept) << t;
      EXPECT_TRUE(std::equal(earlier[t].begin(), earlier[t].begin() + long(kept), now.begin())) << t << ": an earlier row changed";
    }
    const std::string after = company();
    EXPECT_TRUE(after == whole || (!left && after == absent)) << after;
    EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
  }
}

}  // namespace
}  // namespace zolt::warehouse::testing
