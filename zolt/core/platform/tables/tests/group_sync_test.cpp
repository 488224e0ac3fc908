// The run's files made durable at one ordering point: one sync of the file
// system where that is a full commit, each file's own sync elsewhere (and
// where a test watches single syncs), and a refused group sync asked file by
// file so that the message names the file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"

namespace zolt::platform::tables::testing {
namespace {

// What the method table was asked: "S <name>" a file's (or folder's) own
// sync, "FS" a sync of the file system.
std::vector<std::string> g_calls;
std::string g_refused;  // a file whose own sync fails (ENOSPC)
bool g_groupFails = false;

std::string nameOf(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
}
int watchedSync(int fd) {
  const std::string name = nameOf(fd);
  g_calls.push_back("S " + name);
  if (!g_refused.empty() && name == g_refused) {
    errno = ENOSPC;
    return -1;
  }
  return posixFileMethods().sync(fd);
}
int watchedSyncFileSystem(int fd) {
  g_calls.push_back("FS");
  if (g_groupFails) {
    errno = EIO;
    return -1;
  }
  return posixFileMethods().syncFileSystem(fd);
}
// The file-system check: a local journalling disk, a network share.
int localDisk(int) { return 1; }
int networkShare(int) { return 0; }

FileMethods watched(int (*check)(int)) {
  FileMethods m = posixFileMethods();
  m.sync = watchedSync;
  m.syncFileSystem = watchedSyncFileSystem;
  m.fileSystemSyncCommits = check;
  return m;
}

class GroupSync : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_refused.clear();
    g_groupFails = false;
  }
  // A tracked run writes `names`, each a new file, and syncs them at one point.
  Status runWriting(const std::vector<std::string>& names) {
    std::vector<File> files(names.size());
    beginRunWrites({});
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(files[i].open(dir.file(names[i]), OpenMode::Create).isOk());
      EXPECT_TRUE(files[i].write(names[i].data(), names[i].size(), 0).isOk());
    }
    const Status s = syncRunWrites();
    endRunWrites();
    return s;
  }
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& c : g_calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  TempDir dir;
};

const std::vector<std::string> kFiles = {"MALO.DBF", "MN.DBF", "POREZ1.DBF", "malo.ntx", "MAL_RBR.DBF"};

// One call however many files the run wrote, on a disk whose file-system
// sync is a commit; each file's own sync on a share, and for a table that
// replaces only the single sync (a test watching or failing it).
TEST_F(GroupSync, OneCallOnALocalDiskEachFileOnAShare) {
  struct Case {
    const char* what;
    FileMethods methods;
    std::size_t group, single;
  };
  FileMethods onlySingle = posixFileMethods();
  onlySingle.sync = watchedSync;
  const Case cases[] = {
      {"local disk", watched(localDisk), 1, 0},
      {"network share", watched(networkShare), 0, kFiles.size()},
      {"single syncs replaced", onlySingle, 0, kFiles.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    FileMethodsGuard guard(c.methods);
    EXPECT_TRUE(runWriting(kFiles).isOk());
    EXPECT_EQ(count("FS"), c.group);
    EXPECT_EQ(count("S "), c.single);
    if (c.single > 0) {
      for (const std::string& f : kFiles) EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "S " + f), g_calls.end()) << f;
    }
    for (const std::string& f : kFiles) EXPECT_EQ(readAll(dir.file(f)), f);
  }
}

// A new file with its folder entry: one call on a local disk, the file's
// sync then its folder's on a share.
TEST_F(GroupSync, AFileWithItsFolderEntry) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local disk" : "network share");
    g_calls.clear();
    const FileMethods m = watched(local ? localDisk : networkShare);
    FileMethodsGuard guard(m);
    const std::string path = dir.file(local ? "FAK_1.JRN" : "FAK_2.JRN");
    File f;
    ASSERT_TRUE(f.open(path, OpenMode::Create).isOk());
    ASSERT_TRUE(f.write("KEY\n", 4, 0).isOk());
    EXPECT_TRUE(syncFiles({{f.fd(), path, true}}, m).isOk());
    const std::vector<std::string> expected =
        local ? std::vector<std::string>{"FS"}
              : std::vector<std::string>{"S " + std::filesystem::path(path).filename().string(),
                                         "S " + dir.path().filename().string()};
    EXPECT_EQ(g_calls, expected);
  }
}

