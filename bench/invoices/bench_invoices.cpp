// bench_invoices.cpp - invoice posting at size, headless, in a company whose
// journal STATIST and archive FAKT_ARH hold 100,000 rows each:
//   FirstPosting/N   FAK_POH of a new invoice of N lines (the invoice's rows
//                    removed again outside the timing)
//   Reposting/N      FAK_POH of the same invoice saved again: its rows
//                    marked deleted, the tables packed, the rows written anew
// module_open:1 has the tables open as the invoice menu leaves them (FAK_BAZE)
// before the entry posts, as in the program; module_open:0 opens and closes
// every table around each posting.
// The syncs are timed apart (sync_ms, syncs a posting; wall_ms less sync_ms
// is besides_ms); with ZOLT_BENCH_NOSYNC set they are skipped altogether, to
// see the CPU a posting costs without the writing out they start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "bench/syscall_marks.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/warehouse/support.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace inv = zolt::invoices;
using zolt::platform::Value;

constexpr int kRows = 100000;
constexpr int kCards = 1000;

using zolt::bench::companyTable;

struct Company : zolt::bench::CompanyFolder {
  Company() : CompanyFolder("invoices") {
    zolt::core::setVarText("FIRMA", "BENCH d.o.o.");
    const zolt::platform::DayNumber day = zolt::platform::dates::fromYmd(2026, 3, 2);
    companyTable("STATIST", kRows, [&](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i % kCards)));
      (void)a.replace("DOK", Value::character(i % 2 ? "FAK" : "KAL"));
      (void)a.replace("BR_DOK", Value::number(1000 + i / 20));
      (void)a.replace("DATUM", Value::date(day - i % 300));
      (void)a.replace("IZLAZ", Value::number(1));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    companyTable("FAKT_ARH", kRows, [&](tb::WorkArea& a, int i) {
      (void)a.replace("BR_FAK", Value::number(1000 + i / 20));
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i % kCards)));
      (void)a.replace("DAT_FAK", Value::date(day - i % 300));
    });
    companyTable("A_ANLT", kRows / 20, [&](tb::WorkArea& a, int i) {
      (void)a.replace("ADR", Value::character("adr_1"));
      (void)a.replace("DOK", Value::character("FAK"));
      (void)a.replace("BR_DOK", Value::character(std::to_string(1000 + i)));
      (void)a.replace("SIFRA1", Value::character("1"));
    });
    companyTable("KIR", kRows / 20, [&](tb::WorkArea& a, int i) {
      (void)a.replace("BR_IFA", Value::character(std::to_string(1000 + i)));
      (void)a.replace("DATUM", Value::date(day - i % 300));
    });
    companyTable("FAKTURE", 0, [](tb::WorkArea&, int) {});
    companyTable("POREZ", 0, [](tb::WorkArea&, int) {});
    zolt::bench::partnerOne("Kupac d.o.o.");
    zolt::bench::wholesaleWarehouse(kCards, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i)));
      (void)a.replace("NAB_CIJ2", Value::number(7.2));
      (void)a.replace("SKL_KOL", Value::number(1000000));
    });
  }

  // The invoice menu's tables, open as FAK_BAZE leaves them.
  void openModule() {
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
    zolt::core::setVarText("ADR_AKT", "adr_1");
    if (!inv::FAK_BAZE()) std::abort();
  }

  inv::Invoice invoice(int number, int lines) {
    const std::string name = inv::lineTableName(number);
    companyTable(name, lines, [](tb::WorkArea& a, int i) {
      const double rates[] = {25, 13, 5, 0};
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + (i * 37) % kCards)));
      (void)a.replace("KOLICINA", Value::number(1 + i % 7));
      (void)a.replace("CIJENA", Value::number(10.05 + i % 100));
      (void)a.replace("RABAT", Value::number(i % 3 * 2.5));
      (void)a.replace("POREZ", Value::number(rates[i % 4]));
      (void)a.replace("IZNOS", Value::number(12.34));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    (void)inv::ensureOpen(inv::CompanyTable{name, {}}, true);
    inv::Invoice in;
    in.number = number;
    in.lineAlias = zolt::core::upper(name);
    in.partnerFile = "adr_1";
    in.partnerCode = "1";
    in.vr3 = "00";
    in.datFak = zolt::platform::dates::fromYmd(2026, 3, 2);
    in.ukRab = 3;
    in.totals = *inv::footerTotals(in.lineAlias, 3, 2);
    return in;
  }
};

