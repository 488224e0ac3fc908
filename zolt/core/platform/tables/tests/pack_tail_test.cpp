// pack_tail_test.cpp - the pack that rewrites only the rows from the first
// deleted one: the same table bytes and index entries as the whole pack, for
// deleted rows at the end, in the middle, none and all; and a pack stopped
// after any of its writes loses no row, doubles none, and leaves indexes that
// find every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "zolt/core/platform/tables/tests/faults.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::Faults;
using testing::TempDir;

// A journal-like table: a code with many equal keys, a number, and an index
// of live rows only.
struct Journal {
  explicit Journal(const TempDir& dir, const std::string& name = "promet")
      : dbf(dir.file(name + ".dbf")), ntx{dir.file(name + "1.ntx"), dir.file(name + "2.ntx"), dir.file(name + "3.ntx")} {}
  std::string dbf;
  std::string ntx[3];

  void create(int rows) const {
    ASSERT_TRUE(DbfTable::create(dbf, {{"DOK", 'C', 3, 0}, {"BR", 'N', 8, 0}, {"NAZ", 'C', 20, 0}}, true).isOk());
    WorkAreas s;
    ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk());
    WorkArea& w = s.current();
    for (int i = 1; i <= rows; ++i) {
      ASSERT_TRUE(w.appendBlank().isOk());
      ASSERT_TRUE(w.replace("DOK", Value::character(i % 3 ? "FAK" : "KAL")).isOk());
      ASSERT_TRUE(w.replace("BR", Value::number(1000 + i / 10)).isOk());
      ASSERT_TRUE(w.replace("NAZ", Value::character("red " + std::to_string(i))).isOk());
    }
    ASSERT_TRUE(w.createIndex(ntx[0], "DOK+STR(BR,8)").isOk());
    ASSERT_TRUE(w.createIndex(ntx[1], "NAZ", {.additive = true}).isOk());
    ASSERT_TRUE(w.createIndex(ntx[2], "BR", {.forExpression = "!DELETED()", .additive = true}).isOk());
  }
  Status open(WorkAreas& s, lock::Share share) const {
    ZOLT_TRY(s.use(dbf, {.share = share}));
    for (const std::string& p : ntx) ZOLT_TRY(s.current().openIndex(p));
    return Status::ok();
  }
  // Marks the rows deleted (through the indexes, as a program does).
  void remove(const std::vector<std::uint32_t>& rows) const {
    WorkAreas s;
    ASSERT_TRUE(open(s, lock::Share::Exclusive).isOk());
    for (std::uint32_t n : rows) {
      ASSERT_TRUE(s.current().goTo(n).isOk());
      ASSERT_TRUE(s.current().remove().isOk());
    }
  }
};

// The names of the rows, in record order, deleted ones marked.
std::vector<std::string> rows(WorkArea& w) {
  std::vector<std::string> out;
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    EXPECT_TRUE(w.goTo(n).isOk());
    out.push_back((w.isDeleted() ? "*" : "") + w.get("NAZ").text());
  }
  return out;
}

// Every index verifies, holds exactly its records under their own keys, and a
// seek of each record's name finds it.
void expectConsistent(WorkArea& w, const std::string& where) {
  for (int i = 0; i < w.indexCount(); ++i) {
    std::vector<NtxEntry> entries;
    const Status s = w.index(i).check(&entries);
    ASSERT_TRUE(s.isOk()) << where << ": " << s.message();
    std::vector<NtxEntry> expected;
    for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
      ASSERT_TRUE(w.goTo(n).isOk());
      if (i == 2 && w.isDeleted()) continue;
      std::string key;
      ASSERT_TRUE(w.currentKey(i, key).isOk());
      expected.push_back({key, n});
    }
    std::sort(entries.begin(), entries.end(), [](const NtxEntry& a, const NtxEntry& b) { return a.recno < b.recno; });
    EXPECT_EQ(entries, expected) << where << ": " << w.index(i).path();
  }
  ASSERT_TRUE(w.setOrder(2).isOk());
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    ASSERT_TRUE(w.goTo(n).isOk());
    const Value name = w.get("NAZ");
    ASSERT_TRUE(w.seek(name).isOk());
    EXPECT_TRUE(w.found() && w.recno() == n) << where << ": record " << n << " " << name.text();
  }
}

// Each index's entries in index order.
std::vector<std::vector<NtxEntry>> entries(WorkArea& w) {
  std::vector<std::vector<NtxEntry>> out(std::size_t(w.indexCount()));
  for (int i = 0; i < w.indexCount(); ++i) EXPECT_TRUE(w.index(i).check(&out[std::size_t(i)]).isOk());
  return out;
}

