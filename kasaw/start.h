// start.h - the cash-register program's start and menu (MAIN): the first
// company of the working folder, the operator's login, the till settings,
// the index rebuilds of the tables it lives on when no other station holds
// them, the warehouse and partner-file checks, then the seven-item menu
// (row 15: the hand-held terminal's imports and the shop goods receipt).
//
// The single-instance file is held from the start to the end; every way out
// closes the tables and releases it.
#pragma once

namespace zolt::kasaw {

// The program in the current working folder; returns the exit status.
int MAIN();

// Registers the program's routines and forms over the back office's (after
// registerBackOfficeModules()).
void registerTillProgram();

// The stock cards' four indexes rebuilt when the table can be had
// exclusively within `wait` seconds; false (nothing done) otherwise.
bool rebuildStockIndexes(double wait);

}  // namespace zolt::kasaw
