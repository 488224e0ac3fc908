// report_test.cpp - numbered print files and their routes, on a copy of the
// demo company: counter, byte rules, print modes, PDF names, e-mail, Word,
// failures of the print bridge, and a stub "tiskal" started for real.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "zolt/core/output/report.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace os = platform::os;
using Argv = std::vector<std::string>;

// The switch string as the print settings hold it, ending in a blank; the expected M_TISKOV9
// values are built by appending to it.
const std::string kSwitches = "/LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' ";
// The same switches as separate words, the way they reach the bridge: the quoted font name stays
// one word.
const Argv kSwitchWords = {"/LINES", "/LEFT0.5", "/TOP0.5", "/F'Lucida Console'"};

// Builds the expected argument vector of a bridge call: the program name, then the switch words
// unless withSwitches is false, then the case's own words.
Argv argv(std::initializer_list<std::string> tail, bool withSwitches = true) {
  Argv a = {"tiskal.exe"};
  if (withSwitches) a.insert(a.end(), kSwitchWords.begin(), kSwitchWords.end());
  a.insert(a.end(), tail);
  return a;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records the calls and, for each, whether the file named last existed then.
class Runner final : public os::ProcessRunner {
 public:
  // Every call is recorded before a result is returned, so a test can inspect the calls even when
  // a queued result is a failure; existed looks only at the last argument, the file the bridge is
  // given.
  os::RunResult run(const Argv& a, const os::RunOptions& o) override {
    calls.push_back(a);
    discarded.push_back(o.discardOutput);
    existed.push_back(!a.empty() && std::ifstream(a.back()).good());
    // Queued results are handed out first in, first out; once the queue is empty, each call
    // reports exit status 0.
    if (!results.empty()) {
      os::RunResult r = results.front();
      results.erase(results.begin());
      return r;
    }
    return os::RunResult::exited(0);
  }
  std::vector<Argv> calls;
  std::vector<bool> discarded, existed;
  std::vector<os::RunResult> results;
};

class ReportTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    resetCounter();  // the demo's own documents have printed already
    setVarText("DBF2VAR", "JADRAN\\DBF2");
    setVarText("MEMVAR", "MEM");
    setVarText("M_TISKOV1", kSwitches);
    setVarText("POZ_BR", " ");
    setVar("EJECT_KR", platform::Value::logical(false));
    setVar("INT_LIST", platform::Value::logical(true));
    // scope_ installs runner as the process runner for the test, so no real program starts unless
    // a test releases it.
    scope_ = std::make_unique<os::ScopedProcessRunner>(runner);
  }
  void TearDown() override {
    // The fake is uninstalled before the base fixture's teardown runs.
    scope_.reset();
    DemoTest::TearDown();
  }
  // One report with a line of national letters.
  void report(const std::string& text = t852("Šifra čaj")) {
    // PRIPREMA opens the numbered print file and takes output off the screen; if it fails, the
    // assertion leaves the helper before anything is written.
    ASSERT_TRUE(PRIPREMA());
    con::console().say(0, 0, text);
    // An empty lineOut ends the line, which the file shows as CR LF.
    con::console().lineOut("");
  }
  // The output menu: the item reached with `moves` Right keys, then Esc.
  void route(const char* moves) {
    // The check runs when the script reaches it and fails unless row 22 shows the output menu,
    // recognised by its "Izmjene" item.
    kit().check("output menu", [](const con::Screen& s) {
      return s.rowText(22).find("Izmjene") != std::string::npos ? std::string() : "row 22: " + s.rowText(22);
    });
    // The menu keeps its cursor on the item chosen last, so moves count from there: on a fresh
    // menu "" is the viewer, "Right" the printer and "Right Right" the PDF item.
    kit().keys(moves).keys("Enter");
  }
  // The counter back at 1.
  static void resetCounter() {
    // A work-area set of its own, closed at the end, so the counter table is not left open under
    // the code being tested.
    platform::tables::WorkAreas s;
    ASSERT_TRUE(s.use("JADRAN/DBF2/NAZ_DOK.dbf").isOk());
    ASSERT_TRUE(s.current().lockRecord().isOk());
    // NAZ holds the next document number; 1 makes the next report 1.dok.
    ASSERT_TRUE(s.current().replace("NAZ", platform::Value::number(1)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  void finish() {
    // Esc leaves the output menu; POZOR2 then closes the report and gives output back to the
    // screen.
    kit().keys("Esc");
    POZOR2();
    expectScriptClean();
    EXPECT_TRUE(kit().scriptDone());
  }

  Runner runner;
  // The tone count taken at the output menu, so a later check can tell whether a message brought a
  // tone of its own.
  std::size_t menuTones_ = 0;
  std::unique_ptr<os::ScopedProcessRunner> scope_;
};

TEST_F(ReportTest, TwoReportsGetConsecutiveNumbersAndKeepTheirFiles) {
  report("prvi");
  // NAZIV is the print file and NAZIV852 its twin; PRNT_NAZIV names what the printer route sends,
  // here still the print file.
  EXPECT_EQ(varText("NAZIV"), "1.dok");
  EXPECT_EQ(varText("NAZIV852"), "1.852");
  EXPECT_EQ(varText("PRNT_NAZIV"), "1.dok");
  EXPECT_FALSE(con::console().routing().screenOut) << "the report writes into the file only";
  finish();
  EXPECT_TRUE(con::console().routing().screenOut);
  EXPECT_FALSE(con::console().routing().positionedToPrinter);
  report("drugi");
  EXPECT_EQ(varText("NAZIV"), "2.dok");
  finish();
  // Each file keeps only its own report, with lines ending in CR LF; the second report does not
  // overwrite the first.
  EXPECT_EQ(fileText("1.dok"), "prvi\r\n");
  EXPECT_EQ(fileText("2.dok"), "drugi\r\n");
  EXPECT_TRUE(runner.calls.empty()) << "Esc alone sends nothing";
}

TEST_F(ReportTest, PrintFileByteRulesAndEject) {
  // With EJECT_KR on, closing the report ends the file with a form feed.
  setVar("EJECT_KR", platform::Value::logical(true));
  ASSERT_TRUE(PRIPREMA());
  con::Console& c = con::console();
  c.say(7, 3, "a");
  c.say(5, 0, "b");
  c.say(5, 0, "");
  c.say(5, 4, "c");
  finish();
  // Traced: row 7, column 3 gives seven CR LF and three blanks before "a". Moving back to row 5
  // starts a new page with form feed and CR, then five CR LF. "" at column 0 of the same row gives
  // a lone CR, column 4 then takes four blanks, and the eject adds the final form feed and CR.
  EXPECT_EQ(fileText("1.dok"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n   a\f\r\r\n\r\n\r\n\r\n\r\nb\r    c\f\r");
}

TEST_F(ReportTest, PrinterRouteByPrintMode) {
  const struct {
    const char* mode;
    Argv call;
    std::string switches;  // M_TISKOV9 afterwards
    const char* twin;      // expected content of 1.852, or nullptr when none is written
  } cases[] = {
      {" ", argv({"/RAW", "1.852"}), kSwitches + "/RAW ", "[ifra ~aj\r\n"},
      {"8", argv({"/RAW", "1.dok"}), kSwitches + "/RAW ", nullptr},
      {"W", argv({"1.dok"}), "", nullptr},
      {"C", argv({"/RAW", "1.852"}), kSwitches + "/RAW ", "Sifra caj\r\n"},
  };
  // Modes blank and "C" send the twin raw, "8" sends the print file itself raw, and "W" sends the
  // print file with no switches and leaves M_TISKOV9 empty.
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("mode \"") + k.mode + "\"");
    // A twin left over from the previous case would pass the nullptr check wrongly, so it is
    // removed first.
    std::filesystem::remove("1.852");
    runner.calls.clear();
    setVarText("POZ_BR", k.mode);
    setVarText("M_TISKOV9", "");
    // Each case is a fresh counter: the demo copy starts at 1 again.
    resetCounter();
    report();
    route("Right");
    finish();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], k.call);
    EXPECT_TRUE(runner.discarded[0]) << "standard output is discarded";
    EXPECT_EQ(varText("M_TISKOV9"), k.switches);
    // The blank mode's twin replaces each national letter with one 7-bit byte, while "C" drops the
    // diacritics.
    if (k.twin) EXPECT_EQ(fileText("1.852"), k.twin);
    else EXPECT_FALSE(std::filesystem::exists("1.852"));
  }
}

