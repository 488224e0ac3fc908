// scan_bench.cpp - one line of the hand-held terminal taken into the open
// receipt on a shop of 100,000 stock cards: the card found by EAN, its stock
// taken under the card's lock, the line written, the receipt's list and
// totals drawn. A receipt is begun anew every 12 lines (one screen).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "bench/company_folder.h"
#include "bench/syscall_marks.h"
#include "kasaw/scanner.h"
#include "kasaw/start.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/retail/common.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/receipt.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace td = zolt::core::tabledefs;
namespace retail = zolt::retail;
using zolt::platform::Value;

namespace {

// Every card's EAN and the random picks below are drawn from 0 to kCards − 1, so each scanned code
// names a card that fillShop wrote.
constexpr long kCards = 100000;

// Builds the 13-character code "385", the seven-digit zero-padded index, "000"; for i = 42 it is
// "3850000042000". fillShop writes the same code into EAN, so the lookup and the fill agree.
std::string ean(long i) {
  char code[24];
  std::snprintf(code, sizeof code, "385%07ld000", i);
  return code;
}

// Creates skl_1 under DBF from the built-in definition and makes TRGOVINA (warehouse 1) active. It
// then fills 100,000 cards through the FILL area and rebuilds the stock indexes once that area is
// closed.
void fillShop() {
  (void)td::create(*td::find("skl_1"), std::filesystem::path("DBF") / "skl_1.dbf");
  zolt::warehouse::setActiveWarehouse({"TRGOVINA", 'M', 1, "1"});
  (void)zolt::core::openTable("DBFVAR", "skl_1", "FILL", true, 1, {});
  tb::WorkArea& a = *tb::workAreas().find("FILL");
  for (long i = 0; i < kCards; ++i) {
    char code[24];
    std::snprintf(code, sizeof code, "%07ld", i);
    (void)a.appendBlank();
    (void)a.replace("SIF_PRO1", Value::character(code));
    (void)a.replace("NAZIV1", Value::character(std::string("PROIZVOD ") + code));
    (void)a.replace("EAN", Value::character(ean(i)));
    (void)a.replace("MALO_CIJ", Value::number(10 + double(i % 97) / 100));
    (void)a.replace("POREZ", Value::number(25));
    (void)a.replace("SKL_KOL", Value::number(1000));
  }
  zolt::core::closeTable("FILL");
  (void)zolt::kasaw::rebuildStockIndexes(1);
}

void BM_ScannedReceiptLine(benchmark::State& state) {
  zolt::bench::CompanyFolder co("kasaw-scan");
  // The table layer's runtime errors go to a handler that does nothing, so a failure shows only
  // through the return values checked here.
  tb::setRuntimeErrorHandler([](const tb::Status&) {});
  fillShop();
  if (!zolt::warehouse::openStockCards("skl_1")) {
    state.SkipWithError("the stock cards could not be opened");
    return;
  }
  retail::TillSettings s;
  s.stationFolder = "DBF2";
  retail::Receipt r;
  r.salesperson = "01";
  // lines starts at 12 so the first iteration opens receipt 1 before any scan.
  long receipt = 0, lines = 12;
  std::unique_ptr<retail::LineEntry> entry;
  std::uint64_t seed = 12345;
  for (auto _ : state) {
    if (lines == 12) {
      state.PauseTiming();
      // The old LineEntry is dropped before its line table is closed. The new one is made only
      // after the next table is open.
      entry.reset();
      if (!r.lineAlias.empty()) zolt::core::closeTable(r.lineAlias);
      // Receipt numbers run "10100001", "10100002", …; for receipt 1 it is "10" + "100001".
      r.number = "10" + std::to_string(100000 + ++receipt);
      r.lineAlias = retail::lineAlias(r.number);
      if (!retail::openLineTable(s, r.number, true)) {
        state.SkipWithError("the line table could not be made");
        return;
      }
      entry = std::make_unique<retail::LineEntry>(s, r, false);
      lines = 0;
      state.ResumeTiming();
    }
    // A 64-bit linear congruential step from a fixed seed, so every run scans the same sequence.
    // seed >> 33 keeps the high bits, and % kCards maps them to a card index 0 to 99,999.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    zolt::kasaw::ScanRecord rec;
    rec.kind = zolt::kasaw::ScanRecord::Kind::Data;
    rec.code = ean(long((seed >> 33) % kCards));
    rec.quantity = "1";
    // The marks bracket only the take and the entry's update, not the receipt change above.
    zolt::bench::marks::begin();
    const zolt::kasaw::Take t = zolt::kasaw::takeReceiptLine(r, *retail::area(r.lineAlias), rec, r.lineSum);
    entry->linesAppended();
    zolt::bench::marks::end();
    // A line that is not taken ends the run with an error instead of counting a partial iteration.
    if (!t.done) {
      state.SkipWithError("a scanned line was not taken");
      return;
    }
    ++lines;
  }
}
// With 2,000 iterations and a new receipt every 12 lines, 167 receipts are used, the last holding
// 8 lines.
BENCHMARK(BM_ScannedReceiptLine)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

ZOLT_BENCHMARK_MAIN();
