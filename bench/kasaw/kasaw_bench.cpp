// kasaw_bench.cpp - the till's start on a shop of 100,000 stock cards:
// - BM_StartToMenu: the whole start on a copy of the demo's second station,
//   from the single-instance file through the login, the settings, the index
//   rebuilds and the register checks to the menu, then "Kraj". The second
//   argument picks the copy: 0 the test demo and the test installation, whose
//   passwords are hashed at the lowest cost (the start's own work), 1 the
//   newcomer's demo and installation (the login's deliberate hashes of the
//   master and the operator's password then take most of the time);
// - BM_StartIndexRebuild: the stock cards' four indexes alone, the start's
//   one step that grows with the shop.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "kasaw/start.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/install_settings.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/modules/backoffice.h"
#include "zolt/warehouse/support.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

namespace {

// Appends `count` cards to the open area `alias`.
void fillCards(const std::string& alias, long count) {
  tb::WorkArea& a = *tb::workAreas().find(alias);
  for (long i = 0; i < count; ++i) {
    char code[24];
    std::snprintf(code, sizeof code, "%07ld", i);
    (void)a.appendBlank();
    (void)a.replace("SIF_PRO1", Value::character(code));
    (void)a.replace("NAZIV1", Value::character(std::string("PROIZVOD ") + code));
    (void)a.replace("EAN", Value::character(std::string("385") + code + "000"));
    (void)a.replace("MALO_CIJ", Value::number(10));
  }
}

void BM_StartToMenu(benchmark::State& state) {
  zolt::bench::CompanyFolder co("kasaw-start");
  fs::copy(std::string(ZOLT_BINARY_DIR) + (state.range(1) ? "/demo" : "/test-demo"), co.dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (!state.range(1))
    zolt::core::install::setFileForTesting(fs::path(ZOLT_BINARY_DIR) / "data" / "test-install" /
                                           zolt::core::install::kFileName);
  zolt::core::setVarText("DBFVAR", "JADRAN\\DBF");
  const std::optional<zolt::warehouse::Warehouse> shop = zolt::warehouse::findWarehouse("TRGOVINA");
  if (!shop || !zolt::core::openTable("DBFVAR", shop->table(), "FILL", true, 1, {})) {
    state.SkipWithError("the demo's shop cannot be filled");
    return;
  }
  fillCards("FILL", state.range(0));
  zolt::core::closeTable("FILL");
  zolt::modules::registerBackOfficeModules();
  zolt::kasaw::registerTillProgram();
  fs::current_path(co.dir / "STANICA2");
  bool sawMenu = true;
  for (auto _ : state) {
    zolt::platform::variables().clear();
    co.kit->type("ANA").keys("Enter").type("ana1").keys("Enter");
    co.kit->check("menu", [&](const zolt::platform::console::Screen& s) {
      if (s.dump().find("Stanje blagajne") == std::string::npos) sawMenu = false;
      return std::string();
    });
    co.kit->keys("Up Enter");
    if (zolt::kasaw::MAIN() != 0) sawMenu = false;
  }
  zolt::core::install::setFileForTesting({});
  if (!sawMenu) state.SkipWithError("the menu was not reached");
}
BENCHMARK(BM_StartToMenu)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartIndexRebuild(benchmark::State& state) {
  zolt::bench::CompanyFolder co("kasaw");
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  (void)td::create(*td::find("skl_1"), co.dir / "DBF" / "skl_1.dbf");
  zolt::warehouse::setActiveWarehouse({"TRGOVINA", 'M', 1, "1"});
  (void)zolt::core::openTable("DBFVAR", "skl_1", "FILL", true, 1, {});
  fillCards("FILL", state.range(0));
  zolt::core::closeTable("FILL");
  for (auto _ : state)
    if (!zolt::kasaw::rebuildStockIndexes(1)) state.SkipWithError("the stock cards could not be had");
}
BENCHMARK(BM_StartIndexRebuild)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZOLT_BENCHMARK_MAIN();
