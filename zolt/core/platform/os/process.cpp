// process.cpp - command words, program look-up and the process runners.
#include "zolt/core/platform/os/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>

#include "zolt/core/platform/os/paths.h"

// The parent's environment, which run passes unchanged to each spawned child.
extern char** environ;

namespace zolt::platform::os {
namespace {

// Writes the whole text by looping over partial writes and retrying a write cut short by a signal;
// a zero-byte or failed write stops it with false.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isQuote(char c) { return c == '"' || c == '\''; }

// Compares ASCII letters only: bytes outside A-Z, CP852 letters included, must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && equalsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// True when position `pos` of `word` lies outside any quoted part.
bool outsideQuotes(std::string_view word, std::size_t pos) {
  // Only the quote that opened a part closes it, so a ' inside "..." is plain text. Example: in
  // 'x>nul the > at index 2 lies inside the unclosed quote, so the result is false.
  char open = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (open == 0 && isQuote(word[i])) open = word[i];
    else if (open != 0 && word[i] == open) open = 0;
  }
  return open == 0;
}

// Drops one pair only when both ends are the same quote, so "a" becomes a, while "a' is returned
// unchanged.
std::string stripEnclosingQuotes(std::string_view word) {
  if (word.size() >= 2 && isQuote(word.front()) && word.back() == word.front())
    return std::string(word.substr(1, word.size() - 2));
  return std::string(word);
}

// Accepts only a regular file this process may execute; a folder with the execute bit is refused.
bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Returns the path to start, or empty. Windows-form names go through the path mapping, names with
// a slash are checked as given, and only bare names search PATH.
std::string locate(const std::string& name) {
  // A backslash anywhere, or a colon at index 1 as in "C:tiskal", marks a Windows-form path.
  const bool windowsForm = name.find('\\') != std::string::npos ||
                           (name.size() >= 2 && name[1] == ':');
  if (windowsForm) {
    std::string mapped = mapPathForOpen(name);
    return isExecutableFile(mapped) ? mapped : std::string();
  }
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();

  const char* pathVar = std::getenv("PATH");
  std::string_view dirs = pathVar ? pathVar : "";
  std::size_t start = 0;
  // Each colon-separated entry is tried in order, and an empty entry stands for the current
  // folder. Example: "/bin:" tries /bin/name, then ./name for the empty entry after the trailing
  // colon.
  while (!dirs.empty() && start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  // This is also reached when PATH is unset or empty.
  std::string local = "./" + name;
  return isExecutableFile(local) ? local : std::string();
}

// Built on first use and kept for the lifetime of the process; it is the fallback whenever no
// runner is installed.
SystemProcessRunner& systemRunner() {
  static SystemProcessRunner runner;
  return runner;
}

// Null means the system runner; the pointer is atomic so that a swap is seen whole from another
// thread.
std::atomic<ProcessRunner*> gCurrent{nullptr};

}  // namespace

std::vector<std::string> splitCommandWords(std::string_view command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && isBlank(command[i])) ++i;
    if (i >= command.size()) break;
    std::string word;
    // The quote characters are copied into the word as well; only the quote that opened a part
    // ends it.
    char open = 0;
    for (; i < command.size(); ++i) {
      const char c = command[i];
      if (open == 0 && isBlank(c)) break;
      if (open == 0 && isQuote(c)) open = c;
      else if (open != 0 && c == open) open = 0;
      word.push_back(c);
    }
    words.push_back(std::move(word));
  }
  return words;
}

CommandLine parseCommandLine(std::string_view command) {
  CommandLine line;
  line.words = splitCommandWords(command);
  auto& w = line.words;
  // Separate form: in "prog a > NUL" the last two words are removed.
  if (w.size() >= 2 && w[w.size() - 2] == ">" && equalsNoCase(w.back(), "nul")) {
    w.resize(w.size() - 2);
    line.discardOutput = true;
  } else if (!w.empty() && endsWithNoCase(w.back(), ">nul") &&
             outsideQuotes(w.back(), w.back().size() - 4)) {
    // Glued form: "prog a>nul" loses the four characters and keeps a, and a word that was only
    // ">nul" disappears. The outsideQuotes check keeps 'x>nul intact.
    w.back().resize(w.back().size() - 4);
    if (w.back().empty()) w.pop_back();
    line.discardOutput = true;
  }
  return line;
}

