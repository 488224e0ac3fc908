// batch_test.cpp - appends under the file lock held for a batch: rows and
// index pages stay in memory until unlock() and are then written once, with
// the same result on disk as row by row; and the file calls of a shared
// append without a batch (no size call, no index header re-read).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "zolt/core/platform/tables/tests/maps_at_once.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::TempDir;

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string extensionOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// File calls counted per kind of file (by extension of the path opened).
struct Calls {
  static inline std::map<std::string, int> writes, reads, headerReads, sizes, locks;
  static void clear() { writes.clear(), reads.clear(), headerReads.clear(), sizes.clear(), locks.clear(); }
  static std::string kind(int fd) {
    std::error_code ec;
    return extensionOf(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
  }
  static int total(const std::map<std::string, int>& m) {
    int n = 0;
    for (const auto& [k, v] : m) n += v;
    return n;
  }
  // `withWrites`: writes counted too, which turns off the mapped headers
  // (every store is then a write the table sees); otherwise the POSIX write
  // stays, and with it the maps.
  static FileMethods methods(bool withWrites) {
    FileMethods m = posixFileMethods();
    m.pread = [](int fd, void* b, std::uint64_t l, std::uint64_t o) {
      ++reads[kind(fd)];
      if (o == 0) ++headerReads[kind(fd)];
      return posixFileMethods().pread(fd, b, l, o);
    };
    if (withWrites)
      m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) {
        ++writes[kind(fd)];
        return posixFileMethods().pwrite(fd, b, l, o);
      };
    m.size = [](int fd) { return ++sizes[kind(fd)], posixFileMethods().size(fd); };
    m.lock = [](int fd, std::uint64_t s, std::uint64_t l, LockKind k) {
      return ++locks[kind(fd)], posixFileMethods().lock(fd, s, l, k);
    };
    m.unlock = [](int fd, std::uint64_t s, std::uint64_t l) {
      return ++locks[kind(fd)], posixFileMethods().unlock(fd, s, l);
    };
    return m;
  }
};

// A table with 50 rows and two indexes, built exclusively.
struct Fixture {
  TempDir dir;
  std::string table = dir.file("t.dbf"), byKey = dir.file("t_key.ntx"), byNum = dir.file("t_num.ntx");
  Fixture() {
    EXPECT_TRUE(DbfTable::create(table, {{"KEY", 'C', 10, 0}, {"NUM", 'N', 10, 0}}, true).isOk());
    WorkAreas s;
    EXPECT_TRUE(s.use(table, {.share = lock::Share::Exclusive}).isOk());
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(s.current().appendBlank().isOk());
      EXPECT_TRUE(s.current().replace("KEY", Value::character(key(i))).isOk());
      EXPECT_TRUE(s.current().replace("NUM", Value::number(i + 1)).isOk());
    }
    EXPECT_TRUE(s.current().createIndex(byKey, "KEY").isOk());
    EXPECT_TRUE(s.current().createIndex(byNum, "NUM", {.additive = true}).isOk());
  }
  // Keys in no order, so the rows land in many leaves.
  static std::string key(int i) { return "K" + std::to_string((i * 7919) % 1000 + 1000); }
  Status open(WorkAreas& s, const std::string& alias = {}) {
    ZOLT_TRY(s.use(table, {.alias = alias}));
    ZOLT_TRY(s.current().openIndex(byKey));
    return s.current().openIndex(byNum);
  }
  // Appends rows 50.. under the file lock, as a posting does.
  static void appendRows(WorkArea& w, int from, int count) {
    for (int i = from; i < from + count; ++i) {
      ASSERT_TRUE(w.appendBlank().isOk());
      ASSERT_TRUE(w.replace("KEY", Value::character(key(i))).isOk());
      ASSERT_TRUE(w.replace("NUM", Value::number(i + 1)).isOk());
      ASSERT_TRUE(w.writeBuffer().isOk());
    }
  }
  std::vector<NtxEntry> entries(WorkArea& w, int i) {
    std::vector<NtxEntry> e;
    EXPECT_TRUE(w.index(i).check(&e).isOk());
    return e;
  }
};

