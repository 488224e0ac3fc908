// levelling.h - price levelling: the single price changes other modules
// post (SKL_NVII, SKL_NVI3, SKL_NVI2), the take-over of a prepared list
// (SKL_NIVP), the "Nivelacija cijena" menu and its report.
//
// Every applied change writes a NIVEL record (status "P"), two "NIV" journal
// rows (the quantity out at the old prices, back in at the new ones) and, for
// a retail warehouse, a trade-book row with the value difference.
#pragma once
#include <functional>
#include <string>

#include "zolt/core/platform/values/value.h"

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
};

// The whole stock of a product in the active warehouse takes a new price.
// True when done or when there was nothing to do; false (nothing written)
// when a table or the card's lock could not be had.
bool SKL_NVII(const PriceChange& change);
// A price difference for a quantity; the card is not changed.
bool SKL_NVI3(const PriceChange& change);
// The day-end's form of SKL_NVI3 (retail prices whatever the kind).
bool SKL_NVI2(const PriceChange& change);

// The next trade-book number RB and levelling number BR_EVID, read from the
// last row not marked deleted while the caller holds the table's lock; the
// table must be open under its alias ("TRGOVAC", "NIVEL").
int nextTradeNumber();
int nextLevellingNumber();

// Take-over of the station's niv1 into NIVEL and the cards of the active
// warehouse. Rows naming no card, or a negative new price, stay in niv1 and
// are returned in `refused` (codes). Returns false when a table could not
// be opened or locked.
bool takeOverLevelling(std::vector<std::string>* refused = nullptr);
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
