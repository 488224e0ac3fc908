// measure.cpp - bench_year <folder>: times, on the company bench_year_generate
// wrote into <folder>, what a bookkeeper runs on a year of trading:
//   vat_form_month   the VAT return of June: both books summed as PDV_GENEU
//                    sums them, and the form printed
//   kir_print_year   the book of issued invoices for the year as "Pregled/
//                    ispis" prints it: renumbered, carried over, printed
//   invoice_list_year the book of invoices (FAK_LSIS) for the year
//   turnover_reconcile "Usklada prometa" (ADR_USKLAD) of the customers
//   stock_reconcile  the cards' quantities from the journal
//   day_end_2000     "Obračun utrška" of a day of 2,000 till receipts (sold
//                    and fiscalised before the timing, on a Sunday the
//                    generated days leave free)
//   reindex          the reorganisation of every table (SER_REI's work)
//   books            (only when named) the reconciliation checks: every book
//                    agrees with the documents; exits 1 when one does not
// Targets: the VAT form under 0.1 s, the books' prints of the year under
// 1 s, the reconciliations under 2 s, the day-end under 0.3 s, the reindex
// under 10 s. Named measurements after the folder run only those, each
// `--repeat N` times (the median printed beside the runs): the day-end is
// then left out unless named. Each run adds its 2,000-receipt day to the company, a Sunday
// earlier than the run before. Elapsed and processor time are printed, with
// the load average: the machine may be shared.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/year/year_company.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "bench/year/year_trading.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/invoices/lists.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/files.h"
#include "zolt/retail/line_table_bin.h"
#include "zolt/service/reorg.h"
#include "zolt/vat/book.h"
#include "zolt/vat/forms.h"
#include "zolt/vat_rows/vat_return.h"
#include "zolt/warehouse/journal.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace dates = zolt::platform::dates;
namespace vat = zolt::vat;
namespace yr = zolt::bench::year;
using zolt::platform::DayNumber;
using zolt::platform::Value;
using Clock = std::chrono::steady_clock;

