// service_bench.cpp - the reorganisation and the exchange-rate repricing of a
// generated company: 100,000 stock cards, 50,000 partners and 500,000 journal
// rows at full size (argument 100), half of each at 50. Targets: the
// reorganisation under 5 s, the repricing of the cards under 1 s.
// The journal is generated only when the system defines it (STATIST).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/service/reorg.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

// Holds the generated folder and records which STATIST layout was used.
struct Company {
  fs::path dir;
  bool journal = false;          // the system's own STATIST
  std::optional<td::TableDef> standIn;  // else a journal of the same keys
};

// A stand-in for the movement journal while the system has no definition of
// it: the keys the reorganisation builds on STATIST.
td::TableDef journalStandIn() {
  td::TableDef d;
  d.name = "STATIST";
  d.folder = "dbf";
  d.fields = {{"SKLAD", 'C', 10, 0},    {"SIF_PRO1", 'C', 15, 0}, {"DOK", 'C', 3, 0},    {"BR_DOK", 'N', 8, 0},
              {"DATUM", 'D', 8, 0},     {"KOLICINA", 'N', 12, 2}, {"CIJENA", 'N', 14, 2}, {"IZNOS", 'N', 14, 2},
              {"SIF_PART", 'C', 10, 0}, {"OPIS", 'C', 30, 0}};
  // generate fills SKLAD, DOK, BR_DOK and SIF_PRO1, the fields these keys read.
  d.indexes = {{"STATIST", "SKLAD+SIF_PRO1"}, {"STATIST2", "DOK+STR(BR_DOK)"}};
  return d;
}

// Opens the file exclusively in its own WorkAreas, appends rows blank rows and fills each with
// row(a, i). If the open fails, nothing is written. Every 50th row is removed, so 100,000 cards
// leave 2,000 deleted rows.
void fill(const fs::path& dbf, long rows, const std::function<void(tb::WorkArea&, long)>& row) {
  tb::WorkAreas wa;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  if (!wa.use(dbf.string(), o).isOk()) return;
  tb::WorkArea& a = wa.current();
  for (long i = 0; i < rows; ++i) {
    (void)a.appendBlank();
    row(a, i);
    if (i % 50 == 49) (void)a.remove();  // deleted rows for the packs
  }
  (void)wa.closeAll();
}

// Names without a definition are skipped silently.
void createTable(const std::string& name, const fs::path& dir) {
  std::optional<td::TableDef> def = td::find(name);
  if (def) (void)td::create(*def, dir / (def->name + ".dbf"));
}

