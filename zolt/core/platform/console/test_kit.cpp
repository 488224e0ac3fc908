// test_kit.cpp - the scripted headless backend and the test kit.
#include "zolt/core/platform/console/test_kit.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// This is how many zero-deadline reads are allowed in a row on an empty script, or during one
// pause, before ScriptExhausted is thrown. Each key that is delivered resets the count.
constexpr long kPollLimit = 1'000'000;
// Each poll during a pause moves the fake clock on by this step.
constexpr Duration kPollStep = std::chrono::milliseconds(1);

// Only spaces are trimmed; tabs and other blanks stay.
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string compareWithGolden(const std::string& dump, const std::string& goldenPath) {
  const char* update = std::getenv("ZOLT_UPDATE_GOLDEN");
  // With the variable set, the golden file is rewritten and the comparison reports equality.
  if (update && std::string(update) == "1") {
    std::ofstream(goldenPath, std::ios::binary) << dump;
    return "";
  }
  std::ifstream in(goldenPath, std::ios::binary);
  if (!in) return "no golden file " + goldenPath;
  std::stringstream want;
  want << in.rdbuf();
  if (want.str() == dump) return "";
  std::ofstream(goldenPath + ".actual", std::ios::binary) << dump;
  std::istringstream a(want.str()), b(dump);
  std::string la, lb;
  for (int row = 0;; ++row) {
    // std::getline empties its string before it reads, so a side that has already ended reads as
    // empty text.
    bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    if (la != lb || ga != gb)
      return "screen differs from " + goldenPath + " at row " + std::to_string(row) + ":\n  golden \"" + la +
             "\"\n  screen \"" + lb + "\"\n(the screen is in " + goldenPath + ".actual)";
  }
  // This is reached when every line matches but the bytes differ, for example when only one side
  // ends in a newline.
  return "screen differs from " + goldenPath;
}

int HeadlessBackend::readTyped(TimePoint) {
  // Checkpoints and pauses stop typed input, and 0 is returned for them. A key resets the idle and
  // poll counters, just as readKey does.
  if (script_.empty() || script_.front().kind != Item::Key) return 0;
  const int k = script_.front().key;
  script_.pop_front();
  idle_ = {};
  polls_ = 0;
  return k;
}

int HeadlessBackend::readKey(TimePoint deadline) {
  for (;;) {
    TimePoint now = clock_.now();
    // A deadline at or before now counts as a poll.
    bool polling = deadline <= now;
    if (script_.empty()) {
      // Answers are given only to waits without a time limit.
      if (deadline == TimePoint::max() && !answers_.empty()) {
        const int k = answers_.front();
        answers_.pop_front();
        idle_ = {};
        polls_ = 0;
        return k;
      }
      if (deadline == TimePoint::max()) throw ScriptExhausted("the key script ran out while the program waits for a key");
      if (polling) {
        if (++polls_ > kPollLimit) throw ScriptExhausted("the key script ran out; the program keeps polling");
        return 0;
      }
      // idle_ adds up the fake time waited on an empty script and is reset by each key.
      idle_ += deadline - now;
      if (idle_ > idleLimit_) throw ScriptExhausted("the key script ran out; the program keeps waiting");
      // A second station of a test runs in real time: a wait for its lock
      // (each step of fake time at once) lets a little real time pass too,
      // so that a lock it holds for a sync is not outwaited in microseconds.
      ++timedWaits_;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      // The fake clock jumps to the deadline, so the timed wait sees a timeout.
      clock_.advanceTo(deadline);
      return 0;
    }
    Item& item = script_.front();
    switch (item.kind) {
      case Item::Check: {
        std::string failure = screen_ ? item.check(*screen_) : "no screen to check";
        if (!failure.empty()) failures_.push_back(item.label + ": " + failure);
        script_.pop_front();
        break;
      }
      case Item::Key: {
        int k = item.key;
        script_.pop_front();
        idle_ = {};
        polls_ = 0;
        return k;
      }
      case Item::Pause: {
        if (polling) {
          // A program that polls in a loop still lets time pass.
          if (++polls_ > kPollLimit) throw ScriptExhausted("the program keeps polling during a pause");
          // Each poll consumes one step, so a 1.5 s pause takes 1500 polls to use up.
          Duration step = std::min(kPollStep, item.pause);
          clock_.advance(step);
          item.pause -= step;
          if (item.pause <= Duration::zero()) script_.pop_front();
          return 0;
        }
        // When the pause outlasts the deadline, only part of it is used and the rest stays at the
        // front. For example, a 1.5 s pause with the deadline 0.5 s away keeps 1 s and returns 0
        // as a timeout.
        if (deadline != TimePoint::max() && now + item.pause > deadline) {
          item.pause -= deadline - now;
          clock_.advanceTo(deadline);
          return 0;
        }
        // The pause fits before the deadline, so the loop moves on to the next item within the
        // same read.
        clock_.advance(item.pause);
        script_.pop_front();
        break;
      }
    }
  }
}

