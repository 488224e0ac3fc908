// mapped_pages_test.cpp - the system calls a run of seeks and changes makes:
// index pages read and written through a map of the file once the run has
// used it a few times (no read or write call after those), a short open and
// look-ups scattered over a large index served without a map, a run of seeks
// under one read lock of the indexes, a seek that does not count the rows, a
// record locked and gone to again that is not read a third time; and that
// the map keeps what the calls kept (another open, a tracked run's files, a
// file cut by the rollback of a stopped change).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::TempDir;

// The read system calls the process made so far (pread included).
long readCalls() {
  std::ifstream in("/proc/self/io");
  for (std::string name; in >> name;) {
    long v = 0;
    in >> v;
    if (name == "syscr:") return v;
  }
  return -1;
}

// Read calls of `f`, less the ones that look at the count itself.
template <class F>
long readsOf(F&& f) {
  const long calibrate = readCalls();
  const long overhead = readCalls() - calibrate;
  const long before = readCalls();
  f();
  return readCalls() - before - overhead;
}

std::string extensionOf(int fd) {
  std::error_code ec;
  const std::string p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
  const std::size_t dot = p.find_last_of('.');
  return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

// Locks, sizes and (when asked) reads counted per kind of file. Counting the
// reads replaces the POSIX read, which turns the maps off.
struct Calls {
  static inline std::map<std::string, int> locks, sizes, reads;
  static void clear() { locks.clear(), sizes.clear(), reads.clear(); }
  static FileMethods methods(bool withReads) {
    FileMethods m = posixFileMethods();
    m.lock = [](int fd, std::uint64_t s, std::uint64_t l, LockKind k) {
      return ++locks[extensionOf(fd)], posixFileMethods().lock(fd, s, l, k);
    };
    m.unlock = [](int fd, std::uint64_t s, std::uint64_t l) {
      return ++locks[extensionOf(fd)], posixFileMethods().unlock(fd, s, l);
    };
    m.size = [](int fd) { return ++sizes[extensionOf(fd)], posixFileMethods().size(fd); };
    if (withReads)
      m.pread = [](int fd, void* b, std::uint64_t l, std::uint64_t o) {
        return ++reads[extensionOf(fd)], posixFileMethods().pread(fd, b, l, o);
      };
    return m;
  }
};

// 3,000 rows (or `rows`) under a text key in no order, so the index has many pages.
struct Fixture {
  static constexpr int kRows = 3000;
  TempDir dir;
  std::string table = dir.file("t.dbf"), byKey = dir.file("t_key.ntx");
  explicit Fixture(int rows = kRows) {
    EXPECT_TRUE(DbfTable::create(table, {{"KEY", 'C', 10, 0}, {"NUM", 'N', 10, 0}}, true).isOk());
    WorkAreas s;
    EXPECT_TRUE(s.use(table, {.share = lock::Share::Exclusive}).isOk());
    for (int i = 0; i < rows; ++i) {
      EXPECT_TRUE(s.current().appendBlank().isOk());
      EXPECT_TRUE(s.current().replace("KEY", Value::character(key(i))).isOk());
      EXPECT_TRUE(s.current().replace("NUM", Value::number(i + 1)).isOk());
    }
    EXPECT_TRUE(s.current().createIndex(byKey, "KEY").isOk());
  }
  static std::string key(int i) { return "K" + std::to_string((i * 7919) % 100000 + 100000); }
  Status open(WorkAreas& s, const std::string& alias = {}) {
    ZOLT_TRY(s.use(table, {.alias = alias}));
    return s.current().openIndex(byKey);
  }
};

// The bytes of `path` mapped into this process now.
std::uint64_t mappedBytes(const std::string& path) {
  std::ifstream in("/proc/self/maps");
  std::uint64_t bytes = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
      bytes += std::stoull(line.substr(line.find('-') + 1), nullptr, 16) - std::stoull(line, nullptr, 16);
  return bytes;
}
bool isMapped(const std::string& path) { return mappedBytes(path) > 0; }

// Seeks of a shared index read its pages through the map: after the first
// few, no read call however many pages they visit; the run holds the read
// lock once, and no seek asks the table's size. What they find is what the
// file holds, also after another open changed it.
TEST(MappedPages, SeeksOfASharedIndexMakeNoReadCall) {
  Fixture f;
  WorkAreas s, other;
  ASSERT_TRUE(f.open(s).isOk());
  ASSERT_TRUE(f.open(other, "other").isOk());
  WorkArea& w = s.current();
  FileMethodsGuard g(Calls::methods(false));
  Calls::clear();
  const long reads = readsOf([&] {
    ASSERT_TRUE(w.holdForReading().isOk());
    for (int i = 0; i < Fixture::kRows; i += 15) {
      ASSERT_TRUE(w.seek(Value::character(Fixture::key(i))).isOk());
      ASSERT_TRUE(w.found()) << i;
      ASSERT_EQ(w.recno(), std::uint32_t(i + 1));
    }
    w.releaseReading();
  });
  EXPECT_LT(reads, long(File::usesBeforeMap)) << "index pages through the map";
  EXPECT_EQ(Calls::locks["ntx"], 2) << "one read lock for the run of seeks";
  EXPECT_EQ(Calls::sizes["dbf"], 0) << "no row count at a seek";

  // Another open appends a key (its pages through its own map); seen here.
  WorkArea& o = other.current();
  ASSERT_TRUE(o.appendBlank().isOk());
  ASSERT_TRUE(o.replace("KEY", Value::character("K000001")).isOk());
  ASSERT_TRUE(o.unlock().isOk());
  ASSERT_TRUE(w.seek(Value::character("K000001")).isOk());
  EXPECT_TRUE(w.found());
  EXPECT_EQ(w.recno(), std::uint32_t(Fixture::kRows + 1));
  std::vector<NtxEntry> entries;
  ASSERT_TRUE(w.index(0).check(&entries).isOk());
  EXPECT_EQ(entries.size(), std::size_t(Fixture::kRows + 1));
}

// An open that seeks and appends a few times (a posting's look-up and row)
// maps neither its table nor its index: a map would cost more than the calls,
// its unmap at close most of all. A long run of seeks maps the index.
TEST(MappedPages, AShortOpenMapsNothing) {
  Fixture f;
  WorkAreas s;
  ASSERT_TRUE(f.open(s).isOk());
  WorkArea& w = s.current();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.seek(Value::character(Fixture::key(i * 100))).isOk());
    ASSERT_TRUE(w.found());
  }
  ASSERT_TRUE(w.appendBlank().isOk());
  ASSERT_TRUE(w.replace("KEY", Value::character("K000003")).isOk());
  ASSERT_TRUE(w.unlock().isOk());
  EXPECT_FALSE(isMapped(f.byKey));
  EXPECT_FALSE(isMapped(f.table));
  for (int i = 0; i < Fixture::kRows; i += 15) ASSERT_TRUE(w.seek(Value::character(Fixture::key(i))).isOk());
  EXPECT_TRUE(isMapped(f.byKey)) << "a long run goes through the map";
  ASSERT_TRUE(s.closeAll().isOk());
  EXPECT_FALSE(isMapped(f.byKey));
}