TEST_F(ReportTest, PdfWithABlankNameGivesDokumentAndTheCopyGoes) {
  report();
  route("Right Right");
  kit().keys("Enter");  // blank name
  finish();
  ASSERT_EQ(runner.calls.size(), 1u);
  // The copy lies in the PDF folder under the document name, and that path is the bridge's last
  // argument.
  EXPECT_EQ(runner.calls[0], argv({"/PDF", "PDF/Dokument"}));
  EXPECT_TRUE(runner.existed[0]) << "the copy is there while the bridge runs";
  EXPECT_FALSE(std::filesystem::exists("PDF/Dokument")) << "and deleted afterwards";
  EXPECT_TRUE(std::filesystem::is_directory("PDF"));
  EXPECT_EQ(varText("M_TISKOV9"), kSwitches + "/PDF ");
}

TEST_F(ReportTest, MailAndWordAndNamesWithBlanks) {
  report();
  // Four Right moves reach the e-mail item, which asks for a name as the PDF item does.
  route("Right Right Right Right");
  kit().type("moj racun-1.txt").keys("Enter");
  route("Left");
  finish();
  ASSERT_EQ(runner.calls.size(), 2u);
  // The blank in the typed name is dropped; the e-mail route is the PDF route with /EMLUI added.
  EXPECT_EQ(runner.calls[0], argv({"/PDF", "/EMLUI", "PDF/mojracun-1.txt"}));
  // Left from the e-mail item is the Word route: /RTF with the print file.
  EXPECT_EQ(runner.calls[1], argv({"/RTF", "1.dok"}));
}

