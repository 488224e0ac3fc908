// report_stations_test.cpp - the card reports, the turnover list and the
// reconciliation with a second station as a real process, each station in
// its own station folder.
#include <gtest/gtest.h>

#include <chrono>

#include "zolt/partners/card_reports.h"
#include "zolt/partners/lists.h"
#include "zolt/partners/tests/books_fixture.h"

namespace zolt::partners::testing {
namespace {

// The station program, run by each test below as a separate process next to this one.
const std::string kStation = std::string(ZOLT_BINARY_DIR) + "/bin/partners_station";

class ReportStationsTest : public PartnerBooksTest {
 protected:
  void SetUp() override {
    PartnerBooksTest::SetUp();
    // Code "1" is a prefix of code "12", so any partner comparison that is not exact would mix the
    // two partners' invoices.
    cards({{"1", "Adria d.d.", true, 0, 0}, {"12", "Bura j.d.o.o.", true, 0, 0}});
    issued({{"adr_1", "1", "101", ymd(2026, 1, 10), 1000, 400}, {"adr_1", "12", "102", ymd(2026, 1, 11), 250, 0}});
    received({{"adr_1", "1", "U-7", ymd(2026, 1, 20), 300, 0}});
    // The second station gets its own station folder, copied from the first, so its work tables
    // and indexes stay apart from this process's.
    fs::copy(dbf2(), stationB(), fs::copy_options::recursive);
    // The second station numbers its print files far from the first's: both
    // write them into the one working folder.
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((stationB() / "NAZ_DOK.dbf").string()).isOk());
    (void)s.current().goTop();
    // The record is locked before the replace; the first record's number is raised by 100000.
    ASSERT_TRUE(s.current().lockRecord().isOk());
    ASSERT_TRUE(s.current().replace("NAZ", Value::number(s.current().get("NAZ").num() + 100000)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  fs::path stationB() const { return dir_ / "JADRAN" / "DBF2B"; }
  // Puts the program path, the work folder and station B's folder in front of the mode arguments,
  // matching the station's argv[1] and argv[2].
  std::vector<std::string> second(std::vector<std::string> rest) {
    rest.insert(rest.begin(), {kStation, dir_.string(), "JADRAN\\DBF2B"});
    return rest;
  }
};

TEST_F(ReportStationsTest, BothStationsPrintCardsAndTheTurnoverListAtOnce) {
  constexpr int kRounds = 6;
  // Station B starts at once and reports on partner "1", while this process reports on partner
  // "12" in the same rounds.
  Process other(second({"reports", "1", std::to_string(kRounds)}));
  for (int i = 0; i < kRounds; ++i) {
    core::setVarText("M_SIFRA1", "12");
    // A date of 0 at either end leaves the card's period open, so the whole period is printed.
    core::setVar("M_DAT_OD", Value::date(0));
    core::setVar("M_DAT_DO", Value::date(0));
    // Keys are queued before the routine that reads them; the station program queues the same
    // keys.
    kit().keys("Esc");
    ADR_ANLT();
    EXPECT_NE(printed().find("IFA 102"), std::string::npos);
    kit().keys("Down Down Enter Right Enter Esc");
    ADR_LS();
    const std::string list = printed();
    EXPECT_LT(list.find("Adria"), list.find("Bura")) << list;  // equal turnovers: record order
  }
  expectScriptClean();
  ASSERT_EQ(other.finish(), 0) << other.output();
  const std::string out = other.output();
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out;
  // Each round prints exactly one CARD and one LIST line, 12 lines for 6 rounds, so an extra WAIT
  // or error line on stdout also fails.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * kRounds) << out;
  // Each station's own work table, holding its own partner's rows, and its own indexes.
  for (const auto& [folder, number] : {std::pair{dbf2(), "102"}, std::pair{stationB(), "101"}}) {
    SCOPED_TRACE(folder.string());
    EXPECT_TRUE(fs::exists(folder / "ADR_ANL.ntx"));
    EXPECT_TRUE(fs::exists(folder / "adr_prom.ntx"));
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((folder / "ADR_ANL.dbf").string()).isOk());
    (void)s.current().goTop();
    // The first row of each work table holds the invoice of the partner that station printed: 102
    // (partner "12") here, 101 (partner "1") in station B.
    EXPECT_NE(s.current().get("BR_DOK").text().find(number), std::string::npos);
  }
  // No index is left in the company folder; each station builds its own.
  EXPECT_FALSE(fs::exists(dbf() / "adr_prom.ntx"));
}

TEST_F(ReportStationsTest, AReconciliationWaitsForACardBeingChangedAndKeepsBothChanges) {
  Process changer(second({"slowchange", "1", "Novi kontakt", "1200"}));
  // The reconciler starts only after the card is locked, so it is sure to meet the lock.
  ASSERT_TRUE(changer.readUntil("LOCKED")) << changer.output();
  // The reconciler runs on the first station's folder, apart from the changer's.
  Process reconciler({kStation, dir_.string(), "JADRAN\\DBF2", "reconcile"});
  ASSERT_EQ(reconciler.finish(), 0) << reconciler.output();
  ASSERT_EQ(changer.finish(), 0) << changer.output();
  EXPECT_NE(reconciler.output().find("WAIT"), std::string::npos) << reconciler.output();
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "adr_1.dbf").string()).isOk());
  tb::WorkArea& a = s.current();
  ASSERT_TRUE(a.goTo(1).isOk());
  EXPECT_EQ(core::trim(a.get("KONTAKT1").text()), "Novi kontakt");
  // The reconciliation's turnovers sit beside the changer's contact: issued 1000 becomes 100000
  // cents, received 300 becomes 30000.
  EXPECT_EQ(money::cents(a.get("KUPAC").num()), 100000);
  EXPECT_EQ(money::cents(a.get("DOBAV").num()), 30000);
  ASSERT_TRUE(a.goTo(2).isOk());
  // Card 2 (code "12") gets only its own 250, not partner "1"'s invoice.
  EXPECT_EQ(money::cents(a.get("KUPAC").num()), 25000);
}

}  // namespace
}  // namespace zolt::partners::testing