std::vector<std::uint32_t> span(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t n = from; n <= to; ++n) v.push_back(n);
  return v;
}

TEST(PackTail, SameTableAndIndexesAsTheWholePack) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::uint32_t> deleted;
  };
  const Case cases[] = {
      {"the last rows", 600, span(581, 600)},
      {"the last row alone", 600, {600}},
      {"near the end, live rows after them", 600, {560, 561, 575, 590, 599}},
      {"none", 600, {}},
      {"all of a small table", 40, span(1, 40)},
      {"all of a large table (whole pack)", 600, span(1, 600)},
      {"the first row (whole pack)", 600, {1, 600}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Journal fast(dir, "brzi"), whole(dir, "cijeli");
    for (const Journal* j : {&fast, &whole}) {
      j->create(c.count);
      j->remove(c.deleted);
    }
    std::vector<std::string> live;
    {
      WorkAreas s;
      ASSERT_TRUE(fast.open(s, lock::Share::Exclusive).isOk());
      for (const std::string& r : rows(s.current()))
        if (r[0] != '*') live.push_back(r);
      ASSERT_TRUE(s.current().pack().isOk()) << c.name;
    }
    {
      // The reference: the whole table copied, the indexes built anew.
      WorkAreas s;
      ASSERT_TRUE(whole.open(s, lock::Share::Exclusive).isOk());
      ASSERT_TRUE(s.current().table().pack().isOk());
      ASSERT_TRUE(s.current().reindex().isOk());
    }
    WorkAreas s;
    ASSERT_TRUE(fast.open(s, lock::Share::Shared).isOk()) << c.name;
    WorkArea& f = s.current();
    ASSERT_TRUE(s.select(2).isOk());
    ASSERT_TRUE(whole.open(s, lock::Share::Shared).isOk());
    WorkArea& w = s.current();
    EXPECT_EQ(rows(f), live) << c.name;
    EXPECT_EQ(testing::readAll(fast.dbf), testing::readAll(whole.dbf)) << c.name;
    EXPECT_EQ(entries(f), entries(w)) << c.name;
    expectConsistent(f, c.name);
    EXPECT_FALSE(fileExists(tailFileFor(fast.dbf))) << c.name;
  }
}

// The pack remembers the rows it found live and looks for deleted rows
// only after them the next time. Rows deleted by another path of this
// process (another session, the folder spelt otherwise), another station's
// pack, and a table written over in place by another copy with a deleted
// row in it: each pack still gives what the whole pack gives.
TEST(PackTail, RemembersItsLiveRowsOnlyWhileTheyHold) {
  TempDir dir;
  Journal fast(dir, "brzi"), whole(dir, "cijeli");
  // The same journal reached through another spelling of its folder.
  Journal other = fast;
  other.dbf = (dir.path() / "." / "brzi.dbf").string();
  fast.create(600);
  whole.create(600);
  const auto packBoth = [&](const std::string& where) {
    {
      WorkAreas s;
      ASSERT_TRUE(fast.open(s, lock::Share::Exclusive).isOk());
      ASSERT_TRUE(s.current().pack().isOk()) << where;
    }
    {
      WorkAreas s;
      ASSERT_TRUE(whole.open(s, lock::Share::Exclusive).isOk());
      ASSERT_TRUE(s.current().table().pack().isOk());
      ASSERT_TRUE(s.current().reindex().isOk());
    }
    WorkAreas s;
    ASSERT_TRUE(fast.open(s, lock::Share::Shared).isOk());
    WorkArea& f = s.current();
    ASSERT_TRUE(s.select(2).isOk());
    ASSERT_TRUE(whole.open(s, lock::Share::Shared).isOk());
    EXPECT_TRUE(testing::readAll(fast.dbf) == testing::readAll(whole.dbf)) << where;
    EXPECT_TRUE(entries(f) == entries(s.current())) << where;
    {
      const auto a = rows(f), b = rows(s.current());
      std::size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
      EXPECT_TRUE(a == b) << where << ": " << a.size() << " rows against " << b.size() << ", first apart at " << i
                          << (i < a.size() ? " " + a[i] : "") << (i < b.size() ? " / " + b[i] : "");
    }
    expectConsistent(f, where);
  };
  const auto copyOver = [](const std::string& from, const std::string& to) {
    const std::string bytes = testing::readAll(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);  // in place: the same file
    out.write(bytes.data(), std::streamsize(bytes.size()));
  };

  fast.remove({600});
  whole.remove({600});
  packBoth("the last row");  // rows 1-599 live
  other.remove({100});
  whole.remove({100});
  packBoth("a row deleted in another session");
  fast.remove({597});
  whole.remove({597});
  packBoth("the last row again");  // rows 1-596 live

  // Another station packs rows out before the mark (shorter by four), then appends.
  {
    TempDir station;
    Journal s(station, "stanica");
    copyOver(fast.dbf, s.dbf);
    for (int i = 0; i < 3; ++i) copyOver(fast.ntx[i], s.ntx[i]);
    s.remove({10, 20, 30, 40});
    whole.remove({10, 20, 30, 40});
    for (const Journal* j : {&s, &whole}) {
      WorkAreas w;
      ASSERT_TRUE(j->open(w, lock::Share::Exclusive).isOk());
      ASSERT_TRUE(w.current().pack().isOk());
    }
    for (const Journal* j : {&s, &whole}) {
      WorkAreas w;
      ASSERT_TRUE(j->open(w, lock::Share::Exclusive).isOk());
      for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(w.current().appendBlank().isOk());
        ASSERT_TRUE(w.current().replace("NAZ", Value::character("nova " + std::to_string(i))).isOk());
      }
    }
    copyOver(s.dbf, fast.dbf);
    for (int i = 0; i < 3; ++i) copyOver(s.ntx[i], fast.ntx[i]);
  }
  fast.remove({598});
  whole.remove({598});
  packBoth("after another station's pack");

  // Written over by another copy, whose row 50 is deleted.
  {
    TempDir old;
    Journal copy(old, "stara");
    copy.create(700);
    copy.remove({50});
    copyOver(copy.dbf, fast.dbf);
    for (int i = 0; i < 3; ++i) copyOver(copy.ntx[i], fast.ntx[i]);
    whole.create(700);
    whole.remove({50});
  }
  packBoth("written over by another copy");
}