TEST_F(ReportTest, PdfNeverReplacesAFileInThePdfFolder) {
  std::filesystem::create_directory("PDF");
  // The content "earlier" lets the final check show that the file was left as it was.
  std::ofstream("PDF/racun.pdf") << "earlier";
  report();
  route("Right Right");
  kit().type("racun.pdf").keys("Enter");
  // The name is refused on row 24 before the bridge could start.
  kit().check("refusal", [](const con::Screen& s) {
    return s.rowText(24).find("VEĆ POSTOJI racun.pdf") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  finish();
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(fileText("PDF/racun.pdf"), "earlier");
}

TEST_F(ReportTest, PdfNameEscReturnsToTheMenu) {
  report();
  route("Right Right");
  kit().keys("Esc");
  finish();
  EXPECT_TRUE(runner.calls.empty());
}

TEST(DocumentNames, OnlyPlainNamesReachThePdfFolder) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"Dokument", true},   {"racun-1.pdf", true}, {"a_b", true},        {"\x9F" "aj", true},  // čaj
      {"", false},          {".", false},          {"a.b.c", false},     {"..", false},
      {"../x", false},      {"a/b", false},        {"a\\b", false},      {"*.dok", false},
      {"a?", false},        {"a;rm", false},       {"a>nul", false},     {"C:x", false},
      {"&NAZIV", false},    {"$(id)", false},      {"'x'", false},       {"a|b", false},
  };
  // In these cases, accepted names use letters, digits, dashes, underscores, one dot and bytes
  // above 127; empty names, dot names, separators, wildcards, drive prefixes, quotes, and shell or
  // macro characters are refused.
  for (const auto& c : cases) EXPECT_EQ(validDocumentName(c.name), c.ok) << c.name;
}

