// keyboard.cpp - queue, waits and hot-key dispatch.
#include "zolt/core/platform/console/keyboard.h"

namespace zolt::platform::console {

// While the key's own handler is running (suspended), the bind is recorded in touched_ so that
// run() keeps this new binding instead of putting the old handler back; an empty handler works as
// unbind.
void HotKeys::bind(int key, HotKeyHandler handler) {
  if (suspended_.count(key)) touched_.insert(key);
  if (handler) table_[key] = std::move(handler);
  else table_.erase(key);
}

void HotKeys::unbind(int key) {
  if (suspended_.count(key)) touched_.insert(key);
  table_.erase(key);
}

// Moving the handler out of the table makes bound() false for this key while it runs, so a nested
// read() inside the handler returns the key as a plain key instead of re-entering the same
// handler.
bool HotKeys::run(int key, HotKeyCall& call) {
  auto it = table_.find(key);
  if (it == table_.end() || suspended_.count(key)) return false;
  HotKeyHandler handler = std::move(it->second);
  table_.erase(it);
  suspended_.insert(key);
  struct Resume {  // restores the binding even when the handler throws
    HotKeys& self;
    int key;
    HotKeyHandler& handler;
    ~Resume() {
      self.suspended_.erase(key);
      // touched_.erase returns 1 only when bind or unbind ran during the handler; in that case
      // that newer state stands and the saved handler is dropped.
      if (!self.touched_.erase(key)) self.table_[key] = std::move(handler);
    }
  } resume{*this, key, handler};
  handler(call);
  return true;
}

// beforeTake_ runs before queued keys too. Keys from the queue come before the source, and
// beforeWait_ runs only when the source is asked. A 0 (time-out) leaves lastKey_ unchanged.
int Keyboard::take(TimePoint deadline) {
  if (beforeTake_) beforeTake_();
  if (!queue_.empty()) {
    int k = queue_.front();
    queue_.pop_front();
    lastKey_ = k;
    return k;
  }
  if (beforeWait_) beforeWait_();
  int k = source_->readKey(deadline);
  if (k != 0) lastKey_ = k;
  return k;
}

int Keyboard::poll() { return take(clock_->now()); }

int Keyboard::wait(std::optional<Duration> timeout) {
  TimePoint deadline = timeout ? clock_->now() + *timeout : TimePoint::max();
  return take(deadline);
}

// The source is asked with deadline now, so it does not wait, and beforeTake_ and beforeWait_ do
// not run. lastKey_ is saved and restored around the read, so peeking does not count as taking;
// the key then waits at the front of the queue for take().
int Keyboard::peek() {
  if (queue_.empty()) {
    int saved = lastKey_;
    int k = source_->readKey(clock_->now());
    lastKey_ = saved;
    if (k == 0) return 0;
    queue_.push_front(k);
  }
  return queue_.front();
}

int Keyboard::peekTyped() {
  if (queue_.empty()) {
    const int k = source_->readTyped(clock_->now());
    if (k == 0) return 0;
    queue_.push_front(k);
  }
  return queue_.front();
}

// The deadline is fixed once. Time spent in hot-key handlers uses up the same wait instead of
// restarting it, and the check after each handler ends a timed read once the deadline has passed.
Keyboard::Result Keyboard::read(std::optional<Duration> timeout, const CallSite& site) {
  TimePoint deadline = timeout ? clock_->now() + *timeout : TimePoint::max();
  for (;;) {
    int k = take(deadline);
    if (k == 0) return {};
    if (!hotKeys_.bound(k)) return {k, false};
    HotKeyCall call{k, site};
    hotKeys_.run(k, call);
    if (call.endForm) return {k, true};
    if (timeout && clock_->now() >= deadline) return {};
  }
}

}  // namespace zolt::platform::console
