// syscall_marks.h - marks a measured stretch in a system-call trace: with
// ZOLT_BENCH_MARKS set, begin() and end() make one access() call each on a
// path that names them, which bench/syscalls_between.sh finds in the trace
// and counts the calls between (per stretch, by name). Without the variable
// they cost nothing measurable.
#pragma once
#include <unistd.h>

#include <cstdlib>

namespace zolt::bench::marks {

inline bool on() {
  static const bool set = std::getenv("ZOLT_BENCH_MARKS") != nullptr;
  return set;
}
inline void begin() {
  if (on()) (void)::access("/zolt-bench-mark-begin", F_OK);
}
inline void end() {
  if (on()) (void)::access("/zolt-bench-mark-end", F_OK);
}

}  // namespace zolt::bench::marks
