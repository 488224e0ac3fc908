// concurrency_test.cpp - several real processes on one folder: appends with
// indexes, a counter under record locks, a writer killed in mid-append.
#include <signal.h>

#include <gtest/gtest.h>

#include <map>

#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/tests/worker.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::startWorker;
using testing::TempDir;
using testing::waitWorker;

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbf_ = dir_.file("promet.dbf");
    sif_ = dir_.file("p_sif.ntx");
    br_ = dir_.file("p_br.ntx");
    ASSERT_TRUE(DbfTable::create(dbf_, {{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}, {"BROJ", 'N', 10, 0}}, false).isOk());
    WorkAreas s;
    ASSERT_TRUE(s.use(dbf_, {.share = lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(s.current().createIndex(sif_, "SIFRA").isOk());
    ASSERT_TRUE(s.current().createIndex(br_, "STR(BR,8)", {.additive = true}).isOk());
  }

  // Starts a writer and kills it (SIGKILL) once the table holds `records` records.
  void killWriterAfter(const std::vector<std::string>& args, std::uint32_t records) {
    pid_t pid = startWorker(args);
    ASSERT_GT(pid, 0);
    DbfTable watch;
    ASSERT_TRUE(watch.open(dbf_, lock::Share::Shared, true).isOk());
    for (int i = 0; i < 200000 && watch.recordCount() < records; ++i) {
      ASSERT_TRUE(watch.recount().isOk());
      ::usleep(100);
    }
    ASSERT_GE(watch.recordCount(), records) << "the writer made no progress";
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitWorker(pid), -1);
    ASSERT_TRUE(watch.close().isOk());
  }

  // Each index passes its tree check and holds every record once, under its key.
  void expectIndexesConsistent(WorkArea& w) {
    for (int i = 0; i < w.indexCount(); ++i) {
      std::vector<NtxEntry> entries;
      Status s = w.index(i).check(&entries);
      ASSERT_TRUE(s.isOk()) << s.message();
      ASSERT_EQ(entries.size(), w.recordCount()) << w.index(i).path();
      std::vector<bool> seen(w.recordCount() + 1, false);
      for (const NtxEntry& e : entries) {
        ASSERT_TRUE(e.recno >= 1 && e.recno <= w.recordCount());
        EXPECT_FALSE(seen[e.recno]) << "record " << e.recno << " twice";
        seen[e.recno] = true;
        ASSERT_TRUE(w.goTo(e.recno).isOk());
        std::string key;
        ASSERT_TRUE(w.currentKey(i, key).isOk());
        EXPECT_EQ(key, e.key) << "record " << e.recno;
      }
    }
  }

  TempDir dir_;
  std::string dbf_, sif_, br_;
};

// Half of the stations append record by record, half in runs under the file
// lock with their indexes held.
TEST_F(ConcurrencyTest, EightProcessesAppendWithTwoIndexes) {
  constexpr int kWorkers = 8, kEach = 1000;
  std::vector<pid_t> pids;
  for (int i = 0; i < kWorkers; ++i) {
    const std::string tag(1, char('A' + i));
    pids.push_back(i % 2 ? startWorker({"batch", dbf_, std::to_string(kEach), tag, "37", sif_, br_})
                         : startWorker({"append", dbf_, std::to_string(kEach), tag, sif_, br_}));
  }
  for (pid_t p : pids) EXPECT_EQ(waitWorker(p), 0);

  WorkAreas s;
  ASSERT_TRUE(s.use(dbf_, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.openIndex(sif_).isOk());
  ASSERT_TRUE(w.openIndex(br_).isOk());
  ASSERT_EQ(w.recordCount(), std::uint32_t(kWorkers * kEach));
  std::map<std::string, int> keys;
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    ASSERT_TRUE(w.goTo(n).isOk());
    ++keys[w.get("SIFRA").text()];
  }
  EXPECT_EQ(keys.size(), std::size_t(kWorkers * kEach));  // no record lost or written twice
  expectIndexesConsistent(w);
  // Every record is found by its key.
  ASSERT_TRUE(w.setOrder(1).isOk());
  for (const auto& [key, n] : keys) {
    ASSERT_TRUE(w.seek(Value::character(key)).isOk());
    ASSERT_TRUE(w.found()) << key;
  }
}

