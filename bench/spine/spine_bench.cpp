// spine_bench.cpp - start-up to the login screen on the demo company: single
// instance, settings, the company table, the company choice, the chosen
// company's header texts, the operator table and the login picture, in each
// build. Each iteration runs MAIN with the keys Enter (first company) and
// Esc Esc (leave the login and the list), on a headless console.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_main.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"

namespace fs = std::filesystem;

// state.range(0): 0 the first build (zolt23w), 1 the second (zolt24w).
static void BM_StartToLogin(benchmark::State& state) {
  zolt::core::ScopedBuild build(state.range(0) ? zolt::core::Build::Second : zolt::core::Build::First);
  const fs::path previous = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("zolt-bench-spine-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(std::string(ZOLT_BINARY_DIR) + "/demo", dir, fs::copy_options::recursive);
  fs::current_path(dir);
  zolt::platform::console::TestKit kit;
  bool sawLogin = true;
  for (auto _ : state) {
    zolt::platform::variables().clear();
    kit.keys("Enter");
    kit.check("login", [&](const zolt::platform::console::Screen& s) {
      if (s.dump().find("P R I J A V A") == std::string::npos) sawLogin = false;
      return std::string();
    });
    kit.keys("Esc Esc");
    benchmark::DoNotOptimize(zolt::core::MAIN());
  }
  if (!sawLogin) state.SkipWithError("the login screen was not reached");
  fs::current_path(previous);
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToLogin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

ZOLT_BENCHMARK_MAIN();
