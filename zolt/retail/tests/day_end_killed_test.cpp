// day_end_killed_test.cpp - a day-end killed at each of its file events, as a
// station switched off there, over a company whose earlier day-end settled
// receipts of the same numbers on the same date from the same till and
// cards. Another station's start names the run as waiting for its own till
// and touches nothing; that till's own day-end finishes it whole, the earlier
// day-end's rows untouched and every card equal to its movements.
#include <gtest/gtest.h>

#include <functional>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_books.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/tests/retail_fixture.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail::testing {
namespace {
namespace fs = std::filesystem;
namespace tb = platform::tables;
using core::testing::changedRows;
using core::testing::differences;
using core::testing::killedWideAt;
using core::testing::rowTexts;
using core::testing::widePointsOf;
using core::testing::WithoutSyncs;

using Line = std::pair<std::string, double>;  // product code, quantity

// The tables the day-end writes; the trade book's day rows are running
// totals of the date, so they are compared with an uncut run's only.
constexpr const char* kBooks[] = {"MALOPROD", "MALO_P", "MALO_X", "KIR", "KIR_UPL", "NIVEL", "STATIST"};

class DayEndKilled : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    if (HasFatalFailure()) return;
    registerSettlementResume();
    partners::setActivePartnerFile("KUPCI", 1);
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse("TRGOVINA");
    ASSERT_TRUE(w);
    warehouse::setActiveWarehouse(*w);
    // The demo's first day-end settled receipts 1000001-1000005 of this till
    // on this date: the receipts settled here carry the same numbers.
    setup.date = platform::dates::fromYmd(2026, 10, 18);
    setup.first = 1000001;
    setup.last = 1000003;
    setup.tillNumber = "1";
    setup.premises = "1";
    setup.separator = "/";
    setup.shop = w->pos;
    setup.warehouse = w->name;
    setup.r1r2 = "1";
  }

  // A receipt written as the till leaves it: its header and line table in
  // the station folder, its lines' stock taken off the shop's cards.
  void sold(const std::string& number, char kind, const std::string& partner, const std::vector<TestLine>& lines) {
    lineTable(number, lines);
    double total = 0;
    for (const TestLine& l : lines) total += lineAmount(l);
    Row r{{"BR_MALO", C(number)},       {"DATUM", D(2026, 10, 18)},   {"VRIJEME", C("19:30:00")},
          {"STATUS", C("P")},           {"R1", L(!partner.empty())}, {"SIF_STR", C(partner)},
          {"FISK_PROST", C("1")},       {"FISK_NAPL", C("1")},        {"BLAGAJNIK", C("Ana Horvat")},
          {"BLAG_OIB", C("12345678903")}, {"NAC_PLAC", C(std::string(1, kind))},
          {"JIR", C("0a1b2c3d-1111-4222-a333-444455556666")}};
    r[kind == 'K' ? "IZN_CARD" : "IZN_CASH"] = N(total);
    append("malo", {r}, "DBF2VAR", {"malo"});
    std::string cards, partnersAlias;
    ASSERT_TRUE(openDayTables(cards, partnersAlias));
    for (const TestLine& l : lines)
      ASSERT_EQ(warehouse::moveStockOn(*tb::workAreas().find(cards), l.code, -l.qty), warehouse::StockMove::Done)
          << l.code;
    (void)tb::workAreas().closeAll();
  }

  void settle() {
    std::string cards, partnersAlias;
    ASSERT_TRUE(openDayTables(cards, partnersAlias));
    SettlementSetup s = setup;
    s.cards = cards;
    s.partners = partnersAlias;
    (void)settleReceipts(s);
    (void)tb::workAreas().closeAll();
  }

  // The rows of `table` as text (a deleted one marked), from the first.
  std::vector<std::string> rowsOf(const std::string& table, const std::string& folder = "DBFVAR") {
    return rowTexts(rows(table, folder));
  }
  // Every book's rows, the day's trade rows, the station's receipts and line
  // tables, the cards.
  std::string picture() {
    std::string s;
    for (const char* t : kBooks)
      for (const std::string& r : rowsOf(t)) s += std::string(t) + ": " + r + "\n";
    for (const std::string& r : rowsOf("TRGOVAC")) s += "TRGOVAC: " + r + "\n";
    for (const std::string& r : rowsOf("skl_3")) s += "skl_3: " + r + "\n";
    for (const std::string& r : rowsOf("malo", "DBF2VAR")) s += "MALO: " + r + "\n";
    for (const auto& e : fs::directory_iterator(station()))
      if (e.path().filename().string().rfind("M100000", 0) == 0) s += "table " + e.path().filename().string() + "\n";
    return s;
  }
  // The rows the books held before the run, as they were.
  std::map<std::string, std::vector<std::string>> earlier() {
    std::map<std::string, std::vector<std::string>> out;
    for (const char* t : kBooks) out[t] = rowsOf(t);
    return out;
  }
  void expectUntouched(const std::map<std::string, std::vector<std::string>>& before) {
    for (const auto& [table, rows] : before) EXPECT_EQ(changedRows(rows, rowsOf(table)), "") << table;
  }

  fs::path saved() const { return dir_ / "saved"; }
  void restore() {
    (void)tb::workAreas().closeAll();
    fs::remove_all(company());
    fs::copy(saved(), company(), fs::copy_options::recursive);
  }
  fs::path company() const { return dir_ / "JADRAN"; }
  fs::path station() const { return company() / "DBF2"; }
  std::string journal() const { return "MAL_KONT_1_1_DBF2"; }
  reconcile::Company books() const { return reconcile::Company::withStation(company() / "DBF", station()); }

  // The day's receipts sold over the demo, the company saved, the day-end
  // counted and run once uncut; what the uncut run leaves.
  std::string prepare(int& events) {
    EXPECT_EQ(reconcile::checkCards(books()), std::nullopt) << "the demo's cards";
    const std::string partner = text(live("adr_1").at(0), "SIFRA1");
    sold("1000001", 'G', "", {{"1001", 2, 11.98}, {"1004", 1, 1.23}});
    sold("1000002", 'K', partner, {{"1002", 1, 15.85, 0, 13}, {"1005", 3, 4.05, 0, 25, 0, "X"}});
    sold("1000003", 'G', "", {{"1007", 4, 1.50, 0, 5}, {"1001", 1, 11.98, 0, 25, 10}});
    fs::copy(company(), saved(), fs::copy_options::recursive);
    before_ = earlier();
    events = core::testing::fileEventsOf([this] { settle(); }, ".");
    restore();  // the count ran the day-end whole
    settle();
    EXPECT_EQ(reconcile::checkCards(books()), std::nullopt) << "after an uncut day-end";
    return picture();
  }

  // Kills the day-end at events first, first + step, ... and checks each.
  void killedAtEvery(int first, int step);

  SettlementSetup setup;
  std::map<std::string, std::vector<std::string>> before_;
  WithoutSyncs noSyncs_;
};

