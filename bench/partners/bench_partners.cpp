// bench_partners.cpp - the partner search and the product look-up at size,
// headless (the screen is drawn, no terminal):
//   ContainsSearch   20,000 partners: a text found only inside names, from
//                    Enter at the prompt to the list on screen (and Esc out)
//   StarLookup       100,000 stock cards: "*" and a word, to the list on screen
//   SelectionAdd     "Dopunjavanje" over 20,000 partners, each change under
//                    its record lock (the table opened shared)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/bench_main.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/files.h"
#include "zolt/partners/lookups.h"
#include "zolt/partners/selection.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace defs = zolt::core::tabledefs;
using zolt::platform::Value;

// Partner and card counts shared by the fill functions and the table builds.
constexpr int kPartners = 20000;
constexpr int kCards = 100000;

// Builds table `name` of the built-in definitions in `dir` with `rows` rows
// written by `fill`, then its indexes.
void build(const fs::path& dir, const std::string& name, int rows, void (*fill)(tb::WorkArea&, int)) {
  // The table's definition comes from the built-in definitions; the new file is dir/<name>.dbf.
  auto def = defs::find(name);
  const fs::path path = dir / (name + ".dbf");
  (void)tb::DbfTable::create(path.string(), def->fields, true);
  tb::WorkAreas s;
  (void)s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
  // Rows are numbered from 1, so fill sees i = 1 to rows.
  for (int i = 1; i <= rows; ++i) {
    (void)s.current().appendBlank();
    fill(s.current(), i);
  }
  (void)s.closeAll();
  (void)defs::createMissingIndexes(*def, path);
}

// Fills partner i: code "i", street "Ulica 0" to "Ulica 299", place "Zadar". The name is "Trgovina
// NNNNN d.o.o." from (i × 7919) % 20000, all distinct because 7919 and 20000 share no factor.
// Every 500th partner is "Pekara Klas d.o.o." instead, 40 of the 20,000.
void partner(tb::WorkArea& a, int i) {
  char code[16], name[48], street[48];
  std::snprintf(code, sizeof code, "%d", i);
  std::snprintf(name, sizeof name, "Trgovina %05d d.o.o.", (i * 7919) % kPartners);
  std::snprintf(street, sizeof street, "Ulica %d", i % 300);
  (void)a.replace("SIFRA1", Value::character(code));
  (void)a.replace("PODUZECE", Value::character(i % 500 == 0 ? std::string("Pekara Klas d.o.o.") : name));
  (void)a.replace("ULICA", Value::character(street));
  (void)a.replace("MJESTO", Value::character("Zadar"));
}

// Card codes are 0000001 to 0100000. Every 1000th card, 100 in all, is named "Maslinovo ulje
// proizvod …" and the rest "Obicni proizvod …". The stock is i % 7 and the price 9.99.
void card(tb::WorkArea& a, int i) {
  char code[16], name[48];
  std::snprintf(code, sizeof code, "%07d", i);
  std::snprintf(name, sizeof name, "%s proizvod %06d", i % 1000 == 0 ? "Maslinovo ulje" : "Obicni", i);
  (void)a.replace("SIF_PRO1", Value::character(code));
  (void)a.replace("NAZIV1", Value::character(name));
  (void)a.replace("SKL_KOL", Value::number(i % 7));
  (void)a.replace("MALO_CIJ", Value::number(9.99));
}

