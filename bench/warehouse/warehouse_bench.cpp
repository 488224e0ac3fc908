// warehouse_bench.cpp - a company folder in /tmp with a warehouse of N cards
// and a journal of M rows; the card screen's "+" and find by code (load and
// show the card, headless), the quantity and purchase-price
// reconciliations, a take-over of 5,000 price changes and one SKL_NVII.
// Sizes: ZOLT_BENCH_CARDS (default 10,000) and ZOLT_BENCH_ROWS (200,000)
// for the reconciliations; the card moves always use 100,000 cards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

namespace {

// Returns `fallback` only when the variable is unset; a set value that `atol` cannot read gives 0
// rather than the fallback.
long envSize(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::atol(v) : fallback;
}

// Seven digits with leading zeros, e.g. 42 gives "0000042", so codes sort in the same order as
// their numbers up to 9,999,999.
std::string code(long i) {
  char b[24];
  std::snprintf(b, sizeof b, "%07ld", i);
  return b;
}

// A company folder: register with warehouse 1 (kind `kind`), `cards` cards,
// `rows` journal rows spread over the cards.
struct Company {
  fs::path dir;
  // The folder name carries the process id and both sizes, and any leftover folder of that name is
  // removed first. The constructor then makes the folder the current directory, so the relative
  // "dbf" and "dbf2" set in DBFVAR and DBF2VAR resolve inside it.
  Company(long cards, long rows, char kind) {
    dir = fs::temp_directory_path() / ("zolt-bench-skl-" + std::to_string(::getpid()) + "-" + std::to_string(cards) +
                                       "-" + std::to_string(rows));
    fs::remove_all(dir);
    fs::create_directories(dir / "dbf");
    fs::create_directories(dir / "dbf2");
    fs::current_path(dir);
    // Cleared so that variables set by an earlier company in the same process do not carry over
    // into this one.
    zolt::platform::variables().clear();
    zolt::core::setVarText("DBFVAR", "dbf");
    zolt::core::setVarText("DBF2VAR", "dbf2");
    zolt::core::setVarText("FIRMA", "JADRAN");
    zolt::core::setVarText("MSKLAD", "");
    for (const char* t : {"SKL_ID", "STATIST", "NIVEL", "TRGOVAC", "MALOPROD", "KLK_IMNK", "KALK_01P", "KALK_02P",
                          "MSKLAD", "FAKTURE", "FAKT_ARH", "OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH"})
      (void)td::create(*td::find(t), dir / "dbf" / (std::string(t) + ".dbf"));
    (void)td::create(*td::find("niv1"), dir / "dbf2" / "niv1.dbf");
    (void)td::create(*td::find("skl_1"), dir / "dbf" / "skl_1.dbf");
    tb::WorkAreas& wa = tb::workAreas();
    // Rows appended without the indexes, which are built afterwards.
    auto fill = [&](const char* table, auto each, long n) {
      (void)zolt::core::openTable("DBFVAR", table, "FILL", true, 1, {});
      // The table was just opened under the alias FILL, so the lookup finds it.
      tb::WorkArea& a = *wa.find("FILL");
      for (long i = 0; i < n; ++i) {
        (void)a.appendBlank();
        each(a, i);
      }
      zolt::core::closeTable("FILL");
      const td::TableDef def = *td::find(table);
      const fs::path path = dir / "dbf" / (std::string(table) + ".dbf");
      // Every existing index file is deleted, so `createMissingIndexes` builds each one from the
      // filled table in one pass.
      for (const fs::path& ix : td::indexPaths(def, path)) fs::remove(ix);
      (void)td::createMissingIndexes(def, path);
    };
    // The register's single row: warehouse GLAVNO of the given kind. BR_PROD is "1" only for kind
    // 'M', the same value passed to `setActiveWarehouse` at the end.
    fill("SKL_ID", [&](tb::WorkArea& a, long) {
      (void)a.replace("NAZIV", Value::character("GLAVNO"));
      (void)a.replace("VRSTA", Value::character(std::string(1, kind)));
      (void)a.replace("IME_DBF", Value::number(1));
      (void)a.replace("BR_PROD", Value::character(kind == 'M' ? "1" : ""));
    }, 1);
    // Every card starts with quantity 10 and the same prices. SELECT2 is set only on the first
    // 5,000 cards (codes 0000000 to 0004999).
    fill("skl_1", [&](tb::WorkArea& a, long i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i)));
      (void)a.replace("NAZIV1", Value::character("PROIZVOD " + code(i)));
      (void)a.replace("EAN", Value::character("385" + code(i) + "000"));
      (void)a.replace("SKL_KOL", Value::number(10));
      (void)a.replace("POREZ", Value::number(25));
      (void)a.replace("VELE_CIJ", Value::number(8));
      (void)a.replace("MALO_CIJ", Value::number(10));
      (void)a.replace("NAB_CIJ2", Value::number(6));
      (void)a.replace("SELECT2", Value::logical(i < 5000));
    }, cards);
    // Row i belongs to card i % cards. The first `cards` rows are KAL rows with ULAZ 1000, one per
    // card; every later row is a FAK with IZLAZ 1. BR_DOK groups 100 rows per document, and dates
    // cycle over 300 days. Example with 10,000 cards: row 10,000 is a FAK on card 0000000, BR_DOK
    // 101, dated 100 days after 1 January 2026. With 0 rows nothing is appended.
    fill("STATIST", [&](tb::WorkArea& a, long i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i % cards)));
      (void)a.replace("SKLAD", Value::character("GLAVNO"));
      (void)a.replace("DOK", Value::character(i < cards ? "KAL" : "FAK"));
      (void)a.replace("BR_DOK", Value::number(double(i / 100 + 1)));
      (void)a.replace("DATUM", Value::date(zolt::platform::dates::fromYmd(2026, 1, 1) + int(i % 300)));
      (void)a.replace(i < cards ? "ULAZ" : "IZLAZ", Value::number(i < cards ? 1000 : 1));
      (void)a.replace("NAB_CIJ", Value::number(6));
    }, rows);
    // Mirrors the SKL_ID row: GLAVNO, the same kind, table number 1, and BR_PROD "1" only for 'M'.
    zolt::warehouse::setActiveWarehouse({"GLAVNO", kind, 1, kind == 'M' ? "1" : ""});
  }
  // All work areas are closed and the current directory is moved out of the folder before the
  // folder is removed.
  ~Company() {
    (void)tb::workAreas().closeAll();
    fs::current_path("/");
    fs::remove_all(dir);
  }
};

