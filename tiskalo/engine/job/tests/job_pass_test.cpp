// job_pass_test.cpp - the job pass over input files with a recording renderer.
#include "tiskalo/engine/job/job_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "tiskalo/engine/job/tests/job_fakes.h"

namespace tiskalo {
namespace {

using test::RecordingRenderer;
using test::ScriptedHooks;
using test::TempFolder;

// Each test gets its own temp folder, a job context reporting to ui, the fakes, and one
// HandledFiles set that persists across the Pass calls of that test.
class TiskaloJobPass : public ::testing::Test {
 protected:
  // ui is declared before p, so it is already constructed when its address is handed to the job
  // context.
  TiskaloJobPass() : p(nullptr, &ui) {}

  // One pass over m_szInput; because handled survives between calls, a second call sees what the
  // first one did.
  int Pass() { return ProcessJobs(p, hooks, renderer, handled); }

  TempFolder dir;
  test::CollectingUi ui;
  CPrinting p;
  ScriptedHooks hooks;
  RecordingRenderer renderer;
  HandledFiles handled;
};

TEST_F(TiskaloJobPass, UnchangedFilePrintsOnceAndAgainWhenTouched) {
  std::string file = dir.Write("1734.dok", "Racun 1\r\n");
  // An explicit write time, so the later SetWriteTime is sure to differ from it.
  test::SetWriteTime(file, 1'000'000);
  p.m_szInput = file;
  EXPECT_EQ(Pass(), 1);
  // The file's write time is unchanged, so it is recognised as handled and the renderer is not
  // called again.
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].kind, "pages");
  // No m_szPrinter is set, so the renderer's default printer is used.
  EXPECT_EQ(renderer.calls[0].printer, "Kyocera");  // the default printer
  EXPECT_EQ(renderer.calls[0].bytes, "Racun 1\r\n");
  EXPECT_TRUE(handled.Contains(file));

  test::SetWriteTime(file, 1'000'100);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.calls.size(), 2u);
}

TEST_F(TiskaloJobPass, WildcardTakesMatchingFilesOfTheFolder) {
  dir.Write("1.dok", "a");
  dir.Write("2.DOK", "b");
  dir.Write("3.txt", "c");
  // Matching ignores case, so 2.DOK is taken and 3.txt is not.
  p.m_szInput = dir.Path() + "\\*.dok";  // the system's own separator works too
  EXPECT_EQ(Pass(), 1);
  std::vector<std::string> bytes;
  for (const auto& c : renderer.calls) bytes.push_back(c.bytes);
  // Sorted because the order in which the folder is listed is not fixed.
  std::sort(bytes.begin(), bytes.end());
  EXPECT_EQ(bytes, (std::vector<std::string>{"a", "b"}));
}

TEST_F(TiskaloJobPass, DelaySkipsAGrowingFileAndTakesAStableOne) {
  std::string file = dir.Write("5.dok", "first part");
  p.m_szInput = file;
  p.m_nDelay = 2;
  int sleeps = 0;
  hooks.onSleep = [&] {
    // The file grows on the second poll, so the first pass sees a changed size and gives up after
    // two polls.
    if (++sleeps == 2) std::ofstream(file, std::ios::app) << " more";
  };
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_EQ(hooks.slept, 2 * kDelayPoll);

  hooks.slept = {};
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].bytes, "first part more");
  // Twenty polls for a delay of 2 pass with no change before the file is taken, and by then it
  // holds the appended text.
  EXPECT_EQ(hooks.slept, 20 * kDelayPoll);  // about two seconds of polls
}

