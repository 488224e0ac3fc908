// bench_documents.cpp - the stock documents at size, headless:
//   NoteResave/packs       saveDocument of a 200-line delivery note saved
//                          before, in a company whose journal STATIST and
//                          archive OTPR_ARH hold 100,000 rows each. packs:1
//                          packs both tables as a lone station does;
//                          packs:0 has another station (a process) hold
//                          them open, so the packs are refused at once and
//                          skipped (the rows marked deleted then pile up).
//                          Counters per save: inside the journalled writes
//                          ("writes_ms"), packing after the removals
//                          ("packs_ms"), the save without the packs
//                          ("without_packs_ms") and the rest ("journal_ms":
//                          the posting journal, the steps' bookkeeping, the
//                          header and the line table).
//   OfferSave              saveDocument of a new 200-line offer: 200
//                          reservations, each under its card's lock.
//   SummaryRecap/rows      OTP_REK3 over an archive of `rows` rows.
//   Book/notes             the book of delivery notes over `notes` headers.
// module_open:1 has the tables open as the module menu leaves them, as in
// the program; module_open:0 has only what the save opens itself.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "bench/bench_main.h"
#include "bench/syscall_marks.h"
#include "bench/company_folder.h"
#include "bench/invoices/bench_tables.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/books.h"
#include "zolt/kit/module_tables.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/kit/footer.h"
#include "zolt/warehouse/support.h"

namespace {

namespace tb = zolt::platform::tables;
namespace doc = zolt::documents;
namespace core = zolt::core;
using zolt::bench::companyTable;
using zolt::platform::Value;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 1000;

std::string card(int i) { return std::to_string(100000 + i % kCards); }

struct Company : zolt::bench::CompanyFolder {
  zolt::platform::DayNumber day = zolt::platform::dates::fromYmd(2026, 3, 2);

