// tmux_test.cpp - end to end on a real terminal: zolt23w under tmux (80 x 25)
// in a copy of the demo company (build/test-demo: the demo with the lowest
// password cost); log in, walk the main menu and "Dokumenti",
// check that a second start in the same folder is refused, leave with
// "Kraj". Skipped when tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "zolt/core/platform/console/tests/tmux_driver.h"

#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;

class SpineTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/zolt23w";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-spine-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    tmux_ = std::make_unique<TmuxDriver>(dir_);
  }
  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Starts zolt23w in the demo folder in a new tmux session.
  void start(const std::string& s) { ASSERT_TRUE(tmux_->start(s, program_, (dir_ / "demo").string())); }
  std::string pane(const std::string& s) { return tmux_->pane(s); }
  void send(const std::string& s, const std::string& keys) { tmux_->send(s, keys); }
  void type(const std::string& s, const std::string& text) { tmux_->type(s, text); }
  bool waitFor(const std::string& s, const std::string& text) { return tmux_->waitFor(s, text); }
  bool ended(const std::string& s) { return tmux_->waitEnded(s); }

  std::string program_;
  fs::path dir_;
  std::unique_ptr<TmuxDriver> tmux_;
};

TEST_F(SpineTmux, LoginMainMenuDocumentsSecondStartAndKraj) {
  const std::string a = "a";
  start(a);
  ASSERT_TRUE(waitFor(a, "Naziv korisnika")) << pane(a);
  EXPECT_NE(pane(a).find("PROBA"), std::string::npos);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "P R I J A V A")) << pane(a);
  type(a, "ANA");
  send(a, "Enter");
  type(a, "ana1");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
  EXPECT_NE(pane(a).find("JADRAN TRGOVINA"), std::string::npos);

  // A module that is not there yet: a notice, then the menu again.
  send(a, "Down");
  send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "(KAL_GL)")) << pane(a);
  send(a, "Enter");
  // "Dokumenti" and one of its items.
  for (int i = 0; i < 2; ++i) send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Otpremnice")) << pane(a);
  send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "(IZD_GL)")) << pane(a);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Završetak rada")) << pane(a);

  // A second copy in the same folder is refused.
  const std::string b = "b";
  start(b);
  ASSERT_TRUE(waitFor(b, "PROGRAM JE VEC POKRENUT!")) << pane(b);
  send(b, "Enter");
  EXPECT_TRUE(ended(b)) << pane(b);

  // Esc moves to "Kraj"; with the second company PROBA the program ends.
  send(a, "Escape");
  // A lone Escape is told from the start of a key sequence by a short pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  send(a, "Enter");
  EXPECT_TRUE(ended(a)) << pane(a);
  zolt::core::SingleInstance after;
  EXPECT_TRUE(after.acquire((dir_ / "demo" / zolt::core::kSingleInstanceFile).string()))
      << "the single-instance file is released";
}

}  // namespace