void DayEndKilled::killedAtEvery(int first, int step) {
  int events = 0;
  const std::string whole = prepare(events);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(events, 20);
  for (int at = first; at <= events && !HasFatalFailure(); at += step) {
    restore();
    const std::string event = core::testing::killedAt(at, [this] { settle(); }, ".");
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + " of " + std::to_string(events) + ")");
    ASSERT_FALSE(event.empty());
    ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journal()));

    // Another station's start: the run reads this till's receipts, so it is
    // named as waiting for station DBF2, and nothing is touched.
    const std::string cut = picture();
    const std::vector<core::SweptRun> theirs = core::testing::anotherStationsStart(company());
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_FALSE(theirs[0].finished);
    EXPECT_NE(core::testing::utf8(theirs[0].what).find("1000001-1000003"), std::string::npos)
        << core::testing::utf8(theirs[0].what);
    EXPECT_NE(core::testing::utf8(theirs[0].todo).find("prekinut je na stanici DBF2 "), std::string::npos)
        << core::testing::utf8(theirs[0].todo);
    EXPECT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journal()));
    EXPECT_EQ(differences(cut, picture()), "");
    expectUntouched(before_);

    // This till's own start says where to finish it; its day-end does.
    const std::vector<core::SweptRun> mine = core::finishCutOffRuns();
    (void)tb::workAreas().closeAll();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_FALSE(mine[0].finished);
    EXPECT_NE(core::testing::utf8(mine[0].todo).find("pokrenite 'Obračun utrška'"), std::string::npos)
        << core::testing::utf8(mine[0].todo);
    SettlementSetup pending = setup;
    ASSERT_TRUE(pendingSettlement(pending));
    EXPECT_EQ(pending.first, setup.first);
    EXPECT_EQ(pending.last, setup.last);
    settle();
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal()));
    EXPECT_EQ(differences(whole, picture()), "");
    expectUntouched(before_);
    EXPECT_EQ(reconcile::checkCards(books()), std::nullopt);
  }
}

// Killed at its journal's first moments (before it is opened, opened and
// empty, its key written), before any write: another station's start
// touches nothing; the till's own day-end, when it finds the run, makes it
// whole, else nothing of it is there.
TEST_F(DayEndKilled, AtItsJournalsFirstMomentsIsWholeOrAbsent) {
  int events = 0;
  const std::string whole = prepare(events);
  ASSERT_FALSE(HasFatalFailure());
  restore();
  const std::string none = picture();
  const std::vector<std::string> points = widePointsOf([this] { settle(); }, (dir_ / "points.txt").string());
  restore();
  ASSERT_FALSE(points.empty());
  int tried = 0;
  for (std::size_t i = 0; i < points.size() && !HasFatalFailure(); ++i) {
    if (points[i].empty() || std::string("<>=").find(points[i][0]) == std::string::npos) continue;
    ++tried;
    restore();
    SCOPED_TRACE("killed at " + points[i]);
    ASSERT_TRUE(killedWideAt(int(i) + 1, [this] { settle(); }));
    (void)core::testing::anotherStationsStart(company());
    EXPECT_EQ(differences(none, picture()), "");
    SettlementSetup pending = setup;
    if (pendingSettlement(pending)) {
      settle();
      EXPECT_EQ(differences(whole, picture()), "");
    } else {
      EXPECT_EQ(differences(none, picture()), "");
    }
    expectUntouched(before_);
  }
  EXPECT_GE(tried, 3);
}

// The events are shared out over four cases so that they run side by side.
TEST_F(DayEndKilled, AtAnyFileEventIsLeftToItsTillAndFinishedThereWhole0) { killedAtEvery(1, 4); }
TEST_F(DayEndKilled, AtAnyFileEventIsLeftToItsTillAndFinishedThereWhole1) { killedAtEvery(2, 4); }
TEST_F(DayEndKilled, AtAnyFileEventIsLeftToItsTillAndFinishedThereWhole2) { killedAtEvery(3, 4); }
TEST_F(DayEndKilled, AtAnyFileEventIsLeftToItsTillAndFinishedThereWhole3) { killedAtEvery(4, 4); }

}  // namespace
}  // namespace zolt::retail::testing