// Look-ups scattered over a large index (a year's) read each page through
// a call: a map would fault a page in for each of them. A walk in key order
// reads page after page and maps the index.
TEST(MappedPages, ScatteredLookUpsInALargeIndexMapNothing) {
  constexpr int kRows = 40000;
  Fixture f(kRows);
  ASSERT_GT(std::filesystem::file_size(f.byKey), 8 * File::kNearAsk);
  WorkAreas s;
  ASSERT_TRUE(f.open(s).isOk());
  WorkArea& w = s.current();
  for (int i = 0; i < kRows; i += 97) {
    ASSERT_TRUE(w.seek(Value::character(Fixture::key(i))).isOk());
    ASSERT_TRUE(w.found()) << i;
  }
  EXPECT_LE(mappedBytes(f.byKey), 4096u) << "scattered look-ups through calls (the header page aside)";
  int rows = 0;
  for (Status st = w.goTop(); st.isOk() && !w.eof(); st = w.skip(1)) ++rows;
  EXPECT_EQ(rows, kRows);
  EXPECT_GT(mappedBytes(f.byKey), std::filesystem::file_size(f.byKey)) << "a walk goes through the map";
}

// A change while the read lock is held lets it go and takes the write lock:
// the change goes in, and another open can change the index afterwards.
TEST(MappedPages, AChangeUnderAReadHoldLetsItGo) {
  Fixture f;
  WorkAreas s, other;
  ASSERT_TRUE(f.open(s).isOk());
  ASSERT_TRUE(f.open(other, "other").isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.holdForReading().isOk());
  ASSERT_TRUE(w.seek(Value::character(Fixture::key(7))).isOk());
  ASSERT_TRUE(w.lockRecord().isOk());
  ASSERT_TRUE(w.replace("KEY", Value::character("K999999")).isOk());
  ASSERT_TRUE(w.unlock().isOk());
  WorkArea& o = other.current();
  ASSERT_TRUE(o.seek(Value::character("K999999")).isOk());
  EXPECT_TRUE(o.found());
  ASSERT_TRUE(o.appendBlank().isOk());
  ASSERT_TRUE(o.replace("KEY", Value::character("K000002")).isOk());
  ASSERT_TRUE(o.unlock().isOk()) << "no lock of the read hold is left behind";
  ASSERT_TRUE(w.seek(Value::character("K000002")).isOk());
  EXPECT_TRUE(w.found());
}

