// end_signals.cpp - the self-pipe, its watching thread and the two ends.
#include "tiskalo/shell/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tiskalo::shell {

namespace {

// The caught signals, in the same order as the slots of old_.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The destructor writes this byte to make the watching thread return.
constexpr unsigned char kStopWatching = 0;  // no signal has the number 0

// The pipe is global because a signal handler gets no object. -1 marks that no EndSignals owns it.
int g_pipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  // write may change errno while the interrupted code is reading it, so the handler puts it back.
  const int saved = errno;
  const auto c = static_cast<unsigned char>(signal);
  [[maybe_unused]] auto n = ::write(g_pipe[1], &c, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(Mode mode, std::function<void()> beforeDying)
    : mode_(mode), beforeDying_(std::move(beforeDying)) {
  // If another object owns the pipe or pipe2 fails, nothing is installed. installed_ stays false,
  // the destructor does nothing and Requested never turns true.
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets system calls interrupted by the handler resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &sa, &old_[i]);
    // A signal ignored from the start ("nohup") stays ignored.
    if (old_[i].sa_handler == SIG_IGN) ::sigaction(kSignals[i], &old_[i], nullptr);
  }
  installed_ = true;
  watcher_ = std::thread([this] { Watch(); });
}

EndSignals::~EndSignals() {
  if (!installed_) return;
  // The old handlers go back first, so no signal byte can follow the stop byte.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
  const unsigned char stop = kStopWatching;
  [[maybe_unused]] auto n = ::write(g_pipe[1], &stop, 1);
  // Joining before closing keeps the thread from reading a closed descriptor.
  watcher_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  // Reset to -1 so that a later object can create the pipe again.
  g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::Sleep(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  // Watch sets requested_ while holding mutex_, so the wake-up cannot fall between this check and
  // the wait.
  wake_.wait_for(lock, ms, [this] { return requested_.load(); });
}

void EndSignals::Watch() {
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = ::read(g_pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A closed pipe, a read error or the stop byte ends the thread.
    if (n <= 0 || c == kStopWatching) return;
    // An Orderly run's first signal only asks for the end. A later signal falls through to dying,
    // as every signal does in Immediate mode.
    if (mode_ == Mode::Orderly && !requested_) {
      {
        std::lock_guard lock(mutex_);
        requested_ = true;
      }
      wake_.notify_all();
      continue;
    }
    if (beforeDying_) beforeDying_();
    Die(c);
  }
}

void EndSignals::Die(int signal) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  // The signal is unblocked in this thread so that raise delivers it at once. If raise returns,
  // _exit gives the status 128 + signal, for example 143 for SIGTERM.
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace tiskalo::shell
