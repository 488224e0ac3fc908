// Keyboard: queue and push-back, timed waits on the fake clock, the last key
// read, and the hot-key table with its suspension rules.
#include "zolt/core/platform/console/keyboard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"

namespace zolt::platform::console {
namespace {

using namespace std::chrono_literals;

TEST(Keyboard, QueueComesBeforeTheSourceAndPushBackBeforeTheQueue) {
  TestKit kit;
  kit.keys("F2");
  Keyboard& kb = kit.console().keyboard();
  kb.push('a');
  kb.push('b');
  kb.pushBack('z');
  EXPECT_EQ(kb.peek(), 'z');
  EXPECT_EQ(kb.poll(), 'z');
  EXPECT_EQ(kb.wait(std::nullopt), 'a');
  EXPECT_EQ(kb.wait(std::nullopt), 'b');
  EXPECT_EQ(kb.wait(std::nullopt), keys::kF2);
  EXPECT_EQ(kb.lastKey(), keys::kF2);
}

TEST(Keyboard, TimedWaitRunsOutOnTheFakeClockAndKeepsLastKey) {
  TestKit kit;
  kit.keys("Esc").pause(2.0).keys("Enter");
  Keyboard& kb = kit.console().keyboard();
  EXPECT_EQ(kb.waitSeconds(0.5), keys::kEsc);
  TimePoint start = kit.clock().now();
  EXPECT_EQ(kb.waitSeconds(0.5), 0);  // the pause outlasts the wait
  EXPECT_EQ(kit.clock().now() - start, 500ms);
  EXPECT_EQ(kb.lastKey(), keys::kEsc);  // a time-out leaves it as it was
  EXPECT_EQ(kb.waitSeconds(3), keys::kEnter);  // the rest of the pause, then the key
  EXPECT_EQ(kit.clock().now() - start, 2000ms);
  EXPECT_EQ(kb.poll(), 0);
}

TEST(Keyboard, PeekDoesNotChangeLastKey) {
  TestKit kit;
  kit.keys("a b");
  Keyboard& kb = kit.console().keyboard();
  EXPECT_EQ(kb.poll(), 'a');
  EXPECT_EQ(kb.peek(), 'b');
  EXPECT_EQ(kb.lastKey(), 'a');
  EXPECT_EQ(kb.poll(), 'b');
}

TEST(HotKeys, HandlerRunsWithItsBindingSuspended) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  std::vector<std::string> log;
  kb.hotKeys().bind(keys::kF2, [&](HotKeyCall& call) {
    log.push_back(call.site.routine + ":" + std::to_string(call.site.line) + ":" + call.site.variable);
    // Nested: F2 again inside the handler is an ordinary key.
    Keyboard::Result inner = kb.read(std::nullopt, {"INNER", 1, ""});
    log.push_back("inner " + std::to_string(inner.key));
  });
  kit.keys("F2 F2 x");
  Keyboard::Result r = kb.read(std::nullopt, {"FAK_GL", 120, "M_BROJ"});
  EXPECT_EQ(r.key, 'x');
  EXPECT_EQ(log, (std::vector<std::string>{"FAK_GL:120:M_BROJ", "inner -1"}));
  EXPECT_TRUE(kb.hotKeys().bound(keys::kF2));  // bound again afterwards
}

TEST(HotKeys, HandlerMayUnbindOrRebindItsOwnKey) {
  TestKit kit;
  HotKeys& hk = kit.console().hotKeys();
  int second = 0;
  hk.bind(keys::kF3, [&](HotKeyCall&) { hk.unbind(keys::kF3); });
  hk.bind(keys::kF4, [&](HotKeyCall&) { hk.bind(keys::kF4, [&](HotKeyCall&) { ++second; }); });
  const CallSite site{"T", 1, ""};
  HotKeyCall c3{keys::kF3, site}, c4{keys::kF4, site};
  EXPECT_TRUE(hk.run(keys::kF3, c3));
  EXPECT_FALSE(hk.bound(keys::kF3));
  EXPECT_TRUE(hk.run(keys::kF4, c4));
  EXPECT_TRUE(hk.run(keys::kF4, c4));
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(hk.run(keys::kF5, c4));
}

TEST(HotKeys, BindingComesBackWhenTheHandlerThrows) {
  TestKit kit;
  HotKeys& hk = kit.console().hotKeys();
  hk.bind(keys::kF9, [](HotKeyCall&) { throw std::runtime_error("boom"); });
  const CallSite site;
  HotKeyCall call{keys::kF9, site};
  EXPECT_THROW(hk.run(keys::kF9, call), std::runtime_error);
  EXPECT_TRUE(hk.bound(keys::kF9));
}

// The table as it stood comes back whole: a key bound since goes, one taken
// away comes back.
TEST(HotKeys, BindingsPutBackAsTheyWere) {
  TestKit kit;
  HotKeys& hk = kit.console().hotKeys();
  hk.bind(keys::kF7, [](HotKeyCall&) {});
  const HotKeys::Table before = hk.bindings();
  hk.unbind(keys::kF7);
  hk.bind(keys::kF2, [](HotKeyCall&) {});
  hk.restore(before);
  EXPECT_TRUE(hk.bound(keys::kF7));
  EXPECT_FALSE(hk.bound(keys::kF2));
}

// A check before every key may stop the read: the key stays for the next one.
TEST(Keyboard, ACheckBeforeTheKeyLeavesItWhenItThrows) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  kit.keys("a b");
  bool stop = false;
  kb.setBeforeTake([&] {
    if (std::exchange(stop, false)) throw std::runtime_error("stop");
  });
  EXPECT_EQ(kb.wait(std::nullopt), 'a');
  stop = true;
  EXPECT_THROW((void)kb.read(std::nullopt, {}), std::runtime_error);
  EXPECT_EQ(kb.wait(std::nullopt), 'b');
  kb.setBeforeTake({});
}

TEST(HotKeys, HandlerCanEndTheForm) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  kb.hotKeys().bind(keys::kAltS, [](HotKeyCall& c) { c.endForm = true; });
  kit.keys("Alt+S");
  Keyboard::Result r = kb.read(std::nullopt, {});
  EXPECT_TRUE(r.endForm);
  EXPECT_EQ(r.key, keys::kAltS);
  EXPECT_EQ(kb.lastKey(), keys::kAltS);
}

TEST(HotKeys, TimedReadKeepsItsDeadlineAcrossHandlers) {
  TestKit kit;
  Keyboard& kb = kit.console().keyboard();
  kb.hotKeys().bind(keys::kF7, [](HotKeyCall&) {});
  kit.pause(0.3).keys("F7").pause(0.5).keys("a");
  TimePoint start = kit.clock().now();
  EXPECT_EQ(kb.read(seconds(0.5), {}).key, 0);
  EXPECT_EQ(kit.clock().now() - start, 500ms);
}

}  // namespace
}  // namespace zolt::platform::console
