// bench_takeover.cpp - the take-over of a pro-forma into an invoice at size,
// headless: createFromSource of a saved pro-forma of N lines on N cards (the
// invoice header and line table made, the flag set, each card's SKL_KOL and
// REZ_KOL changed under its lock, all under the posting journal). The
// take-over is undone outside the timing, so each round starts alike.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/invoices/take_over.h"
#include "zolt/kit/posting.h"
#include "zolt/warehouse/support.h"

namespace {

namespace tb = zolt::platform::tables;
namespace inv = zolt::invoices;
namespace docs = zolt::documents;
using zolt::platform::Value;
using zolt::bench::companyTable;

constexpr int kProForma = 7;
constexpr int kCards = 1000;

struct Company : zolt::bench::CompanyFolder {
  docs::Document saved;

  explicit Company(int lines) : CompanyFolder("takeover") {
    zolt::core::setVarText("FIRMA", "BENCH d.o.o.");
    zolt::core::setVarText("VRSKL", "V");
    const zolt::platform::DayNumber day = zolt::platform::dates::fromYmd(2026, 3, 2);
    companyTable("FAKTURE", 0, [](tb::WorkArea&, int) {});
    companyTable("PREDRAC", 1, [&](tb::WorkArea& a, int) {
      (void)a.replace("BR_PRE", Value::number(kProForma));
      (void)a.replace("SIF_STR", Value::character("1"));
      (void)a.replace("NAZ_STR", Value::character("Kupac d.o.o."));
      (void)a.replace("DAT_PRE", Value::date(day));
      (void)a.replace("STATUS", Value::character("P"));
    });
    companyTable("PR_" + std::to_string(kProForma), lines, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i)));
      (void)a.replace("KOLICINA", Value::number(1 + i % 7));
      (void)a.replace("CIJENA", Value::number(10.05 + i % 100));
      (void)a.replace("POREZ", Value::number(25));
      (void)a.replace("IZNOS", Value::number(12.34 * (1 + i % 7)));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    zolt::bench::wholesaleWarehouse(kCards, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i)));
      (void)a.replace("NAB_CIJ2", Value::number(7.2));
      (void)a.replace("SKL_KOL", Value::number(1000000));
    });
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
    // Open as the program has them: the warehouse register (the session) and
    // the invoice header table (the invoice menu).
    if (!zolt::core::ensureOpen({"SKL_ID", {"skl_id"}}) || !zolt::core::ensureOpen({"FAKTURE", {"fakture"}}))
      std::abort();
    // The pro-forma's reservation, as its save booked it.
    saved.kind = docs::findKind("PRE");
    saved.number = kProForma;
    saved.date = day;
    for (int i = 0; i < lines; ++i) saved.lines.push_back({std::to_string(100000 + i), "VELEPROD", double(1 + i % 7), {}});
    if (!docs::post(saved).complete) std::abort();
  }
};

void FromProForma(benchmark::State& state) {
  Company c(int(state.range(0)));
  std::array<std::string, 6> footer;
  for (auto _ : state) {
    const inv::TakeOverOutcome o = inv::createFromSource({'P', kProForma}, 90001, footer);
    if (o.result != inv::TakeOverResult::Created) {
      state.SkipWithError("take-over refused");
      break;
    }
    state.PauseTiming();
    if (!inv::undoTakeOver({'P', kProForma}, 90001)) std::abort();
    state.ResumeTiming();
  }
}
BENCHMARK(FromProForma)->Arg(200)->ArgName("lines")->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