// Builds the shared company in a new temporary folder. It writes partners and cards under DBF and
// empty f2_ADR and f2_pro tables under DBF2, then makes that folder the working directory. The
// relative "DBF…" paths below therefore resolve inside it.
struct Company {
  Company() {
    std::string t = (fs::temp_directory_path() / "bench-partners-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and returns that buffer as the folder's
    // path.
    dir = ::mkdtemp(t.data());
    fs::create_directories(dir / "DBF");
    fs::create_directories(dir / "DBF2");
    build(dir / "DBF", "adr_1", kPartners, partner);
    build(dir / "DBF", "skl_1", kCards, card);
    for (const char* w : {"f2_ADR", "f2_pro"}) (void)defs::create(*defs::find(w), dir / "DBF2" / (std::string(w) + ".dbf"));
    fs::current_path(dir);
    // Expressions evaluated by the work areas look their variables up through the expression
    // layer.
    tb::workAreas().setVariableLookup(zolt::platform::expr::lookupVariable);
    // No screen images here: the wait screen is left out.
    tb::setRuntimeErrorHandler([](const tb::Status&) {});
    zolt::core::setVarText("DBFVAR", "DBF");
    zolt::core::setVarText("DBF2VAR", "DBF2");
    zolt::core::setVarText("MEMVAR", "MEM");
    zolt::partners::setActivePartnerFile("KUPCI", 1);
    zolt::core::setVarText("SKL_AKT", "skl_1");
    // SKL_AKI1 to SKL_AKI4 name the card table's four index files, in the same order tableAt
    // receives them in StarLookup.
    const char* ix[] = {"s_s1_1", "s_n1_1", "s_s2_1", "s_ea_1"};
    for (int i = 0; i < 4; ++i) zolt::core::setVarText("SKL_AKI" + std::to_string(i + 1), ix[i]);
  }
  ~Company() {
    (void)tb::workAreas().closeAll();
    // The working directory leaves the folder before the folder is removed.
    fs::current_path("/");
    fs::remove_all(dir);
  }
  fs::path dir;
};

// A function-local static: the company is built on first use, shared by all three benchmarks and
// torn down at exit.
Company& company() {
  static Company c;
  return c;
}

// Each iteration empties SIFR_NAZIV and queues "klas", Enter, Esc, Esc; DOK_TR_P then consumes
// those keys.
void ContainsSearch(benchmark::State& state) {
  (void)company();
  zolt::platform::console::TestKit kit;
  (void)zolt::partners::openActivePartners();
  for (auto _ : state) {
    zolt::core::setVarText("SIFR_NAZIV", "");
    kit.type("klas").keys("Enter Esc Esc");
    benchmark::DoNotOptimize(zolt::partners::DOK_TR_P());
  }
  (void)tb::workAreas().closeAll();
}
BENCHMARK(ContainsSearch)->Unit(benchmark::kMillisecond);

// Opens skl_1 with its four indexes, then lets productLookup run with M_SIF_PRO1 set to "*ulje"
// and one Esc queued each time.
void StarLookup(benchmark::State& state) {
  (void)company();
  zolt::platform::console::TestKit kit;
  const auto& f2 = zolt::partners::kProductLookups[0];
  (void)zolt::core::openTable(
      zolt::partners::tableAt("DBF\\skl_1", "skl_1", {"DBF\\s_s1_1", "DBF\\s_n1_1", "DBF\\s_s2_1", "DBF\\s_ea_1"}));
  for (auto _ : state) {
    zolt::core::setVarText("M_SIF_PRO1", "*ulje");
    kit.keys("Esc");
    zolt::partners::productLookup(f2);
  }
  (void)tb::workAreas().closeAll();
}
BENCHMARK(StarLookup)->Unit(benchmark::kMillisecond);

// The flags SELECT2 are cleared with timing paused. Only applyCondition's add of partners whose
// MJESTO equals "Zad" is timed, on the area openActivePartners left current.
void SelectionAdd(benchmark::State& state) {
  (void)company();
  zolt::platform::console::TestKit kit;
  (void)zolt::partners::openActivePartners();
  tb::WorkArea& a = tb::workAreas().current();
  for (auto _ : state) {
    state.PauseTiming();
    (void)zolt::partners::setFlags(a, "SELECT2", zolt::partners::FlagAction::Clear);
    state.ResumeTiming();
    auto r = zolt::partners::applyCondition(
        a, "SELECT2", {"MJESTO", zolt::partners::SelOp::Equal, Value::character("Zad")}, zolt::partners::SelMode::Add);
    benchmark::DoNotOptimize(r);
  }
  (void)tb::workAreas().closeAll();
}
BENCHMARK(SelectionAdd)->Unit(benchmark::kMillisecond);

}  // namespace

ZOLT_BENCHMARK_MAIN();
