// kasaw_bench.cpp - the till's start on a shop of 100,000 stock cards: the
// stock cards' four indexes rebuilt as the start does when no other station
// holds the table (the start's one step that grows with the shop).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/company_folder.h"
#include "kasaw/start.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

namespace {

void BM_StartIndexRebuild(benchmark::State& state) {
  zolt::bench::CompanyFolder co("kasaw");
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  (void)td::create(*td::find("skl_1"), co.dir / "DBF" / "skl_1.dbf");
  zolt::warehouse::setActiveWarehouse({"TRGOVINA", 'M', 1, "1"});
  (void)zolt::core::openTable("DBFVAR", "skl_1", "FILL", true, 1, {});
  tb::WorkArea& a = *tb::workAreas().find("FILL");
  for (long i = 0; i < state.range(0); ++i) {
    char code[24];
    std::snprintf(code, sizeof code, "%07ld", i);
    (void)a.appendBlank();
    (void)a.replace("SIF_PRO1", Value::character(code));
    (void)a.replace("NAZIV1", Value::character(std::string("PROIZVOD ") + code));
    (void)a.replace("EAN", Value::character(std::string("385") + code + "000"));
    (void)a.replace("MALO_CIJ", Value::number(10));
  }
  zolt::core::closeTable("FILL");
  for (auto _ : state)
    if (!zolt::kasaw::rebuildStockIndexes(1)) state.SkipWithError("the stock cards could not be had");
}
BENCHMARK(BM_StartIndexRebuild)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
