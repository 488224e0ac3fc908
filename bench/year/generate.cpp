// generate.cpp - bench_year_generate <folder> <fraction>: writes a company
// with a year of trading into <folder> (made when missing, which must not
// hold a company yet): at fraction 1 50,000 invoices, 5,000 goods receipts
// and 300,000 till receipts over the trading days (Monday to Saturday) of
// the year, each day's goods receipts first, then its invoices, then the
// till's receipts and their day-end. Prints the time of each month and of
// the whole; the folder is kept for bench_year.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/year/year_company.h"
#include "bench/year/year_trading.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/invoices/numbers.h"

namespace dates = zolt::platform::dates;
namespace yr = zolt::bench::year;
using Clock = std::chrono::steady_clock;

namespace {

// The trading days of the year.
std::vector<zolt::platform::DayNumber> tradingDays() {
  std::vector<zolt::platform::DayNumber> out;
  for (zolt::platform::DayNumber d = dates::fromYmd(yr::kYear, 1, 2); d <= dates::fromYmd(yr::kYear, 12, 31); ++d)
    if (dates::dayOfWeek(d) != 1) out.push_back(d);  // no Sundays
  return out;
}

// How many of `total` fall on day `i` of `days`, spread evenly.
long share(long total, std::size_t i, std::size_t days) {
  return long(double(total) * double(i + 1) / double(days)) - long(double(total) * double(i) / double(days));
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The process's processor time (user and system): on a shared machine the
// elapsed time of a month says little about whether the work per document grows.
double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Generation only: the tables' syncs write nothing while the year is
// written, and the file system is synced once at the end. A generation cut
// off is made again, so nothing needs to reach the disk sooner; the
// programs themselves never install this.
class SyncsDeferredUntilDone {
 public:
  SyncsDeferredUntilDone() {
    zolt::platform::tables::FileMethods m = zolt::platform::tables::posixFileMethods();
    m.sync = [](int) { return 0; };
    m.syncFileSystem = [](int) { return 0; };  // the group sync too, else it stands in for every file's
    zolt::platform::tables::setFileMethods(m);
    zolt::core::setJournalFileMethods(m);  // the posting journal's own
  }
  ~SyncsDeferredUntilDone() {
    (void)zolt::platform::tables::workAreas().closeAll();  // nothing left to write after the sync
    zolt::platform::tables::setFileMethods(zolt::platform::tables::posixFileMethods());
    zolt::core::setJournalFileMethods(zolt::platform::tables::posixFileMethods());
    ::sync();
  }
  SyncsDeferredUntilDone(const SyncsDeferredUntilDone&) = delete;
  SyncsDeferredUntilDone& operator=(const SyncsDeferredUntilDone&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  const bool syncs = argc == 4 && std::string(argv[3]) == "--syncs";
  if (argc != 3 && !syncs) {
    std::fprintf(stderr, "usage: bench_year_generate <folder> <fraction of the year's volume, e.g. 0.1> [--syncs]\n");
    return 2;
  }
  const double fraction = std::atof(argv[2]);
  if (fraction <= 0 || fraction > 1) {
    std::fprintf(stderr, "bench_year_generate: the fraction is a number above 0 and at most 1\n");
    return 2;
  }
  yr::Company company(argv[1]);
  if (company.exists()) {
    std::fprintf(stderr, "bench_year_generate: %s holds a company already\n", argv[1]);
    return 2;
  }
  const auto start = Clock::now();
  std::optional<SyncsDeferredUntilDone> deferred;
  if (!syncs) deferred.emplace();
  zolt::core::setSoleWriterGenerating(true);
  if (!company.create() || !company.open()) {
    std::fprintf(stderr, "bench_year_generate: the company could not be made\n");
    return 1;
  }
  const yr::Volume v = yr::volumeOf(fraction);
  std::printf("company %s: %ld invoices, %ld goods receipts, %ld till receipts (fraction %.3f)%s\n", argv[1],
              v.invoices, v.receipts, v.tillReceipts, fraction, syncs ? ", every sync written" : "");
  std::fflush(stdout);
  yr::Till till(*company.kit);
  if (!till.ready()) {
    std::fprintf(stderr, "bench_year_generate: the till settings could not be read\n");
    return 1;
  }
  const std::vector<zolt::platform::DayNumber> days = tradingDays();
  long invoices = 0, receipts = 0, sold = 0;
  double tInvoices = 0, tReceipts = 0, tTill = 0, tDayEnd = 0;
  auto month = Clock::now();
  double monthCpu = cpuSeconds();
  // The month's processor time per kind: goods receipts, invoices, till receipts, day-ends.
  double kindCpu[4] = {}, yearCpu[4] = {};
  double c = cpuSeconds();
  const auto kindDone = [&](int kind) {
    const double now = cpuSeconds();
    kindCpu[kind] += now - c;
    yearCpu[kind] += now - c;
    c = now;
  };
  for (std::size_t i = 0; i < days.size(); ++i) {
    const zolt::platform::DayNumber day = days[i];
    auto t = Clock::now();
    c = cpuSeconds();
    for (long n = share(v.receipts, i, days.size()); n > 0; --n)
      if (!yr::postReceipt(receipts++, day)) return 1;
    tReceipts += since(t);
    kindDone(0);
    t = Clock::now();
    for (long n = share(v.invoices, i, days.size()); n > 0; --n) {
      ++invoices;
      if (!yr::postInvoice(int(invoices), invoices, day)) return 1;
    }
    tInvoices += since(t);
    kindDone(1);
    t = Clock::now();
    const long tillToday = share(v.tillReceipts, i, days.size());
    for (long n = tillToday; n > 0; --n)
      if (!till.sell(sold++, day)) return 1;
    tTill += since(t);
    kindDone(2);
    t = Clock::now();
    if (tillToday > 0 && !till.settle()) return 1;
    tDayEnd += since(t);
    (void)zolt::platform::tables::workAreas().closeAll();
    kindDone(3);
    const bool monthEnd = i + 1 == days.size() || dates::toYmd(days[i + 1]).month != dates::toYmd(day).month;
    if (monthEnd) {
      std::printf("%02d/%d: %6ld invoices, %5ld receipts, %7ld till receipts; month %.1f s (cpu %.1f s: invoices %.1f, "
                  "goods receipts %.1f, till %.1f, day-ends %.1f), total %.1f s\n",
                  dates::toYmd(day).month, yr::kYear, invoices, receipts, sold, since(month), cpuSeconds() - monthCpu,
                  kindCpu[1], kindCpu[0], kindCpu[2], kindCpu[3], since(start));
      std::fflush(stdout);
      month = Clock::now();
      monthCpu = cpuSeconds();
      for (double& k : kindCpu) k = 0;
    }
  }
  dates::setToday(0);
  if (invoices > 0 && zolt::invoices::claimNumber(int(invoices), 0).claim == zolt::invoices::Claim::Failed) return 1;
  std::ofstream(company.dir / "YEAR.TXT") << "fraction " << fraction << "\ninvoices " << invoices << "\nreceipts "
                                          << receipts << "\ntill " << sold << "\nlast " << dates::dtos(days.back())
                                          << "\n";
  std::printf("generated in %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s, day-ends %.1f s; "
              "%ld fiscalised\n",
              since(start), tInvoices, tReceipts, tTill, tDayEnd, till.fiscalised());
  std::printf("cpu %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s, day-ends %.1f s\n", cpuSeconds(),
              yearCpu[1], yearCpu[0], yearCpu[2], yearCpu[3]);
  return 0;
}
