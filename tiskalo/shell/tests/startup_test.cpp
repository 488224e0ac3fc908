// startup_test.cpp - run modes of a start, and in-band blocks through the job pass.
#include "tiskalo/shell/startup.h"

#include <gtest/gtest.h>

#include "tiskalo/engine/job/tests/job_fakes.h"

namespace tiskalo::shell {
namespace {

using test::RecordingRenderer;
using test::TempFolder;

// Points RunTiskal at fakes: paths inside a temporary folder, recording instance signals and
// renderer, and a sleeper that only adds up the requested waits. Loops that poll or wait therefore
// finish at once, and their total time can be checked.
class TiskaloStartup : public ::testing::Test {
 protected:
  TiskaloStartup() {
    env.programPath = dir.File("tiskal");
    env.settingsPath = dir.File("settings.ini");
    env.signals = &signals;
    env.renderer = &renderer;
    // Never blocks; slept holds the sum of every wait that was asked for.
    env.sleeper = [this](std::chrono::milliseconds ms) { slept += ms; };
  }
  // Arguments are passed as separate strings, as they would arrive after the program name.
  int Run(std::vector<std::string> args) { return RunTiskal(args, env); }

  TempFolder dir;
  FakeInstanceSignals signals;
  RecordingRenderer renderer;
  StartupEnvironment env;
  std::chrono::milliseconds slept{0};
};

// Without a file name RunTiskal prints usage and returns 0, even with /R: it creates no signal and
// renders nothing.
TEST_F(TiskaloStartup, NoFileShowsUsageAndRunsNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Run({"/R"}), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Usage: Tiskalo.exe [switches] filename"), std::string::npos);
  EXPECT_NE(out.find("/CPnnn\tforce codepage nnn"), std::string::npos);
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_TRUE(signals.created.empty());
}

TEST_F(TiskaloStartup, OneFileOneJob) {
  std::string file = dir.Write("1734.dok", "Racun\r\n");
  // The quoted printer name after /SEL is used as the printer of the single raw job.
  EXPECT_EQ(Run({"/RAW", "/SEL'Epson'", file}), 0);
  ASSERT_EQ(renderer.Kinds(), std::vector<std::string>{"raw"});
  EXPECT_EQ(renderer.calls[0].printer, "Epson");
}

// /U only creates the unload signal; the file named after it is not printed.
TEST_F(TiskaloStartup, UnloadRunsNoJob) {
  std::string file = dir.Write("1.dok", "x");
  EXPECT_EQ(Run({"/U", file}), 0);
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_EQ(signals.created, std::vector<std::string>{"MutexDestroyTiskal"});
}

// The resident loop first waits 400 ms, then waits 1400 ms between passes until the unload signal
// is raised.
TEST_F(TiskaloStartup, ResidentPollsUntilAnUnloadRequest) {
  std::string file = dir.Write("1.dok", "x");
  int passes = 0;
  // Raises the unload signal during the third 1400 ms wait, so the loop makes three polling waits
  // and then stops.
  env.sleeper = [&](std::chrono::milliseconds ms) {
    slept += ms;
    // The initial 400 ms wait is not counted, only the polling waits.
    if (ms == std::chrono::milliseconds(1400) && ++passes == 3)
      signals.raised.insert("MutexDestroyTiskal");
  };
  EXPECT_EQ(Run({"/R", "/ID2", dir.File("*.dok")}), 0);
  EXPECT_EQ(signals.created,
            (std::vector<std::string>{"MutexTiskalIsResident", "MutexTiskalResidentId2"}));
  // Later passes find the same unchanged file and do not print it again.
  EXPECT_EQ(renderer.calls.size(), 1u);  // the unchanged file is printed once
  // 400 + 3 * 1400 = 4600 ms in all.
  EXPECT_EQ(slept, std::chrono::milliseconds(400 + 3 * 1400));
}

// If the resident signals cannot be created, the start still returns 0; the error text goes to
// standard error unless /S is given.
TEST_F(TiskaloStartup, FailedResidentStartIsSilentWithS) {
  signals.failCreate = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"/R", "/S", dir.File("*.dok")}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"/R", dir.File("*.dok")}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot start Tiskalo in resident mode"),
            std::string::npos);
}

// In-band blocks through the job pass with the shell's hooks.
class TiskaloInBand : public ::testing::Test {
 protected:
  // Parses a base command line once, so every pass starts from printer Epson and /CPI12.
  TiskaloInBand() : p(nullptr, &ui) {
    ParseCommandLine(p, "/SEL'Epson' /CPI12 x", 1);
    options.settingsPath = dir.File("settings.ini");
  }
  // Builds fresh hooks for each pass with the given trust flag; the renderer and the set of
  // handled files live in the fixture and persist between passes of one test.
  int Pass(bool trusted) {
    ShellJobHooks hooks(nullptr, options, trusted);
    p.m_szInput = dir.File("*.dok");
    return ProcessJobs(p, hooks, renderer, handled);
  }

  TempFolder dir;
  test::CollectingUi ui;
  CPrinting p;
  ParseOptions options;
  RecordingRenderer renderer;
  HandledFiles handled;
};

TEST_F(TiskaloInBand, UntrustedBlockChangesOnlyTheLayoutOfItsOwnFile) {
  // The in-band block is ESC followed by quoted switches ahead of the text. From an untrusted file
  // only /LAND may act: the printer, the pdf mode and the deletion are ignored.
  dir.Write("1.dok", "\x1b\"/LAND /PDF /SEL'Kyocera' /DEL\"text");
  EXPECT_EQ(Pass(false), 1);
  ASSERT_EQ(renderer.Kinds(), std::vector<std::string>{"pages"});
  EXPECT_EQ(renderer.calls[0].landscape, 1);
  EXPECT_EQ(renderer.calls[0].printer, "Epson");
  EXPECT_TRUE(std::filesystem::exists(dir.File("1.dok")));
  // Layout changes made by a block end when its file ends, so the shared context is back to its
  // earlier state.
  EXPECT_EQ(p.m_bLandscape, 0);  // ended with its file
  EXPECT_EQ(p.m_bPdf, 0);
}

TEST_F(TiskaloInBand, LateBlockOfAnUntrustedFileIsDropped) {
  dir.Write("1.dok", "text");
  // Puts a block into the job while it renders, as if the block were found late. For an untrusted
  // file it is dropped and cleared without being applied.
  renderer.duringRender = [](CPrinting& job) { job.m_strInBand = "  /LAND /PDF"; };
  EXPECT_EQ(Pass(false), 1);
  EXPECT_EQ(p.m_strInBand, "");
  EXPECT_EQ(p.m_bLandscape, 0);
  EXPECT_EQ(p.m_bPdf, 0);
}

TEST_F(TiskaloInBand, TrustedBlocksKeepTheirOldReach) {
  // A trusted block may change the printer, and the change remains in the shared context for later
  // files.
  dir.Write("1.dok", "\x1b\"/SEL'Kyocera'\"text");
  EXPECT_EQ(Pass(true), 1);
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].printer, "Kyocera");
  EXPECT_EQ(p.m_szPrinter, "Kyocera");  // stays for the next files

  dir.Write("2.dok", "text");
  // A late block of a trusted file is applied after that file, so it affects the context for the
  // files that follow.
  renderer.duringRender = [](CPrinting& job) { job.m_strInBand = "  /PDF"; };
  EXPECT_EQ(Pass(true), 1);
  EXPECT_EQ(p.m_bPdf, 1);  // a late block applies after its file
  EXPECT_EQ(p.m_strInBand, "");
}

}  // namespace
}  // namespace tiskalo::shell
