// reorg.h - reorganisation of the company's tables (SER_REI) and the
// exchange rate with the repricing of every stock card (SER_TEC).
//
// Reorganisation: the partner register and every partner file, the warehouse
// register and every stock-card table, then the catalogue of shipped tables,
// one table at a time, each opened exclusively with a 5-second wait (STORNO
// without a limit). A table in use elsewhere is skipped after the open
// routine's message; a missing or damaged table (or one the system has no
// definition of) is named on row 24; both kinds are listed in one alert at
// the end, and left untouched. Index names and keys come from the tables' definitions
// (tabledefs.h). Each index is built into a temporary file and renamed over
// the old one while the table is still held (a station waiting to open it
// then finds only the new files), and packs are the table layer's crash-safe
// pack, so an
// interrupted run leaves every table whole and every index the old or the
// new one; the next run makes everything consistent again.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zolt/core/tabledefs/tabledefs.h"

namespace zolt::service {

struct ReorgResult {
  std::vector<std::string> done;     // tables packed and indexed
  std::vector<std::string> busy;     // skipped: in use elsewhere
  std::vector<std::string> missing;  // missing, damaged or without a definition
};

void SER_REI();
// An alert listing table names under a title (code page 852, ";" ends a row).
void alertTables(const std::string& title, const std::vector<std::string>& names);
// The work of SER_REI without the closing alert and tone.
ReorgResult reorganise();
// The same for the warehouse register and its stock-card tables alone.
ReorgResult reorganiseWarehouses();
// One table reorganised the way SER_REI does it (benchmarks, a journal whose
// definition is given by the caller): `dropXxx` deletes the rows whose DOK is
// "XXX" and packs.
ReorgResult reorganiseTable(const core::tabledefs::TableDef& def, bool dropXxx);
// Test hook: called with the table and the step (1 opened, 2 rows deleted,
// 3 packed, 4 indexes built, 5 indexes in place); a throw interrupts there.
void setReorgStepHook(std::function<void(const std::string& table, int step)> hook);

void SER_TEC();

// The repricing of every card of every warehouse at `rate`, without the
// screen: cards given up at their lock and warehouses that could not be opened.
struct RepriceResult {
  std::vector<std::string> skippedCards;
  std::vector<std::string> skippedWarehouses;
};
RepriceResult reprice(double rate);

// A kuna price from a base-currency price: base x rate rounded half away
// from zero to `decimals` (the base has `baseDecimals` decimals, the rate six).
double kunaPrice(double base, int baseDecimals, double rate, int decimals);

}  // namespace zolt::service
