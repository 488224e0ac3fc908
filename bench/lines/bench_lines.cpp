// bench_lines.cpp - document lines at size, headless:
//   VatBreakdown/N  IZR_POR2 over N lines (POREZ2 written each time)
//   StoreLine       one new line on a 100,000-card warehouse opened shared:
//                   look-up, stock move under the card's lock, line write
//   TypedDocument   a 200-line document typed through the key loop on that
//                   warehouse (look-up, bar, form, question, stock move,
//                   line write, redraw); cpu_ms_per_line (user and system)
//                   is the figure, user_ms_per_line the program's own part
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/resource.h>
#include <filesystem>
#include <memory>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/lines/editor.h"
#include "zolt/lines/key_loop.h"
#include "zolt/lines/totals.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace defs = zolt::core::tabledefs;
namespace ln = zolt::partners::lines;
using zolt::platform::Value;

// A company folder named "lines" with nothing added; the benchmarks build their own tables in it.
struct Folder : zolt::bench::CompanyFolder {
  Folder() : CompanyFolder("lines") {}
};

// The line table's own twelve fields (name, type, length, decimals), used instead of a built-in
// definition.
const std::vector<tb::FieldDef> kLineFields = {
    {"SIF_PRO1", 'C', 15, 0}, {"SIF_PRO2", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0}, {"KOLICINA", 'N', 12, 2},
    {"CIJENA", 'N', 16, 2},   {"RABAT", 'N', 5, 2},     {"POREZ", 'N', 5, 2},   {"AMBALAZA", 'N', 7, 2},
    {"IZNOS", 'N', 19, 2},    {"SKLAD", 'C', 10, 0},    {"KONTO", 'C', 7, 0},   {"USLUGA", 'L', 1, 0}};

// Creates DBF/<name>.dbf and leaves it open exclusively under alias `name` in the global work
// areas. The return value is that alias. With rows = 0 the table is only created and opened.
std::string lineTable(const std::string& name, int rows) {
  const std::string path = "DBF/" + name + ".dbf";
  (void)tb::DbfTable::create(path, kLineFields, true);
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  (void)wa.use(path, {.alias = name, .share = tb::lock::Share::Exclusive, .readOnly = false});
  const double rates[] = {25, 13, 5, 0};
  // Row i gets quantity 1 + i % 7, price 10.05 + i % 100, discount (i % 3) × 2.5 and rate from 25,
  // 13, 5, 0. For i = 5 that is 6, 15.05, 5 and 13.
  for (int i = 0; i < rows; ++i) {
    tb::WorkArea& a = wa.current();
    (void)a.appendBlank();
    (void)a.replace("KOLICINA", Value::number(1 + i % 7));
    (void)a.replace("CIJENA", Value::number(10.05 + i % 100));
    (void)a.replace("RABAT", Value::number(i % 3 * 2.5));
    (void)a.replace("POREZ", Value::number(rates[i % 4]));
  }
  return name;
}

