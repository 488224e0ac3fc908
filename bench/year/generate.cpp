// generate.cpp - bench_year_generate <folder> <fraction> [--syncs] [--tills N] [--desks N]:
// writes a company with a year of trading into <folder> (made when missing,
// which must not hold a company yet): at fraction 1 50,000 invoices, 5,000
// goods receipts and 300,000 till receipts over the trading days (Monday to
// Saturday) of the year, each day's goods receipts first, then its
// invoices, then the till's receipts and their day-end. Prints the time of
// each month and of the whole; the folder is kept for bench_year.
//
// With --tills N the shop trades as it would with N tills: each till is a
// station of its own (folder KASA<k>, its own till number and fiscal
// folder) run by a process of its own beside the back office; each sells
// its share of the day's receipts and settles its own day. With --desks N
// the day's invoices are posted from N back-office stations (the first on
// "DBF2", which also takes the goods receipts over, the others in folders
// URED<k>), each a process of its own taking its share of the numbers. The
// processes keep in step day by day. Without either one process does all
// on the back office's station "DBF2".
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
using zolt::platform::DayNumber;

namespace {

// The trading days of the year.
std::vector<DayNumber> tradingDays() {
  std::vector<DayNumber> out;
  for (DayNumber d = dates::fromYmd(yr::kYear, 1, 2); d <= dates::fromYmd(yr::kYear, 12, 31); ++d)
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

// The kinds of work timed: goods receipts, invoices, till receipts, day-ends.
enum Kind { kReceipts, kInvoices, kTill, kDayEnds, kKinds };

struct Options {
  std::string folder;
  double fraction = 0;
  bool syncs = false;
  int tills = 0, desks = 1;  // tills 0: the back office sells too
  // A station's process started by the back office: 't' a till, 'd' a
  // desk, its number and the pipes to the back office.
  char role = 0;
  int station = 0, report = -1, go = -1;
};

// A number written in full ("0.05"), not a word that reads as 0.
std::optional<double> number(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') return std::nullopt;
  return v;
}

// The command line; nothing when it is not understood (an unknown option,
// or one such as --help where the folder or the fraction belongs).
std::optional<Options> parse(int argc, char** argv) {
  if (argc < 3 || argv[1][0] == '-') return std::nullopt;
  Options o;
  o.folder = argv[1];
  const std::optional<double> fraction = number(argv[2]);
  if (!fraction) return std::nullopt;
  o.fraction = *fraction;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--syncs") o.syncs = true;
    else if (a == "--tills" && i + 1 < argc) o.tills = std::atoi(argv[++i]);
    else if (a == "--desks" && i + 1 < argc) o.desks = std::atoi(argv[++i]);
    else if (a == "--station" && i + 4 < argc) {  // from the back office, not by hand
      o.role = argv[++i][0];
      o.station = std::atoi(argv[++i]);
      o.report = std::atoi(argv[++i]);
      o.go = std::atoi(argv[++i]);
    } else return std::nullopt;
  }
  // One-character station numbers: the back office 1, tills and desks after it.
  if (o.tills < 0 || o.desks < 1 || o.tills + o.desks > 9) return std::nullopt;
  return o;
}

// A month's elapsed time and the documents it held (invoices, goods
// receipts and till receipts).
struct Month {
  double seconds;
  long documents;
};

// Whether the year's work per document grows: the last three months against
// the first three, as they took and per document (the months differ in
// trading days, so in documents).
void printGrowth(const std::vector<Month>& months) {
  if (months.size() < 6) return;
  Month first{}, last{};
  for (std::size_t i = 0; i < 3; ++i) {
    first.seconds += months[i].seconds, first.documents += months[i].documents;
    last.seconds += months[months.size() - 3 + i].seconds, last.documents += months[months.size() - 3 + i].documents;
  }
  if (first.seconds <= 0 || first.documents <= 0 || last.documents <= 0) return;
  const double raw = last.seconds / first.seconds;
  std::printf("last three months against the first three: %.3f as they took, %.3f per document (%ld and %ld documents)\n",
              raw, raw * double(first.documents) / double(last.documents), last.documents, first.documents);
}

int tillNumber(int till) { return 1 + till; }
int deskNumber(const Options& o, int desk) { return o.tills + desk; }

// What a station did on a day, sent to the back office when its day is done.
struct DayReport {
  double cpu[kKinds] = {}, wall[kKinds] = {};
  long sold = 0, fiscalised = 0;
  long waits = 0;     // timed waits for another station's lock, so far
  long repeated = 0;  // postings saved again after a refusal, so far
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

// A wait for another station's lock that goes on is not taken for a
// program stuck on a question.
void waitForLocks(yr::Company& company) {
  company.kit->backend().setIdleLimit(std::chrono::hours(24 * 365));
}

// Times one kind of work into a day's report.
class Timer {
 public:
  explicit Timer(DayReport& r) : r_(r) {}
  template <class F>
  bool operator()(Kind k, F&& work) {
    const auto t = Clock::now();
    const double c = cpuSeconds();
    const bool ok = work();
    r_.wall[k] += since(t);
    r_.cpu[k] += cpuSeconds() - c;
    return ok;
  }

