// startup.h - one start of the print bridge: parse, then usage, one job pass,
// or resident polling.
//
// The job context lives for the run. "Language.ini" is looked for beside the
// program. Without a file name and without "/TRAY" the about and usage box
// is shown (printed without a display). Resident mode ("/R", "/R1", "/TRAY")
// raises the lock-file flags of the named mutexes and runs a job pass 400 ms
// after the start and then every 1400 ms until an unload request ("/U") is
// seen: on the toolkit's event loop with the tray icon when a display is
// there, else with plain sleeps ("/TRAY" then runs without its icon and says
// so once).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/shell/instance_signals.h"
#include "tiskalo/shell/switches.h"
#include "tiskalo/shell/ui/gui.h"

namespace tiskalo::shell {

// The shell's side of the job pass: unload requests, clock and in-band blocks.
class ShellJobHooks : public JobHooks {
 public:
  ShellJobHooks(InstanceSignals* signals, ParseOptions options, bool inBandAll)
      : signals_(signals), options_(std::move(options)), inBandAll_(inBandAll) {}

  int CheckUnloadRequest() override;
  void Sleep(std::chrono::milliseconds ms) override;
  std::tm LocalTime() override;
  void ApplyInBand(CPrinting& p, const std::string& text) override;
  void EndOfFile(CPrinting& p, bool finished) override;
  DialogResult DestinationDialog(CPrinting& p, int start) override;
  DialogResult PrintDialog(CPrinting& p, std::string& printer) override;
  void RememberCaller(CPrinting& p) override;
  int RestoreFocus(CPrinting& p) override;
  // Files whose destination or print dialog the user cancelled.
  int cancelled() const { return cancelled_; }

  // Tests: a clock that only advances.
  std::function<void(std::chrono::milliseconds)> sleeper;
  std::optional<std::tm> fixedTime;
  ui::Gui* gui = nullptr;  // the dialogs; none or no display: headless
  // An end signal came: taken as an unload request.
  std::function<bool()> endRequested;

 private:
  InstanceSignals* signals_;
  ParseOptions options_;
  bool inBandAll_;
  std::optional<LayoutSnapshot> layout_;
  std::uint64_t caller_ = 0;
  int cancelled_ = 0;
};

struct StartupEnvironment {
  std::string programPath;  // for "Language.ini"
  std::string settingsPath = SettingsPath();
  InstanceSignals* signals = nullptr;
  JobRenderer* renderer = nullptr;
  platform::FontProvider* fonts = nullptr;
  ui::Gui* gui = nullptr;  // windows; none in a build without a toolkit
  std::function<void(std::chrono::milliseconds)> sleeper;  // none: real sleep
  int maxResidentPasses = -1;                              // tests: stop after this many passes
  // SIGTERM, SIGINT and SIGHUP (end_signals.h): a headless resident ends
  // after its pass; a one-shot run cancels the spooler's open jobs
  // (`cancelOpenJobs`) and ends by the signal.
  bool catchEndSignals = false;
  std::function<void()> cancelOpenJobs;
};

// The exit status of a one-shot run whose destination or print dialog was
// cancelled: nothing was printed, and nothing went wrong (the back office
// takes it so, without a message).
inline constexpr int kExitCancelled = 2;

// The usage lines of the about dialog.
std::vector<std::string> UsageLines();

// Runs one start with the program's arguments (without the program name).
// Returns the process exit code: 0 when a one-shot run did its job, 1 (after
// a message, on standard error when silent) when it did not: arguments it
// cannot take, input missing, unreadable or not a regular file, printer not
// found, output not written, spooler refusal; kExitCancelled when a dialog
// was cancelled and nothing failed. A resident run ends with 0 (an unload
// request, "Exit", an end signal). A last argument that is a file name with
// a double quote of its own is taken as given.
int RunTiskal(const std::vector<std::string>& args, StartupEnvironment& env);

}  // namespace tiskalo::shell
