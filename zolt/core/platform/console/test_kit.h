// test_kit.h - the headless console for tests: scripted keys, a fake clock,
// checkpoints on the screen and recorded tones.
//
// A script is a list of items consumed whenever the program reads a key:
//   keys("F2 Ctrl+F2 Alt+S Enter")  key names (keys.h parseName)
//   type("Šibenik")                  typed text, one key per character
//   pause(1.5)                       the fake clock moves on; a timed wait
//                                    that ends within the pause times out
//   expectRow / expectAttr / check   checkpoints: run against the screen
//                                    when the program next reads a key
//   answers("Enter Esc")             keys for prompts only: each is given to
//                                    a wait without a time limit once the
//                                    script is empty, never to a timed wait
//                                    (one for another station's lock)
// A wait without a time limit on an empty script throws ScriptExhausted, so
// a test fails instead of hanging; so does a program that keeps waiting with
// time limits after the script ended (more than the idle limit of fake time)
// or that keeps polling. Failed checkpoints are collected in failures().
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::console {

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compares a screen dump with a golden file; "" when they are equal, else a
// message. On a difference the dump is written beside the file as
// "<file>.actual"; with ZOLT_UPDATE_GOLDEN=1 in the environment the golden
// file itself is rewritten (then check the change in review).
std::string compareWithGolden(const std::string& dump, const std::string& goldenPath);

// A backend without a terminal, fed by a script.
class HeadlessBackend final : public Backend {
 public:
  using Check = std::function<std::string(const Screen&)>;  // "" when it holds, else the failure

  explicit HeadlessBackend(FakeClock& clock) : clock_(clock) {}
  // The screen that checkpoints look at.
  void watch(const Screen& screen) { screen_ = &screen; }

  void present(const Screen&) override { ++presents_; }
  int readKey(TimePoint deadline) override;
  // The script's next item when it is a key: the keys up to the next
  // checkpoint or pause count as typed; checkpoints run only at reads.
  int readTyped(TimePoint now) override;

  void addKey(int code) { script_.push_back({Item::Key, code, {}, {}, {}}); }
  void addPause(Duration d) { script_.push_back({Item::Pause, 0, d, {}, {}}); }
  void addCheck(std::string label, Check check) {
    script_.push_back({Item::Check, 0, {}, std::move(label), std::move(check)});
  }
  void addAnswer(int code) { answers_.push_back(code); }
  void setIdleLimit(Duration d) { idleLimit_ = d; }
  // Timed waits on an empty script so far (a program waiting for another
  // station's lock).
  long timedWaits() const { return timedWaits_; }

  bool scriptDone() const { return script_.empty() && answers_.empty(); }
  void dropScript() {
    script_.clear();
    answers_.clear();
  }
  // Labels of checkpoints still in the script.
  std::vector<std::string> pendingChecks() const;
  std::size_t itemsLeft() const { return script_.size(); }
  const std::vector<std::string>& failures() const { return failures_; }
  void addFailure(std::string f) { failures_.push_back(std::move(f)); }
  int presents() const { return presents_; }

 private:
  struct Item {
    enum Kind { Key, Pause, Check } kind;
    int key;
    Duration pause;
    std::string label;
    HeadlessBackend::Check check;
  };

  FakeClock& clock_;
  const Screen* screen_ = nullptr;
  std::deque<Item> script_;
  std::deque<int> answers_;
  std::vector<std::string> failures_;
  Duration idle_{};
  Duration idleLimit_ = std::chrono::minutes(10);
  long timedWaits_ = 0;
  long polls_ = 0;
  int presents_ = 0;
};

// Everything a test of a screen routine needs, installed as the process console.
class TestKit {
 public:
  TestKit();
  ~TestKit();

  Console& console() { return *console_; }
  Screen& screen() { return console_->screen(); }
  FakeClock& clock() { return clock_; }
  RecordingTones& tones() { return tones_; }
  HeadlessBackend& backend() { return *backend_; }

  TestKit& keys(std::string_view names);
  TestKit& answers(std::string_view names);
  TestKit& key(int code);
  TestKit& type(std::string_view utf8);
  TestKit& pause(double seconds);
  // Row text (UTF-8) equals `utf8`, trailing blanks of both ignored.
  TestKit& expectRow(int row, std::string_view utf8);
  TestKit& expectRowContains(int row, std::string_view utf8);
  // `length` cells from (row, col) have attribute `attr`.
  TestKit& expectAttr(int row, int col, int length, Attr attr);
  TestKit& check(std::string label, HeadlessBackend::Check check);

  const std::vector<std::string>& failures() const { return backend_->failures(); }
  // Failures plus one line per checkpoint the program never reached.
  std::vector<std::string> report() const;
  bool scriptDone() const { return backend_->scriptDone(); }
  // Drops what is left of the script (keys given for a message that may or may not come).
  void dropScript() { backend_->dropScript(); }
  // The screen as 25 UTF-8 lines (Screen::dump).
  std::string dump() const { return console_->screen().dump(); }

 private:
  FakeClock clock_;
  RecordingTones tones_;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<ConsoleScope> scope_;
};

}  // namespace zolt::platform::console
