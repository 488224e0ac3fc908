// pdf_bench.cpp - a 100-page report file to PDF: pages per second, file size,
// and the same file through a general text-to-PDF tool for comparison; next
// to it the printer route (the interpreter on the vector printer device, the
// job's bytes counted instead of spooled).
//
// The comparisons run "enscript" (plain text to PostScript, code page 852 as
// Latin-2) and "paps" (UTF-8 text to PostScript) piped into "ps2pdf" when the
// tools are installed; they get the same input with the printer's escape
// sequences removed, which is all a plain text tool can take. Skipped when
// the tools are missing.
//
// BM_TiskalAgainstPapsPs2pdf times the real "tiskal /PDF" as a caller starts
// it, one process per file, start-up included, against paps | ps2pdf in pairs
// within one run, so that both meet the same machine load. Its "ratio" is
// the median over the pairs of paps | ps2pdf's time divided by the median
// time of the bridge's runs in that pair.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_main.h"
#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/render/vector_printer.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/printer_profile.h"

extern char** environ;

namespace {

constexpr int kPages = 100;

struct Files {
  std::string dir = "/tmp/zolt-pdf-bench-" + std::to_string(getpid());
  std::string report = dir + "/report.dok";
  std::string plain = dir + "/report.txt";
  std::string utf8 = dir + "/report-utf8.txt";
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
    std::string utf8Text;
    for (char c : plainText) {
      const char32_t u = tiskalo::platform::codePageToUnicode(852, static_cast<std::uint8_t>(c));
      if (u < 0x80) {
        utf8Text += static_cast<char>(u);
      } else if (u < 0x800) {
        utf8Text += static_cast<char>(0xC0 | (u >> 6));
        utf8Text += static_cast<char>(0x80 | (u & 0x3F));
      } else {
        utf8Text += static_cast<char>(0xE0 | (u >> 12));
        utf8Text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8Text += static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    std::ofstream(utf8, std::ios::binary) << utf8Text;
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// "--write-pdf=FILE": the PDF of the last run with the system's fonts is
// kept there, to compare renderings between versions of the writer;
// "--write-report=FILE": the report, to time the bridge on it from outside;
// "--tiskal=PROGRAM": another build of the bridge against paps | ps2pdf.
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

// Starts `args` with standard input and output on `in` and `out` (-1: the
// bench's own input, /dev/null), standard error on /dev/null, and the
// environment `env`; as the back office starts programs (posix_spawn).
pid_t Spawn(const std::vector<std::string>& args, int in, int out, char** env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `first` piped into `second` (argument vectors, no shell); true when both
// end with status 0.
bool RunPipe(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t a = Spawn(first, -1, pipefd[1], environ);
  pid_t b = Spawn(second, pipefd[0], -1, environ);
  close(pipefd[0]);
  close(pipefd[1]);
  const bool firstOk = Succeeded(a);
  return Succeeded(b) && firstOk;
}

std::string& TheProgram() {
  static std::string path = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal";
  return path;
}

// tiskal as the back office starts it for one print file: a settings folder
// of its own, no display (nothing to open the PDF on), silent.
bool RunTiskal(const std::string& input) {
  static std::vector<std::string> env = [] {
    std::vector<std::string> e;
    for (char** v = environ; *v; ++v) {
      const std::string_view var = *v;
      if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
          var.rfind("XDG_CONFIG_HOME=", 0) != 0)
        e.emplace_back(var);
    }
    e.push_back("XDG_CONFIG_HOME=" + TheFiles().dir + "/config");
    return e;
  }();
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  return Succeeded(Spawn({TheProgram(), "/S", "/PDF", input}, -1, -1, envp.data()));
}

struct Timing {
  double wall = 0, cpu = 0;  // seconds; cpu: user and system time of the processes
};

double ChildrenCpu() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

Timing Measure(const std::function<bool()>& run, bool& ok) {
  const double cpu = ChildrenCpu();
  const auto start = std::chrono::steady_clock::now();
  ok = run() && ok;
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ChildrenCpu() - cpu};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_TiskalAgainstPapsPs2pdf(benchmark::State& state) {
  if (!Installed("paps") || !Installed("ps2pdf")) {
    state.SkipWithError("paps or ps2pdf is not installed");
    return;
  }
  constexpr int kPairs = 3, kTiskalRuns = 15;
  const std::string& input = TheFiles().report;
  const std::string output = TheFiles().dir + "/report.PDF";
  const std::string general = TheFiles().dir + "/paps.pdf";
  bool ok = RunTiskal(input);  // caches warm, as on a machine in use
  std::vector<double> ratios, cpuRatios, tiskalTimes, papsTimes, tiskalCpu, papsCpu;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      const Timing paps = Measure(
          [&] {
            return RunPipe({"/usr/bin/paps", "--font=Monospace 10", "--paper=a4", TheFiles().utf8},
                           {"/usr/bin/ps2pdf", "-", general});
          },
          ok);
      std::vector<double> wall, cpu;
      for (int i = 0; i < kTiskalRuns; ++i) {
        std::filesystem::remove(output);
        const Timing t = Measure([&] { return RunTiskal(input); }, ok);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
      }
      papsTimes.push_back(paps.wall);
      papsCpu.push_back(paps.cpu);
      tiskalTimes.push_back(Median(wall));
      tiskalCpu.push_back(Median(cpu));
      ratios.push_back(paps.wall / tiskalTimes.back());
      cpuRatios.push_back(paps.cpu / std::max(1e-6, tiskalCpu.back()));
    }
  }
  if (!ok) state.SkipWithError("tiskal or paps | ps2pdf failed");
  std::error_code ec;
  state.counters["tiskal_ms"] = Median(tiskalTimes) * 1000;
  state.counters["paps_ms"] = Median(papsTimes) * 1000;
  state.counters["ratio"] = Median(ratios);
  // Processor time of the processes: the same comparison less the machine's load.
  state.counters["tiskal_cpu_ms"] = Median(tiskalCpu) * 1000;
  state.counters["paps_cpu_ms"] = Median(papsCpu) * 1000;
  state.counters["cpu_ratio"] = Median(cpuRatios);
  state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(output, ec));
  state.counters["paps_bytes"] = static_cast<double>(std::filesystem::file_size(general, ec));
}
BENCHMARK(BM_TiskalAgainstPapsPs2pdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// The benchmark's own options, then Google Benchmark's.
static void PrintUsage() {
  std::printf(
      "pdf_bench [--tiskal=<program>] [--write-pdf=<file>] [--write-report=<file>] [benchmark options]\n"
      "  --tiskal=       the print bridge to time (default: the one built here)\n"
      "  --write-pdf=    keeps the PDF it made in <file>\n"
      "  --write-report= writes the report it prints into <file> and stops\n");
  benchmark::PrintDefaultHelp();
}

int main(int argc, char** argv) {
  constexpr std::string_view kWrite = "--write-pdf=", kReport = "--write-report=",
                             kProgram = "--tiskal=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, kProgram.size()) == kProgram) {
      TheProgram() = std::string(arg.substr(kProgram.size()));
    } else if (arg.substr(0, kWrite.size()) == kWrite) {
      TheOutput() = std::string(arg.substr(kWrite.size()));
    } else if (arg.substr(0, kReport.size()) == kReport) {
      std::filesystem::copy_file(TheFiles().report, std::string(arg.substr(kReport.size())),
                                 std::filesystem::copy_options::overwrite_existing);
      return 0;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv, PrintUsage);
  if (zolt::bench::refuseUnknownArguments(argc, argv, PrintUsage)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
