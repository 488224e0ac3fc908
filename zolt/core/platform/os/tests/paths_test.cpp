// paths_test.cpp - drive table, case-insensitive path mapping against a
// temporary folder tree, and the native file operations.
#include "zolt/core/platform/os/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace os = zolt::platform::os;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as written, so the tests can compare file contents exactly.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is closed and on disk before the next statement reads or
// maps it.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A tree with mixed-case names, mapped as drive C:
//   ZOLT/Dbf/Fakture.DBF, ZOLT/Dbf/a.txt, ZOLT/Dbf/A.TXT, ZOLT/Dbf/B.txt,
//   ZOLT/Dbf/Računi.dbf (UTF-8 on disk), ZOLT/pdf/
class PathTree : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in `pattern` in place, so `pattern` holds the new folder's real
  // name afterwards. Making C the current drive lets paths that start with a backslash, such as
  // "\\zolt\\pdf" below, resolve under this folder.
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/zolt-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/ZOLT/Dbf");
    fs::create_directories(root_ + "/ZOLT/pdf");
    writeFile(root_ + "/ZOLT/Dbf/Fakture.DBF", "invoices");
    writeFile(root_ + "/ZOLT/Dbf/a.txt", "lower");
    // Both a.txt and A.TXT exist, so case-insensitive look-ups of this name have two matches to
    // choose from.
    writeFile(root_ + "/ZOLT/Dbf/A.TXT", "upper");
    writeFile(root_ + "/ZOLT/Dbf/B.txt", "b");
    writeFile(root_ + "/ZOLT/Dbf/Računi.dbf", "bills");
    os::setDriveRoot('C', root_);
    os::setCurrentDrive('C');
  }
  void TearDown() override {
    // Reloading from the environment drops this test's C: root, so later tests do not map into a
    // folder that is about to be removed.
    os::reloadDriveTableFromEnvironment();
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(PathTree, MapsDriveAndResolvesCase) {
  struct Case {
    std::string in;
    std::string out;  // below the drive root
  };
  // Each input must give the same path for open and for create. Doubled separators collapse to
  // one, forward slashes are accepted, "C:ZOLT" with no separator still lands below the root, and
  // "C:\\" maps to the root itself with nothing appended.
  const Case cases[] = {
      {"C:\\ZOLT\\DBF\\fakture.dbf", "/ZOLT/Dbf/Fakture.DBF"},
      {"c:\\zolt\\dbf\\", "/ZOLT/Dbf/"},
      {"C:\\zolt\\\\dbf\\\\FAKTURE.DBF", "/ZOLT/Dbf/Fakture.DBF"},
      {"C:/zolt/DBF/fakture.dbf", "/ZOLT/Dbf/Fakture.DBF"},
      {"C:ZOLT", "/ZOLT"},
      {"C:\\", ""},
      {"\\zolt\\pdf", "/ZOLT/pdf"},
      // New files and folders keep the case written, and so does what follows.
      {"C:\\ZOLT\\DBF\\Nova.dbf", "/ZOLT/Dbf/Nova.dbf"},
      {"C:\\ZOLT\\Novi\\dbf\\A.TXT", "/ZOLT/Novi/dbf/A.TXT"},
      // Exact name first, else the first match in byte order.
      {"C:\\zolt\\dbf\\a.txt", "/ZOLT/Dbf/a.txt"},
      {"C:\\zolt\\dbf\\A.Txt", "/ZOLT/Dbf/A.TXT"},
      // CP852 letters fold too and come out as UTF-8.
      {"C:\\ZOLT\\DBF\\RA\xAC" "UNI.DBF", "/ZOLT/Dbf/Računi.dbf"},
      {"C:\\ZOLT\\DBF\\\x9F" "x.dbf", "/ZOLT/Dbf/čx.dbf"},
      // ".." is kept as written.
      {"C:\\ZOLT\\..\\zolt\\DBF", "/ZOLT/../ZOLT/Dbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::mapPathForOpen(c.in), root_ + c.out) << c.in;
    EXPECT_EQ(os::mapPathForCreate(c.in), root_ + c.out) << c.in;
  }
  // A native absolute path is also matched against the disk for case, not only a drive path.
  EXPECT_EQ(os::mapPathForOpen(root_ + "/zolt/dbf/B.TXT"), root_ + "/ZOLT/Dbf/B.txt");
  // Empty input gives empty output rather than the drive root.
  EXPECT_EQ(os::mapPathForOpen(""), "");
}

// Look-ups start from the working folder and the result stays relative; the old working folder is
// restored at the end, because the EXPECTs do not return early.
TEST_F(PathTree, RelativePathsStayRelative) {
  const fs::path saved = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(os::mapPathForOpen("zolt\\dbf\\fakture.dbf"), "ZOLT/Dbf/Fakture.DBF");
  EXPECT_EQ(os::mapPathForOpen(".\\Zolt\\PDF\\x.pdf"), "./ZOLT/pdf/x.pdf");
  // A name that is not on disk keeps its spelling.
  EXPECT_EQ(os::mapPathForCreate("1734.dok"), "1734.dok");
  EXPECT_TRUE(os::fileExists("zolt\\dbf\\b.TXT"));
  fs::current_path(saved);
}

TEST_F(PathTree, FileOperations) {
  // fileExists is true only for files and folderExists only for folders, so each is false for the
  // other kind.
  EXPECT_TRUE(os::fileExists("C:\\zolt\\dbf\\FAKTURE.dbf"));
  EXPECT_FALSE(os::fileExists("C:\\zolt\\dbf"));
  EXPECT_TRUE(os::folderExists("C:\\zolt\\dbf"));
  EXPECT_FALSE(os::folderExists("C:\\zolt\\dbf\\fakture.dbf"));
  EXPECT_FALSE(os::fileExists("C:\\zolt\\dbf\\none.dbf"));

  // Folders: existing parents keep their case on disk.
  EXPECT_TRUE(os::makeFolder("C:\\zolt\\PDF\\Sub\\Deep"));
  // This checks the disk directly: the existing "pdf" keeps its case, and the new folders are
  // created as written.
  EXPECT_TRUE(fs::is_directory(root_ + "/ZOLT/pdf/Sub/Deep"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(os::makeFolder("C:\\zolt\\PDF"));  // already there
  // This fails because the path runs through a file.
  EXPECT_FALSE(os::makeFolder("C:\\zolt\\dbf\\fakture.dbf\\x"));

  // Copy: new target, replaced target, same file under another case.
  EXPECT_TRUE(os::copyFile("C:\\zolt\\dbf\\fakture.dbf", "C:\\ZOLT\\PDF\\Dokument"));
  EXPECT_EQ(readAll(root_ + "/ZOLT/pdf/Dokument"), "invoices");
  // "DOKUMENT" matches the existing "Dokument" case-insensitively, so the copy overwrites that
  // file instead of making a second one. The next line checks this.
  EXPECT_TRUE(os::copyFile("C:\\zolt\\dbf\\b.txt", "C:\\ZOLT\\PDF\\DOKUMENT"));
  EXPECT_EQ(readAll(root_ + "/ZOLT/pdf/Dokument"), "b");
  // Source and target resolve to the same file, so the copy is refused and the contents stay
  // intact.
  EXPECT_FALSE(os::copyFile("C:\\zolt\\dbf\\FAKTURE.DBF", "C:\\ZOLT\\DBF\\fakture.dbf"));
  EXPECT_EQ(readAll(root_ + "/ZOLT/Dbf/Fakture.DBF"), "invoices");
  EXPECT_FALSE(os::copyFile("C:\\zolt\\dbf\\none", "C:\\ZOLT\\PDF\\x"));
  EXPECT_FALSE(os::copyFile("C:\\zolt\\dbf\\b.txt", "C:\\ZOLT\\nofolder\\x"));

  // Delete: files only.
  EXPECT_FALSE(os::deleteFile("C:\\zolt\\pdf\\sub\\deep"));
  // The folder survives the refused delete.
  EXPECT_TRUE(fs::is_directory(root_ + "/ZOLT/pdf/Sub/Deep"));
  EXPECT_TRUE(os::deleteFile("C:\\zolt\\pdf\\DOKUMENT"));
  EXPECT_FALSE(fs::exists(root_ + "/ZOLT/pdf/Dokument"));
  // The second delete fails because the file is gone.
  EXPECT_FALSE(os::deleteFile("C:\\zolt\\pdf\\DOKUMENT"));
}

TEST_F(PathTree, RenameNeverReplaces) {
  // Onto an existing file: refused, both kept.
  EXPECT_FALSE(os::renameFile("C:\\zolt\\dbf\\b.txt", "C:\\zolt\\dbf\\fakture.dbf"));
  EXPECT_EQ(readAll(root_ + "/ZOLT/Dbf/Fakture.DBF"), "invoices");
  EXPECT_EQ(readAll(root_ + "/ZOLT/Dbf/B.txt"), "b");
  // Only the case changes.
  EXPECT_TRUE(os::renameFile("C:\\zolt\\dbf\\b.txt", "C:\\zolt\\dbf\\B.TXT"));
  // The case-only rename succeeds even though both spellings resolve to the same file, and the old
  // spelling then no longer exists.
  EXPECT_EQ(readAll(root_ + "/ZOLT/Dbf/B.TXT"), "b");
  EXPECT_FALSE(fs::exists(root_ + "/ZOLT/Dbf/B.txt"));
  // A move into another folder under a new name.
  EXPECT_TRUE(os::renameFile("C:\\zolt\\dbf\\B.txt", "C:\\zolt\\PDF\\moved.txt"));
  EXPECT_EQ(readAll(root_ + "/ZOLT/pdf/moved.txt"), "b");
  EXPECT_FALSE(os::renameFile("C:\\zolt\\dbf\\none.txt", "C:\\zolt\\dbf\\other.txt"));
}

TEST(PathDrives, TableFromTextAndEnvironment) {
  // Two entries are accepted: "C=/srv/c" and "d=/mnt/d/". The rest are rejected: an entry with no
  // '=', an empty root, an empty entry and the non-letter "7". Drive letters match in either case,
  // and a trailing slash is kept as given.
  EXPECT_EQ(os::loadDriveTable("C=/srv/c;d=/mnt/d/;bad;X=;Q/x;;7=/n"), 2);
  EXPECT_EQ(os::driveRoot('c'), "/srv/c");
  EXPECT_EQ(os::driveRoot('D'), "/mnt/d/");
  // A drive missing from the table falls back to "/srv/zolt/" followed by the lower-case letter.
  EXPECT_EQ(os::driveRoot('E'), "/srv/zolt/e");
  // Lexical mapping does not look at the disk: case stays as written, and only the separators and
  // the drive change.
  EXPECT_EQ(os::mapPathLexically("d:\\Firma\\DBF\\x.dbf"), "/mnt/d/Firma/DBF/x.dbf");
  EXPECT_EQ(os::mapPathLexically("E:\\A\\"), "/srv/zolt/e/A/");
  EXPECT_EQ(os::mapPathLexically("dbf\\fakture"), "dbf/fakture");
  EXPECT_EQ(os::mapPathLexically("/abs/x"), "/abs/x");
  // A leading backslash resolves against the current drive, so after switching to D the same input
  // lands under D's root.
  EXPECT_EQ(os::mapPathLexically("\\ZOLT"), "/srv/c/ZOLT");
  os::setCurrentDrive('d');
  EXPECT_EQ(os::mapPathLexically("\\ZOLT"), "/mnt/d/ZOLT");
  os::setCurrentDrive('C');

  // An empty root removes the entry, so the default returns.
  os::setDriveRoot('c', "");
  EXPECT_EQ(os::driveRoot('C'), "/srv/zolt/c");

  ::setenv(os::kDrivesVariable, "C=/from/env", 1);
  // The reload replaces the whole table, so D, set by loadDriveTable above, falls back to its
  // default.
  os::reloadDriveTableFromEnvironment();
  EXPECT_EQ(os::driveRoot('C'), "/from/env");
  EXPECT_EQ(os::driveRoot('D'), "/srv/zolt/d");
  ::unsetenv(os::kDrivesVariable);
  os::reloadDriveTableFromEnvironment();
  EXPECT_EQ(os::driveRoot('C'), "/srv/zolt/c");
}

TEST(PathDrives, DiskNamesToCp852) {
  // Names on disk are UTF-8 and are converted to CP852; a character that the code page lacks
  // becomes '?'.
  EXPECT_EQ(os::diskNameToCp852("Računi.dbf"), "Ra\x9Funi.dbf");
  EXPECT_EQ(os::diskNameToCp852("x€"), "x?");
}

}  // namespace
