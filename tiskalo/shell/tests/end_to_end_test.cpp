// end_to_end_test.cpp - tiskal started the way the back office starts it
// ("tiskal.exe <switches> <file>>nul" through the process runner) prints into
// a private CUPS daemon: raw bytes (print mode "8") and rendered pages ("W"):
// long reports in bounded memory as small vector jobs whose text, rules and
// barcodes survive; and the exit status of every kind of run.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>
#include <sstream>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/platform/os/process.h"

extern char** environ;

namespace tiskalo {
namespace {

// One run of the program: its status, peak memory and messages.
struct Outcome {
  int status = -1;
  long peakKb = 0;
  std::string messages;  // standard error
};

Outcome RunTiskal(const std::vector<std::string>& args, const std::string& folder) {
  const std::string program = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal";
  const std::string errors = folder + "/stderr.txt";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Outcome run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    // A run that hangs (on a FIFO, say) is ended after a minute and fails.
    int status = 0;
    struct rusage usage {};
    pid_t done = 0;
    for (int i = 0; i < 6000 && (done = wait4(pid, &status, WNOHANG, &usage)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      run.messages = "(killed: it did not end)\n";
    } else if (WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    run.peakKb = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.messages += test::PrivateCups::Slurp(errors);
  return run;
}

std::string Tool(const std::string& command) {
  std::string out;
  if (FILE* f = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

// The longest run of dark pixels along a row of a grey image (PGM, "P5") or
// a 24-bit BMP.
int LongestDarkRun(const std::string& file) {
  const std::string bytes = test::PrivateCups::Slurp(file);
  int width = 0, height = 0;
  std::function<int(int, int)> grey;
  if (bytes.rfind("P5", 0) == 0) {
    std::istringstream head(bytes);
    std::string magic;
    int max = 0;
    head >> magic >> width >> height >> max;
    const std::size_t data = static_cast<std::size_t>(head.tellg()) + 1;
    grey = [&, data](int x, int y) {
      return static_cast<unsigned char>(bytes[data + static_cast<std::size_t>(y) * width + x]);
    };
  } else if (bytes.rfind("BM", 0) == 0 && bytes.size() > 54) {
    auto u32 = [&](std::size_t at) {
      return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                              static_cast<unsigned char>(bytes[at + 1]) << 8 |
                              static_cast<unsigned char>(bytes[at + 2]) << 16);
    };
    width = u32(18);
    height = u32(22);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    grey = [&, stride](int x, int y) {
      return static_cast<unsigned char>(bytes[54 + static_cast<std::size_t>(y) * stride + 3 * x]);
    };
  } else {
    return -1;
  }
  int longest = 0;
  for (int y = 0; y < height; ++y) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      run = grey(x, y) < 128 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

bool Installed(const char* tool) { return access((std::string("/usr/bin/") + tool).c_str(), X_OK) == 0; }

// A barcode command (ESC ( B) of the bridge's own.
std::string Barcode(int kind, const std::string& data) {
  std::string block = {static_cast<char>(kind), 2, 0, 60, 0, 0};
  block += data;
  return std::string("\x1B(B") + static_cast<char>(block.size()) + '\0' + block;
}

class TiskaloEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_ = new test::PrivateCups({"rawq"});
    const char* old = std::getenv("PATH");
    std::string path = std::string(ZOLT_BINARY_DIR) + "/bin:" + (old ? old : "/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    if (!cups_->Available()) GTEST_SKIP() << cups_->Why();
    ASSERT_FALSE(zolt::platform::os::findProgram("tiskal.exe").empty());
  }
  // The back office's ">Pisač": the switch text, the file name, ">nul".
  zolt::platform::os::RunResult Pisac(const std::string& switches, const std::string& file) {
    return zolt::platform::os::runCommand("tiskal.exe " + switches + file + ">nul");
  }

  // The newest job of the default queue, saved as a file.
  std::string LastJob(std::size_t count) {
    auto files = cups_->JobFiles("rawq", count);
    if (files.size() < count) return {};
    return files.back().string();
  }

  static test::PrivateCups* cups_;
  test::TempFolder dir;
};

test::PrivateCups* TiskaloEndToEnd::cups_ = nullptr;

TEST_F(TiskaloEndToEnd, RawModeDeliversTheBytesUnchanged) {
  std::string bytes =
      "\x1b@\x1b"
      "E"
      "RACUN br. 1734\x1b"
      "F\r\nIznos:  100,00\r\n\x0c";
  std::string file = dir.Write("1734.dok", bytes);
  ASSERT_TRUE(Pisac("/S /RAW /SEL'rawq' ", file).succeeded());
  auto jobs = cups_->Jobs("rawq", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], bytes);
}

TEST_F(TiskaloEndToEnd, WindowsModeDeliversRenderedPagesToTheDefaultQueue) {
  std::string file = dir.Write("1735.dok",
                               "RACUN br. 1735\r\n\x0c"
                               "Strana 2\r\n");
  std::size_t before = cups_->Jobs("rawq", 0, {}).size();
  ASSERT_TRUE(Pisac("/S /PAGE800x500 /LAND /JOB'Racun 1735' ", file).succeeded());
  auto jobs = cups_->Jobs("rawq", before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  const std::string& pdf = jobs.back();
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  std::string options = cups_->Options("rawq").back();
  EXPECT_EQ(options.rfind("Racun 1735\n", 0), 0u);
  EXPECT_NE(options.find("orientation-requested=4"), std::string::npos);
}

// A long stock list goes to the printer page by page as vector PDF: memory
// stays small, the job is small, its text reads back line by line with the
// fonts embedded, and a barcode on the last page still decodes.
TEST_F(TiskaloEndToEnd, LongReportPrintsInBoundedMemoryAsASmallTextJob) {
  constexpr int kPages = 300, kLines = 60;
  std::string report = "\x1b@";
  std::vector<std::string> lines;
  for (int page = 1; page <= kPages; ++page) {
    for (int line = 1; line <= kLines; ++line) {
      char text[96];
      std::snprintf(text, sizeof text, "%05d  Artikl %03d-%02d  kom %6d  %10d,%02d",
                    (page - 1) * kLines + line, page, line, line * 7, page * 13 + line, line);
      lines.emplace_back(text);
      report += text;
      report += "\r\n";
    }
    if (page == kPages) report += "\r\n" + Barcode(0, "590123412345") + "\r\n";
    report += "\x0c";
  }
  dir.Write("lista.dok", report);
  const std::size_t before = cups_->Jobs("rawq", 0, {}).size();
  const auto started = std::chrono::steady_clock::now();
  Outcome run = RunTiskal({"/S", "lista.dok"}, dir.Path());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_LT(run.peakKb, 150 * 1024) << "peak memory";
  const std::string job = LastJob(before + 1);
  ASSERT_FALSE(job.empty());
  const auto bytes = std::filesystem::file_size(job);
  EXPECT_LT(bytes / kPages, 20u * 1024) << bytes << " bytes";
  std::printf("printer route: %d pages in %.2f s (%.0f pages/s), %.0f bytes per page, peak %ld KB\n",
              kPages, seconds, kPages / seconds, static_cast<double>(bytes) / kPages, run.peakKb);
  if (!Installed("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::istringstream fonts(Tool("pdffonts " + job));
  int faces = 0;
  for (std::string row; std::getline(fonts, row);) {
    if (row.rfind("name", 0) == 0 || row.rfind("----", 0) == 0) continue;
    ++faces;
    EXPECT_NE(row.find(" yes yes "), std::string::npos) << "embedded and subset: " << row;
  }
  EXPECT_GT(faces, 0);
  // Lines compared word by word: the reader spaces columns its own way.
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::string out, word;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
  };
  std::istringstream text(Tool("pdftotext -layout " + job + " -"));
  std::set<std::string> read;
  for (std::string row; std::getline(text, row);) read.insert(words(row));
  int missing = 0;
  for (const auto& line : lines)
    if (!read.count(words(line)) && ++missing <= 3) ADD_FAILURE() << "not in the job: " << line;
  EXPECT_EQ(missing, 0);
  if (!Installed("zbarimg") || !Installed("pdftoppm")) GTEST_SKIP() << "zbar-tools is not installed";
  Tool("pdftoppm -r 200 -gray -f " + std::to_string(kPages) + " -l " + std::to_string(kPages) +
       " " + job + " " + dir.File("last"));
  std::string png;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("last", 0) == 0) png = e.path().string();
  ASSERT_FALSE(png.empty());
  EXPECT_NE(Tool("zbarimg -q " + png).find("EAN-13:5901234123457"), std::string::npos);
}

// "/LINES" runs of "-" and "=" and a row of double box lines are each one
// solid rule, on the printer and on a "/BMP" page picture: 40 columns of
// 10 cpi make a dark run of about four inches, not a row of dashes.
TEST_F(TiskaloEndToEnd, RulesAreSolidOnThePrinterAndOnPagePictures) {
  const struct {
    const char* name;
    std::string line;
  } rules[] = {{"dashes", std::string(40, '-')},
               {"equals", std::string(40, '=')},
               {"double box line", std::string(40, '\xCD')}};
  const bool tools = Installed("pdftoppm");
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    const std::string file = std::string("crta-") + rule.name[0] + ".dok";
    dir.Write(file, "\x1b@Crta:\r\n" + rule.line + "\r\nKraj\r\n\x0c");
    // The printer: the captured job drawn at 100 dpi.
    const std::size_t before = cups_->Jobs("rawq", 0, {}).size();
    Outcome run = RunTiskal({"/S", "/LINES", file}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.messages;
    const std::string job = LastJob(before + 1);
    ASSERT_FALSE(job.empty());
    if (tools) {
      Tool("pdftoppm -r 100 -gray " + job + " " + dir.File("job"));
      std::string pgm;
      for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("job", 0) == 0) pgm = e.path().string();
      ASSERT_FALSE(pgm.empty());
      EXPECT_GE(LongestDarkRun(pgm), 380) << "printer job: 4 inches at 100 dpi";
      std::filesystem::remove(pgm);
    }
    // The page picture at 80 dpi.
    run = RunTiskal({"/S", "/LINES", "/FILE", "/BMP", file}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_GE(LongestDarkRun(dir.File(file + "_1.bmp")), 300) << "page picture: 4 inches at 80 dpi";
  }
}

// The exit status tells the back office whether the job was done; every
// refusal says why (on standard error without a display, silent or not).
TEST_F(TiskaloEndToEnd, ExitStatusTellsWhetherTheJobWasDone) {
  const std::string report = "\x1b@Racun br. 18\r\nIznos 10,00\r\n\x0c";
  dir.Write("r.dok", report);
  dir.Write("moj racun.dok", report);
  dir.Write("-racun.dok", report);
  dir.Write("a\"b.dok", report);
  dir.Write("blokirano", "a file where a folder should be");
  ASSERT_EQ(::mkfifo(dir.File("cijev.dok").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("mapa.dok"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // part of what is said; "" for nothing at all
    const char* written;  // a file the run must leave, or null
  } runs[] = {
      {"PDF with a substituted face", {"/PDF", "/F'Nepostojeci'", "r.dok"}, 0,
       "Nepostojeci font does not exist", "r.PDF"},
      {"name with a blank as one word", {"/PDF", "moj racun.dok"}, 0, "", "moj racun.PDF"},
      {"missing input", {"/PDF", "nema.dok"}, 1, "Cannot find input file nema.dok", nullptr},
      {"missing input, silent", {"/S", "/PDF", "nema.dok"}, 1, "Cannot find input file nema.dok",
       nullptr},
      {"FIFO", {"/PDF", "cijev.dok"}, 1, "cijev.dok is not a regular file", nullptr},
      {"folder", {"/PDF", "mapa.dok"}, 1, "mapa.dok is not a regular file", nullptr},
      {"printer not found", {"/SEL'nema-ga'", "r.dok"}, 1, "Unable to find printer nema-ga",
       nullptr},
      {"printer not found, silent", {"/S", "/SEL'nema-ga'", "r.dok"}, 1, "Unable to find printer nema-ga",
       nullptr},
      {"unwritable output folder", {"/PDF", "/FILE'blokirano/izvjestaj'", "r.dok"}, 1,
       "Cannot create output file blokirano/izvjestaj.PDF: blokirano is not a folder", nullptr},
      {"missing output folder", {"/PDF", "/FILE'nema/mapa/'", "r.dok"}, 1,
       "Cannot create output file nema/mapa/r.PDF: the folder nema/mapa does not exist", nullptr},
      {"missing output folder, silent", {"/S", "/PDF", "/FILE'nema/izvjestaj'", "r.dok"}, 1,
       "Cannot create output file nema/izvjestaj.PDF: the folder nema does not exist", nullptr},
      {"name with a double quote", {"/PDF", "a\"b.dok"}, 0, "", "a\"b.PDF"},
      {"missing name with a double quote", {"/PDF", "nema\"b.dok"}, 1, "Cannot find input file nema\"b.dok",
       nullptr},
      {"name with a blank as two words", {"/PDF", "moj", "racun.dok"}, 1,
       "The file name \"moj racun.dok\" has a blank", nullptr},
      {"name beginning with a dash", {"/PDF", "-racun.dok"}, 1, "give it as ./-racun.dok", nullptr},
  };
  for (const auto& k : runs) {
    SCOPED_TRACE(k.name);
    Outcome run = RunTiskal(k.args, dir.Path());
    EXPECT_EQ(run.status, k.status) << run.messages;
    if (*k.message) {
      EXPECT_NE(run.messages.find(k.message), std::string::npos) << run.messages;
    } else {
      EXPECT_EQ(run.messages, "");
    }
    if (k.written) {
      EXPECT_TRUE(std::filesystem::exists(dir.File(k.written)));
    }
  }
  EXPECT_EQ(test::PrivateCups::Slurp(dir.File("r.dok")), report) << "the input stays as it was";
}

// A one-shot "/PDF" whose viewer cannot be started says so on standard
// error and ends: its caller waits on it, so it never waits on a box.
TEST(TiskaloViewer, OneShotPdfWithoutAViewerSaysSoAndEnds) {
  test::TempFolder dir, bin;
  auto script = [&](const char* name, const std::string& body) {
    const std::string path = bin.Write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  };
  script("xdg-open", "exit 3\n");  // no program for PDF files
  script("zenity", "touch '" + bin.File("box") + "'\n");
  dir.Write("r.dok", "Racun br. 18\r\n\x0c");
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"DISPLAY", {}}, {"PATH", {}}, {"QT_QPA_PLATFORM", {}}};
  for (auto& v : saved)
    if (const char* old = std::getenv(v.name)) v.value = old;
  ::setenv("DISPLAY", ":97", 1);  // a display is named, the viewer fails all the same
  ::setenv("PATH", (bin.Path() + ":/usr/bin:/bin").c_str(), 1);
  ::unsetenv("QT_QPA_PLATFORM");
  Outcome run = RunTiskal({"/PDF", "r.dok"}, dir.Path());
  for (const auto& v : saved)
    if (v.value) ::setenv(v.name, v.value->c_str(), 1);
    else ::unsetenv(v.name);
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(std::filesystem::exists(dir.File("r.PDF")));
  EXPECT_NE(run.messages.find("the file is written: " + dir.File("r.PDF")), std::string::npos) << run.messages;
  EXPECT_FALSE(std::filesystem::exists(bin.File("box"))) << "a message box was shown";
}

}  // namespace
}  // namespace tiskalo
