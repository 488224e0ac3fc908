// bench_retail_books.cpp - an empty company in /tmp (bench/company_folder.h)
// with the tables written straight: the club turnover list of 1,000 members
// over 100,000 archive lines, its temporary index "MAL_VJER" built in every
// run; the trade book of one shop with 10,000 rows in shuffled date order,
// renumbered from scratch and printed in every run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/retail/club.h"
#include "zolt/retail/trade_book.h"

namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
namespace dates = zolt::platform::dates;
using zolt::platform::Value;

namespace {

// Creates the table from its definition as NAME.dbf in the folder's DBF directory.
void create(zolt::bench::CompanyFolder& f, const char* table) {
  (void)td::create(*td::find(table), f.dir / "DBF" / (std::string(table) + ".dbf"));
}

// A thirteen-character member code: 385 followed by the index in ten zero-padded digits, so i = 42
// gives "3850000000042".
std::string memberCode(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "385%010d", i);
  return b;
}

// Members and archive are written once. Each iteration rebuilds the temporary index, empties
// VJER_POM and lists the turnover of one member group.
void BM_ClubTurnoverList(benchmark::State& state) {
  zolt::bench::CompanyFolder f("club");
  for (const char* t : {"MALOPROD", "VJER_CL", "VJER_POM", "VJER_GR"}) create(f, t);
  auto& wa = tb::workAreas();
  const int members = 1000;
  (void)zolt::core::openTable("DBFVAR", "VJER_CL", "VJER_CL", true, 1, {});
  // Odd-indexed members get PAS and even ones MAC, so the PAS group has 500 members.
  for (int i = 0; i < members; ++i) {
    auto& a = *wa.find("VJER_CL");
    (void)a.appendBlank();
    (void)a.replace("SIFRA", Value::character(memberCode(i)));
    (void)a.replace("IME_PRE", Value::character("CLAN " + std::to_string(i)));
    (void)a.replace("VR_ZIV1", Value::character(i % 2 ? "PAS" : "MAC"));
    (void)a.replace("RABAT", Value::number(5));
  }
  (void)wa.find("VJER_CL")->createIndex(zolt::platform::os::mapPathForCreate("DBF\\vjer_cl1.ntx"), "SIFRA", {});
  (void)wa.find("VJER_CL")->createIndex(zolt::platform::os::mapPathForCreate("DBF\\vjer_cl2.ntx"), "IME_PRE", {});
  (void)zolt::core::openTable("DBFVAR", "MALOPROD", "MALOPROD", true, 1, {});
  auto& m = *wa.find("MALOPROD");
  const zolt::platform::DayNumber start = dates::fromYmd(2026, 1, 1);
  for (int i = 0; i < 100000; ++i) {
    (void)m.appendBlank();
    (void)m.replace("BR_MALO", Value::character(std::to_string(1000000 + i / 5)));
    (void)m.replace("DATUM", Value::date(start + i % 300));
    (void)m.replace("KOLICINA", Value::number(1 + i % 3));
    (void)m.replace("IZNOS", Value::number(1.25 * (1 + i % 17)));
    (void)m.replace("VJER_SIF", Value::character(i % 4 ? memberCode((i * 7) % members) : ""));
  }
  (void)wa.closeAll();
  std::size_t listed = 0;
  // Each run reopens the tables, rebuilds MAL_VJER and zaps VJER_POM, so nothing from the previous
  // run is carried over.
  for (auto _ : state) {
    (void)zolt::core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {});
    (void)zolt::core::tempIndex("MALOPROD", "MAL_VJER", "VJER_SIF");
    (void)zolt::core::openTable("DBFVAR", "VJER_POM", "VJER_POM", true, 1, {});
    (void)wa.find("VJER_POM")->zap();
    (void)zolt::core::openTable("DBFVAR", "VJER_CL", "VJER_CL", false, 1, {"vjer_cl1", "vjer_cl2"});
    const auto group = zolt::retail::groupMembers("PAS");
    // Turnover between day 30 and day 200 after the archive's first date.
    const auto rows = zolt::retail::clubTurnover(group, start + 30, start + 200, false);
    listed = rows.size();
    (void)wa.closeAll();
  }
  // The number of rows listed by the last run.
  state.counters["members"] = double(listed);
}
BENCHMARK(BM_ClubTurnoverList)->Unit(benchmark::kMillisecond);

// Rows are written once. Each iteration resets RB on every row with timing paused, then times the
// renumbering and the printed book.
void BM_TradeBookPrint(benchmark::State& state) {
  zolt::bench::CompanyFolder f("trade");
  create(f, "TRGOVAC");
  zolt::core::setVarText("SET_GODINA", "2026");
  auto& wa = tb::workAreas();
  (void)zolt::core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", true, 1, {});
  auto& t = *wa.find("TRGOVAC");
  const int n = 10000;
  // Dates step by 37 days modulo 360. Because 37 and 360 share no factor, the first 360 rows hit
  // every day once in shuffled order (0, 37, 74, ...). Rows with i % 3 == 0 carry NAB_IZN and the
  // others PROD_IZN.
  for (int i = 0; i < n; ++i) {
    (void)t.appendBlank();
    (void)t.replace("DATUM", Value::date(dates::fromYmd(2026, 1, 1) + (i * 37) % 360));
    (void)t.replace("OPIS", Value::character(i % 3 ? "Dnevni utrzak" : "Kalkulacija"));
    (void)t.replace(i % 3 ? "PROD_IZN" : "NAB_IZN", Value::number(10 + i % 100));
    (void)t.replace("BR_PROD", Value::character("1"));
  }
  (void)t.createIndex(zolt::platform::os::mapPathForCreate("DBF\\trgovac.ntx"), "DATUM", {});
  (void)wa.closeAll();
  (void)zolt::core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 1, {"trgovac"});
  zolt::retail::TradeBookQuery q;
  q.from = dates::fromYmd(2026, 3, 1);
  q.to = dates::fromYmd(2026, 10, 31);
  q.shop = "1";
  int written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Under a file lock every RB is zeroed, so renumberTradeBook starts from scratch in each run.
    tb::WorkArea& a = *wa.find("TRGOVAC");
    (void)a.lockFile();
    for (std::uint32_t r = 1; r <= a.recordCount(); ++r) {
      (void)a.goTo(r);
      (void)a.replace("RB", Value::number(0));
    }
    (void)a.unlock();
    state.ResumeTiming();
    // The returned count is reported as the renumbered counter.
    written = zolt::retail::renumberTradeBook("1");
    auto& c = zolt::platform::console::console();
    (void)c.openPrintFile((f.dir / "DBF2" / "trgovac.dok").string());
    // Output goes to the print file only; after the close the routing is switched back to the
    // screen.
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    zolt::retail::writeTradeBook(q);
    c.closePrintFile();
    c.routing().screenOut = true;
    c.routing().positionedToPrinter = false;
    c.routing().lineToPrinter = false;
  }
  state.counters["renumbered"] = written;
}
BENCHMARK(BM_TradeBookPrint)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
