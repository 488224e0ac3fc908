#!/bin/sh
# syscalls_between.sh - the system calls a benchmark makes inside its marked
# stretches (bench/syscall_marks.h), per stretch: strace's log of the whole
# run is cut at the marks and the calls between are counted by name.
#   bench/syscalls_between.sh build/bin/bench_invoices --benchmark_filter=...
set -eu
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ZOLT_BENCH_MARKS=1 strace -f -qq -o "$log" "$@" >/dev/null
awk '
  /zolt-bench-mark-begin/ { inside = 1; ++stretches; next }
  /zolt-bench-mark-end/   { inside = 0; next }
  inside && /^[0-9]+ +[a-z_0-9]+\(/ {
    sub(/^[0-9]+ +/, ""); name = $0; sub(/\(.*/, "", name); ++calls[name]; ++total
  }
  inside && /resumed>/ { next }
  END {
    if (!stretches) { print "no marked stretch"; exit 1 }
    for (n in calls) printf "%10.1f  %s\n", calls[n] / stretches, n
    printf "%10.1f  total a stretch (%d stretches)\n", total / stretches, stretches
  }' "$log" | sort -n
