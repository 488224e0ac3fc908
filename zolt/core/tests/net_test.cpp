// net_test.cpp - opens and lock waits between two stations in one process:
// the second station is a WorkAreas of its own, whose opens and locks
// conflict with the program's as another computer's would.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_fixture.h"
#include "zolt/core/net.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;
using RecTones = std::vector<con::RecordingTones::Tone>;

const std::string kStock = "JADRAN\\DBF\\skl_1";
const RecTones kAlarm{{4000, 3}, {3500, 1}, {3500, 1}};

class SpineNet : public DemoTest {
 protected:
  // The other station opens the stock table.
  void otherOpens(tb::lock::Share share) {
    tb::UseOptions o;
    o.share = share;
    ASSERT_TRUE(other_.use(tableFile(kStock), o).isOk());
  }
  double elapsed() {
    return std::chrono::duration<double>(kit().clock().now() - start_).count();
  }
  void markScreen() {
    kit().console().say(5, 10, "slika prije");
    kit().console().say(24, 0, "redak 24");
    before_ = kit().screen().saveAll();
    start_ = kit().clock().now();
  }
  con::HeadlessBackend::Check row24(std::string utf8Text, std::function<void()> then = {}) {
    return [utf8Text, then](const con::Screen& s) {
      if (s.rowText(24).find(utf8Text) == std::string::npos) return "row 24 is \"" + s.rowText(24) + "\"";
      if (then) then();
      return std::string();
    };
  }
  tb::WorkAreas other_;
  std::string before_;
  con::TimePoint start_;
};

TEST_F(SpineNet, RecordLockWaitsWithTheMessageUntilTheOtherStationUnlocks) {
  otherOpens(tb::lock::Share::Shared);
  ASSERT_TRUE(other_.current().goTo(1).isOk());
  ASSERT_TRUE(other_.current().lockRecord().isOk());
  ASSERT_TRUE(NET_USE(kStock));
  ASSERT_TRUE(tb::workAreas().current().goTo(1).isOk());
  markScreen();
  kit().check("waiting", row24(" NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... ",
                               [this] { (void)other_.current().unlock(); }));
  EXPECT_TRUE(REC_LOCK());
  expectScriptClean();
  EXPECT_EQ(elapsed(), 0.5);
  EXPECT_EQ(kit().screen().saveAll(), before_) << "screen restored exactly";
  EXPECT_TRUE(kit().tones().tones().empty());
}

TEST_F(SpineNet, EscGivesUpAWaitWithTheAlarmAndTheScreenRestored) {
  otherOpens(tb::lock::Share::Shared);
  ASSERT_TRUE(other_.current().goTo(1).isOk());
  ASSERT_TRUE(other_.current().lockRecord().isOk());
  ASSERT_TRUE(NET_USE(kStock));
  ASSERT_TRUE(tb::workAreas().current().goTo(1).isOk());
  markScreen();
  kit().pause(1.2).check("still waiting", row24("NETKO JE ZAUZEO SLOG")).keys("Esc");
  EXPECT_FALSE(REC_LOCK());
  expectScriptClean();
  EXPECT_EQ(kit().tones().tones(), kAlarm);
  EXPECT_EQ(kit().screen().saveAll(), before_);
  EXPECT_FALSE(tb::workAreas().current().isRecordLocked(1));
}

TEST_F(SpineNet, FileLockTimesOutWithItsOwnMessage) {
  otherOpens(tb::lock::Share::Shared);
  ASSERT_TRUE(other_.current().goTo(2).isOk());
  ASSERT_TRUE(other_.current().lockRecord().isOk());
  ASSERT_TRUE(NET_USE(kStock));
  markScreen();
  kit().check("file message", row24(" NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... "));
  EXPECT_FALSE(FIL_LOCK(1.0));
  expectScriptClean();
  EXPECT_EQ(elapsed(), 1.0);
  EXPECT_EQ(kit().tones().tones(), kAlarm);
  EXPECT_EQ(kit().screen().saveAll(), before_);
}

TEST_F(SpineNet, RecordLockThatSucceedsAtOnceLeavesTheScreenAlone) {
  ASSERT_TRUE(NET_USE(kStock));
  markScreen();
  EXPECT_TRUE(REC_LOCK());
  const std::uint32_t cards = tb::workAreas().current().recordCount();
  EXPECT_TRUE(ADD_REC());
  EXPECT_EQ(tb::workAreas().current().recno(), cards + 1);
  EXPECT_EQ(kit().screen().saveAll(), before_);
  EXPECT_EQ(elapsed(), 0.0);
}

