// demo_tmux.h - the common set-up of the end-to-end tests that drive zolt23w
// under tmux on a private copy of the test demo, with the programs of the
// build first on the PATH and tables read back through python3-dbf.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/warehouse/tests/run_command.h"

namespace zolt::warehouse::testing {

class DemoTmuxTest : public ::testing::Test {
 protected:
  // Skips without tmux or python3-dbf (and pdftotext when asked); copies the
  // demo into a folder named by `tag`; `program` is the build's program the
  // test drives. Callers return when IsSkipped().
  void prepare(const std::string& tag, bool needsPdftotext = false, const std::string& program = "zolt23w") {
    namespace fs = std::filesystem;
    using platform::console::testing::TmuxDriver;
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    if (runCommand("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1; echo $?").rfind('0', 0) != 0)
      GTEST_SKIP() << "python3-dbf is not installed";
    if (needsPdftotext && runCommand("command -v pdftotext >/dev/null; echo $?").rfind('0', 0) != 0)
      GTEST_SKIP() << "pdftotext is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/" + program;
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-" + tag + "-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    tmux_ = std::make_unique<TmuxDriver>(dir_);
  }
  // Drive letters mapped to folders of the test's own (created), e.g. {"A"}:
  // the server the driver starts later inherits them.
  void mapDrives(const std::vector<std::string>& letters) {
    std::string drives;
    for (const std::string& d : letters) {
      std::filesystem::create_directories(dir_ / d);
      drives += (drives.empty() ? "" : ";") + d + "=" + (dir_ / d).string();
    }
    ::setenv("ZOLT_DRIVES", drives.c_str(), 1);
  }
  void TearDown() override {
    tmux_.reset();
    ::unsetenv("ZOLT_DRIVES");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string pane() { return tmux_->pane(s_); }
  void send(const std::string& keys) { tmux_->send(s_, keys); }
  void type(const std::string& text) { tmux_->type(s_, text); }
  bool waitFor(const std::string& text, bool present = true) { return tmux_->waitFor(s_, text, present); }
  // A lone Escape is told from the start of a key sequence by a short pause.
  void esc() {
    send("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::filesystem::path dbf() const { return dir_ / "demo" / "JADRAN" / "DBF"; }
  // From the output menu: ">PDF" under `name`; the PDF once the bridge has
  // written it (empty when it never came), checked with qpdf.
  std::filesystem::path toPdf(const std::string& name) {
    if (!waitFor(">PDF")) return {};
    send("Right");
    send("Right");
    send("Enter");
    if (!waitFor("Naziv datoteke")) return {};
    type(name);
    send("Enter");
    const std::filesystem::path pdf = dir_ / "demo" / "PDF" / (name + ".PDF");
    for (int i = 0; i < 150 && !std::filesystem::exists(pdf); ++i) ::usleep(100000);
    if (!std::filesystem::exists(pdf)) return {};
    EXPECT_EQ(runCommand("qpdf --check " + pdf.string() + " >/dev/null 2>&1; echo $?"), "0\n") << pdf;
    return pdf;
  }
  static std::string pdfText(const std::filesystem::path& pdf) {
    return runCommand("pdftotext -enc UTF-8 -layout " + pdf.string() + " - 2>&1");
  }
  // A python3-dbf expression over the live rows `rows` (or the table `t`) of
  // a table of the demo company's folder.
  std::string py(const std::string& table, const std::string& expression) {
    const std::string file = (dir_ / "demo" / "JADRAN" / "DBF" / table).string();
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); rows=[r for r in t if not dbf.is_deleted(r)]; print(" +
                      expression + "); t.close()\" 2>&1");
  }

  std::string s_ = "t";
  std::string program_;
  std::filesystem::path dir_;
  std::unique_ptr<platform::console::testing::TmuxDriver> tmux_;
};

}  // namespace zolt::warehouse::testing