TEST_F(ReportTest, RefusedPdfNameRunsNothing) {
  report();
  route("Right Right");
  // A path that climbs out of the PDF folder.
  kit().type("../../x").keys("Enter");
  kit().check("refusal on row 24", [](const con::Screen& s) {
    return s.rowText(24).find("NAZIV SMIJE") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");  // the message's key
  finish();
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_FALSE(std::filesystem::exists("PDF/..")) ;
}

TEST_F(ReportTest, BridgeFailuresAreShownWithATone) {
  // The first bridge call cannot start at all, and the second exits with status 3.
  runner.results = {os::RunResult::notStarted(ENOENT), os::RunResult::exited(3)};
  setVarText("POZ_BR", "8");
  report();
  // Runs at the output menu, whose own tone is counted, so the next check needs one tone more.
  kit().check("menu tone only", [this](const con::Screen&) {
    menuTones_ = kit().tones().tones().size();
    return std::string();
  });
  route("Right");
  kit().check("not started", [this](const con::Screen& s) {
    if (kit().tones().tones().size() <= menuTones_) return std::string("no tone with the message");
    return s.rowText(24).find(" PROGRAM tiskal SE NE MO") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  // The cursor stayed on the printer, so "" chooses it again; this time the second queued result,
  // status 3, is shown.
  route("");
  kit().check("exit status", [](const con::Screen& s) {
    return s.rowText(24).find("S GREŠKOM 3") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  finish();
  EXPECT_EQ(runner.calls.size(), 2u);
}

// The bridge's status 2, a printer or destination dialog the user
// cancelled, is "nothing printed": no message, no tone, the menu goes on and
// the copy for ">PDF" goes; any other program's 2 is still a failure.
TEST_F(ReportTest, CancelledBridgeDialogIsNothingPrintedWithoutAMessage) {
  // Both the printer call and the PDF call exit with 2.
  runner.results = {os::RunResult::exited(2), os::RunResult::exited(2)};
  setVarText("POZ_BR", "W");
  report();
  kit().check("menu tone only", [this](const con::Screen&) {
    menuTones_ = kit().tones().tones().size();
    return std::string();
  });
  route("Right");  // ">Pisač"
  route("Right");  // ">PDF"
  kit().type("racun").keys("Enter");
  kit().check("no message", [this](const con::Screen& s) {
    if (kit().tones().tones().size() > menuTones_) return std::string("a tone");
    return s.rowText(24).find("PROGRAM") == std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  finish();
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[1], argv({"/PDF", "PDF/racun"}));
  EXPECT_FALSE(std::filesystem::exists("PDF/racun"));

  // The outside viewer is another program, so the same status 2 must bring the failure message.
  runner.results = {os::RunResult::exited(2)};
  setVar("INT_LIST", platform::Value::logical(false));  // the outside viewer "list"
  // The counter starts over, so the new report is again 1.dok and its menu starts on the viewer.
  resetCounter();
  report();
  route("");
  kit().check("another program's 2", [](const con::Screen& s) {
    return s.rowText(24).find("S GREŠKOM 2") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  finish();
}

TEST_F(ReportTest, MissingCounterAbandonsTheReport) {
  // Without the counter table, PRIPREMA cannot number the file; the Enter queued first answers its
  // message.
  std::filesystem::remove("JADRAN/DBF2/NAZ_DOK.dbf");
  kit().keys("Enter");  // the message's key
  EXPECT_FALSE(PRIPREMA());
  EXPECT_TRUE(con::console().routing().screenOut) << "output stays on the screen";
  EXPECT_FALSE(con::console().routing().positionedToPrinter);
  EXPECT_FALSE(std::filesystem::exists("1.dok"));
  // ".dok" would be a file named with an empty number.
  EXPECT_FALSE(std::filesystem::exists(".dok"));
}

TEST_F(ReportTest, ViewerShowsThePrintFile) {
  // The file holds 852 bytes; the viewer must show them as the same letters, which the check reads
  // in UTF-8.
  report(t852("Šifra čaj"));
  route("");
  kit().check("the file in the viewer", [](const con::Screen& s) {
    return s.rowText(0).rfind("Šifra čaj", 0) == 0 ? std::string() : "row 0: " + s.rowText(0);
  });
  kit().keys("Esc");
  finish();
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(ReportTest, OutsideViewerAndEditorGetTheReportItself) {
  setVar("INT_LIST", platform::Value::logical(false));
  setVarText("EDITA", "joe");
  setVarText("POZ_BR", " ");
  report();
  route("Right");  // the printer route leaves the twin in PRNT_NAZIV
  // Left from the printer is the viewer, run as the outside program "list" because INT_LIST is
  // false.
  route("Left");
  // End reaches the editor item, which starts the program named in EDITA.
  route("End");
  kit().check("editor setting cleared", [](const con::Screen&) {
    // The setting is changed from inside the script, after the editor ran and before its item is
    // chosen again.
    setVarText("EDITA", " ");
    return std::string();
  });
  route("");
  kit().check("no editor set", [](const con::Screen& s) {
    return s.rowText(24).find("NIJE ZADAN EDITOR") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().keys("Enter");
  ASSERT_NO_FATAL_FAILURE(finish());
  ASSERT_EQ(runner.calls.size(), 3u);
  // Both programs get the print file 1.dok, not the twin that PRNT_NAZIV holds after the printer
  // route.
  EXPECT_EQ(runner.calls[1], (Argv{"list", "1.dok"}));
  EXPECT_EQ(runner.calls[2], (Argv{"joe", "1.dok"}));
  EXPECT_FALSE(runner.discarded[2]) << "the editor keeps its output";
}

// A stub print bridge in the working folder, started for real.
TEST_F(ReportTest, StubBridgeReceivesItsArgumentsWithoutAShell) {
  // The fake runner is removed, so the stub is really started.
  scope_.reset();
  {
    std::ofstream stub("tiskal");
    // The stub writes each argument on its own line to args.txt; the echo gives it standard
    // output, which the route discards.
    stub << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\necho noise\n";
  }
  ::chmod("tiskal", 0755);
  std::error_code ec;
  // The stub is used only when the lookup of "tiskal.exe" resolves to it; with ec, equivalent
  // reports a missing path instead of throwing.
  if (!std::filesystem::equivalent(os::findProgram("tiskal.exe"), "tiskal", ec))
    GTEST_SKIP() << "another tiskal is on the PATH: " << os::findProgram("tiskal.exe");
  setVarText("POZ_BR", "8");
  report();
  route("Right");
  finish();
  // The font switch arrives as a single argument, quotes and blank included, which splitting by a
  // shell would not give.
  EXPECT_EQ(fileText("args.txt"), "/LINES\n/LEFT0.5\n/TOP0.5\n/F'Lucida Console'\n/RAW\n1.dok\n");
}

}  // namespace
}  // namespace zolt::core::testing

namespace zolt::core::testing {
namespace {

// ">PDF" in each build: the switch order, the folder (from a relative and
// from an absolute screen-image folder) and the pause before the copy goes.
TEST_F(ReportTest, PdfInEachBuild) {
  // Maps drive C: to the working folder, so "C:\ZOLT.24\MEM" resolves to ZOLT.24/MEM under it.
  platform::os::setDriveRoot('C', std::filesystem::current_path().string());
  // The second build's call puts /PDF before the switches; the copy's path is appended as the last
  // word.
  const Argv secondSwitches = {"tiskal.exe", "/PDF", "/LINES", "/LEFT0.5", "/TOP0.5", "/F'Lucida Console'"};
  const struct {
    Build build;
    const char* memvar;
    Argv call;
    std::string copy;  // where the copy lies while the bridge runs
    bool pause;        // the copy still there when the next key is read
  } cases[] = {
      {Build::First, "MEM", argv({"/PDF", "PDF/Dokument"}), "PDF/Dokument", false},
      {Build::First, "C:\\ZOLT.24\\MEM", argv({"/PDF", "PDF/Dokument"}), "PDF/Dokument", false},
      {Build::Second, "MEM", {}, "PDF/Dokument", true},
      {Build::Second, "C:\\ZOLT.24\\MEM", {}, "ZOLT.24/PDF/Dokument", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.build == Build::First ? "first" : "second") + " build, MEMVAR " + k.memvar);
    // ScopedBuild sets the case's build only for this pass of the loop.
    ScopedBuild build(k.build);
    setVarText("MEMVAR", k.memvar);
    runner.calls.clear();
    resetCounter();
    report();
    route("Right Right");
    kit().keys("Enter");  // blank name: "Dokument"
    const std::string copy = k.copy;
    // The check runs when the next key is read: in the first build the copy is gone by then, in
    // the second it is still there.
    kit().check("copy at the next key", [copy, pause = k.pause](const con::Screen&) {
      return std::filesystem::exists(copy) == pause ? std::string() : "copy there: " + std::to_string(!pause);
    });
    // Lets time pass, so the second build's delayed removal happens before the next check.
    if (k.pause) kit().pause(3);
    kit().check("copy gone", [copy](const con::Screen&) {
      return std::filesystem::exists(copy) ? "copy still there" : std::string();
    });
    finish();
    ASSERT_EQ(runner.calls.size(), 1u);
    Argv expected = k.call;
    // An empty call in the table means the second build's order; its copy path is absolute when
    // MEMVAR is on C:, relative otherwise.
    if (expected.empty()) {
      expected = secondSwitches;
      expected.push_back(std::filesystem::path(k.memvar[0] == 'C' ? std::filesystem::current_path() / copy
                                                                     : std::filesystem::path(copy))
                             .string());
    }
    EXPECT_EQ(runner.calls[0], expected);
    EXPECT_TRUE(runner.existed[0]);
  }
  // Removes the C: mapping, so later tests see none.
  platform::os::setDriveRoot('C', "");
}

}  // namespace
}  // namespace zolt::core::testing
