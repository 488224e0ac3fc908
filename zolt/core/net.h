// net.h - opening shared tables and waiting for locks, as every module does it.
//
// NET_USE / NET_USE2 open a table (Windows-form path, '&' references already
// substituted) shared ("S", the default) or exclusively ("E") in the current
// work area and retry every 0.5 s while another station stands in the way,
// until success, Esc or the wait (seconds; 0 = no limit) runs out; then the
// failure line is shown on row 24. REC_LOCK, ADD_REC and FIL_LOCK lock the
// current record, append a locked blank record or lock the whole table of
// the current area, retrying every 0.5 s with a message on row 24 after the
// first refusal. All return a logical result and never end the program.
// Every wait is a keyboard wait against the console's clock (a fake one in tests).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/run_gate.h"

namespace zolt::core {

// The routine and line that called a table routine, for its failure line.
// (Compiler builtins rather than std::source_location, which not every
// compiler of the fuzzing build offers.)
struct CallerSite {
  const char* function;
  unsigned line;
  static CallerSite current(const char* function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    return {function, line};
  }
};

// Alias of a path: the text after the last "\", at most 12 characters.
std::string aliasOf(std::string_view path);

// While in scope (a run of the kit: a posting, storno, take-over or
// settlement from its first open to its end, and the resumes at a company's
// open) an open waits for a table another station holds for itself as a
// lock is waited for: retried every 0.5 s with " NETKO JE ZAUZEO DATOTEKU,
// PRIČEKAJTE MOLIM ... " on row 24, until it can be had or Esc gives it up
// (ensureOpen with a wait, NET_USE as asked). Without a screen (the
// benchmarks, the year generator, tests) the bounded wait stays. Scopes nest.
// A run holds the company's run gate while it lasts (run_gate.h): it begins
// once no backup copies.
class RunOpens {
 public:
  RunOpens();
  ~RunOpens();
  RunOpens(const RunOpens&) = delete;
  RunOpens& operator=(const RunOpens&) = delete;

 private:
  RunGateHold gate_;
};
// Whether a run's opens wait as locks do (a RunOpens in scope).
bool inRun();

bool NET_USE(std::string_view path, std::string_view mode = "S", double wait = 0,
             CallerSite caller = CallerSite::current());
bool NET_USE2(std::string_view path, std::string_view mode, double wait, std::string_view alias,
              CallerSite caller = CallerSite::current());

// Attaches an index file (Windows-form path, ".ntx" by default) to the
// current area; false when it cannot be opened (reported by the platform).
bool openIndex(std::string_view path);

// Puts the selected work area back when it goes out of scope.
class SelectGuard {
 public:
  SelectGuard() : previous_(platform::tables::workAreas().selected()) {}
  ~SelectGuard() { (void)platform::tables::workAreas().select(previous_); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  int previous_;
};

bool REC_LOCK(double wait = 0);
bool ADD_REC(double wait = 0);
bool FIL_LOCK(double wait = 0);
// The common wait of those three: retries `attempt` every 0.5 s while
// another station stands in the way, `message` on row 24 from the first
// refusal, until success, Esc or the wait (seconds; 0 = no limit) runs out.
bool waitWhileHeld(const std::function<platform::tables::Status()>& attempt, std::string_view message, double wait);
// The same, with the attempt's last result (the conflict when given up).
platform::tables::Status waitFor(const std::function<platform::tables::Status()>& attempt, std::string_view message,
                                 double wait);

// Waits until the printer reports ready ("PISAČ NIJE UKLJUČEN" on row 24).
bool PISAC_SPOJ(double wait);
// How the printer's readiness is learnt (ready when none is set).
void setPrinterReady(std::function<bool()> ready);
// Asks it once.
bool printerReady();

}  // namespace zolt::core