// Sizes scale with percent: 50 gives 50,000 cards, 25,000 partners and 250,000 journal rows.
Company generate(int percent) {
  Company c;
  c.dir = fs::temp_directory_path() / ("zolt-bench-service-" + std::to_string(getpid()) + "-" + std::to_string(percent));
  fs::remove_all(c.dir);
  fs::create_directories(c.dir);
  const long cards = 100000L * percent / 100, partners = 50000L * percent / 100, journal = 500000L * percent / 100;
  for (const char* t : {"ADR_ID", "SKL_ID", "adr_1", "skl_1"}) createTable(t, c.dir);
  fill(c.dir / "ADR_ID.dbf", 1, [](tb::WorkArea& a, long) {
    (void)a.replace("NAZIV", Value::character("KUPCI"));
    for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"}) (void)a.replace(f, Value::number(1));
  });
  fill(c.dir / "SKL_ID.dbf", 1, [](tb::WorkArea& a, long) {
    (void)a.replace("NAZIV", Value::character("VELEPROD"));
    (void)a.replace("VRSTA", Value::character("V"));
    for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"}) (void)a.replace(f, Value::number(1));
  });
  fill(c.dir / "adr_1.dbf", partners, [](tb::WorkArea& a, long i) {
    (void)a.replace("SIFRA1", Value::character(std::to_string(10000 + i)));
    (void)a.replace("PODUZECE", Value::character("Partner " + std::to_string(i * 7919 % 100003)));
  });
  // SIF_PRO1 is 100000 plus (i * 7) % 900000, since % binds before +; i = 3 gives 100021. Prices
  // cycle with i modulo 10,000, 20,000 and 30,000, divided by 100, so i = 1234 gives 12.34.
  fill(c.dir / "skl_1.dbf", cards, [](tb::WorkArea& a, long i) {
    (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i * 7 % 900000)));
    (void)a.replace("NAZIV1", Value::character("Artikl " + std::to_string(i * 104729 % 1000003)));
    (void)a.replace("EAN", Value::character(std::to_string(3850000000000LL + i)));
    (void)a.replace("B_NAB", Value::number(double(i % 10000) / 100.0));
    (void)a.replace("B_VELE", Value::number(double(i % 20000) / 100.0));
    (void)a.replace("B_MALO", Value::number(double(i % 30000) / 100.0));
  });
  std::optional<td::TableDef> def = td::find("STATIST");
  c.journal = def.has_value();
  if (!def) {
    c.standIn = journalStandIn();
    def = c.standIn;
  }
  (void)td::create(*def, c.dir / (def->name + ".dbf"));
  // Every 97th row gets document XXX, every five rows share a BR_DOK, and article codes repeat
  // every 100,000 rows.
  fill(c.dir / (def->name + ".dbf"), journal, [](tb::WorkArea& a, long i) {
    (void)a.replace("SKLAD", Value::character("1"));
    (void)a.replace("DOK", Value::character(i % 97 == 0 ? "XXX" : "FAK"));
    (void)a.replace("BR_DOK", Value::number(double(i / 5)));
    (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i % 100000)));
  });
  return c;
}

// Clears the variables, declares the settings and points all three path variables at the company
// folder.
void session(const Company& c) {
  zolt::platform::variables().clear();
  zolt::core::declareSettings();
  zolt::core::setVarText("DBFVAR", c.dir.string());
  zolt::core::setVarText("DBF2VAR", c.dir.string());
  zolt::core::setVarText("MEMVAR", c.dir.string());
}

void BM_Reorganisation(benchmark::State& state) {
  zolt::platform::console::TestKit kit;
  // The company is generated once per argument, outside the timed loop; both iterations reorganise
  // the same folder.
  const Company c = generate(int(state.range(0)));
  session(c);
  for (auto _ : state) {
    zolt::service::ReorgResult r = zolt::service::reorganise();
    if (c.standIn) r = zolt::service::reorganiseTable(*c.standIn, true);
    benchmark::DoNotOptimize(r);
  }
  // Counts records through a separate WorkAreas; a table that cannot be opened counts as 0.
  auto count = [&](const char* t) {
    tb::WorkAreas wa;
    if (!wa.use((c.dir / (std::string(t) + ".dbf")).string()).isOk()) return 0u;
    return unsigned(wa.current().recordCount());
  };
  state.SetLabel(std::to_string(count("skl_1")) + " cards, " + std::to_string(count("adr_1")) + " partners, " +
                 std::to_string(count("STATIST")) + " journal rows" + (c.journal ? "" : " (stand-in layout)"));
  fs::remove_all(c.dir);
}

void BM_Repricing(benchmark::State& state) {
  zolt::platform::console::TestKit kit;
  const Company c = generate(int(state.range(0)));
  session(c);
  double rate = 7.5345;
  for (auto _ : state) {
    zolt::service::RepriceResult r = zolt::service::reprice(rate);
    benchmark::DoNotOptimize(r);
    rate += 0.0001;  // every card changes
  }
  fs::remove_all(c.dir);
}

}  // namespace

// Half and full size, two iterations each.
BENCHMARK(BM_Reorganisation)->Arg(50)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repricing)->Arg(50)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);
ZOLT_BENCHMARK_MAIN();