TEST_F(ConcurrencyTest, EightProcessesCountUnderRecordLocks) {
  {
    WorkAreas s;
    ASSERT_TRUE(s.use(dbf_, {.share = lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    ASSERT_TRUE(s.current().replace("BROJ", Value::number(0)).isOk());
  }
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) pids.push_back(startWorker({"counter", dbf_, "500"}));
  for (pid_t p : pids) EXPECT_EQ(waitWorker(p), 0);
  WorkAreas s;
  ASSERT_TRUE(s.use(dbf_).isOk());
  EXPECT_EQ(s.current().get("BROJ").num(), 4000);
}

// A writer killed with SIGKILL in mid-append: the table opens, its count
// matches its size, and a reindex makes both indexes consistent.
TEST_F(ConcurrencyTest, WriterKilledInMidAppend) {
  killWriterAfter({"appendforever", dbf_, sif_, br_}, 300);

  WorkAreas s;
  ASSERT_TRUE(s.use(dbf_, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  std::uint64_t size = std::filesystem::file_size(dbf_);
  const std::uint32_t count = w.recordCount();
  EXPECT_EQ(count, (size - w.table().headerLength()) / w.table().recordLength());
  ASSERT_TRUE(w.openIndex(sif_).isOk());
  ASSERT_TRUE(w.openIndex(br_).isOk());
  ASSERT_TRUE(w.reindex().isOk());
  expectIndexesConsistent(w);
  // And the table takes new records.
  ASSERT_TRUE(w.appendBlank().isOk());
  EXPECT_EQ(w.recno(), count + 1);
}

// A station that read the indexes before another appended a run with them
// held finds the run's records afterwards (its cached pages are not trusted),
// and cannot lock the file while the run lasts.
TEST_F(ConcurrencyTest, StationThatReadBeforeARunSeesItsRecords) {
  WorkAreas reader, writer;
  ASSERT_TRUE(reader.use(dbf_).isOk());
  ASSERT_TRUE(writer.use(dbf_).isOk());
  WorkArea& r = reader.current();
  WorkArea& w = writer.current();
  for (WorkArea* a : {&r, &w}) {
    ASSERT_TRUE(a->openIndex(sif_).isOk());
    ASSERT_TRUE(a->openIndex(br_).isOk());
  }
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    ASSERT_TRUE(w.replace("SIFRA", Value::character("S" + std::to_string(i))).isOk());
    ASSERT_TRUE(w.unlock().isOk());
  }
  ASSERT_TRUE(r.seek(Value::character("S3")).isOk());
  ASSERT_TRUE(r.found());
  ASSERT_TRUE(w.lockFile().isOk());
  ASSERT_TRUE(w.holdForBatch().isOk());
  EXPECT_EQ(r.lockFile().code(), Code::LockConflict);
  for (int i = 6; i <= 9; ++i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    ASSERT_TRUE(w.replace("SIFRA", Value::character("S" + std::to_string(i))).isOk());
    ASSERT_TRUE(w.replace("BR", Value::number(i)).isOk());
  }
  ASSERT_TRUE(w.unlock().isOk());
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(r.seek(Value::character("S" + std::to_string(i))).isOk());
    EXPECT_TRUE(r.found()) << i;
  }
  expectIndexesConsistent(r);
}

// A station that has counted the records under the append lock and is about
// to lock its new record: the file lock is refused until it is done (the
// caller's wait retries it), so the two never take the same record number,
// and nothing is left held by the refusal.
TEST_F(ConcurrencyTest, AFileLockWaitsForAnAppendInProgress) {
  File other;
  ASSERT_TRUE(other.open(dbf_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::tryLock(other, lock::append()).isOk());
  WorkAreas s;
  ASSERT_TRUE(s.use(dbf_).isOk());
  WorkArea& w = s.current();
  EXPECT_EQ(w.lockFile().code(), Code::LockConflict);
  EXPECT_FALSE(w.isFileLocked());
  EXPECT_TRUE(lock::tryLock(other, lock::record(1)).isOk()) << "the file lock was given back";
  ASSERT_TRUE(lock::unlock(other, lock::record(1)).isOk());
  ASSERT_TRUE(lock::unlock(other, lock::append()).isOk());
  ASSERT_TRUE(w.lockFile().isOk());
  // Held from the file lock on: the other station's append waits.
  EXPECT_EQ(lock::tryLock(other, lock::append()).code(), Code::LockConflict);
  EXPECT_TRUE(w.holdForBatch().isOk());
  EXPECT_EQ(lock::tryLock(other, lock::append()).code(), Code::LockConflict);
  ASSERT_TRUE(w.unlock().isOk());
  EXPECT_TRUE(lock::tryLock(other, lock::append()).isOk());
}

// A writer killed while it appends in runs with its indexes held: each change
// was written whole, so opening the table again (which completes the append
// it was in) leaves both indexes holding every record once, without a reindex.
TEST_F(ConcurrencyTest, WriterKilledWhileItsIndexesAreHeld) {
  killWriterAfter({"batchforever", dbf_, sif_, br_}, 325);

  WorkAreas s;
  ASSERT_TRUE(s.use(dbf_).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.openIndex(sif_).isOk());
  ASSERT_TRUE(w.openIndex(br_).isOk());
  expectIndexesConsistent(w);
  // Another station takes the indexes at once and its append goes in.
  ASSERT_TRUE(w.appendBlank().isOk());
  ASSERT_TRUE(w.replace("SIFRA", Value::character("NOVI")).isOk());
  ASSERT_TRUE(w.unlock().isOk());
  ASSERT_TRUE(w.seek(Value::character("NOVI")).isOk());
  EXPECT_TRUE(w.found());
}

}  // namespace
}  // namespace zolt::platform::tables
