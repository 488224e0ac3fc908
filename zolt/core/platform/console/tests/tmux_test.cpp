// End to end on a real terminal: platform-demo under tmux (80 x 25), keys
// sent with send-keys, the pane read back with capture-pane. Skipped when
// tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "zolt/core/platform/console/tests/tmux_driver.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;

// Each test gets its own tmux server, in a temporary folder named by process id, running
// platform-demo in session "0"; the helpers below all target that session.
class TmuxDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    // When tmux is missing the test is skipped before dir_ is set, so TearDown removes no folder
    // and resets an empty driver.
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string demo = std::string(ZOLT_BINARY_DIR) + "/bin/platform-demo";
    ASSERT_TRUE(fs::exists(demo)) << demo;
    dir_ = fs::temp_directory_path() / ("zolt-tmux-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    tmux_ = std::make_unique<TmuxDriver>(dir_);
    // start() returns false when new-session exits non-zero, but it marks the driver started
    // either way, so the destructor still kills the server.
    ASSERT_TRUE(tmux_->start("0", demo)) << "tmux did not start";
  }
  void TearDown() override {
    // The driver goes first: its destructor kills the server whose socket lives in dir_, and only
    // then is the folder removed.
    tmux_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string pane() { return tmux_->pane("0"); }
  void send(const std::string& keys) { tmux_->send("0", keys); }
  bool waitFor(const std::string& text, bool present = true) { return tmux_->waitFor("0", text, present); }
  std::string format(const std::string& f) { return tmux_->format("0", f); }

  fs::path dir_;
  std::unique_ptr<TmuxDriver> tmux_;
};

TEST_F(TmuxDemo, MenuBoxesLettersKeysAndAlert) {
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  std::string screen = pane();
  // The session runs with LANG=C.UTF-8, so box frames and accented letters must reach the pane as
  // their Unicode characters.
  EXPECT_NE(screen.find("╔═════"), std::string::npos) << screen;
  EXPECT_NE(screen.find("┌─────"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│   Skladište"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ČĆĐŠŽ čćđšž"), std::string::npos) << screen;

  send("Down");
  EXPECT_TRUE(waitFor("Robno knjigovodstvo")) << pane();

  // Keys decoded from what tmux sends, shown by the demo's hot keys.
  const std::pair<const char*, const char*> keys[] = {
      {"C-F2", "-21 (Ctrl+F2)"}, {"M-s", "287 (Alt+S)"}, {"S-F3", "-12 (Shift+F3)"},
      {"C-NPage", "30 (Ctrl+PgDn)"}, {"F12", "-41 (F12)"}, {"C-q", "17 (Ctrl+Q)"}, {"C-o", "15 (Ctrl+O)"},
      {"C-z", "26 (Ctrl+Left)"}};  // Ctrl+Z shares its code with Ctrl+Left
  // Each key's shown code is awaited before the next key is sent, so one key's result is never
  // read as another's; for example "C-F2" must show "-21 (Ctrl+F2)", the code the test kit gives
  // for Ctrl+F2.
  for (const auto& [key, shown] : keys) {
    send(key);
    EXPECT_TRUE(waitFor(std::string("Zadnja tipka: ") + shown)) << key << "\n" << pane();
  }

  // A hot key opens an alert box over the menu; Esc closes it.
  send("F2");
  ASSERT_TRUE(waitFor("(vruća tipka)")) << pane();
  send("Escape");
  // With present false the wait succeeds once the alert text has left the pane, within 5 s.
  ASSERT_TRUE(waitFor("(vruća tipka)", false)) << pane();

  // Keys sent without a wait between them still arrive in the order sent.
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Šđčćž ŠĐČĆŽ")) << pane();
  send("Right");
  send("Enter");
  EXPECT_TRUE(waitFor("Gumb: 2")) << pane();

  send("Escape");
  // waitEnded polls has-session until the session is gone, which here happens once the demo exits
  // and its pane closes.
  EXPECT_TRUE(tmux_->waitEnded("0")) << "Esc did not end the demo\n" << pane();
}

}  // namespace

namespace {

TEST_F(TmuxDemo, NoticeWhileTooSmallAndRedrawAfterResize) {
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  // 60 x 20 is below the 80 x 25 the session was started with, and the demo must replace its menu
  // with the notice.
  tmux_->tmux({"resize-window", "-t", "0", "-x", "60", "-y", "20"}, nullptr, false);
  ASSERT_TRUE(waitFor("Prozor je premalen")) << pane();
  EXPECT_EQ(pane().find("Adresar"), std::string::npos);
  // Back at 80 x 25 the whole screen, letters included, must be drawn again and the notice gone.
  tmux_->tmux({"resize-window", "-t", "0", "-x", "80", "-y", "25"}, nullptr, false);
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  EXPECT_NE(pane().find("ČĆĐŠŽ čćđšž"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("Prozor je premalen"), std::string::npos);
}

TEST_F(TmuxDemo, TerminalRestoredOnSigterm) {
  // remain-on-exit keeps the pane after its process dies, so pane_dead, pane_dead_status and
  // alternate_on can still be read; -g changes only this private server.
  tmux_->tmux({"set-option", "-g", "remain-on-exit", "on"}, nullptr, false);
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  EXPECT_EQ(format("#{alternate_on}"), "1");
  // start() runs the demo through env, which replaces itself with the program, so pane_pid is the
  // demo's process.
  pid_t pid = static_cast<pid_t>(std::stol(format("#{pane_pid}")));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  bool dead = false;
  // Same budget as the driver's poll: 250 checks 20 ms apart, 5 s at most.
  for (int i = 0; i < 250 && !dead; ++i) {
    dead = format("#{pane_dead}") == "1";
    if (!dead) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(dead);
  EXPECT_EQ(format("#{alternate_on}"), "0");  // the restore left the alternate screen
  EXPECT_EQ(pane().find("Adresar"), std::string::npos);
  EXPECT_EQ(format("#{pane_dead_status}"), "");  // ended by the signal, not by exit()
}

}  // namespace
