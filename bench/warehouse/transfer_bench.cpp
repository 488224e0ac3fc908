// transfer_bench.cpp - the take-over of an inter-warehouse transfer of 200
// lines, headless, from a wholesale warehouse of 20,000 cards into a shop
// that has half of the products already (the other half are card copies);
// cards, journal, archive, trade book and headers start afresh each run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/warehouse_documents/transfer.h"

namespace {

namespace tb = zolt::platform::tables;
using zolt::platform::Value;

constexpr int kCards = 20000;

// Count of the sync calls (a group sync of the file system is one),
// through the file layer's table.
int g_syncs = 0;
int countedSync(int fd) {
  ++g_syncs;
  return tb::posixFileMethods().sync(fd);
}
int countedSyncFileSystem(int fd) {
  ++g_syncs;
  return tb::posixFileMethods().syncFileSystem(fd);
}

std::string code(int i) { return "P" + std::to_string(100000 + i); }

void card(tb::WorkArea& a, int i, double stock) {
  (void)a.replace("SIF_PRO1", Value::character(code(i)));
  (void)a.replace("NAZIV1", Value::character("PROIZVOD " + std::to_string(i)));
  (void)a.replace("SKL_KOL", Value::number(stock));
  (void)a.replace("NAB_CIJ2", Value::number(10.00));
  (void)a.replace("VELE_CIJ", Value::number(12.00));
  (void)a.replace("MALO_CIJ", Value::number(15.00));
  (void)a.replace("POREZ", Value::number(25));
}

// The company as it stands before the take-over of `lines` lines.
void prepare(int lines) {
  using zolt::bench::companyTable;
  companyTable("SKL_ID", 2, [](tb::WorkArea& a, int i) {
    (void)a.replace("NAZIV", Value::character(i == 0 ? "VELEPROD" : "TRGOVINA"));
    (void)a.replace("VRSTA", Value::character(i == 0 ? "V" : "M"));
    (void)a.replace("IME_DBF", Value::number(i == 0 ? 1 : 3));
    (void)a.replace("BR_PROD", Value::character(i == 0 ? "" : "1"));
  });
  companyTable("skl_1", kCards, [](tb::WorkArea& a, int i) { card(a, i, 100); });
  companyTable("skl_3", lines / 2, [](tb::WorkArea& a, int i) { card(a, 2 * i, 5); });
  for (const char* t : {"STATIST", "TRGOVAC", "MSKLAD", "MED_SKL", "NIVEL"}) companyTable(t, 0, [](tb::WorkArea&, int) {});
  namespace defs = zolt::core::tabledefs;
  const std::string pom = "DBF2/MED_POM.dbf";
  std::filesystem::remove(pom);
  (void)tb::DbfTable::create(pom, defs::find("MED_POM")->fields, true);
  tb::WorkAreas s;
  (void)s.use(pom, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
  for (int i = 0; i < lines; ++i) {
    (void)s.current().appendBlank();
    zolt::warehouse::TransferLine l{code(i * 7), "PROIZVOD", 3, 10.00, 20, 25, 15.00, 45.00, 0};
    zolt::warehouse::writeTransferLine(s.current(), l);
  }
  (void)s.closeAll();
}

void TakeOver(benchmark::State& state) {
  zolt::bench::CompanyFolder company("transfer");
  const int lines = int(state.range(0));
  tb::FileMethods counting = tb::fileMethods();
  counting.sync = countedSync;
  counting.syncFileSystem = countedSyncFileSystem;
  tb::FileMethodsGuard guard(counting);
  long syncs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(lines);
    const int before = g_syncs;
    state.ResumeTiming();
    const zolt::warehouse::TransferOutcome o = zolt::warehouse::takeOverTransfer("VELEPROD", "TRGOVINA");
    state.PauseTiming();
    syncs += g_syncs - before;
    state.ResumeTiming();
    (void)tb::workAreas().closeAll();
    if (!o.done) {
      state.SkipWithError(o.message.c_str());
      break;
    }
  }
  state.counters["syncs"] = benchmark::Counter(double(syncs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(TakeOver)->ArgName("lines")->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
