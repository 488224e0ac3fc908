// bench_lists.cpp - "Stanje skladišta" of 100,000 selected cards of the
// wholesale warehouse: reading the cards in code order and writing the list
// into a print file.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/support.h"

namespace {

using zolt::platform::Value;
namespace wh = zolt::warehouse;

constexpr int kCards = 100000;

// 100,000 selected cards of awkward prices and quantities.
void fill() {
  // Quantities and prices are non-round. Example: i = 9973 gives quantity 1 + 79 + 0.05 = 80.05
  // and price 0.01 × (101 + 0) = 1.01. Every card is selected.
  zolt::bench::wholesaleWarehouse(kCards, [](zolt::platform::tables::WorkArea& a, int i) {
    char code[16];
    std::snprintf(code, sizeof code, "%07d", i);
    (void)a.replace("SIF_PRO1", Value::character(code));
    (void)a.replace("NAZIV1", Value::character(std::string("PROIZVOD ") + code));
    (void)a.replace("SKL_KOL", Value::number(1 + i % 97 + 0.05));
    (void)a.replace("MALO_CIJ", Value::number(0.01 * (101 + i % 9973)));
    (void)a.replace("SELECT2", Value::logical(true));
  });
}

void BM_StockList100k(benchmark::State& state) {
  zolt::bench::CompanyFolder company("lists");
  fill();
  zolt::core::setVarText("CRTA", "-");
  wh::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
  auto& c = zolt::platform::console::console();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Opens the cards under the alias CARDS. The table is closed again once the cards have been
    // read, before the list is written.
    if (!wh::openStockCards("skl_1", false, 0, "CARDS")) state.SkipWithError("no cards");
    wh::ListInput in;
    in.warehouse = "VELEPROD";
    in.cards = wh::readListCards(*zolt::core::areaOf("CARDS"));
    zolt::core::closeTable("CARDS");
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    wh::writeStockList(in);
    // Only the last iteration's size is kept; it is reported as the "bytes" counter.
    bytes = c.printFile().memory().size();
    c.routing() = {};
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StockList100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two halves: reading the selected cards, and writing the list.
void BM_ReadCards100k(benchmark::State& state) {
  // Only the reading half is timed. `DoNotOptimize` keeps the result of `readListCards` from being
  // discarded.
  zolt::bench::CompanyFolder company("lists-read");
  fill();
  for (auto _ : state) {
    (void)wh::openStockCards("skl_1", false, 0, "CARDS");
    benchmark::DoNotOptimize(wh::readListCards(*zolt::core::areaOf("CARDS")));
    zolt::core::closeTable("CARDS");
  }
}
BENCHMARK(BM_ReadCards100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZOLT_BENCHMARK_MAIN();