// The disk refuses the group sync: the files are asked one by one, and the
// message names the one refused. When each is on the disk by its own sync,
// the failure was another file's on the same file system.
TEST_F(GroupSync, ARefusedGroupSyncNamesTheFile) {
  FileMethodsGuard guard(watched(localDisk));
  g_groupFails = true;
  g_refused = "POREZ1.DBF";
  const Status s = runWriting(kFiles);
  ASSERT_FALSE(s.isOk());
  EXPECT_NE(s.message().find("POREZ1.DBF: sync failed"), std::string::npos) << s.message();
  EXPECT_EQ(count("FS"), 1u);
  EXPECT_EQ(count("S "), kFiles.size()) << "every file asked, the others made durable by their own sync";

  g_calls.clear();
  g_refused.clear();
  EXPECT_TRUE(runWriting({"KIR.DBF", "kir.ntx"}).isOk());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"FS", "S KIR.DBF", "S kir.ntx"}));
}

// The run names before their first write the files a restart repairs: not
// an index's page journal (the restart builds a named index again instead
// of rolling it back) nor a table's intent file. The page journal is synced
// with the run's files all the same.
TEST_F(GroupSync, AnIndexPageJournalIsSyncedNotNamed) {
  FileMethodsGuard guard(watched(networkShare));
  std::vector<std::string> named;
  std::vector<File> files(3);
  const std::vector<std::string> names = {"statist.ntx", "statist.ntj", "STATIST.dwi"};
  beginRunWrites([&](const std::string& path) { named.push_back(std::filesystem::path(path).filename().string()); });
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(files[i].open(dir.file(names[i]), OpenMode::Create).isOk());
    ASSERT_TRUE(files[i].write("page", 4, 0).isOk());
  }
  EXPECT_TRUE(syncRunWrites().isOk());
  endRunWrites();
  EXPECT_EQ(named, std::vector<std::string>{"statist.ntx"});
  std::sort(g_calls.begin(), g_calls.end());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"S statist.ntj", "S statist.ntx"}));
}

// The syncs of one ordering point (a pack's index marks) held by a batch and
// made at its commit: one call on a local disk, each file's on a share. A
// file closed inside the batch is synced at its close (it can be no later).
TEST_F(GroupSync, ABatchHoldsTheSyncsOfOnePoint) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local disk" : "network share");
    g_calls.clear();
    FileMethodsGuard guard(watched(local ? localDisk : networkShare));
    std::vector<File> files(3);
    const std::vector<std::string> names = {"fakt_arh.ntx", "fakt_ar2.ntx", "fakt_ar3.ntx"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(files[i].open(dir.file(names[i]), OpenMode::Create).isOk());
      ASSERT_TRUE(files[i].write("mark", 4, 0).isOk());
    }
    SyncBatch marks;
    for (File& f : files) ASSERT_TRUE(f.sync().isOk());
    EXPECT_TRUE(g_calls.empty());
    ASSERT_TRUE(files[2].close().isOk());
    EXPECT_EQ(g_calls, std::vector<std::string>{"S fakt_ar3.ntx"});
    ASSERT_TRUE(marks.commit().isOk());
    const std::vector<std::string> expected =
        local ? std::vector<std::string>{"S fakt_ar3.ntx", "FS"}
              : std::vector<std::string>{"S fakt_ar3.ntx", "S fakt_arh.ntx", "S fakt_ar2.ntx"};
    std::vector<std::string> got = g_calls;
    std::sort(got.begin() + 1, got.end());
    std::vector<std::string> want = expected;
    std::sort(want.begin() + 1, want.end());
    EXPECT_EQ(got, want);
  }
}

// A run's file made durable by syncFiles (a pack's side file with its
// folder entry) is not synced again at its close.
TEST_F(GroupSync, AFileSyncedWithItsEntryIsNotSyncedAgainAtItsClose) {
  FileMethodsGuard guard(watched(localDisk));
  beginRunWrites({});
  File side;
  ASSERT_TRUE(side.open(dir.file("MALO.$pj"), OpenMode::Create).isOk());
  ASSERT_TRUE(side.write("pack\n", 5, 0).isOk());
  EXPECT_TRUE(syncFiles({{side.fd(), dir.file("MALO.$pj"), true}}).isOk());
  EXPECT_TRUE(side.close().isOk());
  EXPECT_TRUE(syncRunWrites().isOk());
  endRunWrites();
  EXPECT_EQ(g_calls, std::vector<std::string>{"FS"});
}

}  // namespace
}  // namespace zolt::platform::tables::testing