TEST_F(SpineNet, OpenRetriesEveryHalfSecondWhileTheTableIsExclusiveElsewhere) {
  otherOpens(tb::lock::Share::Exclusive);
  markScreen();
  // Four silent retries use the 2 s; the failure line then waits for a key.
  kit().pause(2.2).check("failure line", row24("Neuspješno otvaranje-> JADRAN\\DBF\\skl_1 <- iz ")).keys("Enter");
  EXPECT_FALSE(NET_USE(kStock, "S", 2));
  expectScriptClean();
  EXPECT_NEAR(elapsed(), 2.2, 1e-9);
  EXPECT_EQ(kit().tones().tones(), kAlarm);
  EXPECT_EQ(kit().screen().saveAll(), before_);
  EXPECT_FALSE(tb::workAreas().current().isOpen());
}

// A failure line wider than row 24 (a deep folder) starts on row 23, each
// piece whole where it fits a row; nothing of it is cut and both rows come back.
TEST_F(SpineNet, AFailureLineWiderThanItsRowGoesOnOverTwoRows) {
  const std::string deep = "JADRAN\\DBF\\ARHIVA_PRIJASNJIH_POSLOVNIH_GODINA\\skl_1";
  const std::string dir = "JADRAN/DBF/ARHIVA_PRIJASNJIH_POSLOVNIH_GODINA";
  std::filesystem::create_directories(dir);
  for (const char* ext : {".dbf", ".DBF"})
    if (std::filesystem::exists(std::string("JADRAN/DBF/skl_1") + ext))
      std::filesystem::copy_file(std::string("JADRAN/DBF/skl_1") + ext, dir + "/skl_1" + ext);
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(other_.use(tableFile(deep), o).isOk());
  markScreen();
  kit().console().say(23, 0, "redak 23");
  before_ = kit().screen().saveAll();
  con::clearCutTexts();
  std::string rows;
  kit().pause(1.2).check("failure line", [&](const con::Screen& s) {
    rows = s.rowText(23) + "|" + s.rowText(24);
    return std::string();
  }).keys("Enter");
  EXPECT_FALSE(NET_USE(deep, "S", 1));
  expectScriptClean();
  EXPECT_EQ(trim(rows.substr(0, rows.find('|'))), "Neuspješno otvaranje-> " + deep);
  EXPECT_EQ(trim(rows.substr(rows.find('|') + 1)).rfind("<- iz ", 0), 0u) << rows;
  EXPECT_TRUE(con::cutTexts().empty());
  EXPECT_EQ(kit().screen().saveAll(), before_);
}

TEST_F(SpineNet, UnlimitedOpenSucceedsOnceTheOtherStationCloses) {
  otherOpens(tb::lock::Share::Exclusive);
  markScreen();
  kit().pause(1.2).check("nothing shown meanwhile", [this](const con::Screen& s) {
    (void)other_.closeAll();
    return s.saveAll() == before_ ? std::string() : "the screen changed during the retries";
  });
  EXPECT_TRUE(NET_USE(kStock));
  expectScriptClean();
  EXPECT_EQ(elapsed(), 1.5);
  EXPECT_EQ(tb::workAreas().current().alias(), "skl_1");
}

// The Esc that left a form before its store is not a request to give up the
// store's lock: only a key typed during the wait counts.
TEST_F(SpineNet, AnEscReadBeforeTheCallDoesNotGiveUpTheWait) {
  otherOpens(tb::lock::Share::Shared);
  ASSERT_TRUE(other_.current().goTo(1).isOk());
  ASSERT_TRUE(other_.current().lockRecord().isOk());
  ASSERT_TRUE(NET_USE(kStock));
  ASSERT_TRUE(tb::workAreas().current().goTo(1).isOk());
  kit().console().keyboard().setLastKey(con::keys::kEsc);
  markScreen();
  kit().pause(1.2).check("still waiting", row24(" NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... ",
                                                [this] { (void)other_.current().unlock(); }));
  EXPECT_TRUE(REC_LOCK());
  expectScriptClean();
  EXPECT_TRUE(kit().tones().tones().empty());
  EXPECT_EQ(kit().screen().saveAll(), before_);
}

