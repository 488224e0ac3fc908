// worker_main.cpp - a small second station for the concurrency tests.
//
// The tests start several copies of this program on one folder:
//   tables_worker trylock <file> <start> <length> <r|w>      exit 0 granted, 3 refused
//   tables_worker append <dbf> <count> <tag> [<ntx>...]       appends <count> records
//                 SIFRA = tag + number, BR = number, each under the append and record locks
//   tables_worker counter <dbf> <times>                       adds 1 to BROJ of record 1,
//                 <times> times, each under the record lock
//   tables_worker appendforever <dbf> [<ntx>...]              appends until killed
//   tables_worker batch <dbf> <count> <tag> <run> [<ntx>...]  appends as `append` does, but
//                 <run> records at a time under the file lock with the indexes held
//   tables_worker batchforever <dbf> [<ntx>...]               so, runs of 50, until killed
//   tables_worker appendkill <dbf> <count> <n> [<ntx>...]     appends as `append` does (tag "K"),
//                 killing itself (SIGKILL) just before its nth writing file call
//   tables_worker packkill <dbf> <n> [<ntx>...]               packs the table opened exclusively,
//                 killing itself so
//   tables_worker zapkill <dbf> <n> <x|s> [<ntx>...]          empties the table (zap), opened
//                 exclusively (x) or shared under the file lock (s), killing itself so
//   tables_worker appendhold <dbf> <count> <flag>             appends as `append` does, then
//                 creates the file <flag> and waits, the table open, until killed
//   tables_worker appendtell <dbf> <progress>                 appends as `append` does until
//                 killed, after each unlock writing the number unlocked so far to <progress>
// (Writing calls: write, truncate, sync, rename, delete; the first is number 1.)
// Locks that conflict are retried at once (the stations are busy, not gone).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zolt/core/platform/tables/lock.h"
#include "zolt/core/platform/tables/workarea.h"

namespace tables = zolt::platform::tables;
using zolt::platform::Value;

namespace {

int tryLockCommand(int argc, char** argv) {
  if (argc != 6) return 2;
  tables::File f;
  if (!f.open(argv[2], tables::OpenMode::ReadWrite).isOk()) return 2;
  tables::lock::Region r{std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10)};
  tables::Status s = tables::lock::tryLock(f, r, argv[5][0] == 'r' ? tables::LockKind::Read : tables::LockKind::Write);
  if (s.isOk()) return 0;
  return s.code() == tables::Code::LockConflict ? 3 : 2;
}

// Repeats `op` while another station holds the lock.
template <typename Op>
tables::Status retry(Op op) {
  for (;;) {
    tables::Status s = op();
    if (s.code() != tables::Code::LockConflict) return s;
    ::usleep(50);
  }
}

// The file layer of a process that is killed just before its nth writing call.
struct KillAt {
  static inline long at = -1, calls = 0;
  static void step() {
    if (at >= 0 && ++calls == at) ::raise(SIGKILL);
  }
  static tables::FileMethods methods() {
    tables::FileMethods m = tables::posixFileMethods();
    m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) {
      return step(), tables::posixFileMethods().pwrite(fd, b, l, o);
    };
    m.truncate = [](int fd, std::uint64_t n) { return step(), tables::posixFileMethods().truncate(fd, n); };
    m.sync = [](int fd) { return step(), tables::posixFileMethods().sync(fd); };
    m.rename = [](const char* a, const char* b) { return step(), tables::posixFileMethods().rename(a, b); };
    m.unlink = [](const char* a) { return step(), tables::posixFileMethods().unlink(a); };
    return m;
  }
};

int fail(const tables::Status& s) {
  std::fprintf(stderr, "worker: %s\n", s.message().c_str());
  return 1;
}

// Opens the table shared in area 1 with the given indexes.
tables::Status openTable(tables::WorkAreas& areas, int argc, char** argv, int firstIndex) {
  ZOLT_TRY(areas.use(argv[2]));
  for (int i = firstIndex; i < argc; ++i) ZOLT_TRY(areas.current().openIndex(argv[i]));
  return tables::Status::ok();
}

// Fills the record just appended: SIFRA = tag + number, BR = number.
tables::Status fill(tables::WorkArea& w, const std::string& tag, long i) {
  char key[24];
  std::snprintf(key, sizeof key, "%06ld", i);
  ZOLT_TRY(w.replace("SIFRA", Value::character(tag + key)));
  return w.replace("BR", Value::number(double(i)));
}

// Appends record by record under the append and record locks, or (batched)
// in runs under the file lock with the indexes held.
int appendCommand(int argc, char** argv, bool forever, bool batched) {
  tables::WorkAreas areas;
  tables::Status s = openTable(areas, argc, argv, forever ? 3 : batched ? 6 : 5);
  if (!s.isOk()) return fail(s);
  tables::WorkArea& w = areas.current();
  const long count = forever ? -1 : std::strtol(argv[3], nullptr, 10);
  const std::string tag = forever ? "K" : argv[4];
  const long run = !batched ? 1 : forever ? 50 : std::strtol(argv[5], nullptr, 10);
  for (long i = 1; count < 0 || i <= count;) {
    if (batched && !(s = retry([&] { return w.lockFile(); })).isOk()) return fail(s);
    if (batched && !(s = retry([&] { return w.holdForBatch(); })).isOk()) return fail(s);
    for (long k = 0; k < run && (count < 0 || i <= count); ++k, ++i) {
      if (!(s = retry([&] { return w.appendBlank(); })).isOk()) return fail(s);
      if (!(s = fill(w, tag, i)).isOk()) return fail(s);
      if (!batched && !(s = w.unlock()).isOk()) return fail(s);
    }
    if (batched && !(s = w.unlock()).isOk()) return fail(s);
  }
  return 0;
}