namespace {

// The time the file syncs of a measured stretch take, summed, so that the
// work besides them can be told apart.
std::atomic<long long> g_syncNanos{0};
int timedSync(int fd) {
  const auto t0 = Clock::now();
  const int r = tb::posixFileMethods().sync(fd);
  g_syncNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  return r;
}

std::map<std::string, std::string> readNote(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::ifstream in(p);
  std::string k, v;
  while (in >> k >> v) out[k] = v;
  return out;
}

// Print into memory, as a print file nobody reads.
void printToMemory() {
  auto& c = zolt::platform::console::console();
  c.printFile().openMemory();
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
}
void printDone() {
  auto& c = zolt::platform::console::console();
  c.routing().screenOut = true;
  c.routing().positionedToPrinter = false;
}

// The process's processor time (user and system): on a busy machine the
// elapsed time alone says little.
double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double g_cpu = 0;

double timed(const std::function<bool()>& work, bool& ok) {
  const auto t0 = Clock::now();
  const double c0 = cpuSeconds();
  ok = work();
  g_cpu = cpuSeconds() - c0;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const char* name, double seconds, double target, bool ok, const std::string& note = {}) {
  std::printf("%-20s %9.3f s  cpu %8.3f s  (target %g s)%s%s%s\n", name, seconds, g_cpu, target,
              ok ? "" : "  FAILED", note.empty() ? "" : "  ", note.c_str());
  std::fflush(stdout);
}

// The measurements asked for on the command line (all when none) and how
// often each runs.
std::set<std::string> g_only;
int g_repeat = 1;
bool wanted(const char* name) { return g_only.empty() || g_only.count(name) != 0; }

// Runs `work` g_repeat times when its measurement is wanted; with more than
// one run the median follows the runs.
void measure(const char* name, double target, const std::function<bool()>& work,
             const std::function<std::string()>& note = {}) {
  if (!wanted(name)) return;
  std::vector<double> runs, cpus;
  for (int i = 0; i < g_repeat; ++i) {
    bool ok = false;
    const double s = timed(work, ok);
    runs.push_back(s);
    cpus.push_back(g_cpu);
    report(name, s, target, ok, note ? note() : std::string());
  }
  if (runs.size() < 2) return;
  std::sort(runs.begin(), runs.end());
  std::sort(cpus.begin(), cpus.end());
  std::printf("%-20s %9.3f s  cpu %8.3f s  median of %zu\n", name, runs[runs.size() / 2], cpus[cpus.size() / 2],
              runs.size());
  std::fflush(stdout);
}

bool vatFormMonth(DayNumber from, DayNumber to, std::size_t& rows) {
  zolt::core::OpenedHere opened;
  const vat::Book &kur = vat::receivedBook(), &kir = vat::issuedBook();
  if (!opened.ensure(kur.table) || !opened.ensure(kir.table)) return false;
  vat::VatReturn r;
  r.from = from;
  r.to = to;
  const vat::ReturnPeriod period{from, to, zolt::core::varFlag("PONAPLATI")};
  for (const vat::Book* b : {&kur, &kir})
    if (!vat::addBook(r, *b, *zolt::core::areaOf(b->table.alias()), period, &rows)) return false;
  printToMemory();
  vat::writeReturn(r, vat::formCompany());
  printDone();
  return true;
}

bool kirPrintYear(DayNumber from, DayNumber to) {
  const vat::Book& b = vat::issuedBook();
  if (!vat::openBook(false, false, b)) return false;
  tb::WorkArea& book = tb::workAreas().current();
  vat::BookRange r;
  r.numberFrom.clear();
  r.numberTo.clear();
  r.dateFrom = from;
  r.dateTo = to;
  vat::BookPass pass;
  pass.year = zolt::core::varText("SET_GODINA");
  pass.carryOver = true;
  pass.keep = [&](tb::WorkArea& k) { return vat::inRange(k, r, true, b); };
  printToMemory();
  vat::printBookRows(book, pass, vat::BookPrint{from, to, {}, false, ""}, b);
  printDone();
  (void)tb::workAreas().closeAll();
  return true;
}

bool invoiceListYear(DayNumber from, DayNumber to) {
  zolt::invoices::ListRanges r;
  r.dateFrom = Value::date(from);
  r.dateTo = Value::date(to);
  printToMemory();
  zolt::invoices::FAK_LSIS(r);
  printDone();
  (void)tb::workAreas().closeAll();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read whole before the folder is touched: an option
  // it does not know (--help among them) writes nothing.
  const std::set<std::string> known = {"vat_form_month", "kir_print_year", "invoice_list_year", "turnover_reconcile",
                                       "stock_reconcile", "day_end_2000", "reindex", "books"};
  bool understood = argc >= 2 && argv[1][0] != '-';
  for (int i = 2; understood && i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) g_repeat = std::max(1, std::atoi(argv[++i]));
    else if (known.count(a)) g_only.insert(a);
    else understood = false;
  }
  if (!understood) {
    std::string names;
    for (const std::string& k : known) names += " " + k;
    std::fprintf(stderr,
                 "usage: bench_year <folder written by bench_year_generate> [measurement ...] [--repeat N]\n"
                 "measurements:%s\n",
                 names.c_str());
    const bool help = std::any_of(argv + 1, argv + argc, [](const char* a) {
      return std::string(a) == "--help" || std::string(a) == "-h";
    });
    return help ? 0 : 2;
  }
  // The company is entered only when it is there (entering makes the folders).
  std::map<std::string, std::string> note = readNote(fs::path(argv[1]) / "YEAR.TXT");
  if (!yr::Company::existsIn(argv[1]) || note.empty()) {
    std::fprintf(stderr, "bench_year: %s holds no generated company\n", argv[1]);
    return 2;
  }
  yr::Company company(argv[1]);
  if (!company.open()) {
    std::fprintf(stderr, "bench_year: the company could not be opened\n");
    return 1;
  }
  double load[3] = {0, 0, 0};
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  std::printf("company %s: fraction %s, %s invoices, %s goods receipts, %s till receipts; load %.2f %.2f %.2f\n",
              argv[1], note["fraction"].c_str(), note["invoices"].c_str(), note["receipts"].c_str(),
              note["till"].c_str(), load[0], load[1], load[2]);
  const DayNumber yearFrom = dates::fromYmd(yr::kYear, 1, 1), yearTo = dates::fromYmd(yr::kYear, 12, 31);
  dates::setToday(yearTo);
  std::size_t rows = 0;
  // The books against one another (the reconciliation checks), when named:
  // whatever the stations of the generation wrote, they must agree.
  if (g_only.count("books")) {
    zolt::reconcile::Company books(company.dir / "DBF", yr::kShop);
    const auto t0 = Clock::now();
    const std::vector<zolt::reconcile::Mismatch> found = zolt::reconcile::runAll(books);
    std::printf("%-24s %6.3f s  %zu checks, %zu disagree\n", "books",
                std::chrono::duration<double>(Clock::now() - t0).count(), zolt::reconcile::checks().size(),
                found.size());
    for (const zolt::reconcile::Mismatch& m : found) std::printf("  %s\n", m.text().c_str());
    if (!found.empty()) return 1;
  }
  measure("vat_form_month", 0.1,
          [&] {
            rows = 0;
            return vatFormMonth(dates::fromYmd(yr::kYear, 6, 1), dates::fromYmd(yr::kYear, 6, 30), rows);
          },
          [&] { return std::to_string(rows) + " book rows of June"; });
  measure("kir_print_year", 1, [&] { return kirPrintYear(yearFrom, yearTo); });
  measure("invoice_list_year", 1, [&] { return invoiceListYear(yearFrom, yearTo); });
  zolt::partners::setActivePartnerFile("KUPCI", 1);
  measure("turnover_reconcile", 2, [] { return zolt::partners::ADR_USKLAD(); });
  int cards = 0;
  measure("stock_reconcile", 2, [&] { return (cards = zolt::warehouse::reconcileQuantities()) >= 0; },
          [&] { return std::to_string(cards) + " cards written"; });
  bool ok = false;
  double s = 0;

