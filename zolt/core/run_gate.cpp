// run_gate.cpp - the company's run gate (see run_gate.h).
#include "zolt/core/run_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

constexpr const char* kFile = "zastita.lck";
constexpr off_t kTurnstile = 0;
constexpr off_t kGate = 1;
// How long a waiting backup keeps the turnstile shut, and then open.
constexpr std::chrono::milliseconds kTurnstileHeld{1500};
constexpr std::chrono::milliseconds kTurnstileOpen{750};
constexpr const char* kWaitMessage = " NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... ";

int setLock(int fd, short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

tb::Status statusOf(int err) {
  if (err == 0) return tb::Status::ok();
  if (err == EAGAIN || err == EACCES) return {tb::Code::LockConflict, std::string(kFile) + ": held"};
  return {tb::Code::IoError, std::string(kFile) + ": lock refused"};
}

int openGate(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// Retries `attempt` while another station holds the gate: with a screen
// through the common wait (row 24's message; Esc gives up only when
// `escGivesUp`), without one every 50 ms.
tb::Status waitForGate(const std::function<tb::Status()>& attempt, bool escGivesUp) {
  for (;;) {
    tb::Status s = attempt();
    if (!s.isConflict()) return s;
    if (!platform::console::hasConsole()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    s = waitFor(attempt, kWaitMessage, 0);
    if (!s.isConflict() || escGivesUp) return s;
  }
}

struct Shared {
  int depth = 0;
  int fd = -1;
};
Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

std::string runGatePath(const std::string& folder) { return (std::filesystem::path(folder) / kFile).string(); }

RunGateHold::RunGateHold() {
  Shared& h = shared();
  if (h.depth++ > 0) return;
  const std::string folder = trim(varText("DBFVAR"));
  if (folder.empty()) return;
  const int fd = openGate(runGatePath(platform::os::mapPathForOpen(folder)));
  if (fd < 0) return;
  // Past the turnstile (no backup begun) into the gate; the turnstile is let
  // go at once, so that a backup can take it behind this run.
  const tb::Status s = waitForGate(
      [fd] {
        int err = setLock(fd, F_RDLCK, kTurnstile);
        if (err == 0) err = setLock(fd, F_RDLCK, kGate);
        (void)setLock(fd, F_UNLCK, kTurnstile);
        return statusOf(err);
      },
      false);
  if (!s.isOk()) {
    ::close(fd);
    return;
  }
  h.fd = fd;
}

RunGateHold::~RunGateHold() {
  Shared& h = shared();
  if (--h.depth > 0 || h.fd < 0) return;
  ::close(h.fd);  // the lock goes with it
  h.fd = -1;
}

bool BackupGate::take(const std::string& folder) {
  release();
  const int fd = openGate(runGatePath(folder));
  if (fd < 0) return true;  // a folder nobody can write: no run goes either
  // The turnstile is held while the runs going on end, but no longer than
  // kTurnstileHeld at a time: a run going on may wait for a table that a
  // station holds until its own run, queued here, has gone through. Then
  // the turnstile stands open for kTurnstileOpen, longer than a waiting
  // run's retry, and is taken again.
  using SteadyClock = std::chrono::steady_clock;
  SteadyClock::time_point phase = SteadyClock::now();
  bool open = false;
  const tb::Status s = waitForGate(
      [fd, &phase, &open] {
        const SteadyClock::time_point now = SteadyClock::now();
        if (open && now - phase < kTurnstileOpen) return statusOf(EAGAIN);
        if (open) {
          open = false;
          phase = now;
        }
        int err = setLock(fd, F_WRLCK, kTurnstile);
        if (err == 0) err = setLock(fd, F_WRLCK, kGate);
        if (err != 0 && now - phase >= kTurnstileHeld) {
          (void)setLock(fd, F_UNLCK, kTurnstile);
          open = true;
          phase = now;
        }
        return statusOf(err);
      },
      true);
  if (s.isConflict()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;  // a gate that refuses locks (read-only) is no gate
  return true;
}

void BackupGate::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace zolt::core