// With a delay, an empty file is neither rendered nor deleted, even though m_bDeleteInput is set;
// without a delay, the test further down shows it removed.
TEST_F(TiskaloJobPass, DelayNeverDeletesAFileStillEmpty) {
  std::string file = dir.Write("6.dok", "");
  p.m_szInput = file;
  p.m_nDelay = 1;
  p.m_bDeleteInput = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(TiskaloJobPass, InBandBlockAmongTheFirstBytesChangesThisFile) {
  struct Case {
    std::string bytes;
    bool applied;
  } cases[] = {
      {"\x1b\"/LAND\"text", true},
      {std::string(19, 'x') + "\x1b\"/LAND\"text", true},   // ESC in the 20th step
      {std::string(25, 'x') + "\x1b\"/LAND\"text", false},  // left to the interpreter
  };
  // Each case writes its own file name, so the handled set never mistakes one case for another.
  int n = 0;
  for (const auto& c : cases) {
    // p is shared by all cases and ApplyInBand sets landscape, so it is reset before each case.
    p.m_bLandscape = 0;
    hooks.inBand.clear();
    renderer.calls.clear();
    p.m_szInput = dir.Write("ib" + std::to_string(n++) + ".dok", c.bytes);
    EXPECT_EQ(Pass(), 1);
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0].landscape, c.applied ? 1 : 0) << c.bytes;
    // One text per applied block reaches the hook; a block that is found too late does not reach
    // the hook at all.
    EXPECT_EQ(hooks.inBand,
              c.applied ? std::vector<std::string>{"  /LAND"} : std::vector<std::string>{});
    EXPECT_EQ(renderer.calls[0].containsEsc, c.applied);
    // Looking for the block does not consume input: the renderer reads the whole file from its
    // first byte.
    EXPECT_EQ(renderer.calls[0].bytes, c.bytes);  // rendering starts at the first byte
  }
}

TEST_F(TiskaloJobPass, InBandPdfSwitchChangesTheDestination) {
  // The in-band /PDF sets m_bPdf for this file, so a document is written and then opened instead
  // of being printed.
  p.m_szInput = dir.Write("123.dok", "\x1b\"/PDF\"Racun");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "open"}));
  // Named from the input's base with .PDF, in the input's own folder.
  EXPECT_EQ(renderer.calls[0].file, dir.File("123.PDF"));
}

// A written document asks the spooler for no printer: none is named to the
// writer, and printing it afterwards goes to the default printer by itself.
TEST_F(TiskaloJobPass, WrittenDocumentsNeedNoDefaultPrinter) {
  // Both the PDF and the RTF routes, each with m_bPrintAfter set.
  for (int rtf : {0, 1}) {
    SCOPED_TRACE(rtf);
    renderer.calls.clear();
    p.m_szInput = dir.Write(std::to_string(rtf) + ".dok", "x");
    p.m_bPdf = !rtf;
    p.m_bRtf = rtf;
    p.m_bPrintAfter = 1;
    EXPECT_EQ(Pass(), 1);
    ASSERT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "print"}));
    EXPECT_EQ(renderer.calls[0].printer, "");
    EXPECT_EQ(renderer.calls[1].printer, "");
  }
}

TEST_F(TiskaloJobPass, PdfOutputBesideTheInputThenOpenedOrPrinted) {
  p.m_szInput = dir.Write("123.dok", "x");
  p.m_bPdf = 1;
  p.m_bPrintAfter = 1;
  // A named printer is passed on when the written file is printed afterwards.
  p.m_szPrinter = "Epson";
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "print"}));
  EXPECT_EQ(renderer.calls[1].file, dir.File("123.PDF"));
  EXPECT_EQ(renderer.calls[1].printer, "Epson");
}

