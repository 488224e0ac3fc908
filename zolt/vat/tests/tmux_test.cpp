// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo
// company, "Fakture" -> "Knjiga izl. rač." -> "Pregled/ispis" for the
// business year, the book sent to PDF through the real print bridge and
// read back with pdftotext; the book's rows read with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/warehouse/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::warehouse::testing::runCommand;

class BookTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    if (runCommand("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1; echo $?").rfind('0', 0) != 0)
      GTEST_SKIP() << "python3-dbf is not installed";
    if (runCommand("command -v pdftotext >/dev/null; echo $?").rfind('0', 0) != 0)
      GTEST_SKIP() << "pdftotext is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/zolt23w";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-kir-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    tmux_ = std::make_unique<TmuxDriver>(dir_);
  }
  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string pane() { return tmux_->pane(s_); }
  void send(const std::string& keys) { tmux_->send(s_, keys); }
  void type(const std::string& text) { tmux_->type(s_, text); }
  bool waitFor(const std::string& text) { return tmux_->waitFor(s_, text); }
  std::string py(const std::string& table, const std::string& expression) {
    const std::string file = (dir_ / "demo" / "JADRAN" / "DBF" / table).string();
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file +
                      "', codepage='cp852'); t.open(); print(" + expression + "); t.close()\" 2>&1");
  }

  const std::string s_ = "k";
  std::string program_;
  fs::path dir_;
  std::unique_ptr<TmuxDriver> tmux_;
};

TEST_F(BookTmux, BookOfTheYearToPdf) {
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Knjiga izl. rač.")) << pane();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
  // Numbers 1 to 99999, the business year from 1 January, only paid: N.
  send("Enter");
  send("Enter");
  type("010126");
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  send("Right");
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Naziv datoteke")) << pane();
  type("knjiga");
  send("Enter");
  const fs::path pdf = dir_ / "demo" / "PDF" / "knjiga.PDF";
  for (int i = 0; i < 100 && !fs::exists(pdf); ++i) ::usleep(100000);
  ASSERT_TRUE(fs::exists(pdf)) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Escape");

  const std::string text = runCommand("pdftotext -enc UTF-8 -layout " + pdf.string() + " - 2>&1");
  EXPECT_NE(text.find("KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos) << text;
  EXPECT_NE(text.find("Obrazac I-RA"), std::string::npos) << text;
  EXPECT_NE(text.find("SVEUKUPNO"), std::string::npos) << text;
  // Every live row of this year's book is printed (its customer is on the page).
  const std::string rows = py("KIR.dbf", "'|'.join(r.kupac.strip()[:20] for r in t if not dbf.is_deleted(r) and r.datum and r.datum.year == 2026)");
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t bar = rows.find('|', start);
    if (bar == std::string::npos) bar = rows.find('\n', start);
    const std::string who = rows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!who.empty()) EXPECT_NE(text.find(who.substr(0, 12)), std::string::npos) << who;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

}  // namespace