struct Console {
  zolt::platform::console::TestKit kit;
  // The handler ignores every status it receives, so runtime errors raised during a run are
  // dropped.
  Console() { tb::setRuntimeErrorHandler([](const tb::Status&) {}); }
};

// Each iteration moves one card down and wraps to the top at end of file, so it never runs off the
// table. It then loads the card with SKL_REV and shows it with SKL_PRIK, as the screen's "+" does.
void BM_NextCard(benchmark::State& state) {
  Console con;
  Company co(100000, 0, 'V');
  (void)zolt::warehouse::openStockCards("skl_1");
  tb::WorkArea& a = *tb::workAreas().find("skl_1");
  (void)a.goTop();
  for (auto _ : state) {
    (void)a.skip(1);
    if (a.eof()) (void)a.goTop();
    zolt::warehouse::SKL_REV();
    zolt::warehouse::SKL_PRIK();
  }
}
BENCHMARK(BM_NextCard)->Unit(benchmark::kMicrosecond);

void BM_FindByCode(benchmark::State& state) {
  Console con;
  Company co(100000, 0, 'V');
  (void)zolt::warehouse::openStockCards("skl_1");
  tb::WorkArea& a = *tb::workAreas().find("skl_1");
  long i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 100,000, so the sequence 7919, 15838, 23757, … visits all 100,000
    // codes in scattered order before repeating.
    i = (i + 7919) % 100000;
    std::string key = code(i);
    // The seek key is padded with spaces to 15 characters.
    key.resize(15, ' ');
    (void)a.seek(Value::character(key));
    zolt::warehouse::SKL_REV();
    zolt::warehouse::SKL_PRIK();
  }
}
BENCHMARK(BM_FindByCode)->Unit(benchmark::kMicrosecond);

void BM_QuantityReconciliation(benchmark::State& state) {
  Console con;
  Company co(envSize("ZOLT_BENCH_CARDS", 10000), envSize("ZOLT_BENCH_ROWS", 200000), 'V');
  // A negative result from `reconcileQuantities` marks the run as failed.
  for (auto _ : state)
    if (zolt::warehouse::reconcileQuantities() < 0) state.SkipWithError("the reconciliation failed");
}
BENCHMARK(BM_QuantityReconciliation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PurchasePriceReconciliation(benchmark::State& state) {
  Console con;
  Company co(envSize("ZOLT_BENCH_CARDS", 10000), envSize("ZOLT_BENCH_ROWS", 200000), 'V');
  for (auto _ : state)
    if (!zolt::warehouse::reconcilePurchasePrices()) state.SkipWithError("the reconciliation failed");
}
BENCHMARK(BM_PurchasePriceReconciliation)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TakeOver5000(benchmark::State& state) {
  Console con;
  Company co(10000, 0, 'M');
  for (auto _ : state) {
    // `prepareLevelling` runs with the clock paused, so only `takeOverLevelling` is timed and each
    // take-over starts from a freshly prepared levelling.
    state.PauseTiming();
    (void)zolt::warehouse::prepareLevelling(zolt::warehouse::PrepareMode::FixedRate, 10);
    state.ResumeTiming();
    if (!zolt::warehouse::takeOverLevelling()) state.SkipWithError("the take-over failed");
  }
}
BENCHMARK(BM_TakeOver5000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OneNVII(benchmark::State& state) {
  Console con;
  // The tables SKL_NVII works with are opened once, with their indexes, outside the timed loop.
  Company co(100000, 0, 'M');
  (void)zolt::core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 1, {"skl_id"});
  (void)zolt::core::openTable("DBFVAR", "STATIST", "STATIST", false, 1, {"statist", "statist2"});
  (void)zolt::core::openTable("DBFVAR", "NIVEL", "NIVEL", false, 1, {"niv_dat"});
  (void)zolt::core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 1, {"trgovac"});
  (void)zolt::warehouse::openStockCards("skl_1");
  long i = 0;
  double price = 11;
  for (auto _ : state) {
    i = (i + 7919) % 100000;
    // The price rises by 0.01 on each call, so every call sets a price different from the one
    // before.
    price += 0.01;
    if (!zolt::warehouse::SKL_NVII({code(i), price, 'M', 0, 0, true})) state.SkipWithError("SKL_NVII failed");
  }
  // One NIVEL row is expected per call, so fewer rows than iterations means some calls levelled
  // nothing.
  if (tb::workAreas().find("NIVEL")->recordCount() < state.iterations()) state.SkipWithError("nothing was levelled");
}
BENCHMARK(BM_OneNVII)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
