// bench_invoice_books.cpp - the invoice books at size, headless:
//   Book/N            the book of invoices over N invoices, each line table read
//   Reconcile/N       the reconciliation over N book rows and 1.5 N payments
//   CustomerRecap/N   the customer-by-product recapitulation over N archive
//                     rows (N / 100 customers, N / 10 cards)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/invoices/lists.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/recap.h"
#include "zolt/warehouse/support.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace defs = zolt::core::tabledefs;
namespace inv = zolt::invoices;
using zolt::platform::Value;

using zolt::bench::companyTable;

// All generated dates count back from this day, and the report ranges end on it.
const zolt::platform::DayNumber kDay = zolt::platform::dates::fromYmd(2026, 3, 2);

struct Company : zolt::bench::CompanyFolder {
  // The print file is opened in memory and routed away from the screen, so every report below
  // writes into memory.
  Company() : CompanyFolder("books") {
    zolt::core::setVarText("FIRMA", "BENCH d.o.o.");
    zolt::core::setVarText("ADR_AKT", "adr_1");
    zolt::core::setVarText("CRTA", "-");
    auto& c = zolt::platform::console::console();
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
  }
  // n FAKTURE headers, then one line table FA_<i> of eight lines per invoice.
  void invoices(int n) {
    companyTable("FAKTURE", n, [](tb::WorkArea& a, int i) {
      (void)a.replace("BR_FAK", Value::number(i + 1));
      (void)a.replace("SIF_STR", Value::character(std::to_string(i % 500)));
      (void)a.replace("NAZ_STR", Value::character("Kupac " + std::to_string(i % 500)));
      (void)a.replace("DAT_FAK", Value::date(kDay - i % 60));
      (void)a.replace("UK_IZNOS", Value::number(1250));
      (void)a.replace("POREZ", Value::number(250));
      (void)a.replace("VELVR", Value::number(1000));
    });
    for (int i = 1; i <= n; ++i) {
      // Named as the invoice entry names them, so each open finds its file at once.
      auto def = defs::find("fa_" + std::to_string(i));
      const std::string path = "DBF/FA_" + std::to_string(i) + ".dbf";
      (void)tb::DbfTable::create(path, def->fields, true);
      // A fresh session per line table, closed before the next one, keeps one file open at a time.
      tb::WorkAreas s;
      (void)s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
      for (int l = 0; l < 8; ++l) {
        (void)s.current().appendBlank();
        (void)s.current().replace("KOLICINA", Value::number(1 + l));
        (void)s.current().replace("CIJENA", Value::number(12.5));
        (void)s.current().replace("NABVR", Value::number(9.1));
      }
      (void)s.closeAll();
    }
  }
  // n KIR book rows and 1.5 n KIR_UPL payments against them.
  void book(int n) {
    companyTable("KIR", n, [](tb::WorkArea& a, int i) {
      (void)a.replace("BR_IFA", Value::character(std::to_string(i + 1)));
      (void)a.replace("SIF_KUP", Value::character(std::to_string(i % 700)));
      (void)a.replace("DATUM", Value::date(kDay - i % 300));
      (void)a.replace("UK_IZNOS", Value::number(100 + i % 50));
    });
    companyTable("KIR_UPL", n * 3 / 2, [](tb::WorkArea& a, int i) {
      // Traced: i = 0, 1 give row 0; i = 2 gives row 1; i = 3, 4 give row 2; so even rows get two
      // payments and odd rows one.
      const int row = i * 2 / 3;  // every other row gets two payments
      (void)a.replace("BR_IFA", Value::character(std::to_string(row + 1)));
      (void)a.replace("SIF_KUP", Value::character(std::to_string(row % 700)));
      (void)a.replace("DAT_RAC", Value::date(kDay - row % 300));
      (void)a.replace("UPL_IZN", Value::number(i % 2 ? 60 : 40 + row % 50));
      (void)a.replace("DAT_UPL", Value::date(kDay + i % 30));
    });
  }
  void archive(int n) {
    // n must be at least 100, because i % customers and the % cards below divide by these counts.
    const int customers = n / 100, cards = n / 10;
    companyTable("FAKT_ARH", n, [&](tb::WorkArea& a, int i) {
      (void)a.replace("BR_FAK", Value::number(1 + i / 10));
      (void)a.replace("SIF_STR", Value::character(std::to_string(i % customers)));
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + (i * 7) % cards)));
      (void)a.replace("DAT_FAK", Value::date(kDay - i % 60));
      (void)a.replace("KOLICINA", Value::number(2));
      (void)a.replace("CIJENA", Value::number(10.5));
      (void)a.replace("RABAT", Value::number(5));
      (void)a.replace("POREZ", Value::number(25));
      (void)a.replace("NABVR", Value::number(7.2));
      (void)a.replace("VELVR", Value::number(9.9));
    });
    // One warehouse card per product code the archive uses, 100000 to 100000 + cards - 1.
    zolt::bench::wholesaleWarehouse(cards, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(std::to_string(100000 + i)));
      (void)a.replace("NAZIV1", Value::character("Proizvod " + std::to_string(i)));
    });
    // The partner file named by ADR_AKT, one row per customer code in the archive.
    companyTable("adr_1", customers, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIFRA1", Value::character(std::to_string(i)));
      (void)a.replace("PODUZECE", Value::character("Kupac " + std::to_string(i)));
    });
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
  }
};

// 400 days back from kDay take in every generated date, whose furthest reach is 300 days back.
inv::RecapRanges everything() {
  inv::RecapRanges r;
  r.dateFrom = Value::date(kDay - 400);
  r.dateTo = Value::date(kDay);
  return r;
}

void Book(benchmark::State& state) {
  Company co;
  co.invoices(int(state.range(0)));
  inv::ListRanges r;
  r.dateFrom = Value::date(kDay - 400);
  r.dateTo = Value::date(kDay);
  for (auto _ : state) {
    // The memory print file is opened again before each report run.
    zolt::platform::console::console().printFile().openMemory();
    inv::FAK_LSIS(r);
  }
}
BENCHMARK(Book)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

void Reconcile(benchmark::State& state) {
  Company co;
  co.book(int(state.range(0)));
  // A skipped run enters no iterations of the state loop.
  if (!inv::openPaymentTables()) state.SkipWithError("tables");
  // DoNotOptimize keeps the reconciliation's result from being discarded.
  for (auto _ : state) benchmark::DoNotOptimize(inv::reconcilePayments());
}
BENCHMARK(Reconcile)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void CustomerRecap(benchmark::State& state) {
  Company co;
  co.archive(int(state.range(0)));
  for (auto _ : state) {
    zolt::platform::console::console().printFile().openMemory();
    inv::writeRecapByCustomer(everything());
  }
}
BENCHMARK(CustomerRecap)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
