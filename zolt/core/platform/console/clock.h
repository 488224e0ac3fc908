// clock.h - the time source of keyboard waits, swappable for a fake in tests.
//
// Waits never sleep on their own: a backend waits for input up to a deadline
// read from this clock, and the headless backend moves a FakeClock instead
// of letting real time pass.
#pragma once

#include <chrono>

namespace zolt::platform::console {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// Seconds (as the routines count them: 0.5, 3, 10) to a duration.
inline Duration seconds(double s) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Time moves only when told to.
class FakeClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  void advance(Duration d) { now_ += d; }
  void advanceTo(TimePoint t) {
    if (t > now_) now_ = t;
  }

 private:
  TimePoint now_{};
};

}  // namespace zolt::platform::console
