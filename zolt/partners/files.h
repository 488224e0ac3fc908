// files.h - partner files: creating one (KRE_ADR), the register ADR_ID and the
// change of the active file (ADR_PROM), the active file's table, and the
// station work tables f2_pro and f2_ADR.
//
// Table layouts come from the definitions built into the program (the same
// ones the data generator writes the installation from): partner files from
// the template "adr_#", the work tables from their own definitions.
#pragma once
#include <string>
#include <string_view>

#include "zolt/partners/common.h"

namespace zolt::partners {

// Creates partner file M_IME (the number as text) in DBFVAR with its four
// indexes when it does not exist, and rebuilds any of its index files that is
// missing. Sets M_DBFIME and M_NTX1-M_NTX4. False (with a message) when it
// cannot be created.
bool KRE_ADR();
// The same for number n, without the variables.
bool createPartnerFile(int n);

// Makes partner file n named `name` the active one (ADR_AKT, ADR_NAZ,
// ADR_AKI1-ADR_AKI4).
void setActivePartnerFile(std::string_view name, int n);
// The number of the active partner file (0 when none is set).
int activePartnerNumber();
// The active partner file's name as the register ADR_ID has it ("KUPCI", code
// page 852); ADR_NAZ when the register cannot be read or has no such file.
std::string activePartnerFileName();

// Opens (or selects) the active partner table with its four indexes, order 1.
// A missing index file is rebuilt first. False with a message when it cannot.
// `area`: the work area to open it in when that one is free (0: any).
bool openActivePartners(bool* opened = nullptr, int area = 0);
// Opens partner file n under its own alias with its four indexes.
bool openPartnerFile(int n, bool* opened = nullptr, int area = 0);

// "Promjena adres.dat.": chooses the active partner file or creates a new one.
void ADR_PROM();
// F10, Enter, Esc end the register list; anything else goes on (0 or 1 as a
// browse key function).
int F10(int key);

// Opens a station work table (f2_pro, f2_ADR) of DBF2VAR exclusively in a free
// area and empties it. A missing or unreadable table is made again from its
// definition. False with a message when that fails too.
bool openStationTable(std::string_view name);

}  // namespace zolt::partners
