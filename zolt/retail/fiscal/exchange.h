// exchange.h - placing a request in the fiscal exchange folder and waiting
// for the response.
//
// The request is written under a private name and renamed to "REQUEST.TXT",
// so the fiscal program never sees half of it. A response is taken only when
// complete: its size has held still over a settle interval and no one holds
// it open for writing (checked with a read lease where the file system has
// them). A response found before the request is placed is kept for the
// request it answers (see below) or deleted, and one whose modification time
// is older than the request's is refused (Stale).
//
// A request the fiscal program has not taken (the file still there) when
// the wait runs out is withdrawn; one it took is said to be taken: its
// answer may still come.
//
// Stations sharing one folder take turns through the lock file
// ".ZOLTFISK.LCK" of our own, held from placing a request to the end of its
// wait; the waiting station is told (to show the lock message) and gives up
// after a wait of its own. The folder's own note ".ZOLTFISK.STA" names the
// station and receipt of the request in flight and of the last request
// taken and not answered (whose answer may still come), so that an answer
// is attributed whoever finds it, also after its owner was killed: a
// response the program wrote while the next request still lay in the folder
// answers the earlier one; one written after the next request was taken
// answers that one (the fiscal program takes one request at a time, in
// turn). Where the order cannot be told, the answer is stored on neither.
// An answer is kept in the folder under its owner's name and receipt
// (".ZOLTFISK.<station>.<receipt>.ODG") until the owner has stored its codes.
// The wait runs against an injectable monotonic clock, so it ends after the
// configured seconds also across midnight.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string station;  // this till's name in the folder's notes ("": a lone caller, no answer kept)
  std::string receipt;  // the receipt the request is for
  // Asked at each pause of the wait for a folder another station holds:
  // true gives up (Busy), as Esc does at a held table.
  std::function<bool()> giveUp;
  // Called at each step of the exchange (the crash tests' kill hook).
  std::function<void(const std::string&)> step;
};

struct ExchangeResult {
  enum class Outcome {
    Answered,       // a response was read (it may still be a failure)
    NoResponse,     // the deadline passed without a complete response
    FolderUnusable, // the folder is missing or refused the request
    Busy,           // another station held the folder until the deadline
    Stale,          // the response found was made before the request (an earlier request's late answer)
    Unattributed,   // an answer came that may be this request's or an earlier one's: stored on neither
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
inline constexpr std::string_view kStateName = ".ZOLTFISK.STA";

// Places `request` and waits. `onLockWait(true)` is called once when the
// folder is found busy, `onLockWait(false)` when the wait for it ends.
// With a station given, an Answered response is also kept in the folder
// (keptAnswers) until dropKeptAnswer.
ExchangeResult runExchange(std::string_view request, const ExchangeOptions& options, Waiter& waiter,
                           const std::function<void(bool)>& onLockWait = {});

// Waits, holding the folder, for the answer to this station's request for
// options.receipt that the fiscal program took earlier: Answered (and kept)
// when it came, NoResponse when no answer for it can come or it did not
// come in time (or Busy, FolderUnusable).
ExchangeResult awaitAnswer(const ExchangeOptions& options, Waiter& waiter,
                           const std::function<void(bool)>& onLockWait = {});

// The folder put in order after a station was cut off: a request whose
// station died is withdrawn or noted as taken, an answer found is kept for
// its owner. False when the folder could not be had.
bool settleFolder(const ExchangeOptions& options, Waiter& waiter,
                  const std::function<void(bool)>& onLockWait = {});

// The station's request for `receipt` was taken and its answer may still come.
bool answerMayCome(const std::filesystem::path& folder, std::string_view station, std::string_view receipt);
// The station no longer waits for that answer (it sends the receipt again).
void forgetRequest(const ExchangeOptions& options, Waiter& waiter);

struct KeptAnswer {
  std::string receipt;
  std::string response;
};
// The answers kept for the station, in receipt order.
std::vector<KeptAnswer> keptAnswers(const std::filesystem::path& folder, std::string_view station);
void dropKeptAnswer(const std::filesystem::path& folder, std::string_view station, std::string_view receipt);

// Takes back a request of exactly these bytes still in the folder (the
// fiscal program never took it): true when it was there and is gone now.
bool withdrawRequest(const std::filesystem::path& folder, std::string_view request);

}  // namespace zolt::retail::fiscal