// The file layer's sync, timed and counted (or skipped, ZOLT_BENCH_NOSYNC).
struct Syncs {
  static inline double seconds = 0;
  static inline long count = 0;
  static int timed(int fd) {
    static const bool skip = std::getenv("ZOLT_BENCH_NOSYNC") != nullptr;
    ++count;
    if (skip) return 0;
    const auto t = std::chrono::steady_clock::now();
    const int rc = tb::posixFileMethods().sync(fd);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    return rc;
  }
  // A group sync (one of the file system) counts as one.
  static int timedGroup(int fd) {
    static const bool skip = std::getenv("ZOLT_BENCH_NOSYNC") != nullptr;
    ++count;
    if (skip) return 0;
    const auto t = std::chrono::steady_clock::now();
    const int rc = tb::posixFileMethods().syncFileSystem(fd);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    return rc;
  }
  // Both replaced, so the file layer still syncs a group as one call.
  static tb::FileMethods timedIn(tb::FileMethods m) {
    m.sync = &timed;
    m.syncFileSystem = &timedGroup;
    return m;
  }
};

// The tables' and the posting journal's methods with the timed sync, for a scope.
struct SyncGuard {
  tb::FileMethodsGuard tables{Syncs::timedIn(tb::fileMethods())};
  tb::FileMethods journal = zolt::core::journalFileMethods();
  SyncGuard() { zolt::core::setJournalFileMethods(Syncs::timedIn(journal)); }
  ~SyncGuard() { zolt::core::setJournalFileMethods(journal); }
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;
};

// With ZOLT_BENCH_PERF_CTL and ZOLT_BENCH_PERF_ACK naming perf's control
// and answer fifos (perf record -D -1 --control fifo:CTL,ACK), the profile
// holds the postings alone.
struct PerfControl {
  int fd = -1, ack = -1;
  PerfControl() {
    const char* c = std::getenv("ZOLT_BENCH_PERF_CTL");
    const char* a = std::getenv("ZOLT_BENCH_PERF_ACK");
    if (c && a) {
      fd = ::open(c, O_WRONLY);
      ack = ::open(a, O_RDONLY);
    }
  }
  ~PerfControl() {
    if (fd >= 0) ::close(fd);
    if (ack >= 0) ::close(ack);
  }
  void say(const char* what) const {
    if (fd < 0 || ack < 0) return;
    (void)!::write(fd, what, std::strlen(what));
    char answer[5];
    (void)!::read(ack, answer, sizeof answer);  // "ack\n" and its end
  }
};

// User and system CPU, wall time and the syncs of the postings alone, per
// posting (the system part is mostly the syncs' writing out).
struct Cpu {
  double user = 0, sys = 0, wall = 0, sync = 0;
  long syncs = 0;
  PerfControl perf;
  SyncGuard syncGuard;
  static double secs(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
  template <class F>
  void time(F&& f) {
    rusage a{}, b{};
    const double s0 = Syncs::seconds;
    const long n0 = Syncs::count;
    getrusage(RUSAGE_SELF, &a);
    const auto t = std::chrono::steady_clock::now();
    perf.say("enable\n");
    f();
    perf.say("disable\n");
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    getrusage(RUSAGE_SELF, &b);
    user += secs(b.ru_utime) - secs(a.ru_utime);
    sys += secs(b.ru_stime) - secs(a.ru_stime);
    sync += Syncs::seconds - s0;
    syncs += Syncs::count - n0;
  }
  void report(benchmark::State& st) const {
    const auto avg = benchmark::Counter::kAvgIterations;
    st.counters["user_ms"] = benchmark::Counter(user * 1000, avg);
    st.counters["sys_ms"] = benchmark::Counter(sys * 1000, avg);
    st.counters["sync_ms"] = benchmark::Counter(sync * 1000, avg);
    st.counters["besides_ms"] = benchmark::Counter((wall - sync) * 1000, avg);
    st.counters["syncs"] = benchmark::Counter(double(syncs), avg);
  }
};

void FirstPosting(benchmark::State& state) {
  Company c;
  if (state.range(1)) c.openModule();
  inv::Invoice in = c.invoice(90001, int(state.range(0)));
  Cpu cpu;
  for (auto _ : state) {
    cpu.time([&] {
      zolt::bench::marks::begin();
      benchmark::DoNotOptimize(inv::FAK_POH(in));
      zolt::bench::marks::end();
    });
    state.PauseTiming();
    (void)inv::removeInvoiceRows(in.number, in.datFak, inv::RemovalScope{.book = true});
    state.ResumeTiming();
  }
  cpu.report(state);
}
BENCHMARK(FirstPosting)
    ->ArgsProduct({{50, 200, 800}, {1, 0}})
    ->ArgNames({"lines", "module_open"})
    ->Unit(benchmark::kMillisecond);

void Reposting(benchmark::State& state) {
  Company c;
  if (state.range(1)) c.openModule();
  inv::Invoice in = c.invoice(90002, int(state.range(0)));
  (void)inv::FAK_POH(in);
  in.existing = true;
  Cpu cpu;
  for (auto _ : state)
    cpu.time([&] {
      zolt::bench::marks::begin();
      benchmark::DoNotOptimize(inv::FAK_POH(in));
      zolt::bench::marks::end();
    });
  cpu.report(state);
}
BENCHMARK(Reposting)
    ->ArgsProduct({{50, 200, 800}, {1, 0}})
    ->ArgNames({"lines", "module_open"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
