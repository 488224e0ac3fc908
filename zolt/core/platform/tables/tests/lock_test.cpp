// lock_test.cpp - the lock layer: in one process across two opens, and against
// a second OS process, at the xBase lock offsets.
#include "zolt/core/platform/tables/lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zolt/core/platform/tables/tests/worker.h"

namespace zolt::platform::tables {
namespace {

namespace fs = std::filesystem;
using testing::runWorker;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zolt_lock_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "t.dbf").string();
    File f;
    ASSERT_TRUE(f.open(path_, OpenMode::Create).isOk());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Asks a second process whether it gets region `r`.
  int otherProcess(lock::Region r, char kind = 'w') {
    return runWorker({"trylock", path_, std::to_string(r.start), std::to_string(r.length), std::string(1, kind)});
  }

  fs::path dir_;
  std::string path_;
};

// Two opens of one file inside one process conflict (the two-alias case).
TEST_F(LockTest, TwoOpensInOneProcessConflict) {
  File a, b;
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(b.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::tryLock(a, lock::record(5)).isOk());
  EXPECT_EQ(lock::tryLock(b, lock::record(5)).code(), Code::LockConflict);
  EXPECT_TRUE(lock::tryLock(b, lock::record(6)).isOk());
  // File lock covers every record byte; the append byte is apart from it.
  EXPECT_EQ(lock::tryLock(b, lock::fileLock()).code(), Code::LockConflict);
  EXPECT_TRUE(lock::tryLock(b, lock::append()).isOk());
  ASSERT_TRUE(lock::unlock(a, lock::record(5)).isOk());
  EXPECT_TRUE(lock::tryLock(b, lock::fileLock()).isOk());  // an open's own record lock does not block it
  EXPECT_EQ(lock::tryLock(a, lock::record(6)).code(), Code::LockConflict);
}

// Closing a third open of the same file keeps the first open's locks
// (classic process locks would drop them).
TEST_F(LockTest, ClosingAnotherOpenKeepsLocks) {
  File a;
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::tryLock(a, lock::record(1)).isOk());
  {
    File c;
    ASSERT_TRUE(c.open(path_, OpenMode::ReadOnly).isOk());
  }
  EXPECT_EQ(otherProcess(lock::record(1)), 3);
}

TEST_F(LockTest, AgainstSecondProcess) {
  File a;
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::tryLock(a, lock::record(7)).isOk());
  struct Case {
    lock::Region region;
    int expected;  // worker exit: 0 granted, 3 refused
  } cases[] = {
      {lock::record(7), 3},
      {lock::record(8), 0},
      {lock::fileLock(), 3},
      {lock::append(), 0},
      {lock::shareMode(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(otherProcess(c.region), c.expected) << c.region.start;

  ASSERT_TRUE(lock::unlock(a, lock::record(7)).isOk());
  ASSERT_TRUE(lock::tryLock(a, lock::fileLock()).isOk());
  EXPECT_EQ(otherProcess(lock::record(1)), 3);
  EXPECT_EQ(otherProcess(lock::record(999'999'999)), 3);
  ASSERT_TRUE(a.close().isOk());  // closing releases everything
  EXPECT_EQ(otherProcess(lock::record(1)), 0);
}

TEST_F(LockTest, ShareModes) {
  File a, b, c;
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(b.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::claimShare(a, lock::Share::Shared).isOk());
  EXPECT_TRUE(lock::claimShare(b, lock::Share::Shared).isOk());
  EXPECT_EQ(otherProcess(lock::shareMode(), 'r'), 0);
  EXPECT_EQ(otherProcess(lock::shareMode(), 'w'), 3);
  ASSERT_TRUE(a.close().isOk());
  ASSERT_TRUE(b.close().isOk());
  ASSERT_TRUE(c.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(lock::claimShare(c, lock::Share::Exclusive).isOk());
  EXPECT_EQ(otherProcess(lock::shareMode(), 'r'), 3);
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  EXPECT_EQ(lock::claimShare(a, lock::Share::Shared).code(), Code::ShareConflict);
}

TEST_F(LockTest, GuardReleasesOnScopeEnd) {
  File a, b;
  ASSERT_TRUE(a.open(path_, OpenMode::ReadWrite).isOk());
  ASSERT_TRUE(b.open(path_, OpenMode::ReadWrite).isOk());
  {
    lock::Guard g;
    ASSERT_TRUE(g.acquire(a, lock::append()).isOk());
    EXPECT_EQ(lock::tryLock(b, lock::append()).code(), Code::LockConflict);
  }
  EXPECT_TRUE(lock::tryLock(b, lock::append()).isOk());
}

}  // namespace
}  // namespace zolt::platform::tables