TEST_F(SpineNet, AnEscReadBeforeAnOpenWaitsTheTimeOut) {
  otherOpens(tb::lock::Share::Exclusive);
  kit().console().keyboard().setLastKey(con::keys::kEsc);
  markScreen();
  kit().pause(1.2).check("still retrying", [this](const con::Screen& s) {
    return s.saveAll() == before_ ? std::string() : "gave up before the wait ran out";
  });
  kit().pause(0.6).keys("Enter");
  EXPECT_FALSE(NET_USE(kStock, "S", 1.5));
  expectScriptClean();
}

TEST_F(SpineNet, AnAliasAlreadyOpenIsSelectedAndTheResultIsTrue) {
  tb::WorkAreas& wa = tb::workAreas();
  ASSERT_TRUE(NET_USE(kStock));
  const int area = wa.selected();
  ASSERT_TRUE(wa.select(0).isOk());
  tb::setNetErr(true);  // a stale network error of an earlier open
  EXPECT_TRUE(NET_USE(kStock));
  EXPECT_EQ(wa.selected(), area);
  EXPECT_FALSE(wa.area(area + 1).isOpen()) << "no second open";
  EXPECT_TRUE(NET_USE2(kStock, "S", 0, "ZALIHE")) << "an explicit alias opens the table again";
  EXPECT_EQ(wa.current().alias(), "ZALIHE");
}

TEST(SpineNetAlias, TextAfterTheLastBackslashCutTo12) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\ZOLT\\DBF\\fakture", "fakture"},
      {"KORISNIK", "KORISNIK"},
      {"dbf\\abcdefghijklmnop", "abcdefghijkl"},
      {"dbf\\", ""},
  };
  for (auto [path, alias] : cases) EXPECT_EQ(aliasOf(path), alias) << path;
}

TEST_F(SpineNet, PrinterWaitCountsDownAndGivesUpWhenTheTimeRunsOut) {
  bool ready = false;
  setPrinterReady([&] { return ready; });
  markScreen();
  kit().check("count-down", row24(" PISAČ NIJE UKLJUČEN        2.0  SEKUNDI"));
  EXPECT_FALSE(PISAC_SPOJ(2));
  EXPECT_EQ(kit().screen().saveAll(), before_);
  kit().check("ready now", [&](const con::Screen&) {
    ready = true;
    return std::string();
  });
  EXPECT_TRUE(PISAC_SPOJ(2));
  setPrinterReady({});
  expectScriptClean();
}

// A change of operator typed during a wait for another station: the wait
// goes on (the keys are no Esc), and the handlers run, in the order typed,
// at the first key read after it, once no run is going on; their unwinding
// comes once, after both.
class OperatorKeysInAWait : public SpineNet {
 protected:
  void SetUp() override {
    SpineNet::SetUp();
    con::Keyboard& kb = kit().console().keyboard();
    for (int k : {con::keys::kCtrlL, con::keys::kAltL})
      kb.hotKeys().bind(k, [this, k](con::HotKeyCall&) {
        ran_.push_back(k);
        unwindToMainMenu();
      });
    kb.setBeforeTake(unwindIfPending);
  }
  void TearDown() override {
    kit().console().keyboard().setBeforeTake({});
    clearPendingUnwind();
    SpineNet::TearDown();
  }
  // The other station holds record 1 of the stock; this one has the table open there.
  void recordHeld() {
    otherOpens(tb::lock::Share::Shared);
    ASSERT_TRUE(other_.current().goTo(1).isOk());
    ASSERT_TRUE(other_.current().lockRecord().isOk());
    ASSERT_TRUE(NET_USE(kStock));
    ASSERT_TRUE(tb::workAreas().current().goTo(1).isOk());
  }
  // Reads one key as a form would; whether the change unwound it.
  bool readUnwinds() {
    try {
      (void)kit().console().keyboard().wait(std::nullopt);
    } catch (const OperatorChanged&) {
      return true;
    }
    return false;
  }
  std::vector<int> ran_;
};