TEST(PackTail, SharedOpenIsRefusedAndChangesNothing) {
  TempDir dir;
  Journal j(dir);
  j.create(50);
  j.remove({50});
  const std::string before = testing::readAll(j.dbf);
  WorkAreas s;
  ASSERT_TRUE(j.open(s, lock::Share::Shared).isOk());
  EXPECT_EQ(s.current().pack().code(), Code::Invalid);
  EXPECT_EQ(testing::readAll(j.dbf), before);
}

// Stopped after its 1st, 2nd ... write (every later one lost too), the pack
// leaves either the old rows or the packed ones, never a row twice or none;
// the next open finds every record under its own key.
TEST(PackTail, StoppedAfterEveryWriteLosesAndDoublesNothing) {
  TempDir dir;
  Journal j(dir);
  (void)takeRepairNotices();
  Faults::truncates = true;
  for (const auto& deleted : {std::vector<std::uint32_t>{581, 583, 590, 600}, span(591, 600)}) {
    int total = 0;
    std::vector<std::string> live;
    {
      j.create(600);
      j.remove(deleted);
      WorkAreas s;
      ASSERT_TRUE(j.open(s, lock::Share::Exclusive).isOk());
      for (const std::string& r : rows(s.current()))
        if (r[0] != '*') live.push_back(r);
      FileMethodsGuard g(Faults::methods());
      Faults::countdown = -1;
      Faults::calls = 0;
      ASSERT_TRUE(s.current().pack().isOk());
      total = Faults::calls;
    }
    ASSERT_GT(total, 2);
    for (int stopAt = 0; stopAt <= total; ++stopAt) {
      const std::string where = "deleted from " + std::to_string(deleted.front()) + ", stopped at write " +
                                std::to_string(stopAt);
      j.create(600);
      j.remove(deleted);
      {
        WorkAreas s;
        ASSERT_TRUE(j.open(s, lock::Share::Exclusive).isOk());
        FileMethodsGuard g(Faults::methods());
        Faults::countdown = stopAt;
        Faults::dies = true;
        Faults::dead = false;
        (void)s.current().pack();
        (void)s.closeAll();
        Faults::countdown = -1;
        Faults::dead = false;
      }
      WorkAreas s;
      ASSERT_TRUE(j.open(s, lock::Share::Shared).isOk()) << where;
      std::vector<std::string> after;
      for (const std::string& r : rows(s.current()))
        if (r[0] != '*') after.push_back(r);
      EXPECT_EQ(after, live) << where;
      expectConsistent(s.current(), where);
      EXPECT_FALSE(fileExists(tailFileFor(j.dbf))) << where;
      if (HasFailure()) break;
    }
  }
  Faults::truncates = false;
  Faults::dies = false;
}

}  // namespace
}  // namespace zolt::platform::tables
