// bench_vat.cpp - the VAT forms' sums at size, headless:
//   Return/N       the return over N issued and N / 5 received book rows
//   Statement/N    ZP over N book rows and N / 20 partners with VAT numbers
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/vat_rows/vat_return.h"

namespace {

namespace tb = zolt::platform::tables;
namespace vat = zolt::vat;
using zolt::platform::Value;

// kDay ends the period and the rows count back from it: DATUM is kDay minus i % 365, so dates run
// from kDay - 364 (1 January 2026) to kDay, and every row falls inside the period the benchmarks
// sum.
const zolt::platform::DayNumber kDay = zolt::platform::dates::fromYmd(2026, 12, 31);
// Row i takes entry i % 8, so each slot recurs n / 8 times; in the issued list "00" fills four of
// the eight slots, half the rows.
const char* const kIssuedKinds[] = {"00", "00", "00", "9", "10", "11", "15", "00"};
const char* const kReceivedKinds[] = {"R", "R", "E", "U", "V", "P", "T", "C"};

struct Company : zolt::bench::CompanyFolder {
  Company() : CompanyFolder("vat") {}
  // Writes n KIR rows whose VAT numbers repeat every `partners` rows: row i gets "DE" plus 100000
  // + i % partners, e.g. with 1000 partners row 1234 gets DE100234; every tenth row has R1_R2 "2".
  void issued(int n, int partners) {
    zolt::bench::companyTable("KIR", n, [partners](tb::WorkArea& a, int i) {
      (void)a.replace("NEOP_VR", Value::character(kIssuedKinds[i % 8]));
      (void)a.replace("BR_IFA", Value::character(std::to_string(i + 1)));
      (void)a.replace("R1_R2", Value::character(i % 10 == 0 ? "2" : "1"));
      (void)a.replace("DATUM", Value::date(kDay - i % 365));
      (void)a.replace("PDV_BROJ", Value::character("DE" + std::to_string(100000 + i % partners)));
      (void)a.replace("NEOPOREZIV", Value::number(100.10));
      (void)a.replace("O_25_OSN", Value::number(80.08));
      (void)a.replace("O_25_POR", Value::number(20.02));
      (void)a.replace("O_10_OSN", Value::number(10));
      (void)a.replace("O_10_POR", Value::number(1.3));
    });
  }
  // Every received row carries the same amounts; only the kind, number and date vary.
  void received(int n) {
    zolt::bench::companyTable("KUR", n, [](tb::WorkArea& a, int i) {
      (void)a.replace("VRSTA", Value::character(kReceivedKinds[i % 8]));
      (void)a.replace("BR_UFA", Value::character(std::to_string(i + 1)));
      (void)a.replace("R1_R2", Value::character("1"));
      (void)a.replace("DATUM", Value::date(kDay - i % 365));
      (void)a.replace("OSN_25", Value::number(40));
      (void)a.replace("POR_25_M", Value::number(8));
      (void)a.replace("POR_25_N", Value::number(2));
      (void)a.replace("OSN_5", Value::number(20));
      (void)a.replace("POR_5_M", Value::number(1));
    });
  }
  // Partner i + 1 gets MAT_BR2 100000 + i with DRZAVA "DE", the same digits issued() puts after
  // "DE" when its partner count equals n.
  void partnerFile(int n) {
    zolt::bench::companyTable("adr_1", n, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIFRA1", Value::character(std::to_string(i + 1)));
      (void)a.replace("PODUZECE", Value::character("Partner " + std::to_string(i + 1)));
      (void)a.replace("DRZAVA", Value::character("DE"));
      (void)a.replace("MAT_BR2", Value::character(std::to_string(100000 + i)));
    });
  }
};

// The books are built and opened once outside the timing; each round sums a fresh VatReturn over
// both, with the row count summed into rows.
void Return(benchmark::State& state) {
  const int n = int(state.range(0));
  Company company;
  company.issued(n, 1000);
  company.received(n / 5);
  tb::WorkAreas s;
  (void)s.use("DBF/KIR.dbf");
  tb::WorkArea& kir = s.current();
  (void)s.use("DBF/KUR.dbf");
  tb::WorkArea& kur = s.current();
  for (auto _ : state) {
    vat::VatReturn r;
    const vat::ReturnPeriod p{zolt::platform::dates::fromYmd(2026, 1, 1), kDay, false};
    std::size_t rows = 0;
    (void)vat::addBook(r, vat::issuedBook(), kir, p, &rows);
    (void)vat::addBook(r, vat::receivedBook(), kur, p, &rows);
    benchmark::DoNotOptimize(r.iv());
  }
  (void)s.closeAll();
}
// The return adds n / 5 received rows, e.g. 10,000 and 20,000 for the two sizes.
BENCHMARK(Return)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// With n / 20 partners each VAT number falls on 20 issued rows, e.g. 5,000 partners for 100,000
// rows.
void Statement(benchmark::State& state) {
  const int n = int(state.range(0));
  Company company;
  company.partnerFile(n / 20);
  company.issued(n, n / 20);
  tb::WorkAreas s;
  (void)s.use("DBF/adr_1.dbf");
  tb::WorkArea& adr = s.current();
  (void)s.use("DBF/KIR.dbf");
  tb::WorkArea& kir = s.current();
  for (auto _ : state) {
    // The list is rebuilt each round, so rounds do not add to each other's sums.
    std::vector<vat::EuPartner> list;
    (void)vat::euPartners(adr, list);
    (void)vat::addEuSupplies(list, vat::issuedBook(), kir, zolt::platform::dates::fromYmd(2026, 1, 1), kDay);
    benchmark::DoNotOptimize(list.data());
  }
  (void)s.closeAll();
}
BENCHMARK(Statement)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
