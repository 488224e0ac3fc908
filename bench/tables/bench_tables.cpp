// bench_tables.cpp - the table engine (DBF + NTX through a work area) against
// SQLite (in-process, same data, same folder) on the operations the programs
// lean on, each run once per engine; the pairs and their ratio are printed at
// the end:
//   Fill              1,000,000 appends to a table without indexes (SQLite: one transaction)
//   IndexBuild        an index over 1,000,000 C(10) keys; the page faults
//                     and system CPU of the build are printed as well
//   IndexBuild00      the same over 1,000,000 code-like C(10) keys that all
//                     begin "00" followed by eight digits (many keys share
//                     their first eight bytes, some are duplicates)
//   Seek              1,000,000 random seeks that read nothing but the index
//                     (SQLite: SELECT rowid ... WHERE key = ?, answered from the index alone)
//   IndexScan         a walk of all records in index order that reads no field
//                     (SQLite: SELECT rowid FROM t ORDER BY key, index only)
//   AppendTwoIndexes  200,000 appends with two indexes kept current, exclusive,
//                     then the table closed (SQLite: one transaction); the second
//                     index is built untimed; the user CPU of both is printed
//                     as well (the system time is mostly first touches of new
//                     memory, which vary from run to run with the machine)
//   SharedAppend      100,000 appends with two indexes, opened shared, each under
//                     its own append and record locks (SQLite: one transaction
//                     per row); the user CPU of both is printed as well
//
// SQLite gets its fastest fair use: prepared statements reused, WAL,
// synchronous=OFF (the engine does not sync either unless asked to commit) and
// a 128 MB page cache (the most the engine caches for two exclusively opened
// indexes), so both measure the same work with the same memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/syscall_marks.h"
#include "zolt/core/platform/tables/workarea.h"

namespace tables = zolt::platform::tables;
using zolt::platform::Value;

namespace {

constexpr std::size_t kRows = 1'000'000;
constexpr std::size_t kSeeks = 1'000'000;
constexpr std::size_t kAppends = 200'000;
constexpr std::size_t kFill = 1'000'000;
constexpr std::size_t kSharedAppends = 100'000;

double userSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
}

// Page faults and system CPU of a stretch of work, for the counters.
struct Usage {
  rusage at{};
  Usage() { getrusage(RUSAGE_SELF, &at); }
  void report(benchmark::State& st) const {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    st.counters["faults"] = double(now.ru_minflt - at.ru_minflt + now.ru_majflt - at.ru_majflt);
    st.counters["sys_ms"] = (secs(now.ru_stime) - secs(at.ru_stime)) * 1000;
  }
};

struct Data {
  std::filesystem::path dir;
  std::vector<std::string> keys;  // record i+1 has keys[i]
  std::vector<std::string> codes;  // "00" and eight digits, for the second table
  std::vector<std::string> probes;
  std::vector<std::string> newKeys;
};

Data& data() {
  static Data d = [] {
    Data x;
    x.dir = std::filesystem::temp_directory_path() / ("zolt_bench_tables_" + std::to_string(::getpid()));
    std::filesystem::remove_all(x.dir);
    std::filesystem::create_directories(x.dir);
    std::mt19937_64 rng(20261214);
    auto key = [&] {
      static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      std::string k(10, ' ');
      for (char& c : k) c = abc[rng() % 36];
      return k;
    };
    for (std::size_t i = 0; i < kRows; ++i) x.keys.push_back(key());
    for (std::size_t i = 0; i < kRows; ++i) {
      std::string k = "00";
      for (int j = 0; j < 8; ++j) k += char('0' + rng() % 10);
      x.codes.push_back(k);
    }
    for (std::size_t i = 0; i < kSeeks; ++i) x.probes.push_back(x.keys[rng() % kRows]);
    for (std::size_t i = 0; i < kAppends + kSharedAppends; ++i) x.newKeys.push_back(key());
    return x;
  }();
  return d;
}

std::string path(const char* name) { return (data().dir / name).string(); }

void check(const tables::Status& s, benchmark::State& st) {
  if (!s.isOk()) st.SkipWithError(s.message().c_str());
}

// ------------------------------------------------------------ our engine

