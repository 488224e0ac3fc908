// generate.cpp - bench_year_generate <folder> <fraction> [--syncs] [--tills N]:
// writes a company with a year of trading into <folder> (made when missing,
// which must not hold a company yet): at fraction 1 50,000 invoices, 5,000
// goods receipts and 300,000 till receipts over the trading days (Monday to
// Saturday) of the year, each day's goods receipts first, then its
// invoices, then the till's receipts and their day-end. Prints the time of
// each month and of the whole; the folder is kept for bench_year.
//
// With --tills N the shop trades as it would with N tills: each till is a
// station of its own (folder KASA<k>, till number k + 1, its own fiscal
// folder) run by a process of its own beside the back office, which posts
// the goods receipts and invoices. The processes keep in step day by day;
// each till sells its share of the day's receipts and settles its own day.
// Without it one process does all on the back office's station "DBF2".
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_journal.h"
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

// Generation only: the tables' and the posting journal's syncs write
// nothing while the year is written, and the file system is synced once at
// the end. A generation cut off is made again, so nothing needs to reach
// the disk sooner; the programs themselves never install this.
class SyncsDeferredUntilDone {
 public:
  SyncsDeferredUntilDone() {
    zolt::platform::tables::FileMethods m = zolt::platform::tables::posixFileMethods();
    m.sync = [](int) { return 0; };
    m.syncFileSystem = [](int) { return 0; };  // the group sync too, else it stands in for every file's
    zolt::platform::tables::setFileMethods(m);
    zolt::core::setJournalFileMethods(m);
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

struct Options {
  std::string folder;
  double fraction = 0;
  bool syncs = false;
  int tills = 0;  // stations of their own; 0: one process on "DBF2"
  // A till station's process: its number and the pipes to the back office.
  int till = 0, report = -1, go = -1;
};

std::optional<Options> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Options o;
  o.folder = argv[1];
  o.fraction = std::atof(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--syncs") o.syncs = true;
    else if (a == "--tills" && i + 1 < argc) o.tills = std::atoi(argv[++i]);
    else if (a == "--station" && i + 4 < argc) {  // started by the back office, not by hand
      o.till = std::atoi(argv[++i]);
      o.tills = std::atoi(argv[++i]);
      o.report = std::atoi(argv[++i]);
      o.go = std::atoi(argv[++i]);
    } else return std::nullopt;
  }
  if (o.tills < 0 || o.tills > 8) return std::nullopt;
  return o;
}

// What a till station did on a day, sent to the back office when the day is done.
struct DayReport {
  double tillCpu = 0, dayEndCpu = 0, tillWall = 0, dayEndWall = 0;
  long sold = 0, fiscalised = 0;
  int failed = 0;
};

bool readAll(int fd, void* to, std::size_t n) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

bool writeAll(int fd, const void* from, std::size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// A wait for another station's lock lasts as long as the lock is held (the
// headless console's fake clock would give up after ten minutes of it).
void waitForLocks(yr::Company& company) { company.kit->backend().setIdleLimit(std::chrono::hours(24 * 365)); }

// A till station's year: its share of each day's receipts and its day-end,
// then word to the back office and a wait for the next day.
int runTill(const Options& o) {
  yr::Company company(o.folder);
  waitForLocks(company);
  std::optional<SyncsDeferredUntilDone> deferred;
  if (!o.syncs) deferred.emplace();
  zolt::core::setSoleWriterGenerating(true);
  const std::string station = yr::tillStation(o.till);
  if (!company.open(station)) {
    std::fprintf(stderr, "bench_year_generate: station %s could not be opened\n", station.c_str());
    return 1;
  }
  yr::Till till(*company.kit);
  const yr::Volume v = yr::volumeOf(o.fraction);
  const std::vector<zolt::platform::DayNumber> days = tradingDays();
  long sold = 0;
  char word = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    DayReport r;
    const long today = share(share(v.tillReceipts, i, days.size()), std::size_t(o.till - 1), std::size_t(o.tills));
    if (!readAll(o.go, &word, 1)) return 1;  // the day begins
    auto t = Clock::now();
    double c = cpuSeconds();
    for (long n = today; n > 0 && !r.failed; --n, ++sold)
      if (!till.ready() || !till.sell(sold * o.tills + o.till - 1, days[i])) r.failed = 1;
    r.tillWall = since(t);
    r.tillCpu = cpuSeconds() - c;
    r.sold = today;
    try {
      if (today > 0 && !till.settle()) r.failed = 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_year_generate: %s, day-end of %s: %s\n%s\n", station.c_str(),
                   dates::dtoc(days[i]).c_str(), e.what(), company.kit->dump().c_str());
      r.failed = 1;
    }
    (void)zolt::platform::tables::workAreas().closeAll();
    r.dayEndWall = since(t);
    r.dayEndCpu = cpuSeconds() - c;
    r.fiscalised = till.fiscalised();
    if (!writeAll(o.report, &r, sizeof r) || r.failed) return 1;  // the day is done
  }
  return 0;
}

