// tray_test.cpp - the real tiskal resident: under Xvfb with a notification
// area (icon docked, menu opened, a dropped print file reaches a private CUPS
// daemon, "/U" unloads it and the enabled bit is stored), and without any
// display ("/U" with an instance number leaves the other instance running).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/ui/tests/child_process.h"
#include "zolt/core/platform/os/process.h"

namespace tiskalo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

const std::string kTiskal = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal";

std::string Program(const char* name) { return zolt::platform::os::findProgram(name); }

class TiskalResident : public ::testing::Test {
 protected:
  TiskalResident() {
    ::mkdir(dir.File("run").c_str(), 0700);
    ::mkdir(dir.File("in").c_str(), 0700);
    // Both displays are emptied and the bus points to a missing socket, so tiskal has no display
    // or session bus unless a test sets DISPLAY. The runtime and config folders sit in the
    // temporary folder, which keeps instances and settings apart from other runs.
    env = {{"XDG_RUNTIME_DIR", dir.File("run")},
           {"XDG_CONFIG_HOME", dir.File("cfg")},
           {"DISPLAY", ""},
           {"WAYLAND_DISPLAY", ""},
           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
           {"QT_QPA_PLATFORM", ""}};
  }
  // Runs tiskal to its end; the time it took.
  std::chrono::milliseconds Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kTiskal};
    argv.insert(argv.end(), args.begin(), args.end());
    auto start = std::chrono::steady_clock::now();
    ChildProcess c(argv, env);
    // A child still running after 40 s fails the expectation, but the elapsed time is still
    // returned.
    EXPECT_TRUE(c.Wait(40s).has_value());
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
  // Returns the child without waiting for it, and the caller owns it.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kTiskal};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, env);
  }

  test::TempFolder dir;
  std::map<std::string, std::string> env;
};

TEST_F(TiskalResident, UnloadByInstanceNumberLeavesTheOtherRunning) {
  std::string pattern = dir.File("in") + "/*.dok";
  auto two = Start({"/R", "/ID2", "/S", pattern});
  auto three = Start({"/R", "/ID3", "/S", pattern});
  // The pause lets both residents start before the unload is sent.
  std::this_thread::sleep_for(300ms);
  auto took = Run({"/U", "/ID2"});
  EXPECT_TRUE(two->Wait(1s).has_value());
  EXPECT_LT(took, 10s) << "returned when number 2 ended, well before its 30 s limit";
  std::this_thread::sleep_for(1600ms);  // more than a tick: number 3 stays
  EXPECT_TRUE(three->Running());
  // A plain /U then unloads number 3, which must exit with status 0.
  Run({"/U"});
  EXPECT_EQ(three->Wait(2s), 0);
}

TEST_F(TiskalResident, TrayUnderXvfbPrintsDroppedFilesAndUnloads) {
  std::string xvfb = Program("Xvfb"), xdotool = Program("xdotool");
  const std::string trayHost = std::string(ZOLT_BINARY_DIR) + "/bin/tiskalo_tray_host";
  // Missing tools skip the test instead of failing it.
  if (xvfb.empty() || xdotool.empty() || !std::filesystem::exists(trayHost))
    GTEST_SKIP() << "Xvfb, xdotool or the test's notification area (libx11-dev) missing";
  test::PrivateCups cups({"trayq"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  // The children get the test process's CUPS_SERVER, so tiskal prints to the private daemon.
  env["CUPS_SERVER"] = std::getenv("CUPS_SERVER");

  // -displayfd 1 makes Xvfb write its display number to standard output: a line "1" becomes
  // DISPLAY ":1".
  ChildProcess x({xvfb, "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, env);
  auto number = x.ReadLine(10s);
  ASSERT_TRUE(number) << "Xvfb did not start";
  env["DISPLAY"] = ":" + *number;
  ChildProcess host({trayHost}, env);
  // READY means the tray selection is owned before tiskal starts, so its icon has somewhere to
  // dock.
  ASSERT_EQ(host.ReadLine(5s), "READY");

  // Processing enabled in the stored settings.
  std::string settings = dir.File("cfg") + "/tiskalo/settings.ini";
  CPrinting stored;
  // The settings are saved first and only then is the enabled state stored on top of them.
  ASSERT_EQ(shell::SaveSettings(stored, settings), 1);
  stored.m_bEnabled = 1;
  shell::SaveEnabledState(stored, settings);

  auto tiskal = Start({"/TRAY", "/S", "/RAW", "/SEL'trayq'", dir.File("in") + "/*.dok"});
  auto docked = host.ReadLine(10s);
  ASSERT_TRUE(docked && docked->rfind("DOCKED ", 0) == 0) << (docked ? *docked : "no icon");
  // Removing the seven characters of "DOCKED " leaves the decimal icon window id.
  std::string icon = docked->substr(7);

  // The invoice text holds CRLF line ends and a form feed, and the job must reach the queue byte
  // for byte unchanged.
  std::string bytes = "RACUN 1734\r\nIznos: 100,00\r\n\x0c";
  dir.Write("in/1734.dok", bytes);
  auto jobs = cups.Jobs("trayq", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], bytes);

  // The right button opens the menu; its second item disables processing.
  auto xdo = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{xdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess c(argv, env);
    return c.Wait(5s);
  };
  // The point (8, 8) lies inside the 24×24 icon.
  ASSERT_EQ(xdo({"mousemove", "--window", icon, "8", "8"}), 0);
  ASSERT_EQ(xdo({"click", "3"}), 0);
  std::this_thread::sleep_for(400ms);
  // xdotool search exits with 0 only when a visible window of class tiskal exists.
  ASSERT_EQ(xdo({"search", "--onlyvisible", "--class", "tiskal"}), 0) << "no menu window";
  ASSERT_EQ(xdo({"key", "Down", "Down", "Return"}), 0);
  std::this_thread::sleep_for(300ms);

  auto took = Run({"/U"});
  // The unload must return in under 2.6 s.
  EXPECT_LT(took, 2600ms);
  EXPECT_EQ(tiskal->Wait(2s), 0);
  auto gone = host.ReadLine(2s);
  // The tray host reports the same window id that it docked.
  EXPECT_EQ(gone, "GONE " + icon);
  CPrinting back;
  shell::LoadSettings(back, settings);
  EXPECT_EQ(back.m_bEnabled, 0) << "the menu's Disable, stored at the end";

  // Started again it is disabled; a double-click enables it, and the end of
  // the session (SIGTERM) stores that.
  tiskal = Start({"/TRAY", "/S", "/RAW", "/SEL'trayq'", dir.File("in") + "/*.dok"});
  docked = host.ReadLine(10s);
  ASSERT_TRUE(docked && docked->rfind("DOCKED ", 0) == 0);
  icon = docked->substr(7);
  ASSERT_EQ(xdo({"mousemove", "--window", icon, "8", "8"}), 0);
  // Button 1 is clicked twice, 60 ms apart, to make a double-click.
  ASSERT_EQ(xdo({"click", "--repeat", "2", "--delay", "60", "1"}), 0);
  std::this_thread::sleep_for(300ms);
  ::kill(tiskal->pid(), SIGTERM);
  // After SIGTERM tiskal must exit with status 0 within 3 s, and the enabled state read back must
  // be 1.
  EXPECT_EQ(tiskal->Wait(3s), 0);
  shell::LoadSettings(back, settings);
  EXPECT_EQ(back.m_bEnabled, 1);
}

}  // namespace
}  // namespace tiskalo
