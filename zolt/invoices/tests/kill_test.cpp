// Stations killed (SIGKILL) at seeded points of a posting, a posting again
// and a storno, while another station posts for the same partner and cards
// in between: the next open finishes each cut-off run, and the books hold
// every invoice once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "invoice_fixture.h"
#include "zolt/core/posting_journal.h"
#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::invoices::testing {
namespace {

long numberOf(const Value& v) { return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str()); }

class KillTest : public InvoiceTest {
 protected:
  void TearDown() override {
    ::unsetenv("ZOLT_KILL_AT");
    ::unsetenv("ZOLT_POINTS");
    InvoiceTest::TearDown();
  }

  // Runs the station to its end; its output.
  std::string station(std::vector<std::string> args, int killAt = 0) {
    if (killAt > 0) ::setenv("ZOLT_KILL_AT", std::to_string(killAt).c_str(), 1);
    auto p = startStation(std::move(args), "invoice_station");
    ::unsetenv("ZOLT_KILL_AT");
    p->readUntil("\x01never");
    (void)p->finish();
    return p->output();
  }

  std::size_t count(const std::string& table, const std::string& dok, long number) {
    return rows(table, [&](const Row& r) {
             Row row = r;
             return core::trim(row["DOK"].text()) == dok && numberOf(row["BR_DOK"]) == number;
           })
        .size();
  }
};

TEST_F(KillTest, CutOffPostingsRepostingsAndStornosAreFinishedOnce) {
  const char* fixed = std::getenv("ZOLT_KILL_SEED");
  const unsigned seed = fixed ? unsigned(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::int64_t balance0 = balance("1");
  const std::int64_t stock0 = cardStock(1, "P1");

  // The writes of one uninterrupted posting: the places a station may die.
  ::setenv("ZOLT_POINTS", "1", 1);
  const std::string once = station({"post", "300", "P1", "2"});
  ::unsetenv("ZOLT_POINTS");
  ASSERT_NE(once.find("POSTED 300"), std::string::npos) << once;
  int points = 0;
  for (std::size_t at = once.find("POINT "); at != std::string::npos; at = once.find("POINT ", at + 1)) ++points;
  ASSERT_GT(points, 4);
  std::uniform_int_distribution<int> point(1, points);

  for (int i = 0; i < 3; ++i) {
    const long a = 301 + i, b = 401 + i;
    const int k = point(rng);
    SCOPED_TRACE("invoice " + std::to_string(a) + " killed at write " + std::to_string(k));
    (void)station({"post", std::to_string(a), "P1", "2"}, k);
    // Another station posts for the same partner and card before the first comes back.
    ASSERT_NE(station({"post", std::to_string(b), "P1", "1"}).find("POSTED"), std::string::npos);
    const std::string back = station({"finish", std::to_string(a)});
    EXPECT_NE(back.find("FINISHED Prekinuto knjiženje fakture " + std::to_string(a) + " je dovršeno."),
              std::string::npos)
        << back;
  }
  // Posted again with a line more, killed, finished by the next open.
  {
    const int k = point(rng);
    SCOPED_TRACE("invoice 301 posted again, killed at write " + std::to_string(k));
    (void)station({"repost", "301", "P1", "1"}, k);
    (void)station({"post", "404", "P1", "1"});
    const std::string back = station({"finish", "301"});
    EXPECT_TRUE(back.find("FINISHED") != std::string::npos || back.find("NOTHING") != std::string::npos) << back;
  }
  // A storno killed, run again from the storno list.
  {
    const int k = point(rng);
    SCOPED_TRACE("storno of 401 killed at write " + std::to_string(k));
    (void)station({"storno", "401"}, k);
    const std::string again = station({"storno", "401"});
    EXPECT_NE(again.find("STORNO DONE"), std::string::npos) << again;
  }

  // A storno killed at its last write, its header gone (the storno list no
  // longer shows it): opening the list finishes its journal.
  {
    ::setenv("ZOLT_POINTS", "1", 1);
    const std::string counted = station({"storno", "402"});
    ::unsetenv("ZOLT_POINTS");
    ASSERT_NE(counted.find("STORNO DONE"), std::string::npos) << counted;
    int last = 0;
    for (std::size_t at = counted.find("POINT "); at != std::string::npos; at = counted.find("POINT ", at + 1)) ++last;
    (void)station({"storno", "403"}, last);
    EXPECT_TRUE(rows("FAKTURE", [](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == 403; }).empty());
    ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", "FAK_403"));
    const std::string opened = station({"in", "storno", "0"});
    EXPECT_NE(opened.find("DONE"), std::string::npos) << opened;
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "FAK_403"));
    EXPECT_EQ(count("STATIST", "S.F", 403), 1u);
  }

  // The live books hold each invoice once, as the same postings uninterrupted would.
  std::int64_t open = 0;
  double pieces = 0;
  for (Row& h : rows("FAKTURE")) {
    const long n = numberOf(h["BR_FAK"]);
    open += cents(h["UK_IZNOS"]);
    EXPECT_EQ(count("A_ANLT", "FAK", n), 1u) << n;
    EXPECT_EQ(rows("KIR", [&](const Row& r) { return numberOf(Row(r)["BR_IFA"]) == n; }).size(), 1u) << n;
    const std::size_t lines = count("STATIST", "FAK", n);
    EXPECT_EQ(lines, rows("FAKT_ARH", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; }).size()) << n;
    for (Row& j : rows("STATIST", [&](const Row& r) {
           Row row = r;
           return core::trim(row["DOK"].text()) == "FAK" && numberOf(row["BR_DOK"]) == n;
         }))
      pieces += j["IZLAZ"].num();
  }
  EXPECT_EQ(count("A_ANLT", "FAK", 401), 0u);
  EXPECT_EQ(count("STATIST", "S.F", 401), 1u);
  EXPECT_EQ(balance("1") - balance0, open);
  EXPECT_EQ(cardStock(1, "P1"), stock0 - std::int64_t(pieces * 100));
  // And the named reconciliation checks of the books written agree (the
  // fixture's cards and balances start without journal rows behind them, and
  // its fresh book holds no day-end rows for the settled receipts).
  const reconcile::Company company = reconcile::Company::ofSession();
  for (const auto& check : {reconcile::checkJournal, reconcile::checkLedger})
    if (const reconcile::Result m = check(company); m && !reconcile::knownDemoFault(*m)) ADD_FAILURE() << *m;
}

}  // namespace
}  // namespace zolt::invoices::testing
