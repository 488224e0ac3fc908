// till_output_e2e_test.cpp - the cash-register program's end menus and
// printer route on the demo company: "Ispis" in every print mode takes the
// twin of the print file to a private CUPS daemon through the real print
// bridge's raw route; mode "W" without network use starts the installation's
// print program (a script on the mapped drive C: that records what it got).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "zolt/core/install_settings.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/till_output.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/output/tests/e2e_support.h"

namespace zolt::core::testing::e2e {
namespace {

namespace fs = std::filesystem;
namespace con = platform::console;

// The screen column of the text `what` on a row given in UTF-8; -1 when absent.
int columnOf(const std::string& row, std::string_view what) {
  // Counts the bytes before the match that are not UTF-8 continuation bytes, one per character: in
  // "Šx", the "x" is at byte 2 but in column 1.
  const std::size_t at = row.find(what);
  if (at == std::string::npos) return -1;
  return int(std::count_if(row.begin(), row.begin() + std::ptrdiff_t(at), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// Two queues, so a test can show that the report went to PPRINTER's queue and the default queue
// got nothing.
constexpr const char* kDefaultQueue = "kasa-zadano";
constexpr const char* kReportQueue = "kasa-izvjestaji";

class TillOutputE2e : public ReportE2eTest {
 protected:
  static void SetUpTestSuite() {
    // PRINTER is unset for the whole suite, so no print destination comes from the environment;
    // the daemon and both queues are shared by all tests and removed in reverse order.
    printerEnv_ = new ScopedEnv("PRINTER", std::nullopt);
    cups_ = new PrivateCups({kDefaultQueue, kReportQueue});
  }
  static void TearDownTestSuite() {
    delete cups_;
    delete printerEnv_;
    cups_ = nullptr;
  }
  void SetUp() override {
    ReportE2eTest::SetUp();
    // Without the base fixture's set-up there is no dir_ to build drive C: in.
    if (HasFatalFailure()) return;
    // Drive C: of the installation, with its print program.
    platform::os::setDriveRoot('C', (dir_ / "c").string());
    fs::create_directories(dir_ / "c" / "KORVAN_WIN");
    const fs::path program = dir_ / "c" / "KORVAN_WIN" / "WIN_PRNT.BAT";
    // The installation's print program here is a script that writes its arguments one per line to
    // "argv", copies its standard input to "stdin", and exits with WIN_PRNT_STATUS, or 0 when that
    // is unset.
    std::ofstream(program) << "#!/bin/sh\n"
                              "d=$(dirname \"$0\")\n"
                              "printf '%s\\n' \"$@\" > \"$d/argv\"\n"
                              "cat > \"$d/stdin\"\n"
                              "exit ${WIN_PRNT_STATUS:-0}\n";
    // Without execute permission the till could not start it.
    fs::permissions(program, fs::perms(0755));
  }
  void TearDown() override {
    // Undoes the drive C: mapping made in SetUp.
    platform::os::reloadDriveTableFromEnvironment();
    ReportE2eTest::TearDown();
  }
  // The number of jobs the daemon lists for the queue.
  static std::size_t jobCount(const char* queue) { return cups_->Jobs(queue, 0, {}).size(); }
  std::string recorded(const char* what) { return fileBytes((dir_ / "c" / "KORVAN_WIN" / what).string()); }

  // The installation settings with the print program's access code.
  void accessCode(const std::string& code) {
    // A copy of the test settings with the access-code line appended; install settings are pointed
    // at the copy.
    const fs::path conf = dir_ / "zolt.conf";
    std::ofstream(conf) << fileBytes(testInstallSettings().string()) << "\n"
                        << till::kWindowsPrintCodeSetting << " = " << code << "\n";
    install::setFileForTesting(conf);
  }

  // The end menu of a list (or a document) is on screen: "Ispis".
  void chooseIspis(bool document) {
    kit().check("till end menu", [document](const con::Screen& s) {
      const std::string r = s.rowText(22);
      // Checks the till's own menu layout: Prikaz at column 43, Ispis at 52, Izmjene at 60 only at
      // a document's end, and no ">PDF" item.
      const bool ok = columnOf(r, "Prikaz") == 43 && columnOf(r, "Ispis") == 52 &&
                      (columnOf(r, "Izmjene") == 60) == document && columnOf(r, ">PDF") < 0;
      return ok ? std::string() : "row 22: " + r;
    });
    // Ispis is one Right from the first item.
    kit().keys("Right Enter");
  }
  void noMessage() {
    kit().check("no message on row 24", [](const con::Screen& s) {
      const std::string r = s.rowText(24);
      // The row counts as empty only when every character on it is a blank.
      return r.find_first_not_of(' ') == std::string::npos ? std::string() : "row 24: " + r;
    });
  }

  static PrivateCups* cups_;
  static ScopedEnv* printerEnv_;
};

PrivateCups* TillOutputE2e::cups_ = nullptr;
ScopedEnv* TillOutputE2e::printerEnv_ = nullptr;

TEST_F(TillOutputE2e, IspisSendsTheTwinRawToTheReportPrinterInEveryMode) {
  // Without a working CUPS daemon the cases cannot run; Why() gives the reason shown with the
  // skip.
  if (!cups_->Available()) GTEST_SKIP() << cups_->Why();
  const struct {
    const char* mode;
    bool network;
    const char* form;  // what the twin must be
  } cases[] = {
      {" ", false, "7-bit"}, {" ", true, "7-bit"}, {"C", false, "plain"},
      {"8", false, "copy"},  {"8", true, "copy"},  {"W", true, "rtf"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("mode \"") + k.mode + (k.network ? "\" network" : "\""));
    settings(k.mode);
    setVar("MREZA", platform::Value::logical(k.network));
    setVarText("PPRINTER", kReportQueue);
    // Counted before the report, so each case checks exactly one new job on the report queue and
    // none on the default queue.
    const std::size_t before = jobCount(kReportQueue), others = jobCount(kDefaultQueue);
    writeReport();
    chooseIspis(false);
    noMessage();
    kit().keys("Esc");
    till::POZOR2();
    expectScriptClean();
    // Every mode ends with /RAW and the queue selected by name, "W" with network use included.
    EXPECT_EQ(varText("M_TISKOV9"), kTestSwitches + "/RAW /SEL'" + kReportQueue + "' ");
    const std::string report = fileBytes(varText("NAZIV"));
    const std::string twin = fileBytes(varText("NAZIV852"));
    ASSERT_EQ(report, expectedReport());
    const std::string form = k.form;
    // Mode "8" prints the print file as it is, "W" an RTF document, "C" plain letters, and blank a
    // 7-bit twin, letter for letter, so its size equals the report's.
    if (form == "copy") {
      EXPECT_EQ(twin, report);
    } else if (form == "rtf") {
      EXPECT_EQ(twin.rfind("{\\rtf1", 0), 0u);
    } else if (form == "plain") {
      EXPECT_NE(twin.find("RACUN br. 17"), std::string::npos) << twin;
    } else {
      EXPECT_EQ(twin.find_first_of(t852("ČŠŽĆĐčšžćđ")), std::string::npos) << "no national letter of 852";
      EXPECT_EQ(twin.size(), report.size());
    }
    const auto jobs = cups_->Jobs(kReportQueue, before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    // The printer must receive the twin's bytes unchanged.
    EXPECT_EQ(jobs.back(), twin) << "the printer gets the twin's bytes";
    EXPECT_EQ(jobCount(kDefaultQueue), others);
    // The print program writes argv whenever it runs, so a missing argv shows it was not started.
    EXPECT_FALSE(fs::exists(dir_ / "c" / "KORVAN_WIN" / "argv")) << "the print program only for \"W\" alone";
  }
}

// A document's end: "Izmjene" besides, and no form feed for a reprint.
TEST_F(TillOutputE2e, DocumentEndLeavesOutTheFormFeedForAReprint) {
  settings("8");
  // The same document, once as a first print and once as a reprint.
  for (const bool reprint : {false, true}) {
    SCOPED_TRACE(reprint ? "reprint" : "document");
    writeReport();
    kit().check("till document menu", [](const con::Screen& s) {
      return columnOf(s.rowText(22), "Izmjene") == 60 ? std::string() : "row 22: " + s.rowText(22);
    });
    kit().keys("Esc");
    till::POZOR3(reprint);
    expectScriptClean();
    const std::string report = fileBytes(varText("NAZIV"));
    const std::string ejected = expectedReport();
    // A reprint's file lacks the final two bytes of the expected report, where a first print has
    // its form feed.
    EXPECT_EQ(report, reprint ? ejected.substr(0, ejected.size() - 2) : ejected);
  }
}

TEST_F(TillOutputE2e, WindowsModeStartsThePrintProgramWithTheCodeOnItsInputOnly) {
  // The code must reach the print program on its standard input only.
  const std::string code = "K7Q2M9X4ZA";
  accessCode(code);
  settings("W");
  setVar("MREZA", platform::Value::logical(false));
  const struct {
    bool document;
    int col;
    const char* prompt;
    const char* keys;
    const char* copies;
  } cases[] = {
      {false, 41, "  Br.kopija: ", "Enter", "1"},
      {true, 43, "Željeni broj kopija: ", "Ctrl+Y 3 Enter", "3"},
  };
  // A list asks at column 41, and Enter takes the default 1; a document asks at column 43, where
  // Ctrl+Y empties the field before 3 is typed.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.document ? "document" : "list");
    // An argv left by the previous case would satisfy the check, so it is removed first.
    fs::remove(dir_ / "c" / "KORVAN_WIN" / "argv");
    writeReport();
    chooseIspis(k.document);
    kit().check("copies question", [&k](const con::Screen& s) {
      const std::string r = s.rowText(22);
      return columnOf(r, k.prompt) == k.col ? std::string() : "row 22: " + r;
    });
    kit().keys(k.keys);
    noMessage();
    kit().keys("Esc");
    if (k.document) till::POZOR3(false);
    else till::POZOR2();
    expectScriptClean();
    const std::string twin = varText("NAZIV852");
    EXPECT_EQ(fileBytes(twin).rfind("{\\rtf1", 0), 0u) << "the RTF twin";
    // The print program gets the twin's path as mapped for opening, the copy count and "ZOLT", one
    // per line.
    EXPECT_EQ(recorded("argv"), platform::os::mapPathForOpen(twin) + "\n" + k.copies + "\nZOLT\n");
    EXPECT_EQ(recorded("argv").find(code), std::string::npos) << "the code never on the command line";
    EXPECT_EQ(recorded("stdin"), code + "\n");
    EXPECT_EQ(varText("M_BR_KP"), k.copies);
  }
}

TEST_F(TillOutputE2e, WindowsModeEscAtTheCopiesPrintsNothingAndAFailureIsTold) {
  settings("W");
  setVar("MREZA", platform::Value::logical(false));
  writeReport();
  chooseIspis(false);
  // Esc at the copies question cancels the print, so nothing is started and no argv appears.
  kit().keys("Esc");  // the copies question
  noMessage();
  kit().keys("Esc");
  till::POZOR2();
  expectScriptClean();
  EXPECT_FALSE(fs::exists(dir_ / "c" / "KORVAN_WIN" / "argv"));

  // From here the print program exits with status 4.
  ScopedEnv failing("WIN_PRNT_STATUS", "4");
  writeReport();
  chooseIspis(false);
  kit().keys("Enter");
  kit().check("the failure on row 24", [](const con::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find("WIN_PRNT.BAT JE ZAVRŠIO S GREŠKOM 4") != std::string::npos ? std::string() : "row 24: " + r;
  });
  // Enter clears the message, and Esc leaves the menu.
  kit().keys("Enter Esc");
  till::POZOR2();
  expectScriptClean();
  EXPECT_FALSE(kit().tones().tones().empty());
  EXPECT_EQ(recorded("stdin"), "") << "no code set: empty input, never the terminal";
}

// The demo's print program needs LibreOffice: without it, it says so and
// fails, so the till shows the failure instead of a PDF that never comes.
TEST_F(TillOutputE2e, TheDemoPrintProgramWithoutLibreOfficeSaysSoAndFails) {
  // A PATH holding only these tools leaves soffice out of reach.
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  for (const char* tool : {"sh", "cat", "dirname", "basename", "cp", "rm", "id"})
    fs::create_symlink(platform::os::findProgram(tool), bin / tool);
  std::ofstream(dir_ / "1.852") << "{\\rtf1 x}";
  ScopedEnv path("PATH", bin.string());
  // Its standard input is empty, as the till's route gives it without a code.
  const ToolRun run = runTool({"/bin/sh", "-c", "\"$0\" \"$@\" </dev/null",
                               std::string(ZOLT_SOURCE_DIR) + "/data/demo/c/KORVAN_WIN/WIN_PRNT.BAT",
                               (dir_ / "1.852").string(), "1", "ZOLT"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("soffice"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(dir_ / "1.pdf"));
}

TEST_F(TillOutputE2e, TheDemoPrintProgramTurnsTheRtfCopyIntoAPdfBesideIt) {
  if (platform::os::findProgram("soffice").empty()) GTEST_SKIP() << "LibreOffice is not installed";
  // A one-line RTF document to convert; the PDF is expected beside it under the same number.
  std::ofstream(dir_ / "7.852", std::ios::binary) << rtfDocument("RA\xC8UN br. 7\r\n");
  // echo puts the code KOD on standard input, as the till's route does when a code is set.
  const ToolRun run = runTool({"/bin/sh", "-c", "echo KOD | \"$0\" \"$@\"",
                               std::string(ZOLT_SOURCE_DIR) + "/data/demo/c/KORVAN_WIN/WIN_PRNT.BAT",
                               (dir_ / "7.852").string(), "1", "ZOLT"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(fileBytes((dir_ / "7.pdf").string()).rfind("%PDF-", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "7.rtf")) << "its working copy is removed";
  // The text check runs only where pdftotext is installed.
  if (haveTool("pdftotext")) {
    const ToolRun text = runTool({"pdftotext", (dir_ / "7.pdf").string(), "-"});
    EXPECT_NE(text.output.find("RAČUN br. 7"), std::string::npos) << text.output;
  }
}

}  // namespace
}  // namespace zolt::core::testing::e2e