TEST_F(OperatorKeysInAWait, KeptThroughTheWaitAndTakenAtTheNextKey) {
  recordHeld();
  if (HasFatalFailure()) return;
  kit().check("waiting", row24("NETKO JE ZAUZEO SLOG")).keys("Alt+L").pause(1).keys("Ctrl+L");
  kit().pause(1).check("the wait goes on", [this](const con::Screen& s) {
    if (!ran_.empty()) return std::string("a handler ran during the wait");
    if (s.rowText(24).find("NETKO JE ZAUZEO SLOG") == std::string::npos) return "row 24 is " + s.rowText(24);
    (void)other_.current().unlock();
    return std::string();
  });
  EXPECT_TRUE(REC_LOCK());
  EXPECT_TRUE(ran_.empty());
  EXPECT_TRUE(operatorKeyKept());
  EXPECT_NE(kit().console().keyboard().lastKey(), con::keys::kCtrlL) << "a kept key is not a key read";
  kit().keys("Enter");
  EXPECT_TRUE(readUnwinds());
  EXPECT_EQ(ran_, (std::vector<int>{con::keys::kAltL, con::keys::kCtrlL}));
  EXPECT_FALSE(operatorKeyKept());
  expectScriptClean();
}

// Esc still gives the wait up; inside a run the kept key waits for its end.
TEST_F(OperatorKeysInAWait, AWaitGivenUpInsideARunKeepsTheKeyUntilTheRunEnds) {
  recordHeld();
  if (HasFatalFailure()) return;
  {
    RunOpens run;
    kit().pause(0.5).keys("Ctrl+L").pause(0.5).keys("Esc");
    EXPECT_FALSE(REC_LOCK());
    kit().keys("Enter");
    EXPECT_FALSE(readUnwinds()) << "taken inside the run";
    EXPECT_TRUE(ran_.empty());
  }
  kit().keys("Enter");
  EXPECT_TRUE(readUnwinds());
  EXPECT_EQ(ran_, std::vector<int>{con::keys::kCtrlL});
  expectScriptClean();
}

// The printer's wait keeps it too; a key that is no operator key is the
// wait's as before.
TEST_F(OperatorKeysInAWait, ThePrinterWaitKeepsItToo) {
  bool ready = false;
  setPrinterReady([&] { return ready; });
  kit().pause(0.5).keys("Ctrl+L").type("x").check("printer on", [&](const con::Screen&) {
    ready = true;
    return std::string();
  });
  EXPECT_TRUE(PISAC_SPOJ(0));
  setPrinterReady({});
  EXPECT_TRUE(ran_.empty());
  kit().keys("Enter");
  EXPECT_TRUE(readUnwinds());
  EXPECT_EQ(ran_, std::vector<int>{con::keys::kCtrlL});
  expectScriptClean();
}

// A wait that reads no keys (the fiscal answer's) keeps the operator keys
// typed first and nothing else: Esc and any other key stay where they are,
// keys behind them too, and no checkpoint of the script runs early (a key
// after one counts as typed later). A
// stretch that a change waits for holds the kept keys until it ends.
TEST_F(OperatorKeysInAWait, AWaitWithoutKeysKeepsOnlyTheOperatorKeysTypedFirst) {
  bool checked = false;
  auto mark = [&checked](const con::Screen&) {
    checked = true;
    return std::string();
  };
  con::Keyboard& kb = kit().console().keyboard();
  kit().keys("Esc Ctrl+L");
  keepOperatorKeysTyped();
  EXPECT_FALSE(operatorKeyKept()) << "kept from behind an Esc";
  EXPECT_EQ(kb.wait(std::nullopt), con::keys::kEsc);
  EXPECT_EQ(kb.wait(std::nullopt), con::keys::kCtrlL);

  kit().check("typed later", mark).keys("Ctrl+L");
  keepOperatorKeysTyped();
  EXPECT_FALSE(checked) << "a checkpoint ran during the wait";
  EXPECT_FALSE(operatorKeyKept()) << "a key typed after the checkpoint was taken";
  EXPECT_EQ(kb.wait(std::nullopt), con::keys::kCtrlL);
  EXPECT_TRUE(checked);

  kit().keys("Ctrl+L Alt+L").type("x").keys("Ctrl+L");
  kb.setLastKey(con::keys::kEnter);
  {
    OperatorChangeWaits sale;
    keepOperatorKeysTyped();
    EXPECT_TRUE(operatorKeyKept());
    EXPECT_EQ(kb.lastKey(), con::keys::kEnter) << "a kept key is not a key read";
    EXPECT_EQ(kb.wait(std::nullopt), 'x');
    EXPECT_EQ(kb.wait(std::nullopt), con::keys::kCtrlL) << "the key behind x stays typed";
    EXPECT_TRUE(ran_.empty()) << "taken during the sale";
  }
  EXPECT_TRUE(readUnwinds()) << "not taken once the sale is over";
  EXPECT_EQ(ran_, (std::vector<int>{con::keys::kCtrlL, con::keys::kAltL}));
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::core::testing
