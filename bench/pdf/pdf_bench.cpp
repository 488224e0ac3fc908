// pdf_bench.cpp - a 100-page report file to PDF: pages per second, file size,
// and the same file through a general text-to-PDF tool for comparison; next
// to it the printer route (the interpreter on the vector printer device, the
// job's bytes counted instead of spooled).
//
// The comparison runs "enscript" (plain text to PostScript, code page 852 as
// Latin-2) piped into "ps2pdf" when both are installed; it gets the same
// input with the printer's escape sequences removed, which is all a plain
// text tool can take. Skipped when the tools are missing.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/render/vector_printer.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/printer_profile.h"

namespace {

constexpr int kPages = 100;

struct Files {
  std::string dir = "/tmp/zolt-pdf-bench-" + std::to_string(getpid());
  std::string report = dir + "/report.dok";
  std::string plain = dir + "/report.txt";
  Files() {
    std::filesystem::create_directories(dir);
    std::string text = tiskalo::test::SampleReport(kPages, 40);
    std::ofstream(report, std::ios::binary) << text;
    // Plain text for the general tool: escape sequences and the control codes
    // the tool would print literally are dropped; form feeds stay.
    std::string plainText;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == 27) {
        ++i;  // ESC and its command letter; parameters of the report's commands
        if (i < text.size() && (text[i] == 'E' || text[i] == 'F' || text[i] == 'M' || text[i] == 'P'))
          continue;
        ++i;
        continue;
      }
      if (c < 32 && c != '\n' && c != '\f' && c != '\r') continue;
      if (c != '\r') plainText += static_cast<char>(c);
    }
    std::ofstream(plain, std::ios::binary) << plainText;
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// "--write-pdf=FILE": the PDF of the last run with the system's fonts is
// kept there, to compare renderings between versions of the writer.
std::string& TheOutput() {
  static std::string path;
  return path;
}

tiskalo::platform::DeviceCaps A4() { return tiskalo::platform::capsOf({}); }

// state.range(0): 1 with the system's fonts (as tiskal runs), 0 without.
void BM_ReportToPdf(benchmark::State& state) {
  static tiskalo::platform::FreeTypeFontProvider fonts;
  std::uint64_t bytes = 0;
  int pages = 0;
  std::string lastPdf;
  for (auto _ : state) {
    tiskalo::CPrinting job(state.range(0) ? &fonts : nullptr);
    job.m_bSilent = 1;
    job.m_nCharset = job.m_nCharsetUsed = 255;
    job.m_fileIn.OpenRead(TheFiles().report, false);
    tiskalo::pdf::StringSink sink;
    tiskalo::WritePdf(job, A4(), sink);
    bytes = sink.data.size();
    lastPdf.swap(sink.data);
    pages = 0;
    for (std::size_t at = lastPdf.find("/Type/Page\n"); at != std::string::npos;
         at = lastPdf.find("/Type/Page\n", at + 1))
      ++pages;
    benchmark::DoNotOptimize(lastPdf.data());
  }
  if (!TheOutput().empty() && state.range(0)) std::ofstream(TheOutput(), std::ios::binary) << lastPdf;
  if (pages != kPages) state.SkipWithError("wrong page count");
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportToPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A spooler that only counts the bytes of the jobs it is given.
class CountingSpooler : public tiskalo::PrinterService {
 public:
  std::uint64_t bytes = 0;
  std::vector<tiskalo::PrinterInfo> Printers() override { return {}; }
  std::optional<std::string> DefaultPrinter() override { return std::nullopt; }
  std::unique_ptr<tiskalo::RawJob> StartRawJob(const std::string&, const std::string&) override {
    return nullptr;
  }
  bool SubmitPdf(const std::string&, const std::string&, std::string_view pdf,
                 const tiskalo::platform::DeviceMode&) override {
    bytes += pdf.size();
    return true;
  }
  std::unique_ptr<tiskalo::RawJob> StartPdfJob(const std::string&, const std::string&,
                                               const tiskalo::platform::DeviceMode&) override {
    struct Job : tiskalo::RawJob {
      std::uint64_t& bytes;
      explicit Job(std::uint64_t& b) : bytes(b) {}
      bool Write(std::string_view data) override {
        bytes += data.size();
        return true;
      }
      bool Finish() override { return true; }
      void Cancel() override {}
    };
    return std::make_unique<Job>(bytes);
  }
};

void BM_ReportToPrinter(benchmark::State& state) {
  static tiskalo::platform::FreeTypeFontProvider fonts;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    tiskalo::CPrinting job(&fonts);
    job.m_bSilent = 1;
    job.m_nCharset = job.m_nCharsetUsed = 255;
    job.FinishSwitchParse();
    CountingSpooler spooler;
    tiskalo::VectorPrinterDevice printer(spooler, "bench", {}, fonts);
    job.m_fileIn.OpenRead(TheFiles().report, false);
    tiskalo::PageRenderer renderer(job, printer);
    renderer.PageSetup();
    job.CheckFont(renderer.Target(), 0);
    renderer.RunPageLoop();
    if (renderer.PageCount() != kPages) state.SkipWithError("wrong page count");
    bytes = spooler.bytes;
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / kPages;
}
BENCHMARK(BM_ReportToPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

bool Installed(const char* tool) {
  return access((std::string("/usr/bin/") + tool).c_str(), X_OK) == 0;
}

// enscript -X latin2 -B -o - report.txt | ps2pdf - out.pdf, without a shell.
bool RunGeneralTool(const std::string& in, const std::string& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  pid_t a = fork();
  if (a == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::freopen("/dev/null", "w", stderr);
    execl("/usr/bin/enscript", "enscript", "-q", "-X", "latin2", "-B", "-f", "Courier10",
          "-o", "-", in.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t b = fork();
  if (b == 0) {
    dup2(pipefd[0], 0);
    close(pipefd[0]);
    close(pipefd[1]);
    execl("/usr/bin/ps2pdf", "ps2pdf", "-", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[0]);
  close(pipefd[1]);
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  return WIFEXITED(sa) && WEXITSTATUS(sa) == 0 && WIFEXITED(sb) && WEXITSTATUS(sb) == 0;
}

void BM_PlainTextThroughEnscriptAndPs2pdf(benchmark::State& state) {
  if (!Installed("enscript") || !Installed("ps2pdf")) {
    state.SkipWithError("enscript or ps2pdf is not installed");
    return;
  }
  const std::string out = TheFiles().dir + "/general.pdf";
  for (auto _ : state)
    if (!RunGeneralTool(TheFiles().plain, out)) state.SkipWithError("enscript | ps2pdf failed");
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
  std::error_code ec;
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
}
// Real time: the work happens in the two child processes.
BENCHMARK(BM_PlainTextThroughEnscriptAndPs2pdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWrite = "--write-pdf=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, kWrite.size()) == kWrite)
      TheOutput() = std::string(arg.substr(kWrite.size()));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
