// resident_test.cpp - the resident instance without a display: tray states
// through ticks, passes and printer errors, tray clicks, tooltips, the
// enabled bit, and "/TRAY" where there is no notification area.
#include "tiskalo/shell/ui/resident.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/shell/ini_file.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/startup.h"
#include "tiskalo/shell/translate.h"

namespace tiskalo::shell::ui {
namespace {

using test::RecordingRenderer;
using test::TempFolder;

// Keeps every Show call's icon and tip in order, so a test can compare the whole sequence of
// icons; Remove only sets a flag.
struct RecordingView : TrayView {
  std::vector<int> icons;
  std::vector<std::string> tips;
  bool removed = false;
  void Show(int icon, const std::string& tip) override {
    icons.push_back(icon);
    tips.push_back(tip);
  }
  void Remove() override { removed = true; }
};

TEST(TiskaloTrayTip, NamesTheDestination) {
  struct Row {
    const char* what;
    std::function<void(CPrinting&)> set;
    int state;
    std::string tip;
  };
  // Byte cuts, worked: Č, Ć, Ž, Š and Đ take two bytes each in UTF-8, so 36 bytes hold the 30 x's
  // and three letters. In the last row, "Tiskalo 3.7  - " is 15 bytes, plus 112 a's, giving 127.
  const std::vector<Row> rows = {
      {"default printer", [](CPrinting&) {}, 4, "Tiskalo 3.7 "},
      {"named printer", [](CPrinting& p) { p.m_szPrinter = "Kyocera"; }, 4, "Tiskalo 3.7  - Kyocera"},
      {"long printer name cut to 36 bytes",
       [](CPrinting& p) { p.m_szPrinter = std::string(30, 'x') + "ČĆŽŠĐ-yyyy"; }, 4,
       "Tiskalo 3.7  - " + std::string(30, 'x') + "ČĆŽ"},
      {"mail while working", [](CPrinting& p) { p.m_nMailMode = 1; }, 3,
       "Tiskalo 3.7 - SENDING EMAIL"},
      {"mail at rest", [](CPrinting& p) { p.m_nMailMode = 4; }, 4, "Tiskalo 3.7 (output to email)"},
      {"files", [](CPrinting& p) { p.m_bToFile = p.m_bPdf = 1; }, 4, "Tiskalo 3.7 (output to file)"},
      {"word", [](CPrinting& p) { p.m_bRtf = 1; }, 4, "Tiskalo 3.7 (output to Word)"},
      {"pdf", [](CPrinting& p) { p.m_bPdf = 1; p.m_szPrinter = "Kyocera"; }, 3,
       "Tiskalo 3.7 (output to PDF)"},
      {"destination dialog names nothing",
       [](CPrinting& p) { p.m_bSelectDestination = p.m_bPdf = 1; }, 4, "Tiskalo 3.7 "},
      {"tray text wins", [](CPrinting& p) { p.m_szTrayText = "Blagajna 2"; p.m_bPdf = 1; }, 4,
       "Tiskalo 3.7  - Blagajna 2"},
      {"focus", [](CPrinting& p) { p.m_bPdf = 1; }, 6, "restoring focus..."},
      {"cut to 127 bytes", [](CPrinting& p) { p.m_szTrayText = std::string(200, 'a'); }, 4,
       "Tiskalo 3.7  - " + std::string(112, 'a')},
  };
  // Each row starts from a fresh CPrinting, so one row's setter never leaks into the next.
  for (const auto& row : rows) {
    CPrinting p;
    row.set(p);
    EXPECT_EQ(TrayTip(p, row.state), row.tip) << row.what;
  }
}

// p and hooks take the addresses of ui and signals. Members are built in declaration order, so
// both already exist. The tray is attached to p and settings is set before the loop is made.
class TiskaloResident : public ::testing::Test {
 protected:
  TiskaloResident() : p(nullptr, &ui), hooks(&signals, ParseOptions{}, false) {
    p.m_bResident = p.m_bTray = 1;
    p.m_szInput = dir.File("*.dok");
    settings = dir.File("settings.ini");
    p.m_nid = std::make_unique<ResidentTray>(p, &view);
    loop = std::make_unique<ResidentLoop>(p, hooks, renderer, settings);
  }
  ResidentTray& tray() { return *loop->tray(); }

