// end_signals.h - SIGTERM, SIGINT and SIGHUP for a run without the toolkit's
// event loop (the Qt resident catches them on its own loop, qt_gui.cpp).
//
// While an EndSignals object lives the three signals are caught: the handler
// only writes the signal's number into a pipe, and a watching thread acts on
// it outside the handler.
//   Orderly (a resident run): the first signal sets Requested() and wakes
//     every Sleep(), so the loop ends after the pass that runs, with its
//     enabled bit stored and its instance files removed.
//   Immediate (a one-shot run), and an Orderly run's second signal:
//     `beforeDying` runs (the spooler's open jobs are cancelled), then the
//     process ends by the signal itself, so its caller sees it was stopped.
// A signal ignored when the object is made stays ignored. One object at a
// time; the destructor puts the old handlers back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <signal.h>
#include <thread>

namespace tiskalo::shell {

class EndSignals {
 public:
  enum class Mode { Orderly, Immediate };

  EndSignals(Mode mode, std::function<void()> beforeDying);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // An orderly end was asked for.
  bool Requested() const { return requested_; }
  // Sleeps `ms`, or less when an orderly end is asked for meanwhile.
  void Sleep(std::chrono::milliseconds ms);

 private:
  void Watch();
  [[noreturn]] void Die(int signal);

  Mode mode_;
  std::function<void()> beforeDying_;
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  struct sigaction old_[3] = {};
  bool installed_ = false;
  std::thread watcher_;
};

}  // namespace tiskalo::shell
