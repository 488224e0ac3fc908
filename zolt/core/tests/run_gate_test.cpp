// run_gate_test.cpp - the company's run gate between stations, each a
// process of its own: a run waits while a backup copies and goes on by
// itself, a backup waits for the runs going on (Esc gives it up), a run
// beginning behind a waiting backup waits for it, a circle through a table
// held outside a run resolves by itself, and a station killed while it
// holds the gate lets it go.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "demo_fixture.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/run_gate.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Another station: a child process running `body`, which says 'h' on the
// pipe once it holds what it takes.
class Station {
 public:
  explicit Station(const std::function<void(int say)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      body(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~Station() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)finish();
    }
    if (fd_ >= 0) ::close(fd_);
  }
  // Whether it said it holds within `ms` (-1: whenever it does, or ends).
  bool heard(int ms = -1) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return false;
    char c = 0;
    return ::read(fd_, &c, 1) == 1 && c == 'h';
  }
  void kill() { ::kill(pid_, SIGKILL); }
  int finish() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

void say(int fd) { (void)!::write(fd, "h", 1); }

class RunGate : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("DBFVAR", "JADRAN\\DBF");
    folder_ = platform::os::mapPathForOpen("JADRAN\\DBF");
    kit().backend().setIdleLimit(std::chrono::hours(24));  // the other station runs in real time
  }
  static long msSince(Clock::time_point t) {
    return long(std::chrono::duration_cast<milliseconds>(Clock::now() - t).count());
  }
  std::string folder_;
};

// The backup holds the gate for 400 ms: the run waits with the message on
// row 24, an Esc does not let it write meanwhile, and it goes on by itself.
TEST_F(RunGate, ARunWaitsWhileABackupCopiesAndGoesOnByItself) {
  Station backup([this](int fd) {
    BackupGate g;
    if (!g.take(folder_)) ::_exit(1);
    say(fd);
    std::this_thread::sleep_for(milliseconds(400));
  });
  ASSERT_TRUE(backup.heard());
  kit().expectRowContains(24, "NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM").keys("Esc");
  const Clock::time_point start = Clock::now();
  {
    RunGateHold run;
    EXPECT_GE(msSince(start), 250) << "the run began while the backup copied";
  }
  EXPECT_EQ(backup.finish(), 0);
  expectScriptClean();
  EXPECT_EQ(row(24).find("NETKO"), std::string::npos) << "row 24 given back";
}

// A run going on: the backup waits with the message; Esc gives it up and
// nothing is left held; taken again, it has the gate once the run has ended.
TEST_F(RunGate, TheBackupWaitsForTheRunsGoingOnAndEscGivesItUp) {
  Station run([](int fd) {
    RunGateHold hold;
    say(fd);
    std::this_thread::sleep_for(milliseconds(1500));
  });
  ASSERT_TRUE(run.heard());
  kit().pause(1.0).expectRowContains(24, "NETKO JE ZAUZEO DATOTEKU").keys("Esc");
  {
    BackupGate g;
    EXPECT_FALSE(g.take(folder_));
  }
  expectScriptClean();
  {
    RunGateHold other;  // the backup given up holds back no run
  }
  const Clock::time_point start = Clock::now();
  BackupGate g;
  EXPECT_TRUE(g.take(folder_));
  EXPECT_GE(msSince(start), 100);
  EXPECT_EQ(run.finish(), 0);
}

// A backup waits for a run of a station that then dies: a run beginning
// meanwhile waits behind the backup (so a busy company cannot outrun it),
// the dead station's hold goes with it, and the new run begins once the
// backup has copied.
TEST_F(RunGate, ARunBehindAWaitingBackupWaitsAndAKilledStationLetsTheGateGo) {
  Station dying([](int fd) {
    RunGateHold hold;
    say(fd);
    std::this_thread::sleep_for(std::chrono::seconds(60));
  });
  ASSERT_TRUE(dying.heard());
  Station backup([this](int fd) {
    BackupGate g;
    if (!g.take(folder_)) ::_exit(1);
    say(fd);
    std::this_thread::sleep_for(milliseconds(300));
  });
  std::this_thread::sleep_for(milliseconds(150));  // the backup waits for the dying station
  std::thread killer([&dying] {
    std::this_thread::sleep_for(milliseconds(300));
    dying.kill();
  });
  const Clock::time_point start = Clock::now();
  {
    RunGateHold run;
    EXPECT_GE(msSince(start), 500) << "the run went ahead of the waiting backup";
  }
  killer.join();
  EXPECT_TRUE(backup.heard());
  EXPECT_EQ(backup.finish(), 0);
}

// A circle through a table held outside a run: station A's run waits for
// the book station B holds for itself, B then begins a run behind the
// waiting backup and lets the book go only once that run is through. The
// backup lets queued runs in after a while, so it all ends without a key,
// and the backup still copies only once A's run has ended.
TEST_F(RunGate, ABackupWaitingForARunThatWaitsForAQueuedStationEndsByItself) {
  const std::string book = folder_ + "/KIR.dbf";
  const std::string ended = folder_ + "/A_ENDED";
  Station b([&book](int fd) {
    platform::tables::WorkAreas own;
    if (!own.use(book, {.alias = "KIR", .share = platform::tables::lock::Share::Exclusive}).isOk()) ::_exit(1);
    say(fd);
    std::this_thread::sleep_for(milliseconds(500));  // the backup waits for A by now
    const Clock::time_point queued = Clock::now();
    { RunGateHold run; }
    if (msSince(queued) > 4000) ::_exit(3);  // let in after the backup's 1.5 s, not much later
    (void)own.closeAll();  // the screen left
  });
  ASSERT_TRUE(b.heard());
  Station a([&book, &ended](int fd) {
    RunGateHold run;
    say(fd);
    const Clock::time_point start = Clock::now();
    platform::tables::WorkAreas mine;
    while (!mine.use(book, {.alias = "KIR"}).isOk()) {
      if (msSince(start) > 20000) ::_exit(1);
      std::this_thread::sleep_for(milliseconds(20));
    }
    (void)mine.closeAll();
    std::ofstream(ended) << "x";
  });
  ASSERT_TRUE(a.heard());
  const Clock::time_point start = Clock::now();
  Station backup([this, &ended](int fd) {
    BackupGate g;
    if (!g.take(folder_)) ::_exit(1);
    if (!std::filesystem::exists(ended)) ::_exit(2);  // took the gate while A's run went on
    say(fd);
  });
  ASSERT_TRUE(backup.heard(15000)) << "the backup is still waiting after " << msSince(start) << " ms";
  EXPECT_EQ(backup.finish(), 0);
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);
}

// Runs nest in a process: the inner scope's end keeps the gate held.
TEST_F(RunGate, AnInnerRunKeepsTheGateHeldUntilTheOuterEnds) {
  // Forked before the run begins, so that it shares none of its opens.
  Station backup([this](int fd) {
    std::this_thread::sleep_for(milliseconds(100));
    BackupGate g;
    if (g.take(folder_)) say(fd);
  });
  {
    RunGateHold outer;
    { RunGateHold inner; }
    EXPECT_FALSE(backup.heard(400)) << "the backup took the gate inside the outer run";
  }
  EXPECT_TRUE(backup.heard(5000));
  EXPECT_EQ(backup.finish(), 0);
}

}  // namespace
}  // namespace zolt::core::testing