// Appends under the killing file layer, put in place once the table is open
// (so the table works as in the programs, its header count stored through the map).
int appendKillCommand(int argc, char** argv) {
  tables::WorkAreas areas;
  tables::Status s = openTable(areas, argc, argv, 5);
  if (!s.isOk()) return fail(s);
  tables::WorkArea& w = areas.current();
  const long count = std::strtol(argv[3], nullptr, 10);
  KillAt::at = std::strtol(argv[4], nullptr, 10);
  tables::FileMethodsGuard g(KillAt::methods());
  for (long i = 1; i <= count; ++i) {
    if (!(s = retry([&] { return w.appendBlank(); })).isOk()) return fail(s);
    if (!(s = fill(w, "K", i)).isOk()) return fail(s);
    if (!(s = w.unlock()).isOk()) return fail(s);
  }
  return areas.closeAll().isOk() ? 0 : 1;
}

int packKillCommand(int argc, char** argv) {
  tables::WorkAreas areas;
  tables::Status s = areas.use(argv[2], {.share = tables::lock::Share::Exclusive});
  for (int i = 4; i < argc && s.isOk(); ++i) s = areas.current().openIndex(argv[i]);
  if (!s.isOk()) return fail(s);
  KillAt::at = std::strtol(argv[3], nullptr, 10);
  tables::FileMethodsGuard g(KillAt::methods());
  if (!(s = areas.current().pack()).isOk()) return fail(s);
  return areas.closeAll().isOk() ? 0 : 1;
}

int zapKillCommand(int argc, char** argv) {
  const bool shared = argv[4][0] == 's';
  tables::WorkAreas areas;
  tables::Status s = areas.use(argv[2], {.share = shared ? tables::lock::Share::Shared : tables::lock::Share::Exclusive});
  for (int i = 5; i < argc && s.isOk(); ++i) s = areas.current().openIndex(argv[i]);
  if (s.isOk() && shared) s = retry([&] { return areas.current().lockFile(); });
  if (!s.isOk()) return fail(s);
  KillAt::at = std::strtol(argv[3], nullptr, 10);
  tables::FileMethodsGuard g(KillAt::methods());
  if (!(s = areas.current().zap()).isOk()) return fail(s);
  return areas.closeAll().isOk() ? 0 : 1;
}

int appendHoldCommand(int argc, char** argv) {
  if (argc != 5) return 2;
  tables::WorkAreas areas;
  tables::Status s = openTable(areas, argc, argv, argc);
  if (!s.isOk()) return fail(s);
  tables::WorkArea& w = areas.current();
  const long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 1; i <= count; ++i) {
    if (!(s = retry([&] { return w.appendBlank(); })).isOk()) return fail(s);
    if (!(s = w.replace("SIFRA", Value::character("H" + std::to_string(i)))).isOk()) return fail(s);
    if (!(s = w.unlock()).isOk()) return fail(s);
  }
  if (std::FILE* f = std::fopen(argv[4], "w")) std::fclose(f);
  for (;;) ::pause();
}

int appendTellCommand(int argc, char** argv) {
  if (argc != 4) return 2;
  tables::WorkAreas areas;
  tables::Status s = openTable(areas, argc, argv, argc);
  if (!s.isOk()) return fail(s);
  tables::WorkArea& w = areas.current();
  for (long i = 1;; ++i) {
    if (!(s = retry([&] { return w.appendBlank(); })).isOk()) return fail(s);
    if (!(s = fill(w, "T", i)).isOk()) return fail(s);
    if (!(s = w.unlock()).isOk()) return fail(s);
    // Told after the unlock: a reader that sees i may expect i rows counted.
    const std::string told = std::to_string(i) + "\n";
    const std::string tmp = std::string(argv[3]) + ".tmp";
    if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fputs(told.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), argv[3]);
    }
  }
}

int counterCommand(int argc, char** argv) {
  if (argc != 4) return 2;
  tables::WorkAreas areas;
  tables::Status s = openTable(areas, argc, argv, argc);
  if (!s.isOk()) return fail(s);
  tables::WorkArea& w = areas.current();
  const long times = std::strtol(argv[3], nullptr, 10);
  for (long i = 0; i < times; ++i) {
    if (!(s = w.goTo(1)).isOk()) return fail(s);
    if (!(s = retry([&] { return w.lockRecord(); })).isOk()) return fail(s);
    double n = w.get("BROJ").num();
    if (!(s = w.replace("BROJ", Value::number(n + 1))).isOk()) return fail(s);
    if (!(s = w.unlock()).isOk()) return fail(s);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  if (cmd == "trylock") return tryLockCommand(argc, argv);
  if (cmd == "append" && argc >= 5) return appendCommand(argc, argv, false, false);
  if (cmd == "appendforever" && argc >= 3) return appendCommand(argc, argv, true, false);
  if (cmd == "counter") return counterCommand(argc, argv);
  if (cmd == "batch" && argc >= 6) return appendCommand(argc, argv, false, true);
  if (cmd == "batchforever" && argc >= 3) return appendCommand(argc, argv, true, true);
  if (cmd == "appendkill" && argc >= 5) return appendKillCommand(argc, argv);
  if (cmd == "packkill" && argc >= 4) return packKillCommand(argc, argv);
  if (cmd == "zapkill" && argc >= 5) return zapKillCommand(argc, argv);
  if (cmd == "appendhold") return appendHoldCommand(argc, argv);
  if (cmd == "appendtell") return appendTellCommand(argc, argv);
  std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
  return 2;
}
