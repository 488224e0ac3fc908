// bench_invoice_print.cpp - an invoice of N lines (three rates, discounts,
// packaging) on a copy of the test demo, headless:
//   PrintFile/N  the print file of layout 1, written into memory
//   PdfRoad/N    that print file through the real "tiskal /PDF" to a PDF
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/invoices/print/invoice_print.h"
#include "zolt/partners/files.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace con = zolt::platform::console;
using zolt::platform::Value;

// A copy of the demo company in a per-process temporary folder, made the working folder, with the
// session variables the invoice layout reads.
struct Demo {
  fs::path dir = fs::temp_directory_path() / ("zolt-bench-print-" + std::to_string(::getpid()));
  std::unique_ptr<con::TestKit> kit = std::make_unique<con::TestKit>();
  Demo() {
    // Clears anything left by an earlier run that had the same process id.
    fs::remove_all(dir);
    // ZOLT_BINARY_DIR comes from the build; the copy must succeed for the paths below to exist.
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir, fs::copy_options::recursive);
    fs::current_path(dir);
    tb::workAreas().setVariableLookup(zolt::platform::expr::lookupVariable);
    // The control evaluator lets the console evaluate printer-control text such as the CHR(...)
    // expressions held in NORMAL, USKI, SIROKI and NORMAL2.
    kit->console().setControlEvaluator(con::expressionControlEvaluator());
    using zolt::core::setVarText;
    setVarText("DBFVAR", "JADRAN\\DBF");
    setVarText("DBF2VAR", "JADRAN\\DBF2");
    setVarText("MEMVAR", "MEM");
    zolt::partners::setActivePartnerFile("KUPCI", 1);
    setVarText("FIRMA", "JADRAN TRGOVINA");
    setVarText("MMJESTO", "Zadar");
    setVarText("NORMAL", "CHR(18)");
    setVarText("USKI", "CHR(15)");
    setVarText("SIROKI", "CHR(27)+'E'");
    setVarText("NORMAL2", "CHR(27)+'F'");
    setVarText("CRTA", "-");
    setVarText("POZ_BR", "8");
    setVarText("FAKZAG1", "JADRANSKA TRGOVINA MORNAR d.o.o.");
    setVarText("FAKZAG2", "Obala kneza Branimira 14, 23000 Zadar");
  }
  ~Demo() {
    (void)tb::workAreas().closeAll();
    // Leaves the folder before removing it, because it is the working folder.
    fs::current_path("/");
    fs::remove_all(dir);
  }

  // Invoice `number` with `lines` lines.
  void invoice(int number, int lines) {
    // The folder named by DBFVAR, where openInvoice looks for the tables.
    const fs::path db = dir / "JADRAN" / "DBF";
    const std::string name = "FA_" + std::to_string(number);
    // The line table's fields; only some of them are filled below, and the rest stay blank.
    const std::vector<tb::FieldDef> fields = {
        {"SIF_PRO1", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0}, {"KOLICINA", 'N', 12, 2}, {"CIJENA", 'N', 16, 2},
        {"RABAT", 'N', 5, 2},     {"POREZ", 'N', 5, 2},   {"IZNOS", 'N', 19, 2},    {"AMBALAZA", 'N', 7, 2},
        {"NABVR", 'N', 16, 2},    {"VELVR", 'N', 16, 2},  {"MJ_JED", 'C', 3, 0},    {"SKLAD", 'C', 10, 0},
        {"KONTO", 'C', 7, 0},     {"USLUGA", 'L', 1, 0}};
    (void)tb::DbfTable::create((db / (name + ".dbf")).string(), fields, false);
    tb::WorkAreas s;
    (void)s.use((db / (name + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    tb::WorkArea& l = s.current();
    const double rates[] = {25, 13, 5};
    for (int i = 0; i < lines; ++i) {
      (void)l.appendBlank();
      (void)l.replace("SIF_PRO1", Value::character("A" + std::to_string(i + 1)));
      (void)l.replace("NAZIV1", Value::character("Artikl broj " + std::to_string(i + 1)));
      (void)l.replace("KOLICINA", Value::number(1 + i % 7 * 1.25));
      (void)l.replace("CIJENA", Value::number(10.33 + i));
      (void)l.replace("RABAT", Value::number(i % 4 == 0 ? 5 : 0));
      (void)l.replace("POREZ", Value::number(rates[i % 3]));
      (void)l.replace("AMBALAZA", Value::number(i % 10 == 0 ? 0.5 : 0));
      (void)l.replace("MJ_JED", Value::character("kom"));
    }
    (void)s.closeAll();
    // The header table is created from its definition only when the demo copy lacks it.
    const fs::path headers = db / "FAKTURE.dbf";
    if (!fs::exists(headers)) (void)zolt::core::tabledefs::create(*zolt::core::tabledefs::find("FAKTURE"), headers);
    (void)s.use(headers.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
    // The index is opened before the append, so the new header is entered in fakture.ntx as well.
    tb::WorkArea& h = s.current();
    (void)h.openIndex((db / "fakture.ntx").string());
    (void)h.appendBlank();
    (void)h.replace("BR_FAK", Value::number(number));
    (void)h.replace("SIF_STR", Value::character("3"));
    (void)h.replace("DAT_FAK", Value::date(zolt::platform::dates::fromYmd(2026, 3, 2)));
    (void)h.replace("RABAT2", Value::number(3));
    (void)h.replace("NETTO", Value::number(15));
    (void)s.closeAll();
  }

  // Each call opens the invoice, writes layout 1 into memory, and then closes the print file,
  // resets routing and closes every work area, so the next call starts from the same state.
  std::string print(int number) {
    con::Console& c = kit->console();
    (void)zolt::invoices::print::openInvoice(number);
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    (void)zolt::invoices::print::writeInvoice(1);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    (void)tb::workAreas().closeAll();
    return out;
  }
};

void PrintFile(benchmark::State& state) {
  Demo demo;
  const int lines = int(state.range(0));
  // The invoice number is the line count, so each size has its own FA_ table.
  demo.invoice(lines, lines);
  std::size_t bytes = 0;
  // Only the last iteration's size is kept; every iteration writes the same invoice.
  for (auto _ : state) bytes = demo.print(lines).size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(PrintFile)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void PdfRoad(benchmark::State& state) {
  Demo demo;
  const int lines = int(state.range(0));
  demo.invoice(lines, lines);
  // The print file is written once, before the loop, so only the tiskal run is timed.
  std::ofstream("road.dok", std::ios::binary) << demo.print(lines);
  // std::system runs this through the shell in the working folder, where road.dok lies.
  const std::string command = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal /LINES /LEFT0.5 /TOP0.5 /PDF road.dok";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("tiskal failed");
  }
  // Reports 0 when tiskal left no road.PDF.
  state.counters["pdf_bytes"] = double(fs::exists("road.PDF") ? fs::file_size("road.PDF") : 0);
}
BENCHMARK(PdfRoad)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