// Rows and index pages of a batch reach the files only when it ends, and
// then as they would have row by row: the same table bytes, the same index
// entries in the same order, every index whole. Meanwhile the area reads the
// new rows and keys from memory, and another open of the table sees none of
// them until the batch is over.
TEST(Batch, RowsAndPagesWrittenOnceAsRowByRow) {
  constexpr int kRows = 300;  // past the 64 KB of rows gathered at most, and many pages per index
  Fixture batched, plain;
  {
    WorkAreas s;
    ASSERT_TRUE(plain.open(s).isOk());
    ASSERT_TRUE(s.current().lockFile().isOk());
    Fixture::appendRows(s.current(), 50, kRows);
    ASSERT_TRUE(s.current().unlock().isOk());
  }
  WorkAreas s, other;
  ASSERT_TRUE(batched.open(s).isOk());
  ASSERT_TRUE(other.use(batched.table, {.alias = "other"}).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.lockFile().isOk());
  ASSERT_TRUE(w.holdForBatch().isOk());
  const std::string before = fileBytes(batched.table);
  const std::string keyBefore = fileBytes(batched.byKey), numBefore = fileBytes(batched.byNum);
  {
    FileMethodsGuard g(Calls::methods(true));
    Calls::clear();
    Fixture::appendRows(w, 50, 120);  // less than 64 KB of rows: all in memory
    EXPECT_EQ(Calls::writes["dbf"], 0);
    EXPECT_EQ(Calls::writes["ntx"], 0);
    EXPECT_EQ(Calls::sizes["dbf"], 0);
    EXPECT_EQ(fileBytes(batched.table), before);
    EXPECT_EQ(fileBytes(batched.byKey), keyBefore);
    EXPECT_EQ(fileBytes(batched.byNum), numBefore);
    // Read back here, from memory.
    for (int i : {50, 111, 169}) {
      ASSERT_TRUE(w.seek(Value::character(Fixture::key(i))).isOk());
      ASSERT_TRUE(w.found()) << i;
      EXPECT_EQ(w.recno(), std::uint32_t(i + 1));
      EXPECT_EQ(w.get("NUM").num(), i + 1);
    }
    ASSERT_TRUE(other.current().goBottom().isOk());
    EXPECT_EQ(other.current().recno(), 50u) << "another open sees no row of a batch under way";
    Fixture::appendRows(w, 170, kRows - 120);
    Calls::clear();
    ASSERT_TRUE(w.unlock().isOk());
    EXPECT_LE(Calls::writes["dbf"], 2) << "the rows left in memory, then the header's count";
  }
  ASSERT_TRUE(other.current().goBottom().isOk());
  EXPECT_EQ(other.current().recno(), std::uint32_t(50 + kRows));
  ASSERT_TRUE(other.current().openIndex(batched.byKey).isOk());
  ASSERT_TRUE(other.current().seek(Value::character(Fixture::key(50 + kRows - 1))).isOk());
  EXPECT_TRUE(other.current().found());
  ASSERT_TRUE(other.closeAll().isOk());
  ASSERT_TRUE(s.closeAll().isOk());

  EXPECT_EQ(fileBytes(batched.table), fileBytes(plain.table));
  WorkAreas a, b;
  ASSERT_TRUE(batched.open(a).isOk());
  ASSERT_TRUE(plain.open(b).isOk());
  for (int i = 0; i < 2; ++i) {
    const auto got = batched.entries(a.current(), i), want = plain.entries(b.current(), i);
    EXPECT_EQ(got.size(), std::size_t(50 + kRows));
    EXPECT_EQ(got, want) << "index " << i;
  }
}

