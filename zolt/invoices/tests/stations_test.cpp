// stations_test.cpp - two stations on one company, the second a real process
// (invoice_station) with a station folder of its own, meeting only through
// the table layer's locks: number entries at once, postings at once, and an
// invoice open for editing on one station refused on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "invoice_fixture.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/numbers.h"

namespace zolt::invoices::testing {
namespace {

using Clock = std::chrono::steady_clock;

class Stations : public InvoiceTest {
 protected:
  std::unique_ptr<partners::testing::Process> station(std::vector<std::string> args) {
    return startStation(std::move(args), "invoice_station");
  }
  static int after(const std::string& output, const std::string& word) {
    const std::size_t at = output.find(word + " ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + word.size() + 1);
  }
  static long msSince(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
  }
  std::vector<Row> ofNumber(const std::string& table, int n) {
    return rows(table, [&](const Row& r) {
      if (table == "STATIST") return core::trim(r.at("DOK").text()) == "FAK" && int(r.at("BR_DOK").num()) == n;
      if (table == "FAKT_ARH" || table == "FAKTURE") return int(r.at("BR_FAK").num()) == n;
      if (table == "KIR") return core::trim(r.at("BR_IFA").text()) == std::to_string(n);
      return core::trim(r.at("DOK").text()) == "FAK" && core::trim(r.at("BR_DOK").text()) == std::to_string(n);
    });
  }
};

TEST_F(Stations, NumberEntriesAtOnceGetDifferentNumbersAndNeitherWaitsOnTheOthersPrompt) {
  auto other = station({"number", "1500"});
  ASSERT_TRUE(other->readUntil("PROPOSED")) << other->output();
  const int proposedThere = after(other->output(), "PROPOSED");
  // While the other station's prompt is open, this one proposes and confirms at once.
  const Clock::time_point start = Clock::now();
  const std::optional<int> seen = readCounter();
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen + 1, proposedThere) << "both see the same proposal";
  EXPECT_EQ(claimNumber(*seen + 1, *seen).claim, Claim::Raised);
  EXPECT_LT(msSince(start), 1000) << "the other station's open prompt holds nothing";
  ASSERT_TRUE(other->readUntil("GOT")) << other->output();
  EXPECT_EQ(other->finish(), 0);
  EXPECT_EQ(after(other->output(), "GOT"), *seen + 2) << "the other station is given the next number";
  EXPECT_EQ(readCounter(), *seen + 2);
}

TEST_F(Stations, TwoPostingsAtOnceBothEndComplete) {
  const std::int64_t balanceBefore = balance("1");
  const std::int64_t p1 = cardStock(1, "P1");
  auto other = station({"post", "81", "P1", "30"});
  ASSERT_TRUE(other->readUntil("LINES")) << other->output();
  // The other station posts its 30 lines while this one posts its own.
  std::vector<RefLine> mine;
  for (int i = 0; i < 30; ++i) mine.push_back({"1", "55.00", "0", "13"});
  Invoice inv = invoice(82, mine);
  ASSERT_TRUE(post(inv).complete);
  closeTable(inv.lineAlias);
  ASSERT_TRUE(other->readUntil("POSTED")) << other->output();
  EXPECT_EQ(other->finish(), 0);

  for (const int n : {81, 82}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ofNumber("STATIST", n).size(), 30u);
    EXPECT_EQ(ofNumber("FAKT_ARH", n).size(), 30u);
    EXPECT_EQ(ofNumber("A_ANLT", n).size(), 1u);
    EXPECT_EQ(ofNumber("KIR", n).size(), 1u);
    const auto header = ofNumber("FAKTURE", n);
    ASSERT_EQ(header.size(), 1u);
  }
  const std::int64_t total81 = cents(ofNumber("FAKTURE", 81)[0].at("UK_IZNOS"));
  EXPECT_EQ(total81, 30 * (958 + 240)) << "30 lines of 9.58, each with its VAT rounded";
  EXPECT_EQ(balance("1"), balanceBefore + total81 + inv.totals.total);
  EXPECT_EQ(cardStock(1, "P1"), p1 - 3000) << "the other station's lines left the card";
}

TEST_F(Stations, AnInvoiceOpenOnOneStationIsRefusedOnTheOther) {
  Invoice inv = invoice(83, {{"2", "9.58", "0", "25"}});
  ASSERT_TRUE(post(inv).complete);
  closeTable(inv.lineAlias);
  inv.existing = true;
  {
    auto other = station({"edit", "83", "20000"});
    ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
    kit().expectRowContains(24, "FA_83").keys("Enter");  // the refusal on row 24
    EXPECT_FALSE(openLineTable(inv)) << "the other station edits it";
    std::ofstream(dir_ / "release").flush();
    ASSERT_TRUE(other->readUntil("CLOSED")) << other->output();
    EXPECT_EQ(other->finish(), 0);
    std::filesystem::remove(dir_ / "release");
  }
  ASSERT_TRUE(openLineTable(inv)) << "free again";
  {
    auto other = station({"edit", "83", "0"});
    EXPECT_NE(other->finish(), 0);
    EXPECT_NE(other->output().find("REFUSED"), std::string::npos) << "this station edits it now";
  }
  closeTable(inv.lineAlias);
  EXPECT_EQ(rows("FA_83").size(), 1u) << "nothing replaced the lines";
  expectScriptClean();
}

// Invoices typed on stations that were killed before saving: the next
// invoice entry on another station gives their stock back, once, and says
// so on row 24; a table a live station still types into is left alone.
TEST_F(Stations, LinesLeftByAKilledStationGiveTheirStockBackAtTheNextEntry) {
  registerInvoiceRoutines();
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2");
  const auto typeAndDie = [&](const char* n, const char* code, const char* count) {
    auto s = station({"type", n, code, count, "60000"});
    ASSERT_TRUE(s->readUntil("LINES")) << s->output();
    s->kill();
    (void)s->finish();
  };
  typeAndDie("91", "P1", "3");
  typeAndDie("92", "P2", "2");
  auto live = station({"type", "93", "P1", "4", "60000"});
  ASSERT_TRUE(live->readUntil("LINES")) << live->output();
  ASSERT_EQ(cardStock(1, "P1"), p1 - 700) << "the editors moved the cards";
  ASSERT_EQ(cardStock(1, "P2"), p2 - 200);

  // A giving back killed after its first card move, before marking it done.
  ::setenv("ZOLT_KILL_AT", "2", 1);
  ::setenv("ZOLT_POINTS", "1", 1);
  auto cut = station({"giveback"});
  ::unsetenv("ZOLT_KILL_AT");
  ::unsetenv("ZOLT_POINTS");
  EXPECT_NE(cut->finish(), 0);
  EXPECT_NE(cut->output().find("POINT -GB/1"), std::string::npos) << cut->output();
  EXPECT_EQ(cut->output().find("GIVEN"), std::string::npos) << cut->output();
  EXPECT_EQ(cardStock(1, "P1"), p1 - 600) << "killed after its first move";

  // The invoice entry here finds both and says so before the number.
  kit().expectRowContains(24, "fakture 91, 92").keys("Enter");
  kit().keys("Esc");  // the number entry
  FAK_UNOS();
  EXPECT_EQ(cardStock(1, "P1"), p1 - 400) << "91 given back once; 93 still typed";
  EXPECT_EQ(cardStock(1, "P2"), p2);
  const auto table = [](const char* name) {
    return std::filesystem::exists(core::tableFile(core::joinWin(core::varText("DBFVAR"), name)));
  };
  EXPECT_FALSE(table("FA_91"));
  EXPECT_FALSE(table("FA_92"));
  EXPECT_TRUE(table("FA_93")) << "the live station's lines stay";

  auto again = station({"giveback"});
  EXPECT_EQ(again->finish(), 0);
  EXPECT_NE(again->output().find("NOTHING"), std::string::npos) << again->output();
  EXPECT_EQ(cardStock(1, "P1"), p1 - 400);

  // Left unsaved in turn, 93 is given back by the next entry: the cards are back at their start.
  std::ofstream(dir_ / "release").flush();
  ASSERT_TRUE(live->readUntil("LEFT")) << live->output();
  EXPECT_EQ(live->finish(), 0);
  std::filesystem::remove(dir_ / "release");
  auto last = station({"giveback"});
  EXPECT_EQ(last->finish(), 0);
  EXPECT_NE(last->output().find("fakture 93"), std::string::npos) << last->output();
  EXPECT_EQ(cardStock(1, "P1"), p1);
  EXPECT_EQ(cardStock(1, "P2"), p2);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::invoices::testing
