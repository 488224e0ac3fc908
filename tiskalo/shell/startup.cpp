// startup.cpp - start-up and run modes of the print bridge.
#include "tiskalo/shell/startup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include "tiskalo/engine/job/output_name.h"
#include "tiskalo/shell/end_signals.h"
#include "tiskalo/shell/translate.h"
#include "tiskalo/shell/ui/resident.h"

namespace tiskalo::shell {

namespace {

const char* const kUsage[] = {
    "Switches:",
    "/TRAY\tshow systray icon (run in UI mode)",
    "/R\trun in resident mode",
    "/R1\trun in resident mode (a single instance)",
    "/U\tunload Tiskalo instance(s)",
    "/IDn\tidentify the instance. n is a number",
    "/DEL\tdelete file after printing",
    "/GON\tforce ASCII graphical characters (lines)",
    "/GOFF\tforce letters instead of ASCII graphics",
    "/SEL\tshow select printer dialog",
    "/SEL'prn'\tspecify a printer (prn is a printer name)",
    "/SEL2\tshow select destination dialog",
    "/EMAIL\tprint to email instead of printer",
    "/EMLUI\tprint to email with user interface",
    "/SMTP\tprint to email server instead of printer",
    "/SMUI\tprint to email server with user interface",
    "/FILE\tprint to file instead of printer",
    "/RTF\tprint to MS Word instead of printer",
    "/PDF\tprint to PDF",
    "/FOCUS\tkeep the caller window on the top",
    "/PAGExx\tset page size (example: /PAGEA4)",
    "/LEFTn.n\tset left margin to n.n inches",
    "/TOPn.n\tset top margin to n.n inches",
    "/nn\tforce nn lines per page (nn is a number)",
    "/FITnn\tstretch text width (nn is percent)",
    "/CPInn\tset nn characters per inch initially",
    "/F'font'\tset font name",
    "/M\tselect 'modern' font style",
    "/LINES\tdraw lines instead of minuses",
    "/LAND\tlandscape orientation",
    "/9PIN\tforce 9-pin emulation mode",
    "/RAW\tprint directly to printer without emulation",
    "/EUROn\tEuro symbol is ASCII code n",
    "/S\tselect silent mode (don't show errors)",
    "/DELAYn\tdelay the printout for n seconds",
    "/CHOPnn\tspread large printouts to smaller jobs",
    "/IMAGE\tset background image (watermark)",
    "/JOB'abc'\tset 'abc' to be the spooler job name",
    "/CPnnn\tforce codepage nnn",
    " ",
    "Filename: file to print. Wildcard * is allowed.",
    " ",
};

void Message(const CPrinting& p, int id, const char* english) {
  ShowMessage(p, Translate(p, id, english));
}

bool SwitchLike(const std::string& word) {
  return !word.empty() && (word[0] == '/' || word[0] == '-');
}

// Arguments the bridge cannot take as they are: a file name given as two
// words (its blank not quoted), or a file name beginning with "-", which
// would be read as a switch. The text of the message, or empty.
std::string RefusedArguments(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const std::string& last = args.back();
  struct stat st {};
  if (last.size() > 1 && last[0] == '-' && ::lstat(last.c_str(), &st) == 0)
    return "The file name " + last + " begins with \"-\" and would be read as a switch: "
           "give it as ./" + last;
  bool inValue = false;  // inside a single-quoted switch value split at a blank
  std::string stray;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& a = args[i];
    const bool odd = std::count(a.begin(), a.end(), '\'') % 2 == 1;
    if (inValue) {
      inValue = !odd;
      continue;
    }
    if (SwitchLike(a)) {
      inValue = odd;
      continue;
    }
    if (a.find('"') != std::string::npos) continue;
    stray += a + " ";
  }
  if (stray.empty()) return {};
  return "The file name \"" + stray + last + "\" has a blank: give it in double quotes";
}

// A switch word: "/" (or "-") and no further "/" before its quoted value;
// "/home/x/1.dok" is a path.
bool IsSwitchWord(const std::string& word) {
  if (!SwitchLike(word)) return false;
  return word.substr(0, word.find('\'')).find('/', 1) == std::string::npos;
}

// The last argument when it is a file name holding a double quote of its own
// (not the quotes the back office puts around a whole name with blanks): the
// parser would take its quotes for quoting, so it is taken as given.
std::optional<std::string> NameWithQuotes(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& last = args.back();
  if (IsSwitchWord(last) || last.find('"') == std::string::npos) return std::nullopt;
  const bool quotedWhole = last.size() >= 2 && last.front() == '"' && last.find('"', 1) == last.size() - 1;
  if (quotedWhole) return std::nullopt;
  return last;
}

// A one-shot run found no input file: why.
void ReportMissingInput(CPrinting& p) {
  const std::string path = NativePath(p.m_szInput);
  struct stat st {};
  if (p.m_szInput.find_first_of("*?") != std::string::npos)
    p.ShowText("No file matches " + p.m_szInput);
  else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    p.ShowText(p.m_szInput + " is not a regular file");
  else
    p.ShowText("Cannot find input file " + p.m_szInput);
}

}  // namespace