// A table of kRows records KEY C(10), NUM N(10), written in one go.
void makeTable(const std::string& p, const std::vector<std::string>& keys) {
  (void)tables::DbfTable::create(p, {{"KEY", 'C', 10, 0}, {"NUM", 'N', 10, 0}}, true);
  tables::DbfTable t;
  (void)t.open(p, tables::lock::Share::Exclusive);
  std::string all;
  all.reserve(kRows * t.recordLength() + 1);
  char num[16];
  for (std::size_t i = 0; i < kRows; ++i) {
    std::snprintf(num, sizeof num, "%10zu", i + 1);
    all += ' ';
    all += keys[i];
    all += num;
  }
  all += '\x1A';
  (void)t.file().write(all.data(), all.size(), t.headerLength());
  (void)t.recount();
  (void)t.writeHeader();
}

struct Ours {
  tables::WorkAreas areas;
  tables::WorkArea& w() { return areas.current(); }
};

Ours& ours() {
  static Ours o;
  return o;
}

void Ours_Fill(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    check(tables::DbfTable::create(path("f.dbf"), {{"KEY", 'C', 10, 0}, {"NUM", 'N', 10, 0}}, true), st);
    st.ResumeTiming();
    check(ours().areas.use(path("f.dbf"), {.share = tables::lock::Share::Exclusive}), st);
    tables::WorkArea& w = ours().w();
    for (std::size_t i = 0; i < kFill; ++i) {
      (void)w.appendBlank();
      (void)w.replace(0, Value::character(data().keys[i]));
      (void)w.replace(1, Value::number(double(i + 1)));
    }
    check(ours().areas.closeAll(), st);
  }
}

void oursIndexBuild(benchmark::State& st, const char* table, const std::vector<std::string>& keys) {
  makeTable(path(table), keys);
  const std::string ntx = path(table).substr(0, path(table).size() - 4) + "_key.ntx";
  for (auto _ : st) {
    const Usage u;
    check(ours().areas.use(path(table), {.share = tables::lock::Share::Exclusive}), st);
    check(ours().w().createIndex(ntx, "KEY"), st);
    u.report(st);
  }
}

void Ours_IndexBuild(benchmark::State& st) { oursIndexBuild(st, "t.dbf", data().keys); }
// The first table is opened again with its index: the later operations use it.
void Ours_IndexBuild00(benchmark::State& st) {
  oursIndexBuild(st, "t00.dbf", data().codes);
  if (!std::filesystem::exists(path("t_key.ntx"))) return;  // run alone
  check(ours().areas.use(path("t.dbf"), {.share = tables::lock::Share::Exclusive}), st);
  check(ours().w().openIndex(path("t_key.ntx")), st);
}

void Ours_Seek(benchmark::State& st) {
  std::size_t found = 0;
  for (auto _ : st)
    for (const auto& k : data().probes) {
      (void)ours().w().seek(Value::character(k));
      found += ours().w().found();
    }
  if (found != kSeeks) st.SkipWithError("a key was not found");
}

void Ours_IndexScan(benchmark::State& st) {
  std::size_t n = 0;
  for (auto _ : st) {
    tables::WorkArea& w = ours().w();
    for (check(w.goTop(), st); !w.eof(); (void)w.skip()) ++n;
  }
  if (n != kRows) st.SkipWithError("rows missing");
}

void Ours_AppendTwoIndexes(benchmark::State& st) {
  tables::WorkArea& w = ours().w();
  double user = 0;
  for (auto _ : st) {
    st.PauseTiming();
    check(w.createIndex(path("t_num.ntx"), "NUM", {.additive = true}), st);
    st.ResumeTiming();
    const double u0 = userSeconds();
    for (std::size_t i = 0; i < kAppends; ++i) {
      (void)w.appendBlank();
      (void)w.replace(0, Value::character(data().newKeys[i]));
      (void)w.replace(1, Value::number(double(kRows + i + 1)));
    }
    // Everything written to the files, not synced: what SQLite's COMMIT does
    // with synchronous=OFF (commit() would also sync the table).
    check(ours().areas.closeAll(), st);
    user = userSeconds() - u0;
  }
  st.counters["user_s"] = user;
}

