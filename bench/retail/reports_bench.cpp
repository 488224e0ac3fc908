// reports_bench.cpp - the retail business reports over a large archive:
// "Općenito" statistics over 100,000 archive lines (selection and the list
// print), and receipt list 1 over 10,000 receipts with 100,000 lines, both
// printed into a print file.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/retail/receipt_lists.h"
#include "zolt/retail/statistics.h"

namespace {

namespace tb = zolt::platform::tables;
namespace dates = zolt::platform::dates;
using zolt::platform::Value;

// kLines / 10 equals kReceipts, so each MALO_P header written below has exactly ten MALOPROD lines
// under the same number.
constexpr int kReceipts = 10000;
constexpr int kLines = 100000;

// Seven-digit, zero-padded receipt number counted from one: i = 0 gives "0000001" and i = 9999
// gives "0010000". The lines and the headers both use it, so their numbers match.
std::string number(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%07d", i + 1);
  return b;
}

// The archive: ten lines a receipt, over the first two months of the year.
void archive() {
  zolt::bench::companyTable("MALOPROD", kLines, [](tb::WorkArea& a, int i) {
    const int r = i / 10, c = (i * 7) % 300;
    (void)a.replace("BR_MALO", Value::character(number(r)));
    (void)a.replace("DATUM", Value::date(dates::fromYmd(2026, 1, 1) + r / 170));
    (void)a.replace("VRIJEME", Value::character("10:15:00"));
    (void)a.replace("SIF_PRO1", Value::character("A" + std::to_string(c)));
    (void)a.replace("NAZIV1", Value::character("Artikl " + std::to_string(c)));
    (void)a.replace("KOLICINA", Value::number(1 + i % 3));
    (void)a.replace("CIJENA", Value::number(3.33 + c));
    (void)a.replace("RABAT", Value::number(i % 5 == 0 ? 7.5 : 0));
    (void)a.replace("POREZ", Value::number(i % 2 ? 25 : 13));
    (void)a.replace("IZNOS", Value::number((3.33 + c) * (1 + i % 3)));
    (void)a.replace("GRPR", Value::character("G" + std::to_string(c % 12)));
    (void)a.replace("NABVR", Value::number(2.00 + c));
    (void)a.replace("VELVR", Value::number(2.80 + c));
    (void)a.replace("BLAGAJNIK", Value::character("Ana Mornar"));
  });
  // One header per receipt, using the same number and date formula as its lines, so the header and
  // its lines agree on both for every r.
  zolt::bench::companyTable("MALO_P", kReceipts, [](tb::WorkArea& a, int r) {
    (void)a.replace("BR_MALO", Value::character(number(r)));
    (void)a.replace("DATUM", Value::date(dates::fromYmd(2026, 1, 1) + r / 170));
    (void)a.replace("IZN_CASH", Value::number(100));
  });
}

// Printer output into a print file of the folder for the length of a scope,
// as a report writes it.
struct FilePrint {
  // Opens the print file and sends positioned and line output to the printer only, not the screen,
  // starting at position 0, 0.
  FilePrint() {
    auto& c = zolt::platform::console::console();
    (void)c.printFile().open("1.dok");
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    c.printFile().setPosition(0, 0);
  }
  // Closes the file and resets the routing to its default-constructed state, so later code starts
  // with the default routing again.
  ~FilePrint() {
    auto& c = zolt::platform::console::console();
    (void)c.printFile().close();
    c.routing() = {};
  }
};

void BM_GeneralStatistics(benchmark::State& state) {
  // The company folder and the archive are built once, outside the timed loop.
  zolt::bench::CompanyFolder co("retail-stat");
  archive();
  zolt::retail::StatCriteria c;
  c.dateFrom = dates::fromYmd(2026, 1, 1);
  c.dateTo = dates::fromYmd(2026, 12, 31);
  // Each iteration times the table open with its four indexes, the selection, the print and the
  // closing of all work areas.
  for (auto _ : state) {
    (void)zolt::core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 0,
                                {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    std::vector<zolt::retail::StatLine> lines;
    (void)zolt::retail::selectStatLines("MALOPROD", c, zolt::retail::StatKind::General, lines);
    {
      // The FilePrint scope ends before closeAll, so the print file is closed before the tables
      // are.
      FilePrint print;
      zolt::retail::MAL_ST2(lines, c);
    }
    (void)tb::workAreas().closeAll();
    // Every archive line is dated inside the criteria's range, so any count other than kLines
    // flags the run with an error.
    if (lines.size() != std::size_t(kLines)) state.SkipWithError("not every line selected");
  }
}
BENCHMARK(BM_GeneralStatistics)->Unit(benchmark::kMillisecond);

// The selection alone (the archive read and filtered, in number order).
void BM_GeneralSelection(benchmark::State& state) {
  zolt::bench::CompanyFolder co("retail-select");
  archive();
  zolt::retail::StatCriteria c;
  // Only the upper date bound is set; the lower bound keeps StatCriteria's default value.
  c.dateTo = dates::fromYmd(2026, 12, 31);
  for (auto _ : state) {
    (void)zolt::core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 0, {"malo_br"});
    std::vector<zolt::retail::StatLine> lines;
    (void)zolt::retail::selectStatLines("MALOPROD", c, zolt::retail::StatKind::General, lines);
    (void)tb::workAreas().closeAll();
  }
}
BENCHMARK(BM_GeneralSelection)->Unit(benchmark::kMillisecond);

void BM_ReceiptList(benchmark::State& state) {
  zolt::bench::CompanyFolder co("retail-list");
  archive();
  for (auto _ : state) {
    (void)zolt::core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 0,
                                {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    (void)zolt::core::openTable("DBFVAR", "MALO_P", "MALO_P", false, 0, {"malo_p"});
    // Collects the receipts dated inside the year. All kReceipts headers fall within the first 59
    // days, so all of them should be listed.
    const auto receipts = zolt::retail::listedReceipts(dates::fromYmd(2026, 1, 1), dates::fromYmd(2026, 12, 31));
    {
      FilePrint print;
      // Writes receipt list 1 into the print file opened by the surrounding FilePrint.
      zolt::retail::writeReceiptList(receipts, 1, dates::fromYmd(2026, 1, 1), dates::fromYmd(2026, 12, 31));
    }
    (void)tb::workAreas().closeAll();
    // Any count other than kReceipts marks the run as failed.
    if (receipts.size() != std::size_t(kReceipts)) state.SkipWithError("not every receipt listed");
  }
}
BENCHMARK(BM_ReceiptList)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
