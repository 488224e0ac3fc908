// dir_read_test.cpp - the input-file scan of a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tiskalo/engine/dir_read.h"

namespace fs = std::filesystem;
using tiskalo::CSADirRead;

namespace {
// Builds a folder named after the process id and clears anything left under that name. It holds
// five-byte files in the root and in sub.dok, plus an empty sub.dok/deep.
struct TempFolder {
  fs::path root;
  // sub.dok is itself a folder whose name matches "*.dok", so pattern tests can show that folders
  // are left out.
  TempFolder() {
    root = fs::temp_directory_path() / ("tiskalo_dir_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub.dok" / "deep");
    for (const char* name : {"1.dok", "2.DOK", "3.txt", "noext", "sub.dok/4.dok"})
      std::ofstream(root / name) << "12345";
  }
  // Removes the whole tree even when an assertion fails, so later runs with the same pid start
  // clean.
  ~TempFolder() { fs::remove_all(root); }
  // Returns the bare file names sorted, so the order of the scan does not matter to the
  // comparisons.
  static std::vector<std::string> names(const CSADirRead& scan) {
    std::vector<std::string> out;
    for (const auto& f : scan.Files()) out.push_back(fs::path(f.path).filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};
}  // namespace

// "2.DOK" matches "*.dok", so matching ignores case. The folder "sub.dok" is not listed, and each
// entry carries its size, parent and write time.
TEST(CSADirRead, PatternListsFilesButNoFolders) {
  TempFolder t;
  CSADirRead scan;
  ASSERT_TRUE(scan.SetBaseFolder(t.root.string()));
  ASSERT_TRUE(scan.ListFiles("*.dok"));
  EXPECT_EQ(TempFolder::names(scan), (std::vector<std::string>{"1.dok", "2.DOK"}));
  for (const auto& f : scan.Files()) {
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(fs::path(f.path).parent_path(), t.root);
    EXPECT_NE(f.written.time_since_epoch().count(), 0);
  }
}

// A doubled trailing slash leaves one folder entry without separators. With a backslash in the
// path only backslashes are trimmed, so a trailing "/" stays.
TEST(CSADirRead, TrailingSeparatorsAreRemoved) {
  TempFolder t;
  CSADirRead scan;
  ASSERT_TRUE(scan.SetBaseFolder(t.root.string() + "//"));
  EXPECT_EQ(scan.Folders(), std::vector<std::string>{t.root.string()});
  EXPECT_EQ(CSADirRead::TrimSeparators("C:\\spool\\\\"), "C:\\spool");
  EXPECT_EQ(CSADirRead::TrimSeparators("C:\\spool/"), "C:\\spool/");  // "\" present: only "\" trims
  EXPECT_EQ(CSADirRead::TrimSeparators("spool//"), "spool");
}

// An empty match still succeeds, while listing in a folder that does not exist fails.
TEST(CSADirRead, NoMatchLeavesTheListEmptyAndMissingFolderFails) {
  TempFolder t;
  CSADirRead scan;
  scan.SetBaseFolder(t.root.string());
  EXPECT_TRUE(scan.ListFiles("*.prn"));
  EXPECT_TRUE(scan.Files().empty());
  CSADirRead missing;
  missing.SetBaseFolder((t.root / "nothing").string());
  EXPECT_FALSE(missing.ListFiles("*.*"));
}

// The symlink points back at the root; if it were followed, the scan would never end. The folder
// list runs deepest first, and files from every level are collected.
TEST(CSADirRead, RecursiveCollectsDeeperFoldersFirst) {
  TempFolder t;
  // Created after TempFolder, so the destructor's remove_all removes it with the rest.
  fs::create_directory_symlink(t.root, t.root / "sub.dok" / "loop");  // never followed
  CSADirRead scan(true);
  ASSERT_TRUE(scan.SetBaseFolder(t.root.string()));
  std::vector<std::string> expected = {(t.root / "sub.dok" / "deep").string(),
                                       (t.root / "sub.dok").string(), t.root.string()};
  EXPECT_EQ(scan.Folders(), expected);
  ASSERT_TRUE(scan.ListFiles("*.dok"));
  EXPECT_EQ(TempFolder::names(scan), (std::vector<std::string>{"1.dok", "2.DOK", "4.dok"}));
}

// Cases follow Windows matching: "*.*" and "noext." match a name with no dot, "*" matches the
// empty name, and an empty pattern matches nothing.
TEST(CSADirRead, WindowsPatterns) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"123.dok", "*.dok", true},  {"123.DOK", "*.dok", true},  {"123.doku", "*.dok", false},
      {"a.dok", "?.dok", true},    {"ab.dok", "?.dok", false},  {"noext", "*.*", true},
      {"noext", "noext.", true},   {"x.y.z", "*.z", true},      {"123.dok", "123.dok", true},
      {"123.dok", "1*3.d?k", true}, {"", "*", true},            {"abc", "", false}};
  for (const auto& c : cases)
    EXPECT_EQ(tiskalo::MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}
