// levelling.h - price levelling: the single price changes other modules
// post (SKL_NVII, SKL_NVI3, SKL_NVI2), the take-over of a prepared list
// (SKL_NIVP), the "Nivelacija cijena" menu and its report.
//
// Every applied change writes a NIVEL record (status "P"), two "NIV" journal
// rows (the quantity out at the old prices, back in at the new ones) and, for
// a retail warehouse, a trade-book row with the value difference. These are
// the writes of document kind "NIV": a take-over is a run of its own under
// the warehouse's posting journal, a change inside another kind's run (a
// goods receipt's) writes under that run's journal; either is finished once
// when cut off.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/posting_steps.h"

namespace zolt::warehouse {

struct PriceChange {
  std::string code;
  double newPrice = 0;
  char kind = 'M';                    // 'M' a retail price, 'V' a wholesale price
  platform::DayNumber date = 0;       // 0: today
  double quantity = 0;                // SKL_NVI3 / SKL_NVI2 only
  bool tradeRow = true;               // false for the goods-receipt posting, which writes its own
  // The journal's new row keeps the card's wholesale price: the day-end's
  // discounted sale, whose price is the receipt's and not a new card price.
  bool cardWholesale = false;
  // SKL_NVII in a run: the plan its caller made from the card before the
  // run's first write (levellingPlan) and kept in the run's journal. A run
  // finished after a cut that lost the change's own record levels by it.
  std::string plan;
  // SKL_NVI2 in a run that keeps its tables' record counts before its first
  // write (the day-end's): NIVEL's, STATIST's and TRGOVAC's counts then, and
  // how many changes of the run before this one write an equal NIVEL record
  // (code, prices, quantity) and an equal trade-book row (amount). A resumed
  // change finds its rows by counting the equal ones after those counts,
  // whatever the journal kept of its writes' beginnings (a power cut may
  // keep a row and lose its record, or keep the record and lose the row).
  struct InRun {
    std::uint32_t nivel = 0, statist = 0, trade = 0;
    int equalRecords = 0, equalTradeRows = 0;
  };
  std::optional<InRun> inRun;
};

// The plan of `change` (whole stock) from the current card of `cards`, as
// SKL_NVII makes it when it begins.
std::string levellingPlan(platform::tables::WorkArea& cards, const PriceChange& change);

// The whole stock of a product in the active warehouse takes a new price.
// True when done or when there was nothing to do; false (nothing written)
// when a table or the card's lock could not be had.
bool SKL_NVII(const PriceChange& change);
// The same inside a run of another kind: each write is an op of `journal`
// under keys beginning with `key`, the change planned from the card when it
// began, so the run finished after a cut makes each write once (the card's
// price levelled, its journal rows and record written) and no more.
bool SKL_NVII(const PriceChange& change, core::PostingJournal& journal, const std::string& key);
// A price difference for a quantity; the card is not changed.
bool SKL_NVI3(const PriceChange& change);
// The day-end's form of SKL_NVI3 (retail prices whatever the kind).
bool SKL_NVI2(const PriceChange& change);
// The same inside the day-end's run, each write an op of `journal` (as SKL_NVII's).
bool SKL_NVI2(const PriceChange& change, core::PostingJournal& journal, const std::string& key);

// The tables a levelling inside a run appends to: the run keeps their record
// counts before its first write, for PriceChange::InRun.
std::vector<std::string> levellingTables();
// InRun's counts from those a run kept (`countOf` a table's alias); none
// when one of them was not kept.
std::optional<PriceChange::InRun> levellingFloors(
    const std::function<std::optional<std::uint32_t>(const std::string&)>& countOf);
// What tells a change's writes from another change's of the same run: its
// NIVEL record (code, prices, quantity) and its trade-book amount in cents
// (none when it writes no trade-book row). `oldPrice` is the card's price
// the change starts from. Equal changes of one run write equal rows.
struct LevellingWrites {
  std::string record;
  std::optional<long long> tradeCents;
};
LevellingWrites levellingWrites(const PriceChange& change, double oldPrice);

// The next trade-book number RB and levelling number BR_EVID, read from the
// last row not marked deleted while the caller holds the table's lock; the
// table must be open under its alias ("TRGOVAC", "NIVEL").
int nextTradeNumber();
int nextLevellingNumber();

// Take-over of the station's niv1 into NIVEL and the cards of the active
// warehouse, a run of kind "NIV" under the warehouse's journal (a cut-off
// one is finished first, as it began). Rows naming no card, or a negative
// new price, stay in niv1 and are returned in `refused` (codes). Returns
// false when a table could not be opened or locked, or the run was stopped
// (`outcome` says which, and whether a cut-off run was finished).
bool takeOverLevelling(std::vector<std::string>* refused = nullptr, core::PostingOutcome* outcome = nullptr);
// The journal of the take-over of warehouse `warehouseNumber` ("NIV_3").
std::string levellingJournal(int warehouseNumber);
// Whether a take-over of the active warehouse was cut off and left its journal.
bool levellingLeftCutOff();
// Registers the finish of a levelling take-over cut off ("NIV_<warehouse>")
// for the sweep at the company's opening.
void registerLevellingResume();
// Row 24 after a cut-off take-over of the active warehouse was finished (CP852).
std::string levellingFinishedMessage();
// Row 24 after a take-over that did not complete (CP852): another station's
// run, or the table that could not be had or written.
std::string levellingStoppedMessage(const core::PostingOutcome& o);
// Test hook: called after each write of the take-over (a throw stops it there).
void setTakeOverHook(std::function<void(const char*)> hook);

// Prepares niv1 from the selected cards of the active warehouse.
enum class PrepareMode { FixedRate, ExchangeRate };
bool prepareLevelling(PrepareMode mode, double percent);

// The price-change report of the active warehouse into the open print file.
struct LevellingReportRange {
  std::string fromCode, toCode;
  platform::DayNumber fromDate = 0, toDate = 0;
  char sign = ' ';
};
void writeLevellingReport(const LevellingReportRange& range);

void SKL_RENI();
void SKL_NIVI();
void SKL_NIVP();
void SKL_NIVL(const LevellingReportRange& range);

}  // namespace zolt::warehouse