int ShellJobHooks::CheckUnloadRequest() {
  if (endRequested && endRequested()) return 0;
  if (!signals_) return 1;
  if (signals_->Exists(kMutexDestroy)) return 0;
  if (g_pPrinting && !g_pPrinting->m_strInstanceId.empty() &&
      signals_->Exists(kMutexDestroy + g_pPrinting->m_strInstanceId))
    return 0;
  return 1;
}

void ShellJobHooks::Sleep(std::chrono::milliseconds ms) {
  if (sleeper)
    sleeper(ms);
  else
    std::this_thread::sleep_for(ms);
}

std::tm ShellJobHooks::LocalTime() {
  if (fixedTime) return *fixedTime;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void ShellJobHooks::ApplyInBand(CPrinting& p, const std::string& text) {
  ParseOptions options = options_;
  options.layoutOnly = !inBandAll_;
  if (options.layoutOnly && !layout_) layout_ = TakeLayout(p);
  ParseCommandLine(p, text, 0, options);
}

void ShellJobHooks::EndOfFile(CPrinting& p, bool finished) {
  if (inBandAll_) {
    // Trusted files: a block met while rendering applies from the next file on.
    if (finished && !p.m_strInBand.empty()) ParseCommandLine(p, p.m_strInBand, 0, options_);
  } else if (layout_) {
    RestoreLayout(p, *layout_);
    layout_.reset();
  }
  p.m_strInBand.clear();
}

DialogResult ShellJobHooks::DestinationDialog(CPrinting& p, int start) {
  if (!gui || !gui->Available()) return DialogResult::Unavailable;
  const DialogResult r = gui->DestinationDialog(p, start);
  if (r == DialogResult::Cancelled) ++cancelled_;
  return r;
}

DialogResult ShellJobHooks::PrintDialog(CPrinting& p, std::string& printer) {
  if (gui && gui->Available()) {
    const DialogResult r = gui->PrintDialog(p, printer);
    if (r == DialogResult::Cancelled) ++cancelled_;
    return r;
  }
  if (!p.m_bSilent)
    ShowMessage(p, Translate(p, 67, "No display for the print dialog: printing without it"));
  return DialogResult::Unavailable;
}

void ShellJobHooks::RememberCaller(CPrinting& p) {
  caller_ = p.m_bRestoreFocus && gui && gui->Available() ? gui->ActiveWindow() : 0;
}

int ShellJobHooks::RestoreFocus(CPrinting& p) {
  if (!gui || !caller_) return 1;
  // Watch for n seconds (7 when not given, 40 at most): once another window
  // comes to the front, ask for the caller's window twice and stop.
  const int seconds = p.m_nFocusSeconds < 1 ? 7 : std::min(p.m_nFocusSeconds, 40);
  for (int check = 0; check < 64 * seconds; ++check) {
    if (gui->ActiveWindow() != caller_) {
      gui->ForceForegroundWindow(caller_);
      Sleep(std::chrono::milliseconds(200));
      gui->ForceForegroundWindow(caller_);
      return 1;
    }
    Sleep(std::chrono::milliseconds(15));
    if (!CheckUnloadRequest()) return 0;
  }
  return 1;
}

std::vector<std::string> UsageLines() { return {std::begin(kUsage), std::end(kUsage)}; }

int RunTiskal(const std::vector<std::string>& args, StartupEnvironment& env) {
  ShellUserInterface ui;
  CPrinting p(env.fonts, &ui);
  p.m_pszLanguageIni = LanguageIniBeside(env.programPath);

  ParseOptions options;
  options.settingsPath = env.settingsPath;
  options.signals = env.signals;
  if (std::string refused = RefusedArguments(args); !refused.empty()) {
    p.m_bSilent = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == 'S' || a[1] == 's');
    });
    ui.Show(refused);
    return 1;
  }
  const std::optional<std::string> quotedName = NameWithQuotes(args);
  std::vector<const char*> argv{"tiskal"};
  for (std::size_t i = 0; i < args.size() - (quotedName ? 1 : 0); ++i) argv.push_back(args[i].c_str());
  std::string text = JoinArguments(static_cast<int>(argv.size()), argv.data());
  if (!ParseCommandLine(p, text, 1, options)) return 0;
  if (quotedName) p.m_szInput = *quotedName;

  // The toolkit starts only where windows are wanted, never for a plain job.
  auto windows = [&env] { return env.gui && env.gui->Available(); };
  if (p.m_szInput.empty() && !p.m_bTray) {
    if (windows()) {
      env.gui->ShowAbout(p);
      return 0;
    }
    std::printf("%s\n", "Usage: Tiskalo.exe [switches] filename");
    for (const char* line : kUsage) std::printf("%s\n", line);
    return 0;
  }

  ShellJobHooks hooks(env.signals, options, InBandAllSwitchesAllowed(env.settingsPath));
  hooks.sleeper = env.sleeper;
  hooks.gui = env.gui;
  if (!env.renderer) return 0;

  if (!p.m_bResident) {
    std::optional<EndSignals> ends;
    if (env.catchEndSignals) ends.emplace(EndSignals::Mode::Immediate, env.cancelOpenJobs);
    // The caller waits for this status and reports any other than 0: it is 0
    // exactly when the job was done (a notice, such as a substituted face,
    // is no failure).
    const int result = ProcessJobs(p, hooks, *env.renderer);
    if (result == 0 || p.m_nJobsFailed > 0) return 1;
    if (hooks.cancelled() > 0) return kExitCancelled;
    if (p.m_nFilesFound == 0 && !p.m_bMailOnly && p.m_bEnabled) {
      ReportMissingInput(p);
      return 1;
    }
    return 0;
  }

  const char* failed = "Cannot start Tiskalo in resident mode";
  if (!env.signals || !env.signals->Create(kMutexResident) ||
      (!p.m_strInstanceId.empty() && !env.signals->Create(kMutexResidentId + p.m_strInstanceId))) {
    if (!p.m_bSilent) Message(p, 2, failed);
    return 0;
  }
  ui::ResidentLoop loop(p, hooks, *env.renderer, env.settingsPath);
  if (windows()) {
    env.gui->RunResident(p, loop);
    return 0;
  }
  if (p.m_bTray && !p.m_bSilent) ShowMessage(p, ui::NoTrayText(p));
  std::optional<EndSignals> ends;
  if (env.catchEndSignals) {
    ends.emplace(EndSignals::Mode::Orderly, env.cancelOpenJobs);
    hooks.endRequested = [&ends] { return ends->Requested(); };
    if (!hooks.sleeper) hooks.sleeper = [&ends](std::chrono::milliseconds ms) { ends->Sleep(ms); };
  }
  ui::RunResidentHeadless(
      loop, [&hooks](std::chrono::milliseconds ms) { hooks.Sleep(ms); }, env.maxResidentPasses);
  return 0;
}

}  // namespace tiskalo::shell
