// settings.h - the configuration menu (SER_SET) and its screens, which edit
// the station's settings record SETUP, the company record of KORISNIK, the
// label format SET_NALJ and the salespersons PRODAV; F2 on a settings field
// shows its value list (VALIDACIJA, table VALIDACI).
//
// The entry variable of a SETUP field is "M_" followed by the field name
// (M_IPNB, M_VR_FAK ...); the value lists name them in NAZ_POLJA. Leaving a
// screen stores it (there is no cancel) and updates the session's settings
// variables at once.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace zolt::service {

void SER_SET();
void KONF_OPC();
void KONF_VEL();
void KONF_MAL();
void KONF_ISP();
void KONF_KOR();
void KONF_NALJ();
void KONF_PROD();
void KONF_FISK();

// F2 of the settings screens: the value list of the entry variable `variable`.
void VALIDACIJA(std::string_view variable);

// Print mode: stored "" / "8" / "W" / "C", shown "437" / "852" / "WIN" / "CZS".
std::string printModeShown(std::string_view stored);
// The stored form of a shown mode; false for a text that is no mode.
bool printModeStored(std::string_view shown, std::string& stored);

// The label test sheet of a label format (the current record of SET_NALJ):
// bytes as they go into the print file.
struct LabelFormat {
  int rows = 0, columns = 0, font = 0, width = 0;
  int gapBefore = 0;        // RAZ_RED0
  int gapAfter[18] = {};    // RAZ_RED1 ... RAZ_RED18
  int indentFirst = 0;      // RAZ_STUP0
  int indent[6] = {};       // RAZ_STUP1 ... RAZ_STUP6
  std::string lines[6];     // SADRZAJ1 ... SADRZAJ6
};
std::string labelTestSheet(const LabelFormat& f);

// Adds DODATAK (character 40) to the salesperson table at `dbfPath` (POSIX)
// when it lacks it: the new table, memo file included, is built beside it and
// put in place by one rename. False when it could not be rebuilt (the old
// table stays). The hook runs before each step (1 create, 2 rows copied,
// 3 closed, 4 renamed); a throw interrupts there.
bool addSalespersonExtra(const std::string& dbfPath);
void setSalespersonStepHook(std::function<void(int)> hook);

}  // namespace zolt::service
