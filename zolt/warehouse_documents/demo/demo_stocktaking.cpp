// demo_stocktaking.cpp - a past stocktaking of the demo's wholesale warehouse.
#include "zolt/warehouse_documents/demo/demo_stocktaking.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse_documents/stocktaking.h"

namespace zolt::warehouse::demo {

namespace dates = platform::dates;

namespace {

// The counts: one short, one over, one as the card says.
struct DemoCount {
  const char* code;
  double difference;
};
// The difference is added to the card's stock to get the counted quantity. For example, a card
// holding 10 is counted as 9 for "1002".
constexpr DemoCount kCounts[] = {{"1002", -1}, {"1004", 2}, {"1006", 0}};

// Restores the active warehouse and the day when the demo is done.
struct Restore {
  // These default initialisers capture the active warehouse and the day before the function
  // changes them. The destructor puts both back on every return, failures included.
  std::optional<Warehouse> active = activeWarehouse();
  platform::DayNumber today = dates::today();
  ~Restore() {
    if (active) setActiveWarehouse(*active);
    dates::setToday(today);
  }
};

bool fail(const char* what) {
  std::fprintf(stderr, "zolt-demo-warehouse: stocktaking: %s\n", what);
  return false;
}

}  // namespace

bool recordDemoStocktaking() {
  Restore restore;
  const std::optional<Warehouse> w = findWarehouse("VELEPROD");
  if (!w) return fail("no warehouse VELEPROD");
  setActiveWarehouse(*w);
  const int year = dates::toYmd(restore.today).year;
  // The count day is 28 February of the current year, or yesterday if that is earlier. Today 15
  // January gives 14 January, and today 10 March gives 28 February, so the day always falls before
  // today.
  const platform::DayNumber day = std::min(dates::fromYmd(year, 2, 28), restore.today - 1);
  dates::setToday(day);
  if (!openCountTable(true)) return fail("INVENT cannot be opened");
  // This guard closes both tables if any early return below is taken.
  struct Close {
    ~Close() {
      core::closeTable("INVENT");
      core::closeTable("DEMO_CARDS");
    }
  } close;
  (void)core::areaOf("INVENT")->zap();
  if (!openStockCards(w->table(), false, 5, "DEMO_CARDS")) return fail("the cards cannot be opened");
  platform::tables::WorkArea& cards = *core::areaOf("DEMO_CARDS");
  for (const DemoCount& c : kCounts) {
    if (!seekCode(cards, c.code)) return fail("a demo card is missing");
    const double counted = cards.get("SKL_KOL").num() + c.difference;
    if (!recordCount(*core::areaOf("INVENT"), *w, cards, counted, false)) return fail("a count cannot be written");
  }
  // Both tables are closed before takeOverCounts runs. The guard closes them again when the
  // function returns.
  core::closeTable("DEMO_CARDS");
  core::closeTable("INVENT");
  // The take-over runs while the count day is still set as today, so its results fall on that day.
  const TakeOverResult r = takeOverCounts();
  if (!r.outcome.complete) return fail("the take-over did not complete");
  return true;
}

}  // namespace zolt::warehouse::demo
