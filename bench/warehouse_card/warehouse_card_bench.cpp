// warehouse_card_bench.cpp - the benchmarks' company with the wholesale
// warehouse VELEPROD of 100,000 cards: one selection pass (a group prefix
// added, then a stock restriction), the reorganisation of the warehouse, and
// the analytic card of one product in a journal of 1,000,000 rows (ten
// products' rows, one product in ten), printed into memory.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/partners/selection.h"
#include "zolt/service/reorg.h"
#include "zolt/warehouse/analytic_card.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace partners = zolt::partners;
using zolt::platform::Value;

namespace {

// 100,000 cards, used both to build the warehouse and to check the selection counts.
constexpr int kCards = 100000;

std::string code(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%07d", i);
  return b;
}

// Card i gets GR_PR "ABC" when i is a multiple of 10 and quantity 0 when i is a multiple of 20.
// Every zero-stock card is therefore also an ABC card: of the 10,000 ABC cards, 5,000 have no
// stock. SIF_PRO2 runs in reverse order, code(n - i).
void cards(int n) {
  zolt::bench::wholesaleWarehouse(n, [n](tb::WorkArea& a, int i) {
    (void)a.replace("SIF_PRO1", Value::character(code(i)));
    (void)a.replace("NAZIV1", Value::character("PROIZVOD " + code(i)));
    (void)a.replace("EAN", Value::character("385" + code(i) + "000"));
    (void)a.replace("SIF_PRO2", Value::character(code(n - i)));
    (void)a.replace("GR_PR", Value::character(i % 10 == 0 ? "ABC" : "XYZ"));
    (void)a.replace("SKL_KOL", Value::number(i % 20 == 0 ? 0 : 5));
  });
  zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
}

void BM_SelectionPass(benchmark::State& state) {
  zolt::bench::CompanyFolder co("whsel");
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  cards(kCards);
  (void)zolt::warehouse::openStockCards("skl_1");
  tb::WorkArea& a = *zolt::core::areaOf("skl_1");
  // "AB" matches the "ABC" cards; the check below counts on this condition adding exactly those
  // 10,000.
  const partners::Condition group{"GR_PR", partners::SelOp::Equal, Value::character("AB")};
  const partners::Condition stock{"SKL_KOL", partners::SelOp::Greater, Value::number(0)};
  for (auto _ : state) {
    // Flags are cleared with the clock paused, so every timed pass starts from an empty selection.
    state.PauseTiming();
    (void)partners::setFlags(a, "SELECT2", partners::FlagAction::Clear);
    state.ResumeTiming();
    const long added = partners::applyCondition(a, "SELECT2", group, partners::SelMode::Add).changed;
    const long cleared = partners::applyCondition(a, "SELECT2", stock, partners::SelMode::Restrict).changed;
    // The expected result is 10,000 cards added by the group condition, then 5,000 cleared by the
    // stock restriction (the multiples of 20).
    if (added != kCards / 10 || cleared != kCards / 20) state.SkipWithError("unexpected selection");
  }
}
BENCHMARK(BM_SelectionPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Reorganisation(benchmark::State& state) {
  zolt::bench::CompanyFolder co("whrei");
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  for (auto _ : state) {
    state.PauseTiming();
    // The cards are rebuilt on each iteration, with the clock paused, so every reorganisation
    // starts from the same table with the same deleted records.
    cards(kCards);
    {  // one card in a hundred marked deleted
      // A separate set of work areas opens the table exclusively, leaving the global work areas
      // untouched.
      tb::WorkAreas s;
      (void)s.use("DBF/skl_1.dbf", {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
      // Deletes records 1, 101, 201, …, 99,901: 1,000 records in all.
      for (std::uint32_t n = 1; n <= std::uint32_t(kCards); n += 100) {
        (void)s.current().goTo(n);
        (void)s.current().remove();
      }
      (void)s.closeAll();
    }
    state.ResumeTiming();
    const zolt::service::ReorgResult r = zolt::service::reorganiseWarehouses();
    // The reorganisation counts as complete only when no table is reported busy or missing.
    if (!r.busy.empty() || !r.missing.empty()) state.SkipWithError("a table was not reorganised");
  }
}
BENCHMARK(BM_Reorganisation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnalyticCard(benchmark::State& state) {
  zolt::bench::CompanyFolder co("whanl");
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  // 1,000 products of 1,000 rows each, spread over the journal.
  constexpr int kRows = 1000000, kProducts = 1000;
  const int first = zolt::platform::dates::fromYmd(2020, 1, 1);
  // Product 0000007 gets rows 7, 1007, 2007, and so on. Example: row 1007 has 1007 % 3 = 2, so it
  // is a FAK with IZLAZ 1 + 1007 % 7 = 7, dated one day after the first, BR_DOK 101.
  zolt::bench::companyTable("STATIST", kRows, [&](tb::WorkArea& a, int i) {
    const bool in = i % 3 == 0;
    (void)a.replace("SIF_PRO1", Value::character(code(i % kProducts)));
    (void)a.replace("SKLAD", Value::character("VELEPROD"));
    (void)a.replace("DATUM", Value::date(first + i / 1000));
    (void)a.replace("DOK", Value::character(in ? "KAL" : "FAK"));
    (void)a.replace("BR_DOK", Value::number(i / 10 + 1));
    (void)a.replace(in ? "ULAZ" : "IZLAZ", Value::number(1 + i % 7));
    (void)a.replace("NAB_CIJ", Value::number(8.13));
  });
  zolt::warehouse::AnalyticCard card;
  card.warehouse = "VELEPROD";
  card.code = code(7);
  card.name = "PROIZVOD";
  card.priceKind = 'A';
  zolt::platform::console::Console& c = zolt::platform::console::console();
  for (auto _ : state) {
    std::vector<zolt::warehouse::Movement> rows;
    {
      // The collector lives in its own scope, and its rows are copied out before it is destroyed.
      zolt::warehouse::MovementCollector collector;
      if (!zolt::warehouse::SKL_KTS0(collector, card)) state.SkipWithError("the rows were not collected");
      rows = collector.rows();
    }
    // Exactly 1,000 rows are expected: the chosen product's rows and no others.
    if (rows.size() != std::size_t(kRows / kProducts)) state.SkipWithError("not the product's rows");
    // The card is printed into a memory print file with screen output off, so only the formatting
    // is timed.
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    zolt::warehouse::SKL_KTS1(card, rows);
    benchmark::DoNotOptimize(c.printFile().memory().size());
    // Routing is reset after each iteration so the next print starts from the default routing.
    c.routing() = {};
  }
}
BENCHMARK(BM_AnalyticCard)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

ZOLT_BENCHMARK_MAIN();
