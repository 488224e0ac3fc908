// e2e_support.h - what the end-to-end report tests share: a private CUPS
// daemon with a capture backend, outside tools run with their output kept,
// environment variables set for one test, and a demo-company fixture whose
// settings come from its SETUP table and whose "tiskal" is the real one.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/net.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"

extern char** environ;

namespace zolt::core::testing::e2e {

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An outside program's exit status and its standard output and error together.
struct ToolRun {
  int status = -1;  // -1: not started or killed
  std::string output;
};

inline ToolRun runTool(std::vector<std::string> argv) {
  ToolRun r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  ::posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (started != 0) return r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

inline bool haveTool(const char* name) { return !platform::os::findProgram(name).empty(); }

// The share of dark pixels on the first page of a PDF rasterised by poppler
// at 72 dpi; nullopt when pdftoppm fails or its picture cannot be read.
inline std::optional<double> inkShare(const std::string& pdfPath) {
  const std::string prefix = pdfPath + "-page";
  if (runTool({"pdftoppm", "-r", "72", "-gray", "-singlefile", "-f", "1", "-l", "1", pdfPath, prefix}).status != 0)
    return std::nullopt;
  const std::string pgm = fileBytes(prefix + ".pgm");
  std::filesystem::remove(prefix + ".pgm");
  // "P5", width, height, maximum value, each followed by one blank, then the pixels.
  std::size_t pos = 0;
  int fields[3] = {};
  if (pgm.rfind("P5", 0) != 0) return std::nullopt;
  pos = 2;
  for (int& f : fields) {
    while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
    while (pos < pgm.size() && std::isdigit(static_cast<unsigned char>(pgm[pos]))) f = f * 10 + (pgm[pos++] - '0');
  }
  ++pos;
  const std::size_t pixels = static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]);
  if (pixels == 0 || fields[2] != 255 || pgm.size() < pos + pixels) return std::nullopt;
  std::size_t dark = 0;
  for (std::size_t i = 0; i < pixels; ++i) dark += static_cast<unsigned char>(pgm[pos + i]) < 128;
  return static_cast<double>(dark) / static_cast<double>(pixels);
}

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

using tiskalo::test::PrivateCups;

// The report switches (M_TISKOV1) of these tests, as the session reads them
// (trimmed, one blank after): the shipped kind of setting with a small custom
// paper (80 x 50 mm), so that a rendered page costs little; the bridge
// renders at 600 dpi and has no switch for less.
inline const std::string kTestSwitches = "/LINES /LEFT0.2 /TOP0.2 /F'Lucida Console' /PAGE800x500 ";

// The demo company as the working folder, its settings read from its SETUP
// table the way a company session reads them, printer control strings
// evaluated, and the real print bridge first on PATH. No display: the bridge
// neither shows message windows nor opens what it writes. Its settings file
// is looked for under the working folder ("config/tiskalo/settings.ini").
class ReportE2eTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    const char* path = std::getenv("PATH");
    env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>(
        "PATH", std::string(ZOLT_BINARY_DIR) + "/bin:" + (path ? path : "/usr/bin:/bin")));
    // The bridge's own settings file: none unless a test writes one.
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string()));
    ASSERT_EQ(platform::os::findProgram("tiskal.exe"), std::string(ZOLT_BINARY_DIR) + "/bin/tiskal")
        << "the print bridge is built beside the tests";
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    declareSettings();
    setVarText("DBFVAR", "JADRAN\\DBF");
    setVarText("DBF2VAR", "JADRAN\\DBF2");
    setVarText("MEMVAR", "MEM");
    setVar("INT_LIST", platform::Value::logical(true));
    ASSERT_TRUE(SETUP_MIGRACIJA()) << "SETUP gets the print-bridge switch fields";
  }
  void TearDown() override {
    if (!previous_.empty()) DemoTest::TearDown();  // not when skipped before SetUp
    env_.clear();
  }

  // Stores the print mode and the report switches in SETUP, as the settings
  // screen does, and reads the settings as a company session does.
  void settings(const std::string& printMode, const std::string& switches = kTestSwitches) {
    namespace tb = platform::tables;
    tb::WorkAreas& wa = tb::workAreas();
    (void)wa.select(0);
    ASSERT_TRUE(NET_USE(joinWin(varText("DBF2VAR"), "SETUP")));
    tb::WorkArea& setup = wa.current();
    ASSERT_TRUE(setup.goTop().isOk());
    ASSERT_TRUE(REC_LOCK());
    ASSERT_TRUE(setup.replace("IPNB", platform::Value::character(printMode)).isOk());
    ASSERT_TRUE(setup.replace("TISKOV1", platform::Value::character(" " + switches)).isOk());
    ASSERT_TRUE(setup.commit().isOk());
    (void)setup.unlock();
    readSettings();
    ASSERT_TRUE(wa.close(setup.number()).isOk());
  }

  // A short report as a back-office report writes one: a heading between the
  // settings' bold-face control strings, national letters and a box in code
  // page 852. `lead` goes first on the first row (an in-band block, say).
  void writeReport(const std::string& lead = "") {
    ASSERT_TRUE(PRIPREMA());
    platform::console::Console& c = platform::console::console();
    const std::string heading = t852("RAČUN br. 17");
    c.say(0, 0, lead + c.controlString(varText("SIROKI")) + heading + c.controlString(varText("NORMAL2")));
    c.say(2, 0, t852("┌───────────────┐"));
    c.say(3, 0, t852("│ Šđčćž ŠĐČĆŽ   │"));
    c.say(4, 0, t852("└───────────────┘"));
    c.lineOut(t852("Kupac: Đuro Žagar"));
  }

  // The bytes writeReport() must leave in the print file (the demo ends every
  // report with an eject).
  static std::string expectedReport(const std::string& lead = "") {
    return lead + "\x1b" "E" + t852("RAČUN br. 17") + "\x1b" "F" "\r\n\r\n" + t852("┌───────────────┐") + "\r\n" +
           t852("│ Šđčćž ŠĐČĆŽ   │") + "\r\n" + t852("└───────────────┘") + "\r\n" + t852("Kupac: Đuro Žagar") +
           "\f\r";
  }

  // The output menu: the item `moves` Right keys along and Enter (for ">PDF"
  // then `pdfName` and Enter); no message may follow on row 24; then Esc.
  void route(const char* moves, std::optional<std::string> pdfName = std::nullopt) {
    kit().check("output menu", [](const platform::console::Screen& s) {
      return s.rowText(22).find("Izmjene") != std::string::npos ? std::string() : "row 22: " + s.rowText(22);
    });
    kit().keys(moves).keys("Enter");
    if (pdfName) kit().type(*pdfName).keys("Enter");
    kit().check("no message on row 24", [](const platform::console::Screen& s) {
      const std::string r = s.rowText(24);
      return r.find_first_not_of(' ') == std::string::npos ? std::string() : "row 24: " + r;
    });
    kit().keys("Esc");
    POZOR2();
    expectScriptClean();
    EXPECT_TRUE(kit().scriptDone());
  }

  // The bridge's settings file lets in-band blocks set every switch, not
  // only the page layout.
  void trustInBandBlocks() {
    std::filesystem::create_directories(dir_ / "config/tiskalo");
    std::ofstream(dir_ / "config/tiskalo/settings.ini") << "[Options]\nInBandAllSwitches=1\n";
  }

  static constexpr const char* kPrinterItem = "Right";
  static constexpr const char* kPdfItem = "Right Right";

 private:
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace zolt::core::testing::e2e