std::string findProgram(std::string_view word) {
  const std::string name = stripEnclosingQuotes(word);
  if (name.empty()) return {};
  // A miss on "tiskal.exe" retries "tiskal"; the length test keeps a bare ".exe" from turning into
  // an empty name.
  std::string found = locate(name);
  if (found.empty() && endsWithNoCase(name, ".exe") && name.size() > 4)
    found = locate(name.substr(0, name.size() - 4));
  return found;
}

RunResult SystemProcessRunner::run(const std::vector<std::string>& argv, const RunOptions& options) {
  // Checked before the look-up so that an empty word reports EINVAL rather than ENOENT.
  if (argv.empty() || argv[0].empty()) return RunResult::notStarted(EINVAL);
  const std::string program = findProgram(argv[0]);
  if (program.empty()) return RunResult::notStarted(ENOENT);

  // The copy is needed because argv[0] loses its quotes and posix_spawn takes non-const char
  // pointers; cargs points into args, which stays alive until the spawn returns.
  std::vector<std::string> args = argv;
  args[0] = stripEnclosingQuotes(argv[0]);
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  // The input is written into the pipe before the child starts (it is short:
  // the pipe holds it), so no write can meet a child that has already ended.
  int inputPipe[2] = {-1, -1};
  if (options.input) {
    // A text over 4096 bytes is refused with EINVAL before any pipe exists.
    if (options.input->size() > 4096 || ::pipe2(inputPipe, O_CLOEXEC) != 0) return RunResult::notStarted(EINVAL);
    // The write end is closed right after, so the child reads the text and then end of file.
    const bool written = writeAll(inputPipe[1], *options.input);
    ::close(inputPipe[1]);
    if (!written) {
      ::close(inputPipe[0]);
      return RunResult::notStarted(EIO);
    }
  }
  // The child gets only the standard streams: an inherited table descriptor
  // would keep its byte-range locks alive for as long as the child runs.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the close-on-exec flag off the copy on standard input, while the original pipe
  // descriptors are closed in the child.
  if (options.input) posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
  if (options.discardOutput)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Every descriptor above standard error is closed in the child, including the pipe's own ends.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Default signal handling and no blocked signals, whatever the console set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // In the child every signal returns to its default action, and none stays blocked.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, cargs.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its read end because the child holds its own copy.
  if (inputPipe[0] >= 0) ::close(inputPipe[0]);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return RunResult::notStarted(rc);

  int status = 0;
  // Waits for this child only, and restarts the wait when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return RunResult::notStarted(errno);
  }
  if (WIFEXITED(status)) return RunResult::exited(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return {RunResult::Outcome::Signalled, WTERMSIG(status)};
  // Any other status is reported as not started, with ECHILD.
  return RunResult::notStarted(ECHILD);
}

RunResult RecordingProcessRunner::run(const std::vector<std::string>& argv,
                                      const RunOptions& options) {
  // The call is recorded even when no result is scripted. Scripted results are used first in,
  // first out, and defaultResult after them.
  calls_.push_back({argv, options});
  if (scripted_.empty()) return defaultResult;
  RunResult r = scripted_.front();
  scripted_.pop_front();
  return r;
}

ProcessRunner& currentProcessRunner() {
  ProcessRunner* r = gCurrent.load();
  return r ? *r : systemRunner();
}

ProcessRunner* setCurrentProcessRunner(ProcessRunner* runner) {
  // A null previous runner is reported as the system one, so ScopedProcessRunner restores a real
  // pointer either way.
  ProcessRunner* previous = gCurrent.exchange(runner);
  return previous ? previous : &systemRunner();
}

RunResult runCommand(std::string_view command, RunOptions options) {
  CommandLine line = parseCommandLine(command);
  if (line.words.empty()) return RunResult::notStarted(EINVAL);
  // options is a copy, so merging the >nul flag leaves the caller's options unchanged.
  options.discardOutput = options.discardOutput || line.discardOutput;
  return currentProcessRunner().run(line.words, options);
}

}  // namespace zolt::platform::os