// Mail output goes into a private folder, never beside the input on the
// shared drive; sent by the mail program it is deleted, handed to the
// desktop's mail client (mode 2) it stays for the client to read.
TEST_F(TiskaloJobPass, PdfByMailIsWrittenPrivatelyAndSent) {
  // Mode 1 deletes the sent file; mode 2 keeps it, and the test checks that its folder is private.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    renderer.calls.clear();
    p.m_szInput = dir.Write("7.dok", "x" + std::to_string(mode));
    p.m_bPdf = 1;
    p.m_nMailMode = mode;
    EXPECT_EQ(Pass(), 1);
    ASSERT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "mail"}));
    const std::filesystem::path sent = renderer.calls[1].file;
    EXPECT_EQ(sent.filename(), "7.PDF");
    EXPECT_NE(sent.parent_path(), dir.Path());
    EXPECT_FALSE(std::filesystem::exists(dir.File("7.PDF")));
    EXPECT_EQ(std::filesystem::exists(sent), mode == 2);
    if (mode == 2) {
      // Only the owner may read, write or enter the folder holding the mailed file.
      EXPECT_EQ(std::filesystem::status(sent.parent_path()).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
      // The job leaves this folder behind in mode 2, so the test removes it itself.
      std::filesystem::remove_all(sent.parent_path());
    } else {
      EXPECT_FALSE(std::filesystem::exists(sent.parent_path()));
    }
  }
}

TEST_F(TiskaloJobPass, RawGoesToTheNamedPrinter) {
  p.m_szInput = dir.Write("8.dok", "\x1b@raw");
  p.m_bRaw = 1;
  p.m_szPrinter = "Epson";
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(renderer.Kinds(), std::vector<std::string>{"raw"});
  EXPECT_EQ(renderer.calls[0].printer, "Epson");
  EXPECT_EQ(renderer.calls[0].bytes, "\x1b@raw");
}

// A paper that cannot be a page stops every route that lays the file out,
// once per file, with the input left where it is; RAW sends the bytes as
// they are and takes no paper.
TEST_F(TiskaloJobPass, PaperThatCannotBeAPageStopsAllButRaw) {
  const struct {
    const char* route;
    int pdf, rtf, raw, toFile;
    std::vector<std::string> kinds;  // what the renderer was asked
  } routes[] = {
      {"PDF", 1, 0, 0, 0, {}},
      {"RTF", 0, 1, 0, 0, {}},
      {"page files", 0, 0, 0, 1, {}},
      {"printer", 0, 0, 0, 0, {}},
      {"RAW", 0, 0, 1, 0, {"raw"}},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.route);
    // Fresh folder, job, renderer and handled set for each route, so no state carries over from
    // one route to the next.
    TempFolder folder;
    CPrinting job(nullptr, &ui);
    ui.shown.clear();
    RecordingRenderer recorder;
    HandledFiles seen;
    const std::string file = folder.Write("5.dok", "\x1b@Racun\r\n");
    job.m_szInput = file;
    job.m_bPdf = r.pdf;
    job.m_bRtf = r.rtf;
    job.m_bRaw = r.raw;
    job.m_bToFile = r.toFile;
    job.m_bDeleteInput = 1;
    job.m_page.m_nPaper = kPaperCustom;
    job.m_page.m_nCustomWidth = 2100;
    // A custom paper with zero height, which cannot be a page.
    job.m_page.m_nCustomHeight = 0;
    // The pass still returns 1: a refused file does not end the pass.
    EXPECT_EQ(ProcessJobs(job, hooks, recorder, seen), 1);
    EXPECT_EQ(recorder.Kinds(), r.kinds);
    if (r.raw) {
      EXPECT_EQ(job.m_nJobsFailed, 0);
      EXPECT_TRUE(ui.shown.empty());
      continue;
    }
    EXPECT_EQ(job.m_nJobsFailed, 1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].rfind("Paper size 2100x0 cannot be a page", 0), 0u) << ui.shown[0];
    EXPECT_TRUE(std::filesystem::exists(file)) << "a refused file is not deleted";
    // Only the input remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "nothing written";
  }
}

TEST_F(TiskaloJobPass, DeleteAfterTheJobAndNoHandledEntry) {
  std::string file = dir.Write("9.dok", "x");
  p.m_szInput = file;
  p.m_bDeleteInput = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.calls.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A deleted input is not added to the handled set.
  EXPECT_EQ(handled.Size(), 0u);
}