  if (wanted("day_end_2000")) {
    // A Sunday of the year, when the generated days leave the till alone:
    // the last one, then one earlier on every later run.
    const int runs = note.count("day_ends") ? std::stoi(note["day_ends"]) : 0;
    DayNumber day = yearTo;
    while (dates::dayOfWeek(day) != 1) --day;
    day -= 7 * (runs % 50);
    yr::Till till(*company.kit);
    const auto t0 = Clock::now();
    bool sold = till.ready();
    try {
      for (long i = 0; i < 2000 && sold; ++i) sold = till.sell(1000000 + long(runs) * 2000 + i, day);
    } catch (const std::exception& e) {
      // A question nobody answers: what the screen showed.
      std::fprintf(stderr, "bench_year: %s\n%s\n", e.what(), company.kit->dump().c_str());
      return 1;
    }
    const double selling = std::chrono::duration<double>(Clock::now() - t0).count();
    // A pause before the timing for attaching a profiler (seconds in ZOLT_BENCH_SETTLE_PAUSE).
    if (const char* pause = std::getenv("ZOLT_BENCH_SETTLE_PAUSE")) {
      std::printf("settling in %s s\n", pause);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(pause)));
    }
    tb::FileMethods syncs = tb::posixFileMethods();
    syncs.sync = timedSync;
    g_syncNanos = 0;
    {
      const tb::FileMethodsGuard timedSyncs(syncs);
      s = timed([&] { return sold && till.settle(); }, ok);
    }
    // The line tables' bin is emptied on a thread of its own after the day-end.
    const auto w0 = Clock::now();
    zolt::retail::waitForLineTableBins();
    const double bin = std::chrono::duration<double>(Clock::now() - w0).count();
    char spent[128];
    std::snprintf(spent, sizeof spent, "; %.3f s of it in syncs; the bin emptied %.3f s later",
                  double(g_syncNanos.load()) / 1e9, bin);
    report("day_end_2000", s, 0.3, ok,
           "selling the 2,000 receipts took " + std::to_string(int(selling)) + " s" + spent);
    note["day_ends"] = std::to_string(runs + 1);
    std::ofstream out(company.dir / "YEAR.TXT");
    for (const auto& [k, v] : note) out << k << " " << v << "\n";
  }
  (void)tb::workAreas().closeAll();
  dates::setToday(0);

  zolt::service::ReorgResult reorg;
  measure("reindex", 10, [&] {
    reorg = zolt::service::reorganise();
    return reorg.busy.empty();
  }, [&] { return std::to_string(reorg.done.size()) + " tables"; });
  return 0;
}
