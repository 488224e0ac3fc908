// takings.h - the manual entry of a shop's daily takings (MAL_UUTR2, the
// older single-kind MAL_UUTR) and the takings of a past day from the sales
// archive (MAL_NOBU).
//
// Manual takings are booked as the day-end books a till's day: the typed
// split by rate becomes a ReceiptVat (bases by the money module's base from
// gross), kirRow makes its book row, and the trade book's rows are appended
// by the warehouse's step, all a posting of the document kind "MAL" run by
// the document kit under one posting journal per entry
// ("MAL_UUTR_<shop>_<date>_<first>_<last>" in the company folder). A posting
// cut off anywhere is finished by the next "Unos dnevnog utrška" on any
// station, which says so on row 24.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/values/value.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {

struct ManualTakings {
  platform::DayNumber date = 0;
  std::string shop;         // BR_PROD
  std::string first, last;  // receipt numbers as typed
  Cents cash = 0, cheque = 0, card = 0;
  Cents gross25 = 0, gross13 = 0, gross5 = 0, zero = 0, packaging = 0;
  Cents payments() const { return cash + cheque + card; }
  Cents split() const { return gross25 + gross13 + gross5 + zero + packaging; }
  bool balanced() const { return payments() == split(); }
};

// MUTR3: the VAT proposed for a gross amount at a rate in per cent.
Cents MUTR3(Cents gross, double percent);

// The split as the day-end's breakdown: one rate row per rate typed (0 %
// included), the packaging as a fee row.
ReceiptVat manualVat(const ManualTakings& t);

// The trade-book rows of the entry: "Dnevni utržak" (cash), "Obračun
// čekova", "Obračun kred.kart." (CP852), the amounts that are not 0.
struct TakingsTradeRow {
  std::string description;
  Cents amount = 0;
};
std::vector<TakingsTradeRow> manualTradeRows(const ManualTakings& t);

struct TakingsPosting {
  bool complete = false;
  bool busy = false;         // another station is posting the same entry
  bool posted = false;       // the book holds these takings already: nothing written
  std::string failedTable;   // the table that could not be had or stopped the run
  bool written = false;      // stopped after a write began: finished by the next entry or opening
  std::string tooLarge;      // an amount too wide for its field (CP852): nothing written
};
// Posts the entry: TRGOVAC (one RB for its rows), KIR and KIR_UPL. Opens
// what it needs and closes it again.
TakingsPosting postManualTakings(const ManualTakings& t);
// Finishes every manual-takings posting a cut-off run left in the company
// folder; the entries finished.
std::vector<ManualTakings> finishCutOffTakings();
// Registers the same finish, one journal at a time, for the sweep at the
// company's opening ("MAL_UUTR_...").
void registerTakingsResume();

// The takings of a past day (date) or of a receipt range (first..last) from
// MALOPROD open under that alias; false when nothing matched.
struct ArchiveTakingsQuery {
  platform::DayNumber date = 0;
  std::string first, last;  // used when date is 0
};
bool archiveTakings(const ArchiveTakingsQuery& q, Takings& out);

void MAL_UUTR2();
void MAL_UUTR();
void MAL_NOBU();

}  // namespace zolt::retail
