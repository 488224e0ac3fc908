// exchange.h - placing a request in the fiscal exchange folder and waiting
// for the response.
//
// The request is written under a private name and renamed to "REQUEST.TXT",
// so the fiscal program never sees half of it. A response is taken only when
// complete: its size has held still over a settle interval and no one holds
// it open for writing (checked with a read lease where the file system has
// them). Any response found before the request was placed is deleted first,
// and one whose modification time is older than the request's is refused
// (Stale): it answers an earlier request.
//
// A request the fiscal program has not taken (the file still there) when
// the wait runs out is withdrawn; one it took is said to be taken: its
// answer may still come, and the caller keeps the receipt it belongs to
// until it does (awaitAnswer). While such an answer is outstanding no other
// request is placed: the folder carries one request at a time, and a
// response names no receipt.
//
// Stations sharing one folder take turns through the lock file
// ".ZOLTFISK.LCK" of our own, held from placing the request to deleting the
// response; the waiting station is told (to show the lock message) and gives
// up at its own deadline. The wait runs against an injectable monotonic
// clock, so it ends after the configured seconds also across midnight.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/console/clock.h"

namespace zolt::retail::fiscal {

using platform::console::Duration;
using platform::console::TimePoint;

// The time source and the pause of the wait; tests move a fake clock.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
};

class SystemWaiter final : public Waiter {
 public:
  TimePoint now() override;
  void sleep(Duration d) override;
};

// now() moves only by the pauses taken (and by advance()).
class FakeWaiter final : public Waiter {
 public:
  explicit FakeWaiter(TimePoint start = {}) : now_(start) {}
  TimePoint now() override { return now_; }
  void sleep(Duration d) override;
  void advance(Duration d) { now_ += d; }
  // Called at each pause, after the time moved (a test's hook, e.g. to let
  // a real program answer).
  std::function<void()> onSleep;

 private:
  TimePoint now_;
};

struct ExchangeOptions {
  std::filesystem::path folder;  // the exchange folder
  Duration wait = std::chrono::seconds(15);
  Duration settle = std::chrono::milliseconds(20);
  Duration poll = std::chrono::milliseconds(5);
};

struct ExchangeResult {
  enum class Outcome {
    Answered,       // a response was read (it may still be a failure)
    NoResponse,     // the deadline passed without a complete response
    FolderUnusable, // the folder is missing or refused the request
    Busy,           // another station held the folder until the deadline
    Stale,          // the response found was made before the request (an earlier request's late answer)
  };
  Outcome outcome = Outcome::NoResponse;
  std::string response;  // the first 150 bytes
  Duration waited{};     // from the start to the end of the wait
  std::string detail;    // for FolderUnusable: what failed (system text)
  bool taken = false;    // NoResponse: the fiscal program had taken the request (its answer may come late)
};

inline constexpr std::string_view kRequestName = "REQUEST.TXT";
inline constexpr std::string_view kResponseName = "RESPONSE.TXT";
inline constexpr std::string_view kLockName = ".ZOLTFISK.LCK";

// Places `request` and waits. `onLockWait(true)` is called once when the
// folder is found busy, `onLockWait(false)` when the wait for it ends.
ExchangeResult runExchange(std::string_view request, const ExchangeOptions& options, Waiter& waiter,
                        const std::function<void(bool)>& onLockWait = {});

// Waits, holding the folder, for the answer to a request the fiscal program
// took earlier: the next complete response, read and deleted. Nothing is
// placed and nothing found is deleted first. Answered or NoResponse (or
// Busy, FolderUnusable).
ExchangeResult awaitAnswer(const ExchangeOptions& options, Waiter& waiter,
                           const std::function<void(bool)>& onLockWait = {});

// Takes back a request of exactly these bytes still in the folder (the
// fiscal program never took it): true when it was there and is gone now.
bool withdrawRequest(const std::filesystem::path& folder, std::string_view request);

}  // namespace zolt::retail::fiscal
