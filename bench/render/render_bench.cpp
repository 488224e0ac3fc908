// render_bench.cpp - pages per second of the interpreter on a 100-page report.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/raster_device.h"
#include "tiskalo/platform/recording_device.h"

namespace {

// Both the length of the generated report and the page count that each run must reach.
constexpr int kPages = 100;

// The report file, removed when the benchmark exits.
struct ReportInput {
  // The process id in the name keeps simultaneous benchmark processes from sharing one file.
  std::string path = "/tmp/zolt-render-bench-" + std::to_string(getpid()) + ".dok";
  ReportInput() { std::ofstream(path, std::ios::binary) << tiskalo::test::SampleReport(kPages, 40); }
  ~ReportInput() { std::remove(path.c_str()); }
};

// Writes the report on the first call, and the static's destructor removes it at program exit.
const std::string& ReportFile() {
  static ReportInput input;
  return input.path;
}

tiskalo::platform::FreeTypeFontProvider& Fonts() {
  static tiskalo::platform::FreeTypeFontProvider fonts;
  return fonts;
}

// Each iteration builds a fresh job and device through `make`, so setup is inside the timing. It
// opens the file, sets up the page, checks the font against the target, then runs the page loop,
// and it fails the benchmark if the page count differs from kPages.
template <typename MakeDevice>
void Render(benchmark::State& state, MakeDevice make) {
  for (auto _ : state) {
    tiskalo::CPrinting p(&Fonts());
    p.m_bSilent = 1;
    p.FinishSwitchParse();
    auto printer = make();
    p.m_fileIn.OpenRead(ReportFile(), true);
    tiskalo::PageRenderer renderer(p, *printer);
    renderer.PageSetup();
    p.CheckFont(renderer.Target(), 0);
    renderer.RunPageLoop();
    if (renderer.PageCount() != kPages) state.SkipWithError("wrong page count");
    benchmark::DoNotOptimize(printer.get());
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
}

void BM_ReportToRecordingDevice(benchmark::State& state) {
  tiskalo::platform::PrinterProfile a4;
  Render(state, [&] { return std::make_unique<tiskalo::platform::RecordingDevice>(a4, &Fonts()); });
}
BENCHMARK(BM_ReportToRecordingDevice)->Unit(benchmark::kMillisecond);

void BM_ReportToPageImages(benchmark::State& state) {
  tiskalo::platform::PrinterProfile a4;
  // The argument sets both resolutions, so page images are timed at 100 and at 200 dpi.
  a4.dpiX = a4.dpiY = static_cast<int>(state.range(0));
  Render(state, [&] { return std::make_unique<tiskalo::platform::RasterDevice>(a4, Fonts()); });
}
BENCHMARK(BM_ReportToPageImages)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
