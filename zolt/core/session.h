// session.h - the program's start-up (MAIN), the company session (MASTERR)
// with the main menu, and the settings migration of SETUP.
//
// Program: starting -> single instance held -> company choice -> company
// session (login -> main menu -> module -> main menu ...) -> company choice
// -> end. Every way out of MAIN closes all tables and releases the
// single-instance file; each session starts and ends with no table open
// (but KORISNIK, which the company choice keeps open under the session).
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "zolt/core/platform/tables/workarea.h"

namespace zolt::core {

inline constexpr const char* kSingleInstanceFile = "VEC_RADI.Q13";

// Runs the program in the current working folder; returns the exit status.
int MAIN();

// Runs `body` with the real terminal as the console (tones on its bell,
// missing and damaged files told on screen); every way out restores the
// terminal. The body's status, or 1 after a fatal error, told on stderr
// with the program's name.
int runOnTerminal(const char* program, const std::function<int()>& body);

enum class SessionEnd { CompanyChoice, EndProgram };
// The session of the company record current in the work area of KORISNIK.
SessionEnd MASTERR();

// Declares every program-wide settings variable (value false).
void declareSettings();

// Rebuilds "&DBF2VAR\SETUP" with TISKOV1 and TISKOV2 when it lacks them;
// the old table stays in place until the new one is complete and replaces
// it in one rename. Returns false when SETUP could not be opened or rebuilt.
bool SETUP_MIGRACIJA();
// Test hook: called before each step of the rebuild (1 new table, 2 records
// copied, 3 defaults written, 4 replace, 5 replaced); a throw interrupts it there.
void setMigrationStepHook(std::function<void(int)> hook);

// Reads the current SETUP record into the settings variables.
void readSettings();

// The program's settings as MAIN makes them, then the first company of the
// working folder's company table opened without the login, as a tool run
// on a company folder does: company and settings variables, the active
// warehouse and partner file. False (told on screen) when it cannot.
bool openFirstCompany();

// The pieces of a program's start, shared by the programs that start in
// their own way (the cash-register program):
// the platform's switches: date epoch, "dd.mm.yy", wrapping menus, no status
// line, Enter to leave a field, expressions reading the settings variables;
void setProgramSwitches(int epoch);
// the company record current in `company` read into the settings variables,
// with MDATP, KOR_REC and the header texts (station folder first);
void readCompanyRecord(platform::tables::WorkArea& company);
void restoreHeaderTexts();
// the company title on rows 1-2, VERZIJA and LICENCE;
void writeTitle();
// the active warehouse / partner file by name from its register, left open
// in the current area: nullopt when the register cannot be opened, false
// when the name is not there, true when found and its variables set.
std::optional<bool> activateWarehouse(const std::string& name);
std::optional<bool> activatePartnerFile(const std::string& name);

}  // namespace zolt::core