std::vector<std::string> HeadlessBackend::pendingChecks() const {
  std::vector<std::string> labels;
  for (const Item& i : script_)
    if (i.kind == Item::Check) labels.push_back(i.label);
  return labels;
}

std::vector<std::string> TestKit::report() const {
  std::vector<std::string> lines = failures();
  for (const std::string& label : backend_->pendingChecks()) lines.push_back(label + ": never reached");
  return lines;
}

// The backend comes before the console that refers to it, and watch needs the console's screen.
// Members are destroyed in reverse order, so scope_ goes first.
TestKit::TestKit() {
  backend_ = std::make_unique<HeadlessBackend>(clock_);
  console_ = std::make_unique<Console>(*backend_, clock_, tones_);
  backend_->watch(console_->screen());
  scope_ = std::make_unique<ConsoleScope>(*console_);
}

TestKit::~TestKit() = default;

namespace {

// Each key name of `names` (blank-separated) to `add`; an unknown name is a failure.
void eachKey(std::string_view names, HeadlessBackend& backend, const std::function<void(int)>& add) {
  while (!names.empty()) {
    std::size_t start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    std::size_t end = names.find(' ');
    std::string_view name = names.substr(0, end);
    // parseName returns 0 for an unknown name; that name is recorded as a failure and no key is
    // added.
    int code = keys::parseName(name);
    if (code == 0) backend.addFailure("unknown key name \"" + std::string(name) + "\"");
    else add(code);
    // A name without a following blank ends the string.
    names.remove_prefix(end == std::string_view::npos ? names.size() : end);
  }
}

}  // namespace

TestKit& TestKit::answers(std::string_view names) {
  eachKey(names, *backend_, [this](int code) { backend_->addAnswer(code); });
  return *this;
}

TestKit& TestKit::keys(std::string_view names) {
  eachKey(names, *backend_, [this](int code) { backend_->addKey(code); });
  return *this;
}

TestKit& TestKit::key(int code) {
  backend_->addKey(code);
  return *this;
}

TestKit& TestKit::type(std::string_view utf8) {
  // The cast to uint8_t turns CP852 bytes above 127 into key codes 128 to 255 instead of negative
  // numbers.
  for (char b : cp::utf8ToCp852(utf8)) backend_->addKey(static_cast<std::uint8_t>(b));
  return *this;
}

TestKit& TestKit::pause(double s) {
  backend_->addPause(seconds(s));
  return *this;
}

TestKit& TestKit::expectRow(int row, std::string_view utf8) {
  // The expected text is trimmed once here, and the screen row is trimmed each time the check
  // runs.
  std::string want = trimRight(std::string(utf8));
  return check("row " + std::to_string(row), [row, want](const Screen& s) -> std::string {
    std::string got = trimRight(s.rowText(row));
    return got == want ? "" : "expected \"" + want + "\", screen has \"" + got + "\"";
  });
}

TestKit& TestKit::expectRowContains(int row, std::string_view utf8) {
  std::string want(utf8);
  return check("row " + std::to_string(row), [row, want](const Screen& s) -> std::string {
    std::string got = trimRight(s.rowText(row));
    return got.find(want) != std::string::npos ? "" : "no \"" + want + "\" in \"" + got + "\"";
  });
}

TestKit& TestKit::expectAttr(int row, int col, int length, Attr attr) {
  std::string label = "attributes at " + std::to_string(row) + "," + std::to_string(col);
  // The lambda captures by value because the check runs later, when the program reads a key.
  return check(label, [=](const Screen& s) -> std::string {
    for (int c = col; c < col + length; ++c)
      if (s.cell(row, c).attr != attr)
        return "column " + std::to_string(c) + " has " + colourPairText(s.cell(row, c).attr) + ", expected " +
               colourPairText(attr);
    return "";
  });
}

TestKit& TestKit::check(std::string label, HeadlessBackend::Check check) {
  backend_->addCheck(std::move(label), std::move(check));
  return *this;
}

}  // namespace zolt::platform::console
