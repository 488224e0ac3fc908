// lock_wait_test.cpp - a return saved while another station holds what the
// save needs: row 24 tells which wait it is while the save waits, the row
// comes back when the other station lets go, and the save completes. The
// other station is a second WorkAreas of this process, whose opens and locks
// conflict with the program's as another computer's would.
#include <gtest/gtest.h>

#include <functional>

#include "document_fixture.h"
#include "zolt/core/util.h"

namespace zolt::documents::testing {
namespace {

namespace con = platform::console;

constexpr const char* kRecord = "NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ...";
constexpr const char* kFile = "NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ...";

class LockWaitTest : public DocumentTest {
 protected:
  // The other station opens `table` shared; `hold` then takes what it holds.
  void otherHolds(const std::string& table, const std::function<void(tb::WorkArea&)>& hold) {
    tb::UseOptions o;
    o.share = tb::lock::Share::Shared;
    ASSERT_TRUE(other_.use((dbf() / (table + ".dbf")).string(), o).isOk()) << table;
    if (hold) hold(other_.current());
  }
  tb::WorkAreas other_;
};

TEST_F(LockWaitTest, ASaveWaitingForAnotherStationSaysSoOnRow24UntilItLetsGo) {
  const struct Case {
    const char* name;
    bool again;  // the wait comes in the second save (the first took nothing)
    const char* table;
    std::function<void(tb::WorkArea&)> hold;
    const char* message;
  } cases[] = {
      // The header's record lock (the save rewrites its own header).
      {"record lock", true, "POVRAT", [](tb::WorkArea& a) { ASSERT_TRUE(a.goTo(1).isOk() && a.lockRecord().isOk()); },
       kRecord},
      // The journal's rows go in by appends: the other station's file lock keeps them out.
      {"append", false, "STATIST", [](tb::WorkArea& a) { ASSERT_TRUE(a.lockFile().isOk()); }, kRecord},
      // The trade book is locked whole for its rows: a row another station
      // holds keeps it waiting.
      {"file lock", false, "TRGOVAC", [](tb::WorkArea& a) { ASSERT_TRUE(a.appendBlank().isOk()); }, kFile},
      // Saving again takes the earlier rows away and packs the journal,
      // reopened exclusively: another station merely having it open waits it.
      {"exclusive reopen", true, "STATIST", {}, kFile},
  };
  const DocumentKind& k = *findKind("POV");
  core::setVarText("POV_VR", "2");
  long n = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string alias = lines(k, n, {{"P1", "TRGOVINA", {"4", "10.00", "10", "25"}}}, +1);
    StockHeader h = header(k, n, alias, 'M');
    h.direction = +1;
    if (c.again) {
      ASSERT_TRUE(saveDocument(h, alias).complete);
    }
    otherHolds(c.table, c.hold);
    kit().console().say(24, 0, "redak 24");
    bool waited = false;
    kit().check(c.name, [&](const con::Screen& s) {
      const std::string row = s.rowText(24);
      (void)other_.closeAll();
      waited = true;
      return row.find(c.message) != std::string::npos ? std::string() : "row 24 is \"" + row + "\"";
    });
    const SaveResult r = saveDocument(h, alias);
    expectScriptClean();
    EXPECT_TRUE(waited) << "the save never waited";
    EXPECT_TRUE(r.complete) << r.failedTable;
    EXPECT_EQ(row(24).find("NETKO JE ZAUZEO"), std::string::npos) << "the message stays after the wait: " << row(24);
    EXPECT_EQ(rows("STATIST", [&](const Row& x) { return is(x, "DOK", "POV") && long(x.at("BR_DOK").num()) == n; }).size(),
              1u);
    (void)other_.closeAll();
    core::closeTable(alias);
  }
}

}  // namespace
}  // namespace zolt::documents::testing
