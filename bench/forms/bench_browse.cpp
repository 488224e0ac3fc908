// bench_browse.cpp - a browser over a 100,000-row table (natural order and
// an NTX order on the name): opening it (first full draw of 18 rows and four
// columns) and moving one page down (PgDn and redraw).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/forms/browse_sources.h"
#include "zolt/core/platform/tables/workarea.h"

namespace {

namespace fs = std::filesystem;
namespace forms = zolt::platform::forms;
namespace tables = zolt::platform::tables;
using zolt::platform::Value;

// Also the modulus of the name formula below, so names fall in 0 to kRows - 1.
constexpr int kRows = 100000;

// The table is built once per run in a temporary folder.
struct Fixture {
  // Builds the table, fills it row by row through the exclusive work area, builds the NAZIV index
  // and leaves natural order at the top.
  Fixture() {
    std::string t = (fs::temp_directory_path() / "bench-browse-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of t's own buffer, and dir takes the resulting folder name.
    dir = ::mkdtemp(t.data());
    const std::string path = dir + "/artikli.dbf";
    (void)tables::DbfTable::create(
        path, {{"SIFRA", 'C', 10, 0}, {"NAZIV", 'C', 40, 0}, {"CIJENA", 'N', 12, 2}, {"DATUM", 'D', 8, 0}}, true);
    (void)session.use(path, {.share = tables::lock::Share::Exclusive});
    // current() is the area the preceding use() just opened.
    tables::WorkArea& a = session.current();
    for (int i = 1; i <= kRows; ++i) {
      char code[16], name[48];
      std::snprintf(code, sizeof code, "%08d", i);
      // Multiplying by 7919 modulo 100000 scatters the names, so NTX order differs from natural
      // order: i = 1 gives 7919, i = 2 gives 15838. Because 7919 shares no factor with 100000,
      // each name is distinct.
      std::snprintf(name, sizeof name, "Proizvod %06d", (i * 7919) % kRows);
      (void)a.appendBlank();
      (void)a.replace("SIFRA", Value::character(code));
      (void)a.replace("NAZIV", Value::character(name));
      (void)a.replace("CIJENA", Value::number(i * 0.37));
      (void)a.replace("DATUM", Value::date(2460000 + i % 700));
    }
    (void)a.createIndex(dir + "/artnaz.ntx", "NAZIV");
    (void)a.setOrder(0);
    (void)a.goTop();
  }
  ~Fixture() {
    (void)session.closeAll();
    fs::remove_all(dir);
  }
  std::string dir;
  tables::WorkAreas session;
};

// A function-local static: built on the first call, shared by both benchmarks, and destroyed at
// exit, which removes the folder.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void addColumns(forms::Browser& b, tables::WorkArea& a) {
  b.addColumn(forms::fieldColumn(a, "SIFRA", "Šifra"));
  b.addColumn(forms::fieldColumn(a, "NAZIV", "Naziv"));
  b.addColumn(forms::fieldColumn(a, "CIJENA", "Cijena", "999,999,999.99"));
  b.addColumn(forms::fieldColumn(a, "DATUM", "Datum"));
}

// state.range(0): 0 natural order, 1 the index on NAZIV.
void BM_BrowseOpen(benchmark::State& state) {
  // The order is set once; goTop inside the loop makes every draw start from the first row.
  tables::WorkArea& a = fixture().session.current();
  (void)a.setOrder(int(state.range(0)));
  zolt::platform::console::TestKit kit;
  for (auto _ : state) {
    (void)a.goTop();
    forms::TableSource src(a);
    // The browser is rebuilt every iteration, so the whole open (source, columns, scroll bar,
    // first stabilize) is timed over rows 2–22 and columns 1–78.
    forms::Browser b(kit.console(), src, 2, 1, 22, 78);
    addColumns(b, a);
    b.setScrollBars(forms::ScrollBar::vertical(2, 79, 22), std::nullopt);
    b.stabilize();
    // Reading a drawn cell keeps the screen work from being optimized away.
    benchmark::DoNotOptimize(kit.screen().cell(4, 1));
  }
}
BENCHMARK(BM_BrowseOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BrowsePageDown(benchmark::State& state) {
  tables::WorkArea& a = fixture().session.current();
  (void)a.setOrder(int(state.range(0)));
  (void)a.goTop();
  zolt::platform::console::TestKit kit;
  forms::TableSource src(a);
  forms::Browser b(kit.console(), src, 2, 1, 22, 78);
  addColumns(b, a);
  b.stabilize();
  for (auto _ : state) {
    b.pageDown();
    // At the bottom the browser returns to the top, so any number of iterations keeps paging
    // through the table.
    if (b.hitBottom()) b.goTop();
    b.stabilize();
  }
}
BENCHMARK(BM_BrowsePageDown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
