// bench_main.h - the benchmarks' main: Google Benchmark's own options
// (--help prints them); any other argument is refused with that usage
// before a benchmark runs, so that nothing is written.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>

namespace zolt::bench {

// After benchmark::Initialize has taken its options: true, with the usage
// printed (`usage`, a benchmark's own, or Google Benchmark's), when an
// argument is left over.
inline bool refuseUnknownArguments(int argc, char** argv, void (*usage)() = ::benchmark::PrintDefaultHelp) {
  if (argc <= 1) return false;
  std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[1]);
  usage();
  return true;
}

}  // namespace zolt::bench

#define ZOLT_BENCHMARK_MAIN()                                                \
  int main(int argc, char** argv) {                                          \
    ::benchmark::Initialize(&argc, argv);                                    \
    if (::zolt::bench::refuseUnknownArguments(argc, argv)) return 2;         \
    ::benchmark::RunSpecifiedBenchmarks();                                   \
    ::benchmark::Shutdown();                                                 \
    return 0;                                                                \
  }                                                                          \
  int main(int, char**)
