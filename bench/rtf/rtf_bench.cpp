// rtf_bench.cpp - the 100-page report of the PDF benchmark as RTF: pages per
// second and file size, beside the PDF writer's figures in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/engine/rtf/rtf_writer.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/printer_profile.h"

namespace {

constexpr int kPages = 100;

// The sample report is written once to a per-process folder under /tmp. The folder is deleted when
// this object is destroyed.
struct Files {
  std::string dir = "/tmp/zolt-rtf-bench-" + std::to_string(getpid());
  std::string report = dir + "/report.dok";
  Files() {
    std::filesystem::create_directories(dir);
    std::ofstream(report, std::ios::binary) << tiskalo::test::SampleReport(kPages, 40);
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

// A function-local static, built on first use and shared by both benchmarks, so the report is
// written only once per process.
Files& TheFiles() {
  static Files files;
  return files;
}

// One font provider shared by every print job in the process.
tiskalo::platform::FreeTypeFontProvider& Fonts() {
  static tiskalo::platform::FreeTypeFontProvider fonts;
  return fonts;
}

// pages/s divides iterations times kPages by the elapsed time. file_bytes is the output size of
// the last iteration.
void Rate(benchmark::State& state, std::size_t bytes) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// Converts the report to RTF in memory each iteration, using a fresh silent print job that reads
// the shared report file.
void BM_ReportToRtf(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    tiskalo::CPrinting job(&Fonts());
    job.m_bSilent = 1;
    job.m_fileIn.OpenRead(TheFiles().report, false);
    std::string out;
    tiskalo::WriteRtf(job, tiskalo::platform::capsOf({}), out);
    bytes = out.size();
    // The output must contain at least one RTF page break, or the run is flagged.
    if (out.find("\\page ") == std::string::npos) state.SkipWithError("no page breaks");
    benchmark::DoNotOptimize(out.data());
  }
  Rate(state, bytes);
}
BENCHMARK(BM_ReportToRtf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job written as PDF into a string sink, giving comparable figures in the same run.
void BM_ReportToPdf(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    tiskalo::CPrinting job(&Fonts());
    job.m_bSilent = 1;
    job.m_fileIn.OpenRead(TheFiles().report, false);
    tiskalo::pdf::StringSink sink;
    tiskalo::WritePdf(job, tiskalo::platform::capsOf({}), sink);
    bytes = sink.data.size();
    benchmark::DoNotOptimize(sink.data.data());
  }
  Rate(state, bytes);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

ZOLT_BENCHMARK_MAIN();
