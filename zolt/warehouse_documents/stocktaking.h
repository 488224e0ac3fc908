// stocktaking.h - the counts of a stocktaking in INVENT, the writes the
// count forms share, and the take-over of the counts: the posting of the
// kind "INV" (cards, journal, archive INVENTUR, for a retail warehouse the
// trade book).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

// The stocktaking archive INVENTUR: one row per product code.
const core::CompanyTable& stocktakingTable();
// The count table of the session's company: the station's INVENT, or the one
// INVENT of the company folder that all stations count into (company rule
// SharedCount). Its order 1 (INV_POM) is the product code.
core::CompanyTable countTable();
// Opens the count table under the alias "INVENT": created when missing, its
// index built when missing. Exclusive where the table is the station's or
// `exclusive` asks (emptying, the take-over). False when it cannot be had.
bool openCountTable(bool exclusive, double wait = 0);

// What a count row carries beside the quantities, by the warehouse's kind:
// the price (VELE_CIJ "V", MALO_CIJ "M", NAB_CIJ2 "A"), the packaging
// deposit (a retail warehouse's card of group "AMB" with a KONTO) and VAT.
struct CountValues {
  double price = 0, deposit = 0, vat = 0;
};
CountValues countValues(const Warehouse& w, platform::tables::WorkArea& card);

// One row of INVENT as read.
struct CountRow {
  std::string code, name;  // trimmed, CP852
  double stock = 0, count = 0, price = 0, deposit = 0, vat = 0;
};
// The live rows of the open count table with a code, in record order; the
// rows of a code typed twice are one row (counts added, the first's stock).
std::vector<CountRow> readCounts(platform::tables::WorkArea& counts);

// "Novi unos": the count table emptied and filled with one row per selected
// card (SELECT2) of the warehouse, in code order or, `byName`, name order;
// the counted quantity is the stock, or 0 for a cumulative count. False
// when a table could not be had.
bool startCount(const Warehouse& w, bool zeroCounts, bool byName = false);

// A count of the current card of `cards` written into the open count table
// under its file lock: the product's row (appended when missing) takes code,
// name, stock, price, deposit and VAT, and the quantity as its count or,
// with `add`, added to its count. The row's count afterwards; nullopt when
// the lock was given up, or a value (the count after the addition) does not
// fit its field: nothing written, `refused` (when given) has the message
// (CP852), or a write was refused (`refused` says so).
std::optional<double> recordCount(platform::tables::WorkArea& counts, const Warehouse& w,
                                  platform::tables::WorkArea& cards, double quantity, bool add,
                                  std::string* refused = nullptr);

// The take-over of the counts of the active warehouse. A fresh run first
// takes each row's stock S_KOLIC from its card (the stock the count
// replaces); the difference count - S_KOLIC then moves the card, is the
// "INV" journal row's ULAZ (rows with a difference only) and the trade-book
// value. A run cut off is finished by the next one from the same rows.
struct TakeOverResult {
  core::PostingOutcome outcome;
  int rows = 0;         // count rows taken over
  int differences = 0;  // journal rows written
  std::string missing;  // a table that could not be had before anything was written
};
TakeOverResult takeOverCounts();

// A take-over of the active warehouse cut off earlier is finished now and
// said on row 24. False when one is left and could not be finished.
bool finishCutOffTakeOver();
// Registers the same finish for the sweep at the company's opening
// (journals "INV_<warehouse>"), on the journal's warehouse.
void registerStocktakingResume();

// The row-24 text of a take-over that could not run or stopped (CP852).
std::string takeOverFailure(const TakeOverResult& r);

}  // namespace zolt::warehouse