void Ours_SharedAppend(benchmark::State& st) {
  check(ours().areas.use(path("t.dbf")), st);
  tables::WorkArea& w = ours().w();
  check(w.openIndex(path("t_key.ntx")), st);
  check(w.openIndex(path("t_num.ntx")), st);
  double user = 0;
  for (auto _ : st) {
    const double u0 = userSeconds();
    for (std::size_t i = 0; i < kSharedAppends; ++i) {
      zolt::bench::marks::begin();
      (void)w.appendBlank();
      (void)w.replace(0, Value::character(data().newKeys[kAppends + i]));
      (void)w.replace(1, Value::number(double(kRows + kAppends + i + 1)));
      (void)w.unlock();
      zolt::bench::marks::end();
    }
    user = userSeconds() - u0;
  }
  st.counters["user_s"] = user;
  check(ours().areas.closeAll(), st);
}

// ------------------------------------------------------------ SQLite

sqlite3*& db() {
  static sqlite3* h = nullptr;
  return h;
}

void exec(const char* sql, benchmark::State& st) {
  char* err = nullptr;
  if (sqlite3_exec(db(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
    st.SkipWithError(err ? err : "sqlite error");
    sqlite3_free(err);
  }
}

constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-131072;";

void Sqlite_Fill(benchmark::State& st) {
  std::filesystem::remove(path("f.sqlite"));
  sqlite3* f = nullptr;
  for (auto _ : st) {
    sqlite3_open(path("f.sqlite").c_str(), &f);
    sqlite3_exec(f, kPragmas, nullptr, nullptr, nullptr);
    sqlite3_exec(f, "CREATE TABLE t(key TEXT, num INTEGER); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(f, "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
    for (std::size_t i = 0; i < kFill; ++i) {
      sqlite3_bind_text(ins, 1, data().keys[i].data(), 10, SQLITE_STATIC);
      sqlite3_bind_int64(ins, 2, std::int64_t(i + 1));
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (sqlite3_exec(f, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) st.SkipWithError("commit failed");
    sqlite3_close(f);
  }
}

void sqliteIndexBuild(benchmark::State& st, const char* file, const std::vector<std::string>& keys) {
  std::filesystem::remove(path(file));
  sqlite3_open(path(file).c_str(), &db());
  exec(kPragmas, st);
  exec("CREATE TABLE t(key TEXT, num INTEGER); BEGIN", st);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db(), "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
  for (std::size_t i = 0; i < kRows; ++i) {
    sqlite3_bind_text(ins, 1, keys[i].data(), 10, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 2, std::int64_t(i + 1));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec("COMMIT", st);
  for (auto _ : st) {
    const Usage u;
    exec("CREATE INDEX t_key ON t(key)", st);
    u.report(st);
  }
}

// The codes' database is closed again: the later operations use the first one.
void Sqlite_IndexBuild00(benchmark::State& st) {
  sqliteIndexBuild(st, "t00.sqlite", data().codes);
  sqlite3_close(db());
  db() = nullptr;
}
void Sqlite_IndexBuild(benchmark::State& st) { sqliteIndexBuild(st, "t.sqlite", data().keys); }

void Sqlite_Seek(benchmark::State& st) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db(), "SELECT rowid FROM t WHERE key = ? LIMIT 1", -1, &q, nullptr);
  std::size_t found = 0;
  for (auto _ : st)
    for (const auto& k : data().probes) {
      sqlite3_bind_text(q, 1, k.data(), 10, SQLITE_STATIC);
      if (sqlite3_step(q) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(q, 0));
        ++found;
      }
      sqlite3_reset(q);
    }
  sqlite3_finalize(q);
  if (found != kSeeks) st.SkipWithError("a key was not found");
}

void Sqlite_IndexScan(benchmark::State& st) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db(), "SELECT rowid FROM t ORDER BY key", -1, &q, nullptr);
  std::size_t n = 0;
  for (auto _ : st) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(q, 0));
      ++n;
    }
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  if (n != kRows) st.SkipWithError("rows missing");
}

