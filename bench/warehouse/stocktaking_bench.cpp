// stocktaking_bench.cpp - the take-over of a stocktaking of 10,000 counted
// products (every third differing) in a retail warehouse: cards, "INV"
// journal rows, the archive and the trade book under the posting journal.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/warehouse_documents/stocktaking.h"

namespace {

namespace tb = zolt::platform::tables;
using zolt::platform::Value;

constexpr int kCounted = 10000;

std::string code(int i) { return "P" + std::to_string(100000 + i); }

// The error handler is replaced with one that does nothing, and today is fixed so the take-over's
// dates do not change from run to run.
void BM_StocktakingTakeOver10000(benchmark::State& state) {
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  zolt::bench::CompanyFolder folder("stocktaking");
  zolt::platform::dates::setToday(zolt::platform::dates::fromYmd(2026, 3, 2));
  for (auto _ : state) {
    // Every table is rebuilt untimed each round, because the take-over changes the cards and
    // journals it writes.
    state.PauseTiming();
    zolt::bench::wholesaleWarehouse(kCounted, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i)));
      (void)a.replace("NAZIV1", Value::character("Proizvod " + std::to_string(i)));
      (void)a.replace("SKL_KOL", Value::number(10));
      (void)a.replace("MALO_CIJ", Value::number(2.5 + i % 7));
      (void)a.replace("POREZ", Value::number(25));
    });
    for (const char* t : {"STATIST", "TRGOVAC", "INVENTUR"}) zolt::bench::companyTable(t, 0, [](tb::WorkArea&, int) {});
    zolt::bench::companyTable("INVENT", kCounted, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i)));
      (void)a.replace("NAZIV1", Value::character("Proizvod " + std::to_string(i)));
      (void)a.replace("S_KOLIC", Value::number(10));
      (void)a.replace("N_KOLIC", Value::number(i % 3 ? 10 : 9));
      (void)a.replace("CIJENA", Value::number(2.5 + i % 7));
      (void)a.replace("POREZ", Value::number(25));
    });
    // The counted list and INV_POM.ntx are moved from DBF into DBF2 after they are written.
    std::filesystem::rename("DBF/INVENT.dbf", "DBF2/INVENT.dbf");
    std::filesystem::rename("DBF/INV_POM.ntx", "DBF2/INV_POM.ntx");
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'M', 1, "1"});
    state.ResumeTiming();
    const zolt::warehouse::TakeOverResult r = zolt::warehouse::takeOverCounts();
    // N_KOLIC differs from S_KOLIC only where i % 3 is 0, i.e. i = 0, 3, …, 9999, which is 3334
    // products = (10000 + 2) / 3.
    if (!r.outcome.complete || r.differences != (kCounted + 2) / 3)
      state.SkipWithError(("the take-over failed: " + r.outcome.failedTable).c_str());
    (void)tb::workAreas().closeAll();
  }
}
// Three fixed rounds, since each one rebuilds the whole company untimed.
BENCHMARK(BM_StocktakingTakeOver10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZOLT_BENCHMARK_MAIN();
