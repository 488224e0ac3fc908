// keyboard.h - key queue, timed waits, the last key read and hot keys.
//
// Keys come from a KeySource (the terminal or the headless test backend)
// into a queue that programs can also fill or push keys back into. Every wait
// is bounded by a deadline read from the injectable Clock, and the sources
// never sleep beyond it, so tests drive time with a FakeClock.
//
// Plain reads (poll, wait) return keys as they are. A wait-state read
// (read) runs the handler bound to a key in the hot-key table instead of
// returning the key: the handler's own binding is suspended while it runs,
// it learns the calling routine, line and entry variable, may open nested
// screens (it can read keys itself) and may ask the running form to end.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "zolt/core/platform/console/clock.h"

namespace zolt::platform::console {

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, waiting until `deadline` at most (TimePoint::max(): no
  // limit); 0 when the deadline passed first.
  virtual int readKey(TimePoint deadline) = 0;
  // A key typed already, without waiting; 0 when none is. Sources that know
  // when a key was typed (a script) say so without moving on past it.
  virtual int readTyped(TimePoint now) { return readKey(now); }
};

// The routine that waits for keys, told to hot-key handlers.
struct CallSite {
  std::string routine;
  int line = 0;
  std::string variable;  // the entry variable being edited, "" outside forms
};

struct HotKeyCall {
  int key = 0;
  const CallSite& site;
  bool endForm = false;  // set by the handler: the running form ends (as after Esc)
};
using HotKeyHandler = std::function<void(HotKeyCall&)>;

class HotKeys {
 public:
  void bind(int key, HotKeyHandler handler);
  void unbind(int key);
  bool bound(int key) const { return table_.count(key) != 0; }
  // The handler bound to `key` (empty when none is, or while it runs), so a
  // routine can take keys away for a while and give them back as they were.
  HotKeyHandler handler(int key) const {
    auto it = table_.find(key);
    return it == table_.end() ? HotKeyHandler() : it->second;
  }
  // Runs the handler bound to `key`; false when none is. While it runs the
  // key is unbound; afterwards the binding comes back unless the handler
  // bound or unbound that key itself.
  bool run(int key, HotKeyCall& call);

  // Every binding as it stands, and the table put back as it was (keys a
  // routine left bound when it was unwound go; those it took away come back).
  using Table = std::map<int, HotKeyHandler>;
  Table bindings() const { return table_; }
  void restore(Table t) { table_ = std::move(t); }

 private:
  std::map<int, HotKeyHandler> table_;
  std::set<int> suspended_;  // keys whose handler is running
  std::set<int> touched_;    // suspended keys bound or unbound meanwhile
};

class Keyboard {
 public:
  Keyboard(KeySource& source, const Clock& clock) : source_(&source), clock_(&clock) {}

  // A key if one is ready, else 0; never waits.
  int poll();
  // Waits up to `timeout` (nullopt: no limit) for a key; 0 on time-out.
  int wait(std::optional<Duration> timeout);
  // Seconds as the routines give them: 0 waits without limit.
  int waitSeconds(double s) { return wait(s > 0 ? std::optional<Duration>(seconds(s)) : std::nullopt); }
  // The key the next read will return, without taking it; 0 when none is ready.
  int peek();
  // As peek, for a key typed already (KeySource::readTyped).
  int peekTyped();

  // The last key taken by any read; a time-out leaves it as it was.
  int lastKey() const { return lastKey_; }
  void setLastKey(int key) { lastKey_ = key; }

  // Appends keys to the queue, as if typed.
  void push(int key) { queue_.push_back(key); }
  // Puts a key back so that it is read next.
  void pushBack(int key) { queue_.push_front(key); }
  void clearQueue() { queue_.clear(); }
  bool queueEmpty() const { return queue_.empty(); }

  struct Result {
    int key = 0;          // 0 on time-out
    bool endForm = false; // a hot-key handler asked the form to end
  };
  // Wait-state read: hot keys run their handler and the wait goes on, until a
  // key that is not bound arrives, the time runs out or a handler ends the form.
  Result read(std::optional<Duration> timeout, const CallSite& site);

  HotKeys& hotKeys() { return hotKeys_; }
  const Clock& clock() const { return *clock_; }
  KeySource& source() { return *source_; }

  // Runs before every wait on the source (the console shows the screen).
  void setBeforeWait(std::function<void()> f) { beforeWait_ = std::move(f); }
  // Runs before any key is taken, from the queue or the source; it may throw
  // to unwind the program before the key reaches the routine waiting for it.
  void setBeforeTake(std::function<void()> f) { beforeTake_ = std::move(f); }

 private:
  int take(TimePoint deadline);

  KeySource* source_;
  const Clock* clock_;
  std::deque<int> queue_;
  int lastKey_ = 0;
  HotKeys hotKeys_;
  std::function<void()> beforeWait_;
  std::function<void()> beforeTake_;
};

}  // namespace zolt::platform::console