TEST_F(TiskaloJobPass, UndeletableFileIsHandledAndReportedOnce) {
  std::string file = dir.Write("10.dok", "x");
  p.m_szInput = file;
  p.m_bDeleteInput = 1;
  // Removal fails, so the file stays on disk; it must still be handled and printed only once.
  hooks.failRemove = true;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.calls.size(), 1u);
  EXPECT_TRUE(handled.Contains(file));
  // The failure is reported once, naming the file, even though a second pass ran.
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].find(file), std::string::npos);
}

TEST_F(TiskaloJobPass, EmptyFileWithDeleteIsRemovedWithoutAJob) {
  std::string file = dir.Write("11.dok", "");
  p.m_szInput = file;
  p.m_bDeleteInput = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TiskaloJobPass, FileHeldByItsWriterWaitsForALaterPass) {
  std::string file = dir.Write("12.dok", "x");
  p.m_szInput = file;
  int writer = ::open(file.c_str(), O_RDWR);
  // An exclusive flock from another descriptor stands in for a program still writing the file; the
  // pass skips the file and does not mark it handled.
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(renderer.calls.empty());
  ::close(writer);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.calls.size(), 1u);
}

// An unknown printer or a missing default printer makes the pass return 0, which a tray instance
// turns into 1 so that it keeps running.
TEST_F(TiskaloJobPass, PrinterFailuresEndThePass) {
  p.m_szInput = dir.Write("13.dok", "x");
  p.m_szPrinter = "Missing";
  EXPECT_EQ(Pass(), 0);
  p.m_bTray = 1;
  EXPECT_EQ(Pass(), 1);  // tray mode stays
  EXPECT_TRUE(renderer.calls.empty());

  p.m_bTray = 0;
  p.m_szPrinter.clear();
  renderer.defaultPrinter.reset();
  EXPECT_EQ(Pass(), 0);
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back(), "You have no default printer!");
  EXPECT_TRUE(renderer.calls.empty());
  p.m_bTray = 1;
  EXPECT_EQ(Pass(), 1);  // a tray instance stays (disabled by its tray)
}

TEST_F(TiskaloJobPass, WrittenFilesNeedNoDefaultPrinter) {
  p.m_szInput = dir.Write("14.dok", "x");
  renderer.defaultPrinter.reset();
  p.m_bPdf = 1;
  // A PDF job writes and opens its file without a default printer.
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "open"}));
}

TEST_F(TiskaloJobPass, SpoolFailureStopsThePass) {
  dir.Write("a.dok", "x");
  dir.Write("b.dok", "y");
  p.m_szInput = dir.File("*.dok");
  renderer.spoolFails = true;
  EXPECT_EQ(Pass(), 1);
  // The first spool failure stops the pass before the second file is rendered, yet the pass still
  // returns 1.
  EXPECT_EQ(renderer.calls.size(), 1u);
}

TEST_F(TiskaloJobPass, UnloadRequestAndDisabledStateRunNothing) {
  p.m_szInput = dir.Write("15.dok", "x");
  hooks.unload = 0;
  // A pending unload request ends the pass with 0; a disabled job returns 1 but renders nothing.
  EXPECT_EQ(Pass(), 0);
  hooks.unload = 1;
  p.m_bEnabled = 0;
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(TiskaloJobPass, MailOnlyWithoutAFileRunsOneJob) {
  // No file matches the pattern, yet a mail-only job still runs once and mails an empty file name.
  p.m_szInput = dir.File("none*.dok");
  p.m_bMailOnly = 1;
  p.m_nMailMode = 3;
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(renderer.Kinds(), std::vector<std::string>{"mail"});
  EXPECT_EQ(renderer.calls[0].file, "");
}

TEST_F(TiskaloJobPass, EndOfFileIsCalledForEveryFile) {
  dir.Write("a.dok", "x");
  dir.Write("b.dok", "");  // empty: skipped
  p.m_szInput = dir.File("*.dok");
  EXPECT_EQ(Pass(), 1);
  // The empty file is skipped but still ends with EndOfFile, so the count is 2.
  EXPECT_EQ(hooks.filesEnded, 2);
}

}  // namespace
}  // namespace tiskalo
