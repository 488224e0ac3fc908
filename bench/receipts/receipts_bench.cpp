// receipts_bench.cpp - the take-over of a domestic goods receipt at size,
// headless, in a company whose wholesale warehouse holds 20,000 cards and
// whose journal STATIST holds 200,000 rows:
//   TakeOver/lines:N   takeOver of a new receipt of N lines on N cards (the
//                      receipt's register row, header and lines made outside
//                      the timing; each run's rows stay, so the journal grows)
//   JournalOnly/writes:N  the posting journal alone for N journalled writes
// Counters: sync calls (of the tables' and the posting journals' files, a
// group sync of the file system counted as one) and the
// share of the time spent in them, journalled writes and the share of the
// time spent inside them (the table work itself); the rest is the checks,
// the reading and the journal's own records, whose cost alone
// JournalOnly/writes:N measures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "bench/syscall_marks.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/receipts/take_over.h"
#include "zolt/warehouse/support.h"

namespace {

namespace tb = zolt::platform::tables;
using zolt::platform::Value;
using zolt::bench::companyTable;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 20000;
constexpr int kRows = 200000;

std::string code(int i) { return std::to_string(100000 + i); }

// Time and count of the syncs, through the file layer's table.
struct SyncMeter {
  static inline double seconds = 0;
  static inline long calls = 0;
  static int sync(int fd) {
    const auto t0 = Clock::now();
    const int r = tb::posixFileMethods().sync(fd);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++calls;
    return r;
  }
  // A group sync of the file system: one call.
  static int syncFileSystem(int fd) {
    const auto t0 = Clock::now();
    const int r = tb::posixFileMethods().syncFileSystem(fd);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++calls;
    return r;
  }
};

struct Company : zolt::bench::CompanyFolder {
  Company() : CompanyFolder("receipts") {
    zolt::core::setVarText("FIRMA", "BENCH d.o.o.");
    zolt::core::setVarText("ADR_AKT", "adr_1");
    const zolt::platform::DayNumber day = zolt::platform::dates::fromYmd(2026, 3, 2);
    zolt::bench::wholesaleWarehouse(kCards, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i)));
      (void)a.replace("NAZIV1", Value::character("Artikl " + code(i)));
      (void)a.replace("NAB_CIJ2", Value::number(7.2));
      (void)a.replace("SKL_KOL", Value::number(1000));
      (void)a.replace("POREZ", Value::number(25));
    });
    companyTable("STATIST", kRows, [&](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(code(i % kCards)));
      (void)a.replace("DOK", Value::character(i % 2 ? "FAK" : "KAL"));
      (void)a.replace("BR_DOK", Value::number(1000 + i / 20));
      (void)a.replace("DATUM", Value::date(day - i % 300));
      (void)a.replace("ULAZ", Value::number(1));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    zolt::bench::partnerOne("Dobavljač d.o.o.");
    for (const char* t : {"A_ANLT", "KUR", "KUR_UPL", "POREZ", "TRGOVAC", "GRPR", "KLK_IMNK", "KAZG_02", "KALK_02",
                          "KAZG_02P", "KALK_02P", "KLK_RBR", "TECAJ"})
      companyTable(t, 0, [](tb::WorkArea&, int) {});
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
  }

  // Receipt `number` of `lines` lines, each on its own card.
  void receipt(long number, int lines) {
    const Value n = Value::number(double(number));
    const Value day = Value::date(zolt::platform::dates::fromYmd(2026, 3, 2));
    append("KLK_IMNK", 1, [&](tb::WorkArea& a, int) {
      (void)a.replace("RBR_KALK", n);
      (void)a.replace("BAZA_ZAP", Value::character("KALK_02"));
      (void)a.replace("PREUZETA", Value::logical(false));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
      (void)a.replace("SIF_DOB", Value::character("1"));
      (void)a.replace("DAT_KALK", day);
      (void)a.replace("BR_RAC", Value::character("R-" + std::to_string(number)));
    });
    append("KAZG_02", 1, [&](tb::WorkArea& a, int) {
      (void)a.replace("RBR_KALK", n);
      (void)a.replace("SIF_DOB", Value::character("1"));
      (void)a.replace("VR_DRZ", Value::character("1"));
      (void)a.replace("RACUN", Value::character("R-" + std::to_string(number)));
      (void)a.replace("R1_R2", Value::character("1"));
      (void)a.replace("DAT_RAC", day);
      (void)a.replace("DATUM", day);
    });
    const char* rates[] = {"25.00%", "13.00%", "5.00%", "0.00%"};
    append("KALK_02", lines, [&](tb::WorkArea& a, int i) {
      (void)a.replace("RBR_KALK", n);
      (void)a.replace("BR_STVK", Value::number(i + 1));
      (void)a.replace("SIF_PRO1", Value::character(code((i * 37 + int(number)) % kCards)));
      (void)a.replace("NAZIV1", Value::character("Artikl"));
      (void)a.replace("GP", Value::character("HRANA"));
      (void)a.replace("MJ", Value::character("KOM"));
      (void)a.replace("CJ_KN", Value::character(std::to_string(5 + i % 40) + ".25"));
      (void)a.replace("KOLICINA", Value::character(std::to_string(1 + i % 9)));
      (void)a.replace("RABAT", Value::character(i % 3 ? "2%" : ""));
      (void)a.replace("CS_SCO", Value::character("1%"));
      (void)a.replace("TRO_TRA", Value::character("0.5%"));
      (void)a.replace("MARZA", Value::character("20%"));
      (void)a.replace("POREZ", Value::character(rates[i % 4]));
    });
  }

  template <class Fill>
  static void append(const std::string& table, int rows, Fill fill) {
    tb::WorkAreas s;
    (void)s.use("DBF/" + table + ".dbf", {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    for (const auto& ix : zolt::core::tabledefs::indexPaths(*zolt::core::tabledefs::find(table), "DBF/" + table + ".dbf"))
      (void)s.current().openIndex(ix.string());
    for (int i = 0; i < rows; ++i) {
      (void)s.current().appendBlank();
      fill(s.current(), i);
    }
    (void)s.closeAll();
  }
};

void TakeOver(benchmark::State& state) {
  Company c;
  const int lines = int(state.range(0));
  tb::FileMethods m = tb::posixFileMethods();
  m.sync = &SyncMeter::sync;
  m.syncFileSystem = &SyncMeter::syncFileSystem;
  tb::FileMethodsGuard guard(m);
  const tb::FileMethods journals = zolt::core::journalFileMethods();
  zolt::core::setJournalFileMethods(m);
  double total = 0, inside = 0;
  long writes = 0;
  Clock::time_point opStart;
  zolt::core::setPostingHook([&](const std::string& k) {
    if (k[0] == '+') {
      opStart = Clock::now();
    } else {
      inside += std::chrono::duration<double>(Clock::now() - opStart).count();
      ++writes;
    }
  });
  long number = 1;
  SyncMeter::seconds = 0;
  SyncMeter::calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The receipt's own rows are not the take-over's syncs.
    const double syncSeconds = SyncMeter::seconds;
    const long syncCalls = SyncMeter::calls;
    c.receipt(number, lines);
    SyncMeter::seconds = syncSeconds;
    SyncMeter::calls = syncCalls;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    zolt::bench::marks::begin();
    const zolt::receipts::TakeOverOutcome r = zolt::receipts::takeOver(zolt::receipts::ReceiptKind::Domestic, number);
    zolt::bench::marks::end();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r.done) state.SkipWithError(("not taken over: " + r.message).c_str());
    ++number;
  }
  zolt::core::setPostingHook({});
  zolt::core::setJournalFileMethods(journals);
  state.counters["syncs"] = benchmark::Counter(double(SyncMeter::calls), benchmark::Counter::kAvgIterations);
  state.counters["sync_share"] = total > 0 ? SyncMeter::seconds / total : 0;
  state.counters["journalled_writes"] = benchmark::Counter(double(writes), benchmark::Counter::kAvgIterations);
  state.counters["inside_writes_share"] = total > 0 ? inside / total : 0;
}
BENCHMARK(TakeOver)->Arg(500)->Arg(5000)->ArgName("lines")->Unit(benchmark::kMillisecond)->Iterations(3);

// The posting journal's own cost for as many journalled writes as the
// take-overs above make (about two per line): each announced and marked
// done, the file written and removed at the end, no table touched.
void JournalOnly(benchmark::State& state) {
  zolt::bench::CompanyFolder c("journal");
  const int writes = int(state.range(0));
  for (auto _ : state) {
    zolt::core::PostingJournal j;
    if (j.open("DBFVAR", "KLK_1") != zolt::core::PostingJournal::Open::Fresh) state.SkipWithError("no journal");
    for (int i = 0; i < writes; ++i) j.op("card/" + std::to_string(i), [] { return std::string("1000"); },
                                         [](const std::string&) { return false; }, [](const std::string&) {});
    j.finish();
  }
}
BENCHMARK(JournalOnly)->Arg(1008)->Arg(10008)->ArgName("writes")->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
