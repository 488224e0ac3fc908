// killed_run.h - a run killed at one of its file events, as a station
// switched off there: the run goes in a forked child that ends at once
// (_exit, nothing closed or flushed) at the k-th call of the posting hook
// (before and after each journalled write) or of a step of a pack of a table
// whose file's name holds `packsOf` ("OTPREM"; "" no pack, "." every one).
// The test process goes on as the next station to start. It must hold no
// table open when the run forks.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {

namespace detail {

// Runs `run` in a child whose every file event goes to `event`; the child's
// exit status (`event` ends it with its own).
inline int inChild(const std::function<void()>& run, const std::string& packsOf,
                   const std::function<void(const std::string&)>& event) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    setPostingHook(event);
    if (!packsOf.empty())
      platform::tables::setPackStepHook([&](const std::string& step) {
        if (step.find(packsOf) != std::string::npos) event(step);
      });
    run();
    ::_exit(100);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace detail

// The file events of one uninterrupted run (counted in a child: the company
// is left as it was only where the run itself changes nothing, so callers
// count first and restore after). 0 when the child failed.
inline int fileEventsOf(const std::function<void()>& run, const std::string& packsOf = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  int count = 0;
  const int status = detail::inChild(
      [&] {
        run();
        const std::string n = std::to_string(count);
        (void)!::write(fds[1], n.data(), n.size());
      },
      packsOf, [&](const std::string&) { ++count; });
  ::close(fds[1]);
  char buf[32] = {};
  const ssize_t got = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  return status == 100 && got > 0 ? std::atoi(buf) : 0;
}

// Runs `run` in a child killed at its `at`-th file event (1-based); the name
// of that event, "" when the run ended before it.
inline std::string killedAt(int at, const std::function<void()>& run, const std::string& packsOf = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  int seen = 0;
  const int status = detail::inChild(run, packsOf, [&](const std::string& event) {
    if (++seen != at) return;
    (void)!::write(fds[1], event.data(), event.size());
    ::_exit(0);
  });
  ::close(fds[1]);
  char buf[256] = {};
  const ssize_t got = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  return status == 0 && got > 0 ? std::string(buf, std::size_t(got)) : std::string();
}

// A folder's files as they are now, put back by restore(): files made since
// go, files changed are written back (only those, so that a test can put a
// company back before each of many killed runs in a moment).
class SavedFolder {
 public:
  explicit SavedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
      if (e.is_regular_file()) files_[e.path()] = read(e.path());
  }
  void restore() const {
    std::vector<std::filesystem::path> made;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
      if (e.is_regular_file() && !files_.count(e.path())) made.push_back(e.path());
    for (const auto& p : made) std::filesystem::remove(p);
    for (const auto& [path, bytes] : files_)
      if (!std::filesystem::exists(path) || read(path) != bytes)
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder_;
  std::map<std::filesystem::path, std::string> files_;
};

// Syncs left out while it lives (the tables' and the journals'): a killed
// process keeps what it wrote in the system's cache, so they change nothing
// of what a killed run leaves, and on a busy disk they make each run slow.
class NoSyncs {
 public:
  NoSyncs() : tables_(platform::tables::fileMethods()), journals_(journalFileMethods()) {
    platform::tables::setFileMethods(withoutSyncs(tables_));
    setJournalFileMethods(withoutSyncs(journals_));
  }
  ~NoSyncs() {
    platform::tables::setFileMethods(tables_);
    setJournalFileMethods(journals_);
  }
  NoSyncs(const NoSyncs&) = delete;
  NoSyncs& operator=(const NoSyncs&) = delete;

 private:
  static platform::tables::FileMethods withoutSyncs(platform::tables::FileMethods m) {
    m.sync = [](int) { return 0; };
    m.syncFileSystem = [](int) { return 0; };
    return m;
  }
  platform::tables::FileMethods tables_, journals_;
};

// The start of another station of the company folder `company` (the one that
// holds "DBF"): with a station folder of its own ("DBF2B"), the cut-off runs
// swept as its opening sweeps them (and, if asked, the cut-off entries given
// back); its tables closed after.
inline std::vector<SweptRun> anotherStationsStart(const std::filesystem::path& company, bool entriesToo = false) {
  std::filesystem::create_directories(company / "DBF2B");
  setVarText("DBF2VAR", "JADRAN\\DBF2B");
  std::vector<SweptRun> swept = finishCutOffRuns();
  if (entriesToo) (void)giveBackCutOffEntries();
  setVarText("DBF2VAR", "JADRAN\\DBF2");
  (void)platform::tables::workAreas().closeAll();
  return swept;
}

}  // namespace zolt::core::testing