// writeOut() in the middle of a batch writes what it gathered (rows, then
// pages) and the batch goes on; a change of a row already on the disk that
// moves its keys writes the gathered appends first, so its announcement in
// the write-intent file never hides theirs.
TEST(Batch, WriteOutAndChangesOfOldRowsWriteWhatWasGathered) {
  Fixture f;
  WorkAreas s, other;
  ASSERT_TRUE(f.open(s).isOk());
  ASSERT_TRUE(other.use(f.table, {.alias = "other"}).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.lockFile().isOk());
  ASSERT_TRUE(w.holdForBatch().isOk());
  Fixture::appendRows(w, 50, 10);
  ASSERT_TRUE(w.writeOut().isOk());
  ASSERT_TRUE(other.current().goBottom().isOk());
  EXPECT_EQ(other.current().recno(), 60u);
  Fixture::appendRows(w, 60, 10);
  ASSERT_TRUE(other.current().goBottom().isOk());
  EXPECT_EQ(other.current().recno(), 60u);
  ASSERT_TRUE(w.goTo(3).isOk());
  ASSERT_TRUE(w.replace("KEY", Value::character("ZZZ")).isOk());
  ASSERT_TRUE(w.writeBuffer().isOk());
  ASSERT_TRUE(other.current().goBottom().isOk());
  EXPECT_EQ(other.current().recno(), 70u) << "the appends went out before the change of record 3";
  ASSERT_TRUE(w.unlock().isOk());
  ASSERT_TRUE(other.closeAll().isOk());
  ASSERT_TRUE(s.closeAll().isOk());

  WorkAreas a;
  ASSERT_TRUE(f.open(a).isOk());
  const auto byKey = f.entries(a.current(), 0), byNum = f.entries(a.current(), 1);
  EXPECT_EQ(byKey.size(), 70u);
  EXPECT_EQ(byNum.size(), 70u);
  ASSERT_TRUE(a.current().seek(Value::character("ZZZ")).isOk());
  EXPECT_TRUE(a.current().found());
  EXPECT_EQ(a.current().recno(), 3u);
  ASSERT_TRUE(a.current().seek(Value::character(Fixture::key(2))).isOk());
  EXPECT_FALSE(a.current().found()) << "the old key of record 3 is gone";
}

// A shared append with two indexes, no batch: each lock taken and released
// once, no size call, and the indexes' headers are not read again (they are
// mapped, as in an open used a while: the change counter is looked at there).
// Two opens appending in turn then each find the other's rows through the
// header's count.
TEST(SharedAppendCalls, NoSizeCallNorIndexHeaderRead) {
  MapsAtOnce longOpen;
  Fixture f;
  WorkAreas s1, s2;
  ASSERT_TRUE(f.open(s1).isOk());
  ASSERT_TRUE(f.open(s2, "second").isOk());
  FileMethodsGuard g(Calls::methods(false));
  auto append = [&](WorkArea& w, int i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    EXPECT_EQ(w.recno(), std::uint32_t(i + 1));
    ASSERT_TRUE(w.replace("KEY", Value::character(Fixture::key(i))).isOk());
    ASSERT_TRUE(w.replace("NUM", Value::number(i + 1)).isOk());
    ASSERT_TRUE(w.unlock().isOk());
  };
  for (int i = 50; i < 60; ++i) {
    Calls::clear();
    append(s1.current(), i);
    EXPECT_EQ(Calls::total(Calls::sizes), 0) << "append " << i;
    EXPECT_EQ(Calls::headerReads["ntx"], 0) << "append " << i;
    EXPECT_EQ(Calls::locks["dbf"], 4) << "append and record lock, each on and off";
    EXPECT_EQ(Calls::locks["ntx"], 4) << "each index's lock on and off";
  }
  for (int i = 60; i < 70; ++i) append((i % 2 ? s2 : s1).current(), i);
  ASSERT_TRUE(s1.closeAll().isOk());
  ASSERT_TRUE(s2.closeAll().isOk());
  WorkAreas a;
  ASSERT_TRUE(f.open(a).isOk());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.entries(a.current(), i).size(), 70u);
  for (int i = 50; i < 70; ++i) {
    ASSERT_TRUE(a.current().goTo(std::uint32_t(i + 1)).isOk());
    EXPECT_EQ(a.current().get("NUM").num(), i + 1);
  }
}

}  // namespace
}  // namespace zolt::platform::tables