// A started till station: its process and its two pipes.
struct Station {
  pid_t pid = -1;
  int report = -1, go = -1;
};

std::optional<Station> startTill(const Options& o, int till) {
  // Closed on exec, so that no other station holds them: a station that
  // stops is seen as the end of its pipe.
  int up[2], down[2];
  if (::pipe2(up, O_CLOEXEC) != 0 || ::pipe2(down, O_CLOEXEC) != 0) return std::nullopt;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(up[0]);
    ::close(down[1]);
    ::fcntl(up[1], F_SETFD, 0);
    ::fcntl(down[0], F_SETFD, 0);
    std::vector<std::string> args = {"bench_year_generate", o.folder, std::to_string(o.fraction)};
    if (o.syncs) args.push_back("--syncs");
    for (const std::string& a : {std::string("--station"), std::to_string(till), std::to_string(o.tills),
                                 std::to_string(up[1]), std::to_string(down[0])})
      args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(up[1]);
  ::close(down[0]);
  return Station{pid, up[0], down[1]};
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: bench_year_generate <folder> <fraction of the year's volume, e.g. 0.1> [--syncs] [--tills N]\n");
    return 2;
  }
  const Options& o = *parsed;
  if (o.fraction <= 0 || o.fraction > 1) {
    std::fprintf(stderr, "bench_year_generate: the fraction is a number above 0 and at most 1\n");
    return 2;
  }
  if (o.till > 0) return runTill(o);
  yr::Company company(o.folder);
  waitForLocks(company);
  if (company.exists()) {
    std::fprintf(stderr, "bench_year_generate: %s holds a company already\n", o.folder.c_str());
    return 2;
  }
  const auto start = Clock::now();
  std::optional<SyncsDeferredUntilDone> deferred;
  if (!o.syncs) deferred.emplace();
  zolt::core::setSoleWriterGenerating(true);
  bool made = company.create();
  for (int k = 1; made && k <= o.tills; ++k) made = company.createTill(k);
  if (!made || !company.open()) {
    std::fprintf(stderr, "bench_year_generate: the company could not be made\n");
    return 1;
  }
  const yr::Volume v = yr::volumeOf(o.fraction);
  std::printf("company %s: %ld invoices, %ld goods receipts, %ld till receipts (fraction %.3f)%s", o.folder.c_str(),
              v.invoices, v.receipts, v.tillReceipts, o.fraction, o.syncs ? ", every sync written" : "");
  if (o.tills > 0) std::printf("; %d tills, each a process of its own beside the back office", o.tills);
  std::printf("\n");
  std::fflush(stdout);
  std::optional<yr::Till> till;
  std::vector<Station> stations;
  if (o.tills == 0) {
    till.emplace(*company.kit);
    if (!till->ready()) {
      std::fprintf(stderr, "bench_year_generate: the till settings could not be read\n");
      return 1;
    }
  }
  (void)zolt::platform::tables::workAreas().closeAll();  // nothing open for the stations to inherit
  for (int k = 1; k <= o.tills; ++k) {
    const std::optional<Station> s = startTill(o, k);
    if (!s) {
      std::fprintf(stderr, "bench_year_generate: till %d could not be started\n", k);
      return 1;
    }
    stations.push_back(*s);
  }
  const auto stopped = [&](int code, zolt::platform::DayNumber day = 0) {
    if (day) std::fprintf(stderr, "bench_year_generate: a till stopped on %s\n", dates::dtoc(day).c_str());
    for (const Station& s : stations) {
      ::close(s.go);
      ::close(s.report);
      int status = 0;
      ::waitpid(s.pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code = code ? code : 1;
    }
    return code;
  };
  const std::vector<zolt::platform::DayNumber> days = tradingDays();
  long invoices = 0, receipts = 0, sold = 0, fiscalised = 0;
  double tInvoices = 0, tReceipts = 0, tTill = 0, tDayEnd = 0;
  auto month = Clock::now();
  double monthCpu = cpuSeconds();
  // Processor time per kind (goods receipts, invoices, till receipts,
  // day-ends), the tills' summed over their processes.
  double kindCpu[4] = {}, yearCpu[4] = {}, monthStationsCpu = 0;
  double c = cpuSeconds();
  const auto kindDone = [&](int kind) {
    const double now = cpuSeconds();
    kindCpu[kind] += now - c;
    yearCpu[kind] += now - c;
    c = now;
  };
  for (std::size_t i = 0; i < days.size(); ++i) {
    const zolt::platform::DayNumber day = days[i];
    const char sell = 'S';
    for (const Station& s : stations)
      if (!writeAll(s.go, &sell, 1)) return stopped(1, day);
    auto t = Clock::now();
    c = cpuSeconds();
    for (long n = share(v.receipts, i, days.size()); n > 0; --n)
      if (!yr::postReceipt(receipts++, day)) return stopped(1);
    tReceipts += since(t);
    kindDone(0);
    t = Clock::now();
    for (long n = share(v.invoices, i, days.size()); n > 0; --n) {
      ++invoices;
      if (!yr::postInvoice(int(invoices), invoices, day)) return stopped(1);
    }
    tInvoices += since(t);
    kindDone(1);
    if (till) {
      t = Clock::now();
      const long tillToday = share(v.tillReceipts, i, days.size());
      for (long n = tillToday; n > 0; --n)
        if (!till->sell(sold++, day)) return 1;
      tTill += since(t);
      kindDone(2);
      t = Clock::now();
      if (tillToday > 0 && !till->settle()) return 1;
      tDayEnd += since(t);
      (void)zolt::platform::tables::workAreas().closeAll();
      kindDone(3);
    } else {
      (void)zolt::platform::tables::workAreas().closeAll();
      // The day ends when every till has sold its share and settled it.
      fiscalised = 0;
      double dayTill = 0, dayEnd = 0;  // the slowest till's
      for (const Station& s : stations) {
        DayReport r;
        if (!readAll(s.report, &r, sizeof r) || r.failed) return stopped(1, day);
        sold += r.sold;
        fiscalised += r.fiscalised;
        kindCpu[2] += r.tillCpu;
        yearCpu[2] += r.tillCpu;
        kindCpu[3] += r.dayEndCpu;
        yearCpu[3] += r.dayEndCpu;
        monthStationsCpu += r.tillCpu + r.dayEndCpu;
        if (r.tillWall + r.dayEndWall > dayTill + dayEnd) {
          dayTill = r.tillWall;
          dayEnd = r.dayEndWall;
        }
      }
      tTill += dayTill;
      tDayEnd += dayEnd;
      c = cpuSeconds();
    }
    const bool monthEnd = i + 1 == days.size() || dates::toYmd(days[i + 1]).month != dates::toYmd(day).month;
    if (monthEnd) {
      std::printf("%02d/%d: %6ld invoices, %5ld receipts, %7ld till receipts; month %.1f s (cpu %.1f s: invoices %.1f, "
                  "goods receipts %.1f, till %.1f, day-ends %.1f), total %.1f s\n",
                  dates::toYmd(day).month, yr::kYear, invoices, receipts, sold, since(month),
                  cpuSeconds() - monthCpu + monthStationsCpu, kindCpu[1], kindCpu[0], kindCpu[2], kindCpu[3],
                  since(start));
      std::fflush(stdout);
      month = Clock::now();
      monthCpu = cpuSeconds();
      monthStationsCpu = 0;
      for (double& k : kindCpu) k = 0;
    }
  }
  if (const int code = stopped(0); code != 0) {
    std::fprintf(stderr, "bench_year_generate: a till did not end well\n");
    return code;
  }
  if (till) fiscalised = till->fiscalised();
  dates::setToday(0);
  if (invoices > 0 && zolt::invoices::claimNumber(int(invoices), 0).claim == zolt::invoices::Claim::Failed) return 1;
  std::ofstream(company.dir / "YEAR.TXT") << "fraction " << o.fraction << "\ninvoices " << invoices << "\nreceipts "
                                          << receipts << "\ntill " << sold << "\ntills " << o.tills << "\nlast "
                                          << dates::dtos(days.back()) << "\n";
  const char* const per = o.tills > 0 ? " (the slowest till each day)" : "";
  std::printf("generated in %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s%s, day-ends %.1f s%s; "
              "%ld fiscalised\n",
              since(start), tInvoices, tReceipts, tTill, per, tDayEnd, per, fiscalised);
  std::printf("cpu %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s, day-ends %.1f s\n",
              yearCpu[0] + yearCpu[1] + yearCpu[2] + yearCpu[3], yearCpu[1], yearCpu[0], yearCpu[2], yearCpu[3]);
  return 0;
}
