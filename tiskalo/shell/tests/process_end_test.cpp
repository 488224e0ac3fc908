// process_end_test.cpp - the real tiskal ended from outside: a resident
// killed after a Save of its configuration starts again as it was; a
// headless resident ended by SIGTERM or SIGINT ends cleanly; a one-shot
// print ended by a signal leaves no job behind in the spooler.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <cups/cups.h>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/ui/tests/child_process.h"

namespace tiskalo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

const std::string kTiskal = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal";

class TiskalEnded : public ::testing::Test {
 protected:
  TiskalEnded() {
    ::mkdir(dir.File("run").c_str(), 0700);
    ::mkdir(dir.File("in").c_str(), 0700);
    env = {{"XDG_RUNTIME_DIR", dir.File("run")},
           {"XDG_CONFIG_HOME", dir.File("cfg")},
           {"DISPLAY", ""},
           {"WAYLAND_DISPLAY", ""},
           {"QT_QPA_PLATFORM", ""}};
  }
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kTiskal};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, env);
  }
  // The instance files in the runtime folder.
  std::vector<std::string> InstanceFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("run/tiskalo"), ec))
      names.push_back(e.path().filename().string());
    return names;
  }
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }

  test::TempFolder dir;
  std::map<std::string, std::string> env;
};

// Configure -> Save on a running tray instance, then a crash: started again
// it converts files as before instead of sitting there disabled.
TEST_F(TiskalEnded, EnabledStateSurvivesAKillAfterASave) {
  const std::string settings = dir.File("cfg") + "/tiskalo/settings.ini";
  CPrinting stored;
  stored.m_szInput = dir.File("in") + "/*.dok";
  stored.m_bPdf = 1;
  stored.m_bEnabled = 1;
  ASSERT_EQ(shell::SaveSettings(stored, settings), 1);
  shell::SaveEnabledState(stored, settings);  // as a clean end leaves it

  auto tiskal = Start({"/TRAY", "/S"});
  ASSERT_TRUE(WaitFor([&] { return InstanceFiles().size() == 1; }, 5s));
  // The configuration's Save writes the ten values as the running instance has them.
  CPrinting running;
  shell::LoadSettings(running, settings);
  ASSERT_EQ(running.m_bEnabled, 1);
  ASSERT_EQ(shell::SaveSettings(running, settings), 1);
  ::kill(tiskal->pid(), SIGKILL);
  ASSERT_TRUE(tiskal->Wait(2s).has_value());

  tiskal = Start({"/TRAY", "/S"});
  dir.Write("in/1.dok", "RACUN 1\r\n\f");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.File("in/1.PDF")); }, 5s))
      << "the bridge came back disabled";
  ::kill(tiskal->pid(), SIGTERM);
  EXPECT_EQ(tiskal->Wait(3s), 0);
}

// SIGTERM (a service manager, "kill") and SIGINT (Ctrl+C) end a resident
// without a display as "/U" does: status 0, the enabled bit stored, no
// instance files left.
TEST_F(TiskalEnded, HeadlessResidentEndsCleanlyOnSignals) {
  const std::string settings = dir.File("cfg") + "/tiskalo/settings.ini";
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    CPrinting stored;
    ASSERT_EQ(shell::SaveSettings(stored, settings), 1);
    auto tiskal = Start({"/TRAY", "/S", "/ID7", dir.File("in") + "/*.dok"});
    ASSERT_TRUE(WaitFor([&] { return InstanceFiles().size() == 2; }, 5s));
    std::this_thread::sleep_for(500ms);  // into its first pass
    // Cleared behind the running instance's back: only its end writes it again.
    stored.m_bEnabled = 0;
    shell::SaveEnabledState(stored, settings);
    ::kill(tiskal->pid(), signal);
    EXPECT_EQ(tiskal->Wait(3s), 0);
    EXPECT_EQ(InstanceFiles(), std::vector<std::string>{});
    CPrinting back;
    shell::LoadSettings(back, settings);
    EXPECT_EQ(back.m_bEnabled, 1) << "the enabled bit is stored at the end";
  }
  // A plain resident ("/R") ends the same way; "/U" then finds nothing.
  auto tiskal = Start({"/R", "/S", dir.File("in") + "/*.dok"});
  ASSERT_TRUE(WaitFor([&] { return InstanceFiles().size() == 1; }, 5s));
  ::kill(tiskal->pid(), SIGTERM);
  EXPECT_EQ(tiskal->Wait(3s), 0);
  EXPECT_EQ(InstanceFiles(), std::vector<std::string>{});
}

// The jobs of a queue that are neither done nor cancelled.
std::vector<int> UnfinishedJobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<int> open;
  for (int i = 0; i < n; ++i)
    if (jobs[i].state <= IPP_JSTATE_STOPPED) open.push_back(jobs[i].id);
  cupsFreeJobs(n, jobs);
  return open;
}

TEST_F(TiskalEnded, OneShotPrintEndedBySignalCancelsItsJob) {
  test::PrivateCups cups({"sigq"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  env["CUPS_SERVER"] = std::getenv("CUPS_SERVER");
  // Long enough to be still sending when the signal comes.
  std::string report;
  for (int page = 1; page <= 3000; ++page) {
    for (int line = 1; line <= 60; ++line)
      report += "Stranica " + std::to_string(page) + " redak " + std::to_string(line) + "  Artikl 12345  kom 7\r\n";
    report += "\f";
  }
  dir.Write("in/dugo.dok", report);
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    auto tiskal = Start({"/S", "/SEL'sigq'", dir.File("in/dugo.dok")});
    ASSERT_TRUE(WaitFor([] { return !UnfinishedJobs("sigq").empty(); }, 30s)) << "no job was started";
    ::kill(tiskal->pid(), signal);
    const auto status = tiskal->Wait(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + signal) << "ended by the signal";
    EXPECT_TRUE(WaitFor([] { return UnfinishedJobs("sigq").empty(); }, 5s)) << "a job is left in the queue";
  }
}

}  // namespace
}  // namespace tiskalo
