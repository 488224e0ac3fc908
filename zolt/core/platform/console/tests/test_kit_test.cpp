// The headless test kit: scripts that run out fail, checkpoints, tones.
#include "zolt/core/platform/console/test_kit.h"

#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

TEST(TestKit, ScriptThatRunsOutFailsInsteadOfHanging) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  EXPECT_THROW(kb.wait(std::nullopt), ScriptExhausted);
  // A loop of timed waits (a lock retry) gives up after the idle limit.
  kit.backend().setIdleLimit(std::chrono::seconds(30));
  EXPECT_THROW(
      for (;;) kb.waitSeconds(0.5), ScriptExhausted);
  // A polling loop gives up too.
  EXPECT_THROW(
      for (;;) kb.poll(), ScriptExhausted);
}

TEST(TestKit, CheckpointsRunWhenTheProgramNextReadsAKey) {
  TestKit kit;
  Console& c = kit.console();
  kit.expectRow(0, "Šifra: 12").expectAttr(0, 0, 5, 0x1E).keys("Enter").expectRowContains(1, "drugi");
  c.setColour("GR+/B");
  c.say(0, 0, cp::utf8ToCp852("Šifra: 12"));
  EXPECT_EQ(c.keyboard().wait(std::nullopt), keys::kEnter);
  c.say(1, 0, "prvi");  // the second checkpoint fails: "drugi" is never shown
  EXPECT_THROW(c.keyboard().wait(std::nullopt), ScriptExhausted);
  ASSERT_EQ(kit.failures().size(), 1u);
  EXPECT_NE(kit.failures()[0].find("drugi"), std::string::npos);
  EXPECT_TRUE(kit.scriptDone());
}

// Keys up to the next checkpoint or pause count as typed: a look for typed
// keys takes them in turn, runs no checkpoint, lets no time pass and leaves
// the last key read alone.
TEST(TestKit, KeysBeforeTheNextCheckpointAreTypedAlready) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  bool checked = false;
  kit.keys("F2 Esc").check("later", [&checked](const Screen&) {
    checked = true;
    return std::string();
  });
  kit.pause(1).keys("Enter");
  const TimePoint start = kit.clock().now();
  EXPECT_EQ(kb.peekTyped(), keys::kF2);
  EXPECT_EQ(kb.peekTyped(), keys::kF2) << "peeked, not taken";
  EXPECT_EQ(kb.poll(), keys::kF2);
  EXPECT_EQ(kb.peekTyped(), keys::kEsc);
  EXPECT_EQ(kb.poll(), keys::kEsc);
  kb.setLastKey(keys::kHome);
  EXPECT_EQ(kb.peekTyped(), 0) << "a key behind the checkpoint";
  EXPECT_FALSE(checked);
  EXPECT_EQ(kb.lastKey(), keys::kHome);
  EXPECT_EQ(kit.clock().now(), start);
  EXPECT_EQ(kb.wait(std::nullopt), keys::kEnter);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(kit.scriptDone());
}

TEST(TestKit, ReportNamesCheckpointsNeverReached) {
  TestKit kit;
  kit.keys("a").expectRow(3, "x");
  EXPECT_EQ(kit.console().keyboard().wait(std::nullopt), 'a');
  EXPECT_EQ(kit.report(), std::vector<std::string>{"row 3: never reached"});
}

TEST(TestKit, TypedTextAndKeyNames) {
  TestKit kit;
  kit.type("Čž1").keys("Ctrl+F2 Alt+S Bogus");
  Keyboard& kb = kit.console().keyboard();
  EXPECT_EQ(kb.wait(std::nullopt), 0xAC);
  EXPECT_EQ(kb.wait(std::nullopt), 0xA7);
  EXPECT_EQ(kb.wait(std::nullopt), '1');
  EXPECT_EQ(kb.wait(std::nullopt), -21);
  EXPECT_EQ(kb.wait(std::nullopt), keys::kAltS);
  ASSERT_EQ(kit.failures().size(), 1u);  // the unknown name is reported
}

// Answers are for prompts: a wait for another station's lock (timed waits,
// polls) never takes them, however long it lasts; the prompts then get them
// in order, after the script's own keys.
TEST(TestKit, AnswersGoToPromptsNeverToTimedWaits) {
  TestKit kit;
  kit.answers("Enter Esc").keys("a");
  Keyboard& kb = kit.console().keyboard();
  EXPECT_EQ(kb.wait(std::nullopt), 'a');
  for (int i = 0; i < 100; ++i) EXPECT_EQ(kb.waitSeconds(0.5), 0);
  EXPECT_EQ(kb.poll(), 0);
  EXPECT_FALSE(kit.scriptDone());
  EXPECT_EQ(kb.wait(std::nullopt), keys::kEnter);
  EXPECT_EQ(kb.wait(std::nullopt), keys::kEsc);
  EXPECT_TRUE(kit.scriptDone());
  kit.answers("Bogus");
  ASSERT_EQ(kit.failures().size(), 1u);
}

TEST(TestKit, ScreenIsPresentedBeforeEveryWait) {
  TestKit kit;
  kit.keys("a");
  kit.console().say(0, 0, "x");
  int before = kit.backend().presents();
  kit.console().keyboard().wait(std::nullopt);
  EXPECT_EQ(kit.backend().presents(), before + 1);
}

TEST(Tones, RecordedAndBellThrottled) {
  TestKit kit;
  kit.console().tone(3500, 1);
  kit.console().tone(4500, 0.5);
  EXPECT_EQ(kit.tones().tones(), (std::vector<RecordingTones::Tone>{{3500, 1}, {4500, 0.5}}));
  double now = 0;
  int rings = 0;
  BellTones bell([&] { ++rings; }, [&] { return now; });
  for (double hz : {3500.0, 3050.0, 3500.0, 3050.0, 3500.0}) bell.tone(hz, 0.01);  // one warning pattern
  EXPECT_EQ(rings, 1);
  now = 5;
  bell.tone(4000, 3);
  EXPECT_EQ(rings, 2);
}

// A tone lasts its ticks (1/18.2 s) even where the terminal cannot sound it.
TEST(Tones, EachToneLastsItsLength) {
  double now = 0, paused = 0;
  BellTones bell([] {}, [&] { return now; }, [&](double s) { paused += s; now += s; });
  const std::pair<double, double> pattern[] = {{1250, 12}, {2500, 14}, {1250, 4}};
  for (auto [hz, ticks] : pattern) bell.tone(hz, ticks);
  EXPECT_NEAR(paused, 30 / kTicksPerSecond, 1e-9);
  bell.tone(0, 0);
  EXPECT_NEAR(paused, 30 / kTicksPerSecond, 1e-9) << "no length, no pause";
}

}  // namespace
}  // namespace zolt::platform::console