  TempFolder dir;
  test::CollectingUi ui;
  CPrinting p;
  FakeInstanceSignals signals;
  ShellJobHooks hooks;
  RecordingRenderer renderer;
  RecordingView view;
  std::string settings;
  std::unique_ptr<ResidentLoop> loop;
};

TEST_F(TiskaloResident, TicksPassesAndAPrinterError) {
  // A quiet tick changes nothing on the icon.
  EXPECT_EQ(loop->Tick(), kNextTick);
  // No .dok file is waiting, so the tick never calls Show.
  EXPECT_TRUE(view.icons.empty());

  // A job shows the working icon with the "sending" tip, then idle again.
  p.m_nMailMode = 1;
  p.m_bPdf = 1;
  dir.Write("1.dok", "Racun 1\r\n");
  EXPECT_EQ(loop->Tick(), kNextTick);
  // The working icon first, then idle: the pass finished and the tray went back to rest.
  EXPECT_EQ(view.icons, (std::vector<int>{kIconWorking, kIconIdle}));
  EXPECT_EQ(view.tips.front(), "Tiskalo 3.7 - SENDING EMAIL");
  EXPECT_EQ(view.tips.back(), "Tiskalo 3.7 (output to email)");
  EXPECT_FALSE(tray().busy());

  // A printer that is not there: processing stops and the icon says so;
  // the instance keeps ticking.
  p.m_nMailMode = p.m_bPdf = 0;
  p.m_szPrinter = "Nema";
  dir.Write("2.dok", "Racun 2\r\n");
  view.icons.clear();
  EXPECT_EQ(loop->Tick(), kNextTick);
  EXPECT_EQ(p.m_bEnabled, 0);
  // Working, then the disabled icon twice, and m_bEnabled cleared. The tick still returns
  // kNextTick, so the loop goes on.
  EXPECT_EQ(view.icons, (std::vector<int>{kIconWorking, kIconDisabled, kIconDisabled}));
  // The render count is kept so the next tick can show that a disabled pass renders nothing.
  std::size_t calls = renderer.calls.size();

  // Disabled: ticks go on, passes look at nothing.
  p.m_szPrinter = "Epson";
  EXPECT_EQ(loop->Tick(), kNextTick);
  EXPECT_EQ(renderer.calls.size(), calls);

  // A double-click enables it without opening the configuration; the next
  // one opens it. The file waiting is printed at the next tick.
  EXPECT_FALSE(tray().DoubleClick());
  EXPECT_EQ(p.m_bEnabled, 1);
  EXPECT_EQ(tray().icon(), kIconIdle);
  EXPECT_TRUE(tray().DoubleClick());
  EXPECT_EQ(loop->Tick(), kNextTick);
  // Exactly one more render, to Epson: 2.dok waited while disabled and was printed at the first
  // tick after the double-click.
  ASSERT_EQ(renderer.calls.size(), calls + 1);
  EXPECT_EQ(renderer.calls.back().printer, "Epson");
}

// A display with scripted front windows.
struct FakeGui : Gui {
  // ActiveWindow reads front[min(asked, size-1)]. With {100, 100, 100, 200}, calls one to three
  // get 100 and every later call gets 200. front must hold at least one answer.
  std::vector<std::uint64_t> front;  // answers in turn; the last one stays
  std::size_t asked = 0;
  std::vector<std::uint64_t> activated;
  int availableAsked = 0, aboutShown = 0;
  DialogResult dialogs = DialogResult::Unavailable;  // how both dialogs end
  // Counts the questions and always reports a display.
  bool Available() override { return ++availableAsked, true; }
  void ShowAbout(CPrinting&) override { ++aboutShown; }
  void RunResident(CPrinting&, ResidentLoop&) override {}
  DialogResult DestinationDialog(CPrinting&, int) override { return dialogs; }
  DialogResult PrintDialog(CPrinting&, std::string&) override { return dialogs; }
  std::uint64_t ActiveWindow() override {
    std::uint64_t w = front[std::min(asked, front.size() - 1)];
    ++asked;
    return w;
  }
  void ForceForegroundWindow(std::uint64_t w) override { activated.push_back(w); }
  bool MessageBox(const std::string&, const std::string&) override { return false; }
};

TEST_F(TiskaloResident, FocusGoesBackToTheCallerAfterTheJob) {
  FakeGui gui;
  gui.front = {100, 100, 100, 200};  // the caller, then another window comes up
  hooks.gui = &gui;
  std::chrono::milliseconds slept{0};
  // The sleeper adds up the requested waits instead of sleeping, so the timing can be checked
  // exactly and at once.
  hooks.sleeper = [&](std::chrono::milliseconds ms) { slept += ms; };
  p.m_bRestoreFocus = 1;
  dir.Write("1.dok", "x");
  EXPECT_EQ(loop->Tick(), kNextTick);
  // Window 100, the one in front when the job began, is brought forward twice after window 200
  // shows up.
  EXPECT_EQ(gui.activated, (std::vector<std::uint64_t>{100, 100}));
  EXPECT_EQ(slept, std::chrono::milliseconds(15 * 2 + 200));
  EXPECT_EQ(view.icons, (std::vector<int>{kIconWorking, kIconFocus, kIconIdle}));
  EXPECT_EQ(view.tips[1], "restoring focus...");

  // The caller stays in front: the watch lasts n seconds (7 when not given),
  // and an unload request found meanwhile ends the pass.
  gui = FakeGui{};
  gui.front = {100};
  slept = {};
  p.m_nFocusSeconds = 2;
  dir.Write("2.dok", "x");
  EXPECT_EQ(loop->Tick(), kNextTick);
  EXPECT_TRUE(gui.activated.empty());
  // With the caller always in front nothing is activated, and the total wait grows with
  // m_nFocusSeconds, here 2.
  EXPECT_EQ(slept, std::chrono::milliseconds(15 * 64 * 2));
  int checks = 0;
  // Raises the unload flag at the fifth wait. Tick then returns nullopt after exactly five waits,
  // so the flag is checked between waits.
  hooks.sleeper = [&](std::chrono::milliseconds) {
    if (++checks == 5) signals.raised.insert(kMutexDestroy);
  };
  dir.Write("3.dok", "x");
  EXPECT_EQ(loop->Tick(), std::nullopt);
  EXPECT_EQ(checks, 5);

  // Without a display nothing is watched.
  signals.raised.clear();
  hooks.gui = nullptr;
  checks = 0;
  dir.Write("4.dok", "x");
  loop = std::make_unique<ResidentLoop>(p, hooks, renderer, settings);
  EXPECT_EQ(loop->Tick(), kNextTick);
  // With no display the sleeper is never called, so checks stays 0.
  EXPECT_EQ(checks, 0);
}

TEST_F(TiskaloResident, MenuItemFollowsTheStateAtTheClick) {
  EXPECT_EQ(tray().ToggleItemText(), "Disable");
  // SetTrayState(2) toggles: once gives "Enable" and the disabled icon, twice gives "Disable"
  // again. The item text is read from the state at the moment it is asked for.
  p.SetTrayState(2);
  EXPECT_EQ(tray().ToggleItemText(), "Enable");
  EXPECT_EQ(tray().icon(), kIconDisabled);
  p.SetTrayState(2);
  EXPECT_EQ(tray().ToggleItemText(), "Disable");

  // With m_szLanguage set, the texts come from the matching section of this ini.
  std::string ini = dir.Write("Language.ini", "[HR]\n41=Isključi\n42=Uključi\n");
  p.m_pszLanguageIni = ini;
  p.m_szLanguage = "HR";
  EXPECT_EQ(tray().ToggleItemText(), "Isključi");
  p.SetTrayState(1);
  EXPECT_EQ(tray().ToggleItemText(), "Uključi");
  // A key missing from the section yields "---", not the given default.
  EXPECT_EQ(ControlText(p, 46, "Configure"), "---");  // a key the section lacks
}

TEST_F(TiskaloResident, UnloadEndsTheLoopAndStoresTheEnabledBit) {
  ASSERT_EQ(SaveSettings(p, settings), 1);
  // This state clears m_bEnabled, as the 0 read back below shows.
  p.SetTrayState(1);
  signals.raised.insert(kMutexDestroy);
  EXPECT_EQ(loop->Tick(), std::nullopt);
  // End writes the current m_bEnabled into the settings file. It may be called again: the second
  // call stores the 1 set just before it.
  loop->End();
  CPrinting back;
  LoadSettings(back, settings);
  EXPECT_EQ(back.m_bEnabled, 0);

  p.m_bEnabled = 1;
  loop->End();
  LoadSettings(back, settings);
  EXPECT_EQ(back.m_bEnabled, 1);
}

TEST_F(TiskaloResident, SilentPrinterErrorShowsNoBox) {
  // With a display and a box presenter, a silent pass still shows nothing.
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  ::setenv("DISPLAY", ":97", 1);
  int boxes = 0;
  SetMessageBoxPresenter([&](const std::string&, const std::string&) { return ++boxes, true; });
  CPrinting job(nullptr, nullptr);
  ShellUserInterface shellUi;
  job.m_pUi = &shellUi;
  job.m_bResident = job.m_bTray = job.m_bSilent = 1;
  job.m_szInput = dir.File("*.dok");
  job.m_szPrinter = "Nema";
  RecordingView jobView;
  job.m_nid = std::make_unique<ResidentTray>(job, &jobView);
  ResidentLoop jobLoop(job, hooks, renderer, settings);
  dir.Write("3.dok", "x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(jobLoop.Tick(), kNextTick);
  // The error still reaches standard error and names the printer; only the box is held back.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Nema"), std::string::npos);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(job.m_bEnabled, 0);
  SetMessageBoxPresenter({});
  if (old)
    ::setenv("DISPLAY", saved.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

// A /RAW job renders once and never asks whether a display exists. "/S" alone shows the about box
// once.
TEST(TiskaloWindows, AJobStartsNoToolkitTheUsageShowsTheAboutBox) {
  TempFolder dir;
  FakeInstanceSignals signals;
  RecordingRenderer renderer;
  FakeGui gui;
  // One answer is enough: ActiveWindow keeps returning the last one.
  gui.front = {0};
  StartupEnvironment env;
  env.programPath = dir.File("tiskal");
  env.settingsPath = dir.File("settings.ini");
  env.signals = &signals;
  env.renderer = &renderer;
  env.gui = &gui;
  EXPECT_EQ(RunTiskal({"/RAW", dir.Write("1.dok", "x")}, env), 0);
  EXPECT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(gui.availableAsked, 0);
  EXPECT_EQ(RunTiskal({"/S"}, env), 0);
  EXPECT_EQ(gui.aboutShown, 1);
}

// A dialog the user cancelled is neither a done job (0) nor a failure (1):
// nothing is printed, the input stays, and the status says so.
TEST(TiskaloWindows, ACancelledDialogEndsWithAStatusOfItsOwn) {
  TempFolder dir;
  FakeInstanceSignals signals;
  StartupEnvironment env;
  env.programPath = dir.File("tiskal");
  env.settingsPath = dir.File("settings.ini");
  env.signals = &signals;
  int n = 0;
  for (const char* dialog : {"/SEL", "/SEL2"}) {
    for (DialogResult result : {DialogResult::Cancelled, DialogResult::Chosen}) {
      SCOPED_TRACE(std::string(dialog) + (result == DialogResult::Cancelled ? " cancelled" : " chosen"));
      // A file of its own: the process remembers the files it has handled.
      const std::string input = dir.Write(std::to_string(++n) + ".dok", "x");
      RecordingRenderer renderer;
      FakeGui gui;
      gui.dialogs = result;
      env.renderer = &renderer;
      env.gui = &gui;
      testing::internal::CaptureStderr();
      const int status = RunTiskal({"/DEL", dialog, input}, env);
      const std::string said = testing::internal::GetCapturedStderr();
      if (result == DialogResult::Cancelled) {
        EXPECT_EQ(status, kExitCancelled);
        EXPECT_EQ(kExitCancelled, 2) << "the back office knows it by this number";
        EXPECT_TRUE(renderer.calls.empty());
        EXPECT_TRUE(std::filesystem::exists(input)) << "nothing printed, nothing deleted";
        EXPECT_EQ(said, "");
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(renderer.calls.size(), 1u);
      }
    }
  }
}

// Null signals and no gui: a print dialog is asked for, yet the job still renders at once to the
// printer expected as the default.
TEST(TiskaloPrintDialogHeadless, PrintsToTheDefaultPrinterAndSaysSo) {
  TempFolder dir;
  for (int silent : {0, 1}) {
    CPrinting p;
    p.m_bSelectPrinter = 1;
    p.m_bSilent = silent;
    p.m_szInput = dir.Write(std::to_string(silent) + ".dok", "x");
    RecordingRenderer renderer;
    ShellJobHooks hooks(nullptr, ParseOptions{}, false);  // no windows at all
    HandledFiles handled;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProcessJobs(p, hooks, renderer, handled), 1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0].printer, "Kyocera");
    // The note about the missing display appears only when the job is not silent.
    EXPECT_EQ(err.find("No display for the print dialog") != std::string::npos, !silent) << err;
  }
}

TEST(TiskaloTrayHeadless, RunsResidentWithoutAnIconAndSaysSoOnce) {
  TempFolder dir;
  FakeInstanceSignals signals;
  RecordingRenderer renderer;
  StartupEnvironment env;
  env.programPath = dir.File("tiskal");
  env.settingsPath = dir.File("settings.ini");
  env.signals = &signals;
  env.renderer = &renderer;
  env.sleeper = [](std::chrono::milliseconds) {};
  // Three passes bound the resident loop, so RunTiskal returns. The no-op sleeper keeps those
  // passes from waiting.
  env.maxResidentPasses = 3;
  for (bool silent : {false, true}) {
    dir.Write(silent ? "2.dok" : "1.dok", "x");
    std::vector<std::string> args{"/TRAY", dir.File("*.dok")};
    if (silent) args.insert(args.begin(), "/S");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunTiskal(args, env), 0);
    std::string err = testing::internal::GetCapturedStderr();
    std::size_t said = 0;
    // Counts every occurrence; searching again from at + 1 finds the next match after the current
    // one.
    for (auto at = err.find("No notification area"); at != std::string::npos;
         at = err.find("No notification area", at + 1))
      ++said;
    EXPECT_EQ(said, silent ? 0u : 1u) << err;
  }
  EXPECT_EQ(renderer.calls.size(), 2u);  // each run printed its new file
}

}  // namespace
}  // namespace tiskalo::shell::ui