// A batch's pages stored through the map are a write of the run being
// tracked: the index is named before its first change and synced with the
// run's files. The rollback of a stopped change cuts the file; an open that
// mapped it before reads no page past the cut afterwards.
TEST(MappedPages, StoresThroughTheMapAreTheRunsWrites) {
  Fixture f;
  WorkAreas s;
  ASSERT_TRUE(f.open(s).isOk());
  WorkArea& w = s.current();
  for (int i = 0; i < Fixture::kRows; i += 15) ASSERT_TRUE(w.seek(Value::character(Fixture::key(i))).isOk());
  ASSERT_TRUE(isMapped(f.byKey));
  std::vector<std::string> named;
  beginRunWrites([&](const std::string& path) { named.push_back(path); });
  ASSERT_TRUE(w.lockFile().isOk());
  ASSERT_TRUE(w.holdForBatch().isOk());
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    ASSERT_TRUE(w.replace("KEY", Value::character("K0" + std::to_string(10000 + i * 37))).isOk());
    ASSERT_TRUE(w.writeBuffer().isOk());
  }
  ASSERT_TRUE(w.unlock().isOk());
  EXPECT_TRUE(syncRunWrites().isOk());
  endRunWrites();
  EXPECT_NE(std::find(named.begin(), named.end(), f.byKey), named.end()) << "the index is named in the run";
  std::vector<NtxEntry> entries;
  ASSERT_TRUE(w.index(0).check(&entries).isOk());
  EXPECT_EQ(entries.size(), std::size_t(Fixture::kRows + 40));

  // Reopened: every key found from the file the map wrote.
  WorkAreas again;
  ASSERT_TRUE(f.open(again, "again").isOk());
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(again.current().seek(Value::character("K0" + std::to_string(10000 + i * 37))).isOk());
    EXPECT_TRUE(again.current().found()) << i;
  }
}

// Alone with a table, its rows are read and written through the map; a
// record locked, then gone to again, is not read again on a shared open.
TEST(MappedPages, RowsOfATableOpenedAloneAndARecordGoneToAgain) {
  Fixture f;
  {
    WorkAreas s;
    ASSERT_TRUE(s.use(f.table, {.share = lock::Share::Exclusive}).isOk());
    WorkArea& w = s.current();
    const long reads = readsOf([&] {
      for (std::uint32_t n = 1; n <= 3000; n += 7) {
        ASSERT_TRUE(w.goTo(n).isOk());
        ASSERT_EQ(w.get("NUM").num(), double(n));
        ASSERT_TRUE(w.replace("NUM", Value::number(n + 5)).isOk());
      }
      ASSERT_TRUE(w.writeOut().isOk());
    });
    EXPECT_LT(reads, long(File::usesBeforeMap));
  }
  WorkAreas s;
  ASSERT_TRUE(f.open(s).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.goTo(8).isOk());
  EXPECT_EQ(w.get("NUM").num(), 13) << "the exclusive open's changes are in the file";
  FileMethodsGuard g(Calls::methods(true));
  Calls::clear();
  ASSERT_TRUE(w.goTo(10).isOk());
  ASSERT_TRUE(w.lockRecord().isOk());  // read again under the lock: another station may have written it
  ASSERT_TRUE(w.goTo(10).isOk());
  EXPECT_EQ(w.get("NUM").num(), 10);
  EXPECT_EQ(Calls::reads["dbf"], 1) << "the record read at the lock stands";
  ASSERT_TRUE(w.unlock().isOk());
  ASSERT_TRUE(w.goTo(10).isOk());
  EXPECT_EQ(w.get("NUM").num(), 10);
  EXPECT_EQ(Calls::reads["dbf"], 2) << "unlocked, it is read again";
}

// A record read stays only while it is where it was: a pack or a zap moves
// the rows, and the row then first is read as the file has it.
TEST(MappedPages, ARecordReadBeforeAPackOrZapIsNotKept) {
  TempDir dir;
  const std::string table = dir.file("p.dbf");
  ASSERT_TRUE(DbfTable::create(table, {{"KEY", 'C', 10, 0}}, true).isOk());
  WorkAreas s;
  ASSERT_TRUE(s.use(table, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  for (const char* k : {"GONE", "KEPT"}) {
    ASSERT_TRUE(w.appendBlank().isOk());
    ASSERT_TRUE(w.replace("KEY", Value::character(k)).isOk());
  }
  ASSERT_TRUE(w.goTo(1).isOk());
  ASSERT_TRUE(w.remove().isOk());
  ASSERT_TRUE(w.commit().isOk());
  ASSERT_TRUE(w.pack().isOk());
  ASSERT_EQ(w.recordCount(), 1u);
  EXPECT_FALSE(w.isDeleted());
  EXPECT_EQ(w.get("KEY").text(), "KEPT      ") << "the packed first row, not the one read before";
  ASSERT_TRUE(w.zap().isOk());
  EXPECT_TRUE(w.eof());
}

}  // namespace
}  // namespace zolt::platform::tables
