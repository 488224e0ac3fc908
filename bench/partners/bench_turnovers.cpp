// bench_turnovers.cpp - the turnover reconciliation over 20,000 partners and
// 100,000 book rows (80,000 issued, 20,000 received), on the empty company
// folder of the benchmarks:
//   Reconcile         every card compared, none written (a second run)
//   ReconcileWriting  every card written under its record lock (the cards'
//                     turnovers cleared before each run, outside the timing)
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/files.h"

namespace {

namespace tb = zolt::platform::tables;
using zolt::bench::companyTable;
using zolt::platform::Value;

// Counts both the partner cards and the modulus of each book row's partner code, so every row's
// code falls in 1..kPartners and names an existing card.
constexpr int kPartners = 20000;

// Built once per process; the constructor creates the partner cards and the issued and received
// book tables that both benchmarks reconcile.
struct Company : zolt::bench::CompanyFolder {
  Company() : CompanyFolder("turnovers") {
    zolt::partners::setActivePartnerFile("KUPCI", 1);
    zolt::core::setVarText("SET_GODINA", "2026");
    companyTable("adr_1", kPartners, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIFRA1", Value::character(std::to_string(i + 1)));
      (void)a.replace("PODUZECE", Value::character("Partner " + std::to_string(i + 1)));
    });
    // Fills one book row: the partner code is (i*7) % kPartners + 1 (i = 3 gives 22); the year is
    // 2025 when i is a multiple of 4 and otherwise 2026; the month is 1 + i % 12; and the amount
    // is 100 + (i % 997) / 100 (i = 1500 gives 105.03).
    auto row = [](tb::WorkArea& a, int i, const char* code) {
      (void)a.replace("ADR", Value::character("adr_1"));
      (void)a.replace(code, Value::character(std::to_string((i * 7) % kPartners + 1)));
      (void)a.replace("DATUM", Value::date(zolt::platform::dates::fromYmd(i % 4 ? 2026 : 2025, 1 + i % 12, 1)));
      (void)a.replace("UK_IZNOS", Value::number(100 + (i % 997) / 100.0));
    };
    // The issued and received books share the same row filler and differ only in the column that
    // holds the partner code.
    companyTable("KIR", 80000, [&](tb::WorkArea& a, int i) { row(a, i, "SIF_KUP"); });
    companyTable("KUR", 20000, [&](tb::WorkArea& a, int i) { row(a, i, "SIF_DOBAV"); });
  }
  // Opens the cards exclusively and zeroes KUPAC on each record, so each timed run of
  // ReconcileWriting starts from cleared turnovers.
  void clearTurnovers() {
    tb::WorkAreas s;
    (void)s.use("DBF/adr_1.dbf", {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    for ((void)s.current().goTop(); !s.current().eof(); (void)s.current().skip(1))
      (void)s.current().replace("KUPAC", Value::number(0));
    (void)s.closeAll();
  }
};

// The static pointer makes the folder build only on the first call, and both benchmarks then share
// it.
Company& company() {
  static std::unique_ptr<Company> c = std::make_unique<Company>();
  return *c;
}

void Reconcile(benchmark::State& state) {
  company();
  (void)zolt::partners::ADR_USKLAD();
  for (auto _ : state) benchmark::DoNotOptimize(zolt::partners::ADR_USKLAD());
}
BENCHMARK(Reconcile)->Unit(benchmark::kMillisecond);

void ReconcileWriting(benchmark::State& state) {
  for (auto _ : state) {
    // The clearing is paused out of the timing, so only the reconciliation that writes back is
    // measured.
    state.PauseTiming();
    company().clearTurnovers();
    state.ResumeTiming();
    benchmark::DoNotOptimize(zolt::partners::ADR_USKLAD());
  }
}
BENCHMARK(ReconcileWriting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZOLT_BENCHMARK_MAIN();
