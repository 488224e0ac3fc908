// process.h - starting outside programs without a shell.
//
// A command text (its '&' references already substituted by the caller) is
// split into words and started with an argument vector; nothing ever runs
// through a shell. Word rules (splitCommandWords):
//   - blanks (space, tab) separate words; runs of blanks count as one;
//   - a quoted part, "..." or '...', keeps its blanks inside the word, and
//     the quotes STAY in the word: /F'Lucida Console' is one word, quotes
//     included (the print bridge reads its switches that way);
//   - an unclosed quote runs to the end of the text.
// Program look-up (the first word): one pair of enclosing quotes is dropped;
// a name with a drive letter or a backslash is a Windows-form path and is
// mapped (paths.h); a name with a slash is used as it is; a bare name is
// looked for on PATH, then in the working folder. A name ending in ".exe"
// that is not found is tried once more without it ("tiskal.exe" -> "tiskal").
//
// All starts go through the process-wide current runner, which tests replace
// with a RecordingProcessRunner (ScopedProcessRunner).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::platform::os {

std::vector<std::string> splitCommandWords(std::string_view command);

// A command text split for running: its words, and whether it ended in the
// redirection ">nul" (any case, outside quotes, glued or separate), which is
// taken off and turned into discarding standard output.
struct CommandLine {
  std::vector<std::string> words;
  bool discardOutput = false;
};
CommandLine parseCommandLine(std::string_view command);

struct RunOptions {
  bool discardOutput = false;  // standard output to /dev/null
  // Given: the child's standard input is this text, then end of file (for
  // secrets that must not appear on a command line; at most 4 KiB);
  // otherwise inherited.
  std::optional<std::string> input;
};

struct RunResult {
  enum class Outcome { Exited, Signalled, NotStarted };
  Outcome outcome = Outcome::NotStarted;
  // Exited: the exit status; Signalled: the signal number; NotStarted: the
  // errno of the failure (ENOENT program not found, EINVAL empty command).
  int code = 0;

  bool succeeded() const { return outcome == Outcome::Exited && code == 0; }
  bool started() const { return outcome != Outcome::NotStarted; }
  static RunResult exited(int status) { return {Outcome::Exited, status}; }
  static RunResult notStarted(int error) { return {Outcome::NotStarted, error}; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts argv[0] with the argument vector and waits for it to end.
  virtual RunResult run(const std::vector<std::string>& argv, const RunOptions& options) = 0;
};

// The real one: posix_spawn, the parent's environment and working folder.
class SystemProcessRunner : public ProcessRunner {
 public:
  RunResult run(const std::vector<std::string>& argv, const RunOptions& options) override;
};

// The fake for tests: records each argument vector and returns the scripted
// results in order, then `defaultResult`.
class RecordingProcessRunner : public ProcessRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    RunOptions options;
  };
  RunResult run(const std::vector<std::string>& argv, const RunOptions& options) override;

  void script(RunResult result) { scripted_.push_back(result); }
  const std::vector<Call>& calls() const { return calls_; }
  RunResult defaultResult = RunResult::exited(0);

 private:
  std::vector<Call> calls_;
  std::deque<RunResult> scripted_;
};

// The process-wide runner (a SystemProcessRunner unless replaced).
ProcessRunner& currentProcessRunner();
// Replaces the current runner (nullptr: the system one); returns the previous.
ProcessRunner* setCurrentProcessRunner(ProcessRunner* runner);

// Puts a runner in place for one scope and restores the previous one.
class ScopedProcessRunner {
 public:
  explicit ScopedProcessRunner(ProcessRunner& runner)
      : previous_(setCurrentProcessRunner(&runner)) {}
  ~ScopedProcessRunner() { setCurrentProcessRunner(previous_); }
  ScopedProcessRunner(const ScopedProcessRunner&) = delete;
  ScopedProcessRunner& operator=(const ScopedProcessRunner&) = delete;

 private:
  ProcessRunner* previous_;
};

// Splits the command text (parseCommandLine) and runs it with the current
// runner; a ">nul" at the end discards standard output as well as
// `options.discardOutput` does. An empty command is not started (EINVAL).
RunResult runCommand(std::string_view command, RunOptions options = {});

// The full path the system runner would start for a program word; empty when
// it is not found.
std::string findProgram(std::string_view word);

}  // namespace zolt::platform::os
