// bench_invoices.cpp - invoice posting at size, headless, in a company whose
// journal STATIST and archive FAKT_ARH hold 100,000 rows each:
//   FirstPosting/N   FAK_POH of a new invoice of N lines (the invoice's rows
//                    removed again outside the timing)
//   Reposting/N      FAK_POH of the same invoice saved again: its rows
//                    marked deleted, the tables packed, the rows written anew
// module_open:1 has the tables open as the invoice menu leaves them (FAK_BAZE)
// before the entry posts, as in the program; module_open:0 opens and closes
// every table around each posting.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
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

// User and system CPU of the postings alone, per posting (the system part
// is mostly the syncs' writing out).
struct Cpu {
  double user = 0, sys = 0;
  static double secs(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
  template <class F>
  void time(F&& f) {
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    f();
    getrusage(RUSAGE_SELF, &b);
    user += secs(b.ru_utime) - secs(a.ru_utime);
    sys += secs(b.ru_stime) - secs(a.ru_stime);
  }
  void report(benchmark::State& st) const {
    st.counters["user_ms"] = benchmark::Counter(user * 1000, benchmark::Counter::kAvgIterations);
    st.counters["sys_ms"] = benchmark::Counter(sys * 1000, benchmark::Counter::kAvgIterations);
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

BENCHMARK_MAIN();