 private:
  DayReport& r_;
};

// The day's work of each station.
struct Year {
  const Options& o;
  yr::Volume v = yr::volumeOf(o.fraction);
  std::vector<DayNumber> days = tradingDays();
  long invoicesBefore = 0;  // numbers taken on the days before
  long receipts = 0, sold = 0;

  // The invoices of day `i` numbered for desk `desk`: every desks-th number of the day's.
  bool invoices(std::size_t i, int desk) {
    const long today = share(v.invoices, i, days.size());
    for (long n = desk - 1; n < today; n += o.desks)
      if (!yr::postInvoice(int(invoicesBefore + n + 1), invoicesBefore + n + 1, days[i])) return false;
    return true;
  }
  void dayDone(std::size_t i) { invoicesBefore += share(v.invoices, i, days.size()); }

  // Till `till`'s share of the day's receipts (all of them for till 0), sold
  // and settled.
  bool sell(yr::Till& t, std::size_t i, int till, Timer& time, DayReport& r) {
    const long all = share(v.tillReceipts, i, days.size());
    const long today = till == 0 ? all : share(all, std::size_t(till - 1), std::size_t(o.tills));
    const int every = std::max(1, o.tills), offset = std::max(0, till - 1);
    r.sold = today;
    if (!time(kTill, [&] {
          for (long n = 0; n < today; ++n, ++sold)
            if (!t.sell(sold * every + offset, days[i])) return false;
          return true;
        }))
      return false;
    const bool settled = time(kDayEnds, [&] { return today == 0 || t.settle(); });
    (void)zolt::platform::tables::workAreas().closeAll();
    r.fiscalised = t.fiscalised();
    return settled;
  }
};

// A station's year: each day, when the back office says so, its share of
// the day's work, then word back.
int runStation(const Options& o) {
  yr::Company company(o.folder);
  waitForLocks(company);
  std::optional<SyncsDeferredUntilDone> deferred;
  if (!o.syncs) deferred.emplace();
  zolt::core::setSoleWriterGenerating(true);
  const std::string station = o.role == 't' ? yr::tillStation(o.station) : yr::deskStation(o.station);
  if (!company.open(station)) {
    std::fprintf(stderr, "bench_year_generate: station %s could not be opened\n", station.c_str());
    return 1;
  }
  std::optional<yr::Till> till;
  if (o.role == 't') till.emplace(*company.kit);
  Year year{o};
  char word = 0;
  for (std::size_t i = 0; i < year.days.size(); ++i) {
    if (!readAll(o.go, &word, 1)) return 1;  // the day begins
    DayReport r;
    Timer time(r);
    try {
      const bool ok = till ? till->ready() && year.sell(*till, i, o.station, time, r)
                           : time(kInvoices, [&] { return year.invoices(i, o.station); });
      r.failed = ok ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_year_generate: %s, %s: %s\n%s\n", station.c_str(), dates::dtoc(year.days[i]).c_str(),
                   e.what(), company.kit->dump().c_str());
      r.failed = 1;
    }
    (void)zolt::platform::tables::workAreas().closeAll();
    year.dayDone(i);
    r.waits = company.kit->backend().timedWaits();
    r.repeated = yr::repeatedPostings();
    if (!writeAll(o.report, &r, sizeof r) || r.failed) return 1;
  }
  return 0;
}

// A started station: its process and its two pipes.
struct Station {
  pid_t pid = -1;
  int report = -1, go = -1;
};

std::optional<Station> start(const Options& o, char role, int number) {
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
    std::vector<std::string> args = {"bench_year_generate", o.folder, std::to_string(o.fraction), "--tills",
                                     std::to_string(o.tills), "--desks", std::to_string(o.desks)};
    if (o.syncs) args.push_back("--syncs");
    for (const std::string& a : {std::string("--station"), std::string(1, role), std::to_string(number),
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
                 "usage: bench_year_generate <folder> <fraction of the year's volume, e.g. 0.1> [--syncs] [--tills N] "
                 "[--desks N]\n");
    const bool help = std::any_of(argv + 1, argv + argc, [](const char* a) {
      return std::string(a) == "--help" || std::string(a) == "-h";
    });
    return help ? 0 : 2;
  }
  const Options& o = *parsed;
  if (o.fraction <= 0 || o.fraction > 1) {
    std::fprintf(stderr, "bench_year_generate: the fraction is a number above 0 and at most 1\n");
    return 2;
  }
  if (o.role) return runStation(o);
  yr::Company company(o.folder);
  waitForLocks(company);
  if (company.exists()) {
    std::fprintf(stderr, "bench_year_generate: %s holds a company already\n", o.folder.c_str());
    return 2;
  }
  const auto began = Clock::now();
  std::optional<SyncsDeferredUntilDone> deferred;
  if (!o.syncs) deferred.emplace();
  zolt::core::setSoleWriterGenerating(true);
  bool made = company.create();
  for (int k = 1; made && k <= o.tills; ++k) made = company.createStation(yr::tillStation(k), tillNumber(k));
  for (int k = 2; made && k <= o.desks; ++k) made = company.createStation(yr::deskStation(k), deskNumber(o, k));
  if (!made || !company.open()) {
    std::fprintf(stderr, "bench_year_generate: the company could not be made\n");
    return 1;
  }
  Year year{o};
  std::printf("company %s: %ld invoices, %ld goods receipts, %ld till receipts (fraction %.3f)%s", o.folder.c_str(),
              year.v.invoices, year.v.receipts, year.v.tillReceipts, o.fraction,
              o.syncs ? ", every sync written" : "");
  if (o.tills > 0 || o.desks > 1)
    std::printf("; %d till(s) and %d back-office station(s), each a process of its own", o.tills, o.desks);
  std::printf("\n");
  std::fflush(stdout);
  std::optional<yr::Till> till;
  if (o.tills == 0) {
    till.emplace(*company.kit);
    if (!till->ready()) {
      std::fprintf(stderr, "bench_year_generate: the till settings could not be read\n");
      return 1;
    }
  }
  (void)zolt::platform::tables::workAreas().closeAll();  // nothing open for the stations to inherit
  std::vector<Station> stations;
  const auto started = [&](char role, int number) {
    const std::optional<Station> s = start(o, role, number);
    if (s) stations.push_back(*s);
    return s.has_value();
  };
  for (int k = 1; k <= o.tills; ++k)
    if (!started('t', k)) return 1;
  for (int k = 2; k <= o.desks; ++k)
    if (!started('d', k)) return 1;
  const auto stopped = [&](int code, DayNumber day = 0) {
    if (day) std::fprintf(stderr, "bench_year_generate: a station stopped on %s\n", dates::dtoc(day).c_str());
    for (const Station& s : stations) {
      ::close(s.go);
      ::close(s.report);
      int status = 0;
      ::waitpid(s.pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code = code ? code : 1;
    }
    return code;
  };
  long fiscalised = 0, waits = 0, repeated = 0;
  // Per kind: the elapsed time of the slowest station each day, and the
  // processor time of all stations (month and year).
  double wall[kKinds] = {}, monthCpu[kKinds] = {}, yearCpu[kKinds] = {};
  auto month = Clock::now();
  std::vector<Month> months;
  long documentsBefore = 0;
  for (std::size_t i = 0; i < year.days.size(); ++i) {
    const DayNumber day = year.days[i];
    const char go = 1;
    for (const Station& s : stations)
      if (!writeAll(s.go, &go, 1)) return stopped(1, day);
    DayReport mine;
    Timer time(mine);
    bool ok = time(kReceipts, [&] {
      for (long n = share(year.v.receipts, i, year.days.size()); n > 0; --n)
        if (!yr::postReceipt(year.receipts++, day)) return false;
      return true;
    });
    ok = ok && time(kInvoices, [&] { return year.invoices(i, 1); });
    if (ok && till) ok = year.sell(*till, i, 0, time, mine);
    (void)zolt::platform::tables::workAreas().closeAll();
    if (!ok) return stopped(1, day);
    year.dayDone(i);
    // The day ends when every station has done its share.
    std::vector<DayReport> reports = {mine};
    for (const Station& s : stations) {
      DayReport r;
      if (!readAll(s.report, &r, sizeof r) || r.failed) return stopped(1, day);
      reports.push_back(r);
    }
    if (!till) fiscalised = 0;
    waits = company.kit->backend().timedWaits();
    repeated = yr::repeatedPostings();
    for (const DayReport& r : reports) {
      if (&r != &reports.front()) {
        waits += r.waits;
        repeated += r.repeated;
      }
      if (!till) year.sold += r.sold;
      if (!till) fiscalised += r.fiscalised;
      for (int k = 0; k < kKinds; ++k) {
        monthCpu[k] += r.cpu[k];
        yearCpu[k] += r.cpu[k];
      }
    }
    for (int k = 0; k < kKinds; ++k) {
      double slowest = 0;
      for (const DayReport& r : reports) slowest = std::max(slowest, r.wall[k]);
      wall[k] += slowest;
    }
    const bool monthEnd =
        i + 1 == year.days.size() || dates::toYmd(year.days[i + 1]).month != dates::toYmd(day).month;
    if (monthEnd) {
      const double took = since(month);
      const long documents = year.invoicesBefore + year.receipts + year.sold;
      months.push_back({took, documents - documentsBefore});
      documentsBefore = documents;
      std::printf("%02d/%d: %6ld invoices, %5ld receipts, %7ld till receipts; month %.2f s (cpu %.2f s: invoices %.2f, "
                  "goods receipts %.2f, till %.2f, day-ends %.2f), total %.1f s\n",
                  dates::toYmd(day).month, yr::kYear, year.invoicesBefore, year.receipts, year.sold, took,
                  monthCpu[0] + monthCpu[1] + monthCpu[2] + monthCpu[3], monthCpu[kInvoices], monthCpu[kReceipts],
                  monthCpu[kTill], monthCpu[kDayEnds], since(began));
      std::fflush(stdout);
      month = Clock::now();
      for (double& k : monthCpu) k = 0;
    }
  }
  if (const int code = stopped(0); code != 0) {
    std::fprintf(stderr, "bench_year_generate: a station did not end well\n");
    return code;
  }
  if (till) fiscalised = till->fiscalised();
  dates::setToday(0);
  const long invoices = year.invoicesBefore;
  if (invoices > 0 && zolt::invoices::claimNumber(int(invoices), 0).claim == zolt::invoices::Claim::Failed) return 1;
  std::ofstream(company.dir / "YEAR.TXT") << "fraction " << o.fraction << "\ninvoices " << invoices << "\nreceipts "
                                          << year.receipts << "\ntill " << year.sold << "\ntills " << o.tills
                                          << "\ndesks " << o.desks << "\nlast " << dates::dtos(year.days.back())
                                          << "\n";
  const char* const per = stations.empty() ? "" : " (the slowest station each day)";
  std::printf("generated in %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s, day-ends %.1f s%s; "
              "%ld fiscalised\n",
              since(began), wall[kInvoices], wall[kReceipts], wall[kTill], wall[kDayEnds], per, fiscalised);
  printGrowth(months);
  std::printf("waits for another station's lock: %ld; postings saved again after a refusal: %ld\n", waits, repeated);
  std::printf("cpu %.1f s: invoices %.1f s, goods receipts %.1f s, till receipts %.1f s, day-ends %.1f s\n",
              yearCpu[0] + yearCpu[1] + yearCpu[2] + yearCpu[3], yearCpu[kInvoices], yearCpu[kReceipts],
              yearCpu[kTill], yearCpu[kDayEnds]);
  return 0;
}
