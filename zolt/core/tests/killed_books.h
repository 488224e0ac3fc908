// killed_books.h - helpers of the tests that kill a run at each of its file
// events: the syncs left out (a killed station's writes stay in the system's
// cache), the points of a run with its journals' first moments counted and a
// kill at one of them, rows as text, and what two pictures of the books
// differ in.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/kill_point.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {

// The file layer without syncs, for the tables and the posting journals
// alike, while the object lives.
using WithoutSyncs = NoSyncs;

// The points of `run` (in a child) by name, its journals' first moments
// ("<NAME", ">NAME", "=NAME") and its packs' steps counted too, in order.
inline std::vector<std::string> widePointsOf(const std::function<void()>& run, const std::string& list) {
  std::filesystem::remove(list);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ZOLT_KILL_POINTS", list.c_str(), 1);
    ::setenv("ZOLT_KILL_WIDE", "1", 1);
    armKillPointFromEnvironment();
    run();
    ::_exit(100);
  }
  int status = 0;
  std::vector<std::string> out;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 100)
    return out;
  std::ifstream in(list);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// `run` in a child killed (SIGKILL) at its `at`-th point as widePointsOf
// counts them; false when the run ended before it.
inline bool killedWideAt(int at, const std::function<void()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ZOLT_KILL_AT", std::to_string(at).c_str(), 1);
    ::setenv("ZOLT_KILL_WIDE", "1", 1);
    armKillPointFromEnvironment();
    run();
    ::_exit(100);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

// Each row as one line of text ("_DEL" set on a deleted one), in their order.
inline std::vector<std::string> rowTexts(const std::vector<std::map<std::string, platform::Value>>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::ostringstream o;
    for (const auto& [f, v] : r)
      o << f << "=" << (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day())
                        : v.isLogical() ? (v.flag() ? "T" : "F") : trim(v.text())) << ";";
    out.push_back(o.str());
  }
  return out;
}

// The lines of `was` missing from `is` ("- ") and those added ("+ "), as
// multisets; "" when both hold the same lines.
inline std::string differences(const std::string& was, const std::string& is) {
  const auto lines = [](const std::string& s) {
    std::multiset<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
  };
  const std::multiset<std::string> x = lines(was), y = lines(is);
  std::string out;
  for (auto l = x.begin(); l != x.end(); l = x.upper_bound(*l))
    for (std::size_t n = y.count(*l); n < x.count(*l); ++n) out += "- " + *l + "\n";
  for (auto l = y.begin(); l != y.end(); l = y.upper_bound(*l))
    for (std::size_t n = x.count(*l); n < y.count(*l); ++n) out += "+ " + *l + "\n";
  return out;
}

// Whether every row `before` held is still there, as it was, at its place.
inline std::string changedRows(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  std::string out;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (i >= now.size() || now[i] != before[i])
      out += "row " + std::to_string(i + 1) + ": " + before[i] + " -> " + (i < now.size() ? now[i] : "(gone)") + "\n";
  return out;
}

}  // namespace zolt::core::testing