// UK_RAB and M_SKTOPP are set once before the table is built. Every iteration runs IZR_POR2 over
// the same open FA_1 rows.
void VatBreakdown(benchmark::State& state) {
  Folder f;
  zolt::core::setVar("UK_RAB", Value::number(7.5));
  zolt::core::setVar("M_SKTOPP", Value::number(1.75));
  const std::string alias = lineTable("FA_1", int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ln::IZR_POR2(alias));
  // Records N so Complexity(oN) can fit the times of the three sizes against the line count.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(VatBreakdown)->Arg(200)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

constexpr int kCards = 100000;

// A 100,000-card warehouse VELEPROD, made the active one.
bool bigWarehouse() {
  // The card table's definition comes from the built-in table definitions; its indexes are made
  // after the fill.
  auto def = defs::find("skl_1");
  {
    // A local set of work areas, separate from the global one. Everything opened here is closed
    // before PROM_SKL runs.
    tb::WorkAreas s;
    (void)tb::DbfTable::create("DBF/skl_1.dbf", def->fields, true);
    (void)s.use("DBF/skl_1.dbf", {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    // Card codes run 100001 to 200000, each with a stock of 1,000,000.
    for (int i = 1; i <= kCards; ++i) {
      (void)s.current().appendBlank();
      (void)s.current().replace("SIF_PRO1", Value::character(std::to_string(100000 + i)));
      (void)s.current().replace("SKL_KOL", Value::number(1000000));
    }
    (void)s.closeAll();
    (void)defs::createMissingIndexes(*def, "DBF/skl_1.dbf");
    // The register SKL_ID gets one row, VELEPROD with IME_DBF 1. Its index is opened before the
    // append so the new row is indexed.
    auto reg = defs::find("SKL_ID");
    (void)defs::create(*reg, "DBF/skl_id.dbf");
    (void)s.use("DBF/skl_id.dbf", {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    (void)s.current().openIndex("DBF/skl_id.ntx");
    (void)s.current().appendBlank();
    (void)s.current().replace("NAZIV", Value::character("VELEPROD"));
    (void)s.current().replace("IME_DBF", Value::number(1));
    (void)s.closeAll();
  }
  // SKL_AKT is emptied first; the function's result is whatever PROM_SKL returns for VELEPROD.
  zolt::core::setVarText("SKL_AKT", "");
  return ln::PROM_SKL("VELEPROD");
}

void StoreLine(benchmark::State& state) {
  Folder f;
  if (!bigWarehouse()) {
    state.SkipWithError("warehouse");
    return;
  }
  ln::Context ctx;
  ctx.kind = ln::DocKind::Invoice;
  // FA_2 starts empty and stays open, so each iteration appends one more line to it.
  ctx.dBaza = lineTable("FA_2", 0);
  int i = 0;
  for (auto _ : state) {
    ln::Line l;
    // Codes step by 7919, a prime with no common factor with 100,000, so codes never repeat within
    // 100,000 iterations. i = 0 gives 100001 and i = 1 gives 108920; every code lies in
    // bigWarehouse's range.
    l.sifPro1 = std::to_string(100001 + (i++ * 7919) % kCards);
    l.kolicina = 2;
    l.cijena = 12.5;
    l.prz = 25;
    l.sklad = "VELEPROD";
    benchmark::DoNotOptimize(ln::storeNewLine(ctx, l));
  }
}
BENCHMARK(StoreLine)->Iterations(200)->Unit(benchmark::kMicrosecond);

void TypedDocument(benchmark::State& state) {
  Folder f;
  if (!bigWarehouse()) {
    state.SkipWithError("warehouse");
    return;
  }
  // The console's confirm setting is turned on before any keys are queued.
  f.kit->console().settings().confirm = true;
  constexpr int kLines = 200;
  double userMs = 0, systemMs = 0;
  int n = 0;
  // Reads this process's user and system CPU in milliseconds from getrusage.
  auto times = [](double& user, double& system) {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    user = u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3;
    system = u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
  };
  // Each document gets a fresh table FA_3, FA_4, …, so lines do not pile up across iterations.
  for (auto _ : state) {
    ln::Context ctx;
    ctx.kind = ln::DocKind::Invoice;
    ctx.dBaza = lineTable("FA_" + std::to_string(3 + n++), 0);
    // All 200 lines' keys are queued first and Esc last; runKeyLoop then consumes them. Each
    // document uses the same 200 card codes as StoreLine's first 200.
    for (int i = 0; i < kLines; ++i) {
      f.kit->type(std::to_string(100001 + (i * 7919) % kCards));
      f.kit->keys("Enter D Enter Enter Enter Enter D");
    }
    f.kit->keys("Esc");
    // Only runKeyLoop is bracketed by the CPU reads; the library's own timer also covers the
    // queuing.
    double u0, s0, u1, s1;
    times(u0, s0);
    ln::runKeyLoop(ctx);
    times(u1, s1);
    userMs += u1 - u0;
    systemMs += s1 - s0;
    (void)tb::workAreas().close(tb::workAreas().find(ctx.dBaza)->number());
  }
  // System time is mostly the commits' flushes of the card and the line.
  state.counters["cpu_ms_per_line"] = (userMs + systemMs) / (double(n) * kLines);
  // Per-line figures divide by every line typed; three iterations give 3 × 200 = 600 lines.
  state.counters["user_ms_per_line"] = userMs / (double(n) * kLines);
}
// Three iterations create FA_3, FA_4 and FA_5.
BENCHMARK(TypedDocument)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