  // The journal and archive of `rows` rows each, `notes` note headers.
  Company(int rows, int notes) : CompanyFolder("documents") {
    core::setVarText("FIRMA", "BENCH d.o.o.");
    core::setVarText("CRTA", "-");
    companyTable("STATIST", rows, [&](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(card(i)));
      (void)a.replace("DOK", Value::character(i % 2 ? "OTP" : "KAL"));
      (void)a.replace("BR_DOK", Value::number(1000 + i / 20));
      (void)a.replace("DATUM", Value::date(day - i % 300));
      (void)a.replace("IZLAZ", Value::number(1));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    companyTable("OTPR_ARH", rows, [&](tb::WorkArea& a, int i) {
      (void)a.replace("BR_OTP", Value::number(1000 + i / 20));
      (void)a.replace("SIF_STR", Value::character("1"));
      (void)a.replace("SIF_PRO1", Value::character(card(i * 7)));
      (void)a.replace("NAZIV1", Value::character("Artikl " + card(i * 7)));
      (void)a.replace("DAT_OTP", Value::date(day - i % 300));
      (void)a.replace("KOLICINA", Value::number(1 + i % 5));
      (void)a.replace("CIJENA", Value::number(10.05 + i % 100));
      (void)a.replace("RABAT", Value::number(i % 3 * 2.5));
      (void)a.replace("POREZ", Value::number(25));
      (void)a.replace("IZNOS", Value::number(12.34));
      (void)a.replace("NABVR", Value::number(7.2));
      (void)a.replace("VELVR", Value::number(9.58));
    });
    companyTable("OTPREM", notes, [&](tb::WorkArea& a, int i) {
      (void)a.replace("BR_OTP", Value::number(1 + i));
      (void)a.replace("SIF_STR", Value::character("1"));
      (void)a.replace("NAZ_STR", Value::character("Kupac d.o.o."));
      (void)a.replace("DAT_OTP", Value::date(day - i % 300));
      (void)a.replace("UK_IZNOS", Value::number(100 + i % 977));
      (void)a.replace("POREZ", Value::number(20 + i % 97));
      (void)a.replace("NABVR", Value::number(60 + i % 50));
      (void)a.replace("VELVR", Value::number(80 + i % 70));
      (void)a.replace("STATUS", Value::character("P"));
    });
    for (const char* t : {"PREDRAC", "TRGOVAC", "POREZ", "A_ANLT"}) companyTable(t, 0, [](tb::WorkArea&, int) {});
    zolt::bench::partnerOne("Kupac d.o.o.");
    zolt::bench::wholesaleWarehouse(kCards, [](tb::WorkArea& a, int i) {
      (void)a.replace("SIF_PRO1", Value::character(card(i)));
      (void)a.replace("NAZIV1", Value::character("Artikl " + card(i)));
      (void)a.replace("NAB_CIJ2", Value::number(7.2));
      (void)a.replace("SKL_KOL", Value::number(1000000));
      (void)a.replace("MJ_JED", Value::character("kom"));
    });
    zolt::warehouse::setActiveWarehouse({"VELEPROD", 'V', 1, ""});
    core::setVarText("ADR_AKT", "adr_1");
    core::setVarText("VRSKL", "V");
  }

  // A document's line table of `lines` lines, open exclusively as the entry leaves it.
  doc::StockHeader document(const char* code, long number, int lines) {
    const doc::DocumentKind& k = *doc::findKind(code);
    const std::string name = doc::documentLineTable(k, number);
    companyTable(name, lines, [](tb::WorkArea& a, int i) {
      const double rates[] = {25, 13, 5, 0};
      (void)a.replace("SIF_PRO1", Value::character(card(i * 37)));
      (void)a.replace("NAZIV1", Value::character("Artikl " + card(i * 37)));
      (void)a.replace("KOLICINA", Value::number(1 + i % 7));
      (void)a.replace("CIJENA", Value::number(10.05 + i % 100));
      (void)a.replace("RABAT", Value::number(i % 3 * 2.5));
      (void)a.replace("POREZ", Value::number(rates[i % 4]));
      (void)a.replace("IZNOS", Value::number(12.34));
      (void)a.replace("SKLAD", Value::character("VELEPROD"));
    });
    if (!core::ensureOpen(core::CompanyTable{name, {}}, true)) std::abort();
    doc::StockHeader h;
    h.kind = &k;
    h.number = number;
    h.partnerFile = "adr_1";
    h.partnerCode = "1";
    h.vrsta = "   ";
    h.date = day;
    h.ukRab = 3;
    const auto t = doc::footerTotals(k, core::upper(name), 3, 0);
    if (!t) std::abort();
    h.zbroj = t->zbroj;
    h.iznRab = t->iznRab;
    h.iznPor = t->iznPor;
    h.porez = t->porez;
    h.total = t->total;
    return h;
  }

  void save(const doc::StockHeader& h) {
    if (!doc::saveDocument(h, core::upper(doc::documentLineTable(*h.kind, h.number))).complete) std::abort();
  }
};

// Where a posting run's time goes, from the posting hook ("+key" before and
// "-key" after each journalled write): inside the writes, and in the gap
// after a removal ("<table>/rm"), where the table is packed.
struct WriteClock {
  double inside = 0, packs = 0;
  Clock::time_point began, removed;
  bool afterRemoval = false;
  int depth = 0;
  WriteClock() {
    core::setPostingHook([this](const std::string& key) {
      if (key.empty()) return;
      const Clock::time_point now = Clock::now();
      if (key[0] == '+' && depth++ == 0) {
        began = now;
        if (afterRemoval) packs += std::chrono::duration<double>(now - removed).count();
        afterRemoval = false;
      }
      if (key[0] == '-' && --depth == 0) {
        inside += std::chrono::duration<double>(now - began).count();
        afterRemoval = key.size() > 3 && key.compare(key.size() - 3, 3, "/rm") == 0;
        removed = now;
      }
    });
  }
  ~WriteClock() { core::setPostingHook({}); }
};

// A process holding `tables` open shared until it is killed.
pid_t holdTables(std::initializer_list<const char*> tables) {
  int ready[2];
  if (::pipe(ready) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    tb::WorkAreas s;
    for (const char* t : tables)
      if (!s.use(std::string("DBF/") + t + ".dbf", {.alias = t, .share = tb::lock::Share::Shared, .readOnly = false})
               .isOk())
        ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char c;
  if (::read(ready[0], &c, 1) != 1) std::abort();
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

// The module menu's tables, open as its menu leaves them.
void openModule(const char* code) {
  if (!doc::openModuleTables(*doc::findKind(code))) std::abort();
}

void NoteResave(benchmark::State& state) {
  Company c(100000, 0);
  if (state.range(1)) openModule("OTP");
  const doc::StockHeader h = c.document("OTP", 90001, 200);
  c.save(h);
  // Another station (a process) holding the journal and the archive open
  // refuses the packs.
  const pid_t holder = state.range(0) ? 0 : holdTables({"STATIST", "OTPR_ARH"});
  if (holder) core::setPackWait(0);
  WriteClock clock;
  Clock::time_point start;
  double total = 0;
  for (auto _ : state) {
    start = Clock::now();
    zolt::bench::marks::begin();
    c.save(h);
    zolt::bench::marks::end();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double n = double(state.iterations());
  state.counters["writes_ms"] = clock.inside / n * 1000;
  state.counters["packs_ms"] = clock.packs / n * 1000;
  state.counters["without_packs_ms"] = (total - clock.packs) / n * 1000;
  state.counters["journal_ms"] = (total - clock.inside - clock.packs) / n * 1000;
  if (holder) {
    ::kill(holder, SIGKILL);
    (void)::waitpid(holder, nullptr, 0);
  }
  core::setPackWait(3);
}
BENCHMARK(NoteResave)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"packs", "module_open"})->Unit(benchmark::kMillisecond);

void OfferSave(benchmark::State& state) {
  Company c(1000, 0);
  if (state.range(0)) openModule("PRE");
  long number = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const doc::StockHeader h = c.document("PRE", number++, 200);
    state.ResumeTiming();
    c.save(h);
  }
}
BENCHMARK(OfferSave)->Arg(1)->Arg(0)->ArgName("module_open")->Unit(benchmark::kMillisecond);

// A print file in memory, as the output menu's file would be written.
template <class Write>
void intoMemory(Company& c, Write write) {
  zolt::platform::console::Console& con = c.kit->console();
  con.printFile().openMemory();
  con.routing() = {false, true, true};
  if (!write()) std::abort();
  benchmark::DoNotOptimize(con.printFile().memory().size());
  (void)con.closePrintFile();
  con.routing() = {};
}

doc::DocRanges wholeYear(doc::DocRanges r) {
  r.dateFrom = Value::date(zolt::platform::dates::fromYmd(2025, 1, 1));
  r.dateTo = Value::date(zolt::platform::dates::fromYmd(2026, 12, 31));
  return r;
}

void SummaryRecap(benchmark::State& state) {
  Company c(int(state.range(0)), 0);
  const doc::DocRanges r = wholeYear(doc::recapRanges());
  for (auto _ : state)
    intoMemory(c, [&] { return doc::writeRecap(*doc::findKind("OTP"), doc::RecapBy::Summary, r); });
  state.SetComplexityN(state.range(0));
}
BENCHMARK(SummaryRecap)->Arg(25000)->Arg(50000)->Arg(100000)->ArgName("rows")->Unit(benchmark::kMillisecond)->Complexity();

void Book(benchmark::State& state) {
  Company c(0, int(state.range(0)));
  const doc::DocRanges r = wholeYear(doc::bookRanges(*doc::findKind("OTP")));
  for (auto _ : state) intoMemory(c, [&] { return doc::writeBook(*doc::findKind("OTP"), r); });
  state.SetComplexityN(state.range(0));
}
BENCHMARK(Book)->Arg(2500)->Arg(5000)->Arg(10000)->ArgName("notes")->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

ZOLT_BENCHMARK_MAIN();