void Sqlite_AppendTwoIndexes(benchmark::State& st) {
  exec("CREATE INDEX t_num ON t(num)", st);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db(), "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
  double user = 0;
  for (auto _ : st) {
    const double u0 = userSeconds();
    exec("BEGIN", st);
    for (std::size_t i = 0; i < kAppends; ++i) {
      sqlite3_bind_text(ins, 1, data().newKeys[i].data(), 10, SQLITE_STATIC);
      sqlite3_bind_int64(ins, 2, std::int64_t(kRows + i + 1));
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    exec("COMMIT", st);
    user = userSeconds() - u0;
  }
  st.counters["user_s"] = user;
  sqlite3_finalize(ins);
}

void Sqlite_SharedAppend(benchmark::State& st) {
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db(), "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db(), "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db(), "COMMIT", -1, &commit, nullptr);
  double user = 0;
  for (auto _ : st) {
    const double u0 = userSeconds();
    for (std::size_t i = 0; i < kSharedAppends; ++i) {
      sqlite3_step(begin);
      sqlite3_reset(begin);
      sqlite3_bind_text(ins, 1, data().newKeys[kAppends + i].data(), 10, SQLITE_STATIC);
      sqlite3_bind_int64(ins, 2, std::int64_t(kRows + kAppends + i + 1));
      sqlite3_step(ins);
      sqlite3_reset(ins);
      if (sqlite3_step(commit) != SQLITE_DONE) st.SkipWithError("commit failed");
      sqlite3_reset(commit);
    }
    user = userSeconds() - u0;
  }
  st.counters["user_s"] = user;
  sqlite3_finalize(ins);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_close(db());
}

// Each benchmark runs once: the operations are large and change the data.
#define ONCE(f) BENCHMARK(f)->Iterations(1)->Unit(benchmark::kMillisecond)
ONCE(Ours_Fill);
ONCE(Sqlite_Fill);
ONCE(Ours_IndexBuild);
ONCE(Sqlite_IndexBuild00);
ONCE(Sqlite_IndexBuild);
ONCE(Ours_IndexBuild00);
ONCE(Ours_Seek);
ONCE(Sqlite_Seek);
ONCE(Ours_IndexScan);
ONCE(Sqlite_IndexScan);
ONCE(Ours_AppendTwoIndexes);
ONCE(Sqlite_AppendTwoIndexes);
ONCE(Ours_SharedAppend);
ONCE(Sqlite_SharedAppend);

// Collects the times so the pairs can be printed side by side.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      ms[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
      auto u = r.counters.find("user_s");
      if (u != r.counters.end()) user[r.benchmark_name()] = u->second.value;
      auto f = r.counters.find("faults");
      auto sys = r.counters.find("sys_ms");
      if (f != r.counters.end() && sys != r.counters.end())
        faults[r.benchmark_name()] = {f->second.value, sys->second.value};
    }
  }
  std::map<std::string, double> ms, cpu, user;
  std::map<std::string, std::pair<double, double>> faults;  // count, system ms
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (zolt::bench::refuseUnknownArguments(argc, argv)) return 2;
  PairReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Wall time, and the CPU time of the benchmark thread (the fairer figure on a busy machine).
  std::printf("\n%-20s %12s %12s %8s %12s %12s %8s\n", "operation", "ours ms", "sqlite ms", "ratio", "ours cpu",
              "sqlite cpu", "ratio");
  for (const char* op : {"Fill", "IndexBuild", "IndexBuild00", "Seek", "IndexScan", "AppendTwoIndexes", "SharedAppend"}) {
    const std::string ours = std::string("Ours_") + op + "/iterations:1";
    const std::string theirs = std::string("Sqlite_") + op + "/iterations:1";
    auto o = rep.ms.find(ours);
    auto s = rep.ms.find(theirs);
    if (o == rep.ms.end() || s == rep.ms.end()) continue;
    const double oc = rep.cpu[ours], sc = rep.cpu[theirs];
    std::printf("%-20s %12.1f %12.1f %8.2f %12.1f %12.1f %8.2f\n", op, o->second, s->second, o->second / s->second, oc,
                sc, oc / sc);
    if (rep.user.count(ours) && rep.user.count(theirs))
      std::printf("%-20s %12.1f %12.1f %8.2f\n", "  user CPU ms", rep.user[ours] * 1000, rep.user[theirs] * 1000,
                  rep.user[ours] / rep.user[theirs]);
    if (rep.faults.count(ours) && rep.faults.count(theirs))
      std::printf("%-20s %12.0f %12.0f %8s %12.1f %12.1f\n", "  faults, sys ms", rep.faults[ours].first,
                  rep.faults[theirs].first, "", rep.faults[ours].second, rep.faults[theirs].second);
  }
  std::filesystem::remove_all(data().dir);
  benchmark::Shutdown();
  return 0;
}
