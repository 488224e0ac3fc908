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
#include <string>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/posting_journal.h"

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

// Puts folder `to` back as `from` holds it: only files that differ are
// written and files `from` lacks removed, so a run killed again and again
// over one company costs no whole copy each time.
inline void putBack(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (auto it = fs::recursive_directory_iterator(to); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path there = from / fs::relative(it->path(), to);
    if (!fs::exists(there) || fs::is_directory(there) != it->is_directory()) {
      fs::remove_all(it->path());
      it.disable_recursion_pending();
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path here = to / fs::relative(e.path(), from);
    if (e.is_directory()) fs::create_directories(here);
    else if (!fs::exists(here) || fs::file_size(here) != e.file_size() || read(here) != read(e.path()))
      fs::copy_file(e.path(), here, fs::copy_options::overwrite_existing);
  }
}

}  // namespace zolt::core::testing
