// retail_bench.cpp - a company folder in /tmp with a retail warehouse;
// the day-end settlement of N receipts of three lines each (N = 1,000 and
// 10,000), and saving and fiscalising a 20-line receipt against the fiscal
// double answering at once (from the call to the saved header and codes,
// with the tables open as the till's receipt loop has them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench/bench_main.h"
#include "bench/syscall_marks.h"
#include "zolt/core/platform/tables/file.h"

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/retail/line_table_bin.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/tests/child.h"
#include "zolt/warehouse/support.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

namespace {

// A leading 1 followed by the index modulo a million in six zero-padded digits. So i = 1 gives
// "1000001" and i = 10000 gives "1010000", matching SettlementSetup's first and last in BM_DayEnd.
std::string receiptNo(long i) {
  char b[32];
  std::snprintf(b, sizeof b, "1%06ld", i % 1000000);
  return b;
}

// A throwaway company folder under the temp directory. It becomes the current directory, so the
// relative DBFVAR and DBF2VAR paths resolve inside it.
struct Company {
  fs::path dir;
  explicit Company(const std::string& name) {
    // The process id and the name keep folders from different processes and benchmarks apart. Any
    // leftover folder with the same path is removed first.
    dir = fs::temp_directory_path() / ("zolt-bench-retail-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "dbf");
    fs::create_directories(dir / "dbf2");
    fs::create_directories(dir / "fisk");
    fs::current_path(dir);
    // Clearing the variables first drops any values left by an earlier Company in the same
    // process.
    zolt::platform::variables().clear();
    zolt::core::setVarText("DBFVAR", "dbf");
    zolt::core::setVarText("DBF2VAR", "dbf2");
    zolt::core::setVarText("FIRMA", "JADRAN");
    // Each name here needs a table definition, because find's result is dereferenced directly.
    for (const char* t : {"SKL_ID", "STATIST", "NIVEL", "TRGOVAC", "MALOPROD", "MALO_P", "MALO_X", "KIR", "KIR_UPL",
                          "skl_1"})
      (void)td::create(*td::find(t), dir / "dbf" / (std::string(t) + ".dbf"));
    for (const char* t : {"MALO", "MAL_RBR", "POREZ2"})
      (void)td::create(*td::find(t), dir / "dbf2" / (std::string(t) + ".dbf"));
    auto& wa = tb::workAreas();
    (void)zolt::core::openTable("DBFVAR", "SKL_ID", "SKL_ID", true, 1, {"skl_id"});
    {
      // The single SKL_ID row carries the name, kind and number 1 that are also passed to
      // setActiveWarehouse below.
      auto& a = *wa.find("SKL_ID");
      (void)a.appendBlank();
      (void)a.replace("NAZIV", Value::character("TRGOVINA"));
      (void)a.replace("VRSTA", Value::character("M"));
      for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"}) (void)a.replace(f, Value::number(1));
      (void)a.replace("BR_PROD", Value::character("1"));
    }
    zolt::core::closeTable("SKL_ID");
    zolt::warehouse::setActiveWarehouse({"TRGOVINA", 'M', 1, "1"});
    (void)zolt::warehouse::openStockCards("skl_1", true, 1);
    {
      auto& a = *wa.find("skl_1");
      // A hundred cards, A0 to A99, priced at 10.00 plus the index. Odd cards have tax 25 and even
      // ones 13, and each holds a stock of one million.
      for (int i = 0; i < 100; ++i) {
        (void)a.appendBlank();
        (void)a.replace("SIF_PRO1", Value::character("A" + std::to_string(i)));
        (void)a.replace("NAZIV1", Value::character("Artikl " + std::to_string(i)));
        (void)a.replace("MALO_CIJ", Value::number(10.00 + i));
        (void)a.replace("POREZ", Value::number(i % 2 ? 25 : 13));
        (void)a.replace("SKL_KOL", Value::number(1000000));
      }
    }
    (void)wa.closeAll();
    (void)zolt::core::openTable("DBF2VAR", "MAL_RBR", "MAL_RBR", true, 1, {});
    (void)wa.current().appendBlank();
    (void)wa.current().replace("BR", Value::character("000000"));
    (void)wa.closeAll();
  }
  // Closes the tables and waits for the line-table bin thread before deleting. It also leaves the
  // folder as current directory first, so the process is not left inside a removed directory.
  ~Company() {
    (void)tb::workAreas().closeAll();
    zolt::retail::waitForLineTableBins();  // the day-end's bin is emptied on a thread
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }
  // A receipt's line table with `lines` lines priced as their cards.
  void lineTable(const std::string& number, int lines) {
    // The table name is M followed by the receipt number, for example "M1000001". This is the same
    // name BM_SaveAndFiscalise uses as lineAlias.
    const std::string name = "M" + number;
    (void)td::create(*td::find(name), dir / "dbf2" / (name + ".dbf"));
    (void)zolt::core::openTable("DBF2VAR", name, name, true, 1, {});
    auto& a = tb::workAreas().current();
    for (int i = 0; i < lines; ++i) {
      const int c = (i * 7) % 100;
      (void)a.appendBlank();
      (void)a.replace("SIF_PRO1", Value::character("A" + std::to_string(c)));
      (void)a.replace("NAZIV1", Value::character("Artikl " + std::to_string(c)));
      (void)a.replace("KOLICINA", Value::number(1));
      (void)a.replace("CIJENA", Value::number(10.00 + c));
      (void)a.replace("POREZ", Value::number(c % 2 ? 25 : 13));
      (void)a.replace("IZNOS", Value::number(10.00 + c));
    }
    // Closed here; BM_SaveAndFiscalise reopens the table itself before saving.
    zolt::core::closeTable(name);
  }
};

// The time the file syncs take, summed, so that the work besides them can be
// told apart; with ZOLT_BENCH_NO_SYNCS set the syncs write nothing.
std::atomic<long long> g_syncNanos{0};
// Runs one sync call and adds its elapsed time to g_syncNanos; the atomic makes adds from several
// threads sum correctly. The environment check is made once, on the first call. When the variable
// is set, every sync is skipped and reported as success (0).
int timedCall(int (*posix)(int), int fd) {
  static const bool off = std::getenv("ZOLT_BENCH_NO_SYNCS") != nullptr;
  if (off) return 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int r = posix(fd);
  g_syncNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  return r;
}
// Installed as the FileMethods sync hooks in BM_DayEnd, each wrapping the matching POSIX method.
int timedSync(int fd) { return timedCall(tb::posixFileMethods().sync, fd); }
// A group sync (of the file system): both replaced, so a group stays one call.
int timedGroupSync(int fd) { return timedCall(tb::posixFileMethods().syncFileSystem, fd); }

// Builds n receipts of three lines each, opens the day-end's tables and times only settleReceipts.
// Setup and the bin wait run with timing paused, and sync and bin-wait times are reported as
// per-iteration counters.
void BM_DayEnd(benchmark::State& state) {
  const long n = state.range(0);
  zolt::platform::console::TestKit kit;
  tb::FileMethods timed = tb::posixFileMethods();
  timed.sync = timedSync;
  timed.syncFileSystem = timedGroupSync;
  // Keeps the timed sync hooks in place for the whole benchmark scope.
  const tb::FileMethodsGuard syncs(timed);
  double syncMs = 0, binMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new company each iteration, so every settlement starts from freshly created tables.
    Company co("dayend");
    (void)zolt::core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"});
    auto& malo = tb::workAreas().current();
    // lineTable makes its own table current, so MALO is selected again by number before each
    // append.
    for (long i = 1; i <= n; ++i) {
      co.lineTable(receiptNo(i), 3);
      (void)tb::workAreas().select(malo.number());
      (void)malo.appendBlank();
      (void)malo.replace("BR_MALO", Value::character(receiptNo(i)));
      (void)malo.replace("DATUM", Value::date(zolt::platform::dates::fromYmd(2026, 3, 2)));
      (void)malo.replace("NAC_PLAC", Value::character("G"));
      // The three line prices are 10 + 0, 10 + 7 and 10 + 14. So the cash total, 30 + 0 + 7 + 14 =
      // 51, equals the sum of the line table's IZNOS.
      const long c0 = 0, c1 = 7, c2 = 14;
      (void)malo.replace("IZN_CASH", Value::number(30.00 + c0 + c1 + c2));
    }
    (void)tb::workAreas().closeAll();
    using zolt::core::openTable;
    (void)zolt::warehouse::openStockCards("skl_1");
    openTable("DBFVAR", "STATIST", "STATIST", false, 0, {"statist", "statist2"});
    openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 0, {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    openTable("DBFVAR", "MALO_P", "MALO_P", false, 0, {"malo_p"});
    openTable("DBFVAR", "MALO_X", "MALO_X", false, 0, {"malo_x", "malo_x2"});
    openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 0, {"trgovac"});
    openTable("DBFVAR", "KIR", "KIR", false, 0, {"kir", "kir2"});
    openTable("DBFVAR", "KIR_UPL", "KIR_UPL", false, 0, {"KIR_UPL"});
    openTable("DBFVAR", "NIVEL", "NIVEL", false, 0, {"niv_dat"});
    openTable("DBF2VAR", "malo", "MALO", true, 0, {"malo"});
    zolt::retail::SettlementSetup s;
    s.date = zolt::platform::dates::fromYmd(2026, 3, 2);
    // The settled range covers exactly the numbers generated above; for n = 1000 that is 1000001
    // to 1001000.
    s.first = 1000001;
    s.last = 1000000 + n;
    s.tillNumber = "1";
    s.premises = "1";
    s.shop = "1";
    s.cards = "skl_1";
    // Reset just before the timed call, so sync_ms counts only the settlement's syncs.
    g_syncNanos = 0;
    zolt::bench::marks::begin();
    state.ResumeTiming();
    auto r = zolt::retail::settleReceipts(s);
    // Paused right after the call, so the checks, the closing and the bin wait stay out of the
    // reported time.
    state.PauseTiming();
    zolt::bench::marks::end();
    syncMs += double(g_syncNanos.load()) / 1e6;
    if (!r.completed) state.SkipWithError("the settlement did not complete");
    (void)tb::workAreas().closeAll();
    // What the bin's thread still had to remove when the day-end returned.
    const auto w0 = std::chrono::steady_clock::now();
    // Measures how long the bin thread still needed after settleReceipts returned; reported as
    // bin_wait_ms.
    zolt::retail::waitForLineTableBins();
    binMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  // Averages per iteration; with Iterations(1) they are the single run's figures.
  state.counters["sync_ms"] = benchmark::Counter(syncMs / double(state.iterations()));
  state.counters["bin_wait_ms"] = benchmark::Counter(binMs / double(state.iterations()));
}
// One iteration for each size: 1,000 and 10,000 receipts.
BENCHMARK(BM_DayEnd)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveAndFiscalise(benchmark::State& state) {
  zolt::platform::console::TestKit kit;
  Company co("save");
  // The fiscal double is started once for all iterations. It works on the fisk folder and writes
  // to fisklog.
  zolt::retail::testing::Child fisk(co.dir / "fisk", co.dir / "fisklog", {"ok"});
  // Gives the child time to start before the first receipt is fiscalised.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  zolt::retail::TillSettings settings;
  settings.tillNumber = "1";
  settings.premises = "1";
  // A relative path, resolved inside the company folder, which is the current directory.
  settings.fiscalFolder = "fisk";
  settings.fiscalWait = 15;
  // The till's receipt loop holds MALO and the counter open, and the
  // receipt's line table from its first line on.
  (void)zolt::core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"});
  (void)zolt::core::openTable("DBF2VAR", "MAL_RBR", "MAL_RBR", false, 1, {});
  // Counted across iterations, so each receipt gets a new number: 1000001 to 1000020 over the 20
  // iterations.
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zolt::retail::Receipt r;
    r.number = receiptNo(++i);
    r.lineAlias = "M" + r.number;
    r.date = zolt::platform::dates::fromYmd(2026, 3, 2);
    r.salesperson = "Ana";
    r.salespersonOib = "12345678903";
    r.paymentKind = 'G';
    // Builds the 20-line table and then reopens it, because lineTable closes it and the till holds
    // it open.
    co.lineTable(r.number, 20);
    (void)zolt::core::openTable("DBF2VAR", r.lineAlias, r.lineAlias, true, 1, {});
    Value total;
    r.paid.cash = 0;
    // Each term is 100 times the matching line's price, 10 + (k * 7) % 100. For example, k = 1
    // adds 1700 for a line priced 17.00.
    for (int k = 0; k < 20; ++k) r.paid.cash += 1000 + ((k * 7) % 100) * 100;
    state.ResumeTiming();
    zolt::bench::marks::begin();
    // Only the MAL_POH call and its syscall marks are timed.
    bool ok = zolt::retail::MAL_POH(settings, r);
    zolt::bench::marks::end();
    state.PauseTiming();
    // A receipt counts as fiscalised only if MAL_POH returned true and set a 36-character jir.
    if (!ok || r.jir.size() != 36) state.SkipWithError("not fiscalised");
    // Closed with timing paused, before the next iteration creates its own line table.
    zolt::core::closeTable(r.lineAlias);
    state.ResumeTiming();
  }
}
// Twenty receipts, one per iteration.
BENCHMARK(BM_SaveAndFiscalise)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
