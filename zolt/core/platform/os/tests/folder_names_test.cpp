// folder_names_test.cpp - case-insensitive look-ups from folder listings
// kept in memory: two processes change and look up the same folder, each
// seeing the other's changes at once, with change notices and without them
// (kept by the folder's times, as on a network file system); and a look-up
// of a name that is not there does not read the folder again.
#include "zolt/core/platform/os/folder_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "zolt/core/platform/os/paths.h"

namespace os = zolt::platform::os;
namespace fs = std::filesystem;

namespace {

std::string makeTemp() {
  std::string pattern = fs::temp_directory_path().string() + "/zolt-names-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Carries out one command on the folder `root`; look-ups answer the mapped
// path below `root`.
std::string perform(const std::string& root, const std::string& command) {
  std::istringstream in(command);
  std::string verb, a, b;
  in >> verb >> a >> b;
  if (verb == "touch") touch(root + "/" + a);
  else if (verb == "mv") ::rename((root + "/" + a).c_str(), (root + "/" + b).c_str());
  else if (verb == "rm") ::unlink((root + "/" + a).c_str());
  else if (verb == "mkdir") ::mkdir((root + "/" + a).c_str(), 0755);
  else if (verb == "look") return os::mapPathForOpen("C:\\" + a).substr(root.size());
  return "ok";
}

// A second process working on the same folder, driven over pipes.
class OtherStation {
 public:
  explicit OtherStation(const std::string& root) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      FILE* in = ::fdopen(toChild[0], "r");
      char line[512];
      while (std::fgets(line, sizeof line, in)) {
        const std::string answer = perform(root, std::string(line)) + "\n";
        if (::write(toParent[1], answer.data(), answer.size()) < 0) break;
      }
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    out_ = toChild[1];
    in_ = ::fdopen(toParent[0], "r");
  }
  ~OtherStation() {
    if (pid_ <= 0) return;
    ::close(out_);
    std::fclose(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool running() const { return pid_ > 0; }
  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(out_, line.data(), line.size()) < 0) return "write failed";
    char answer[512];
    if (!std::fgets(answer, sizeof answer, in_)) return "no answer";
    std::string s(answer);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  FILE* in_ = nullptr;
};

class FolderNames : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = makeTemp();
    ASSERT_FALSE(root_.empty());
    os::useChangeNotices(GetParam());
    os::setDriveRoot('C', root_);
  }
  void TearDown() override {
    os::useChangeNotices(true);
    os::reloadDriveTableFromEnvironment();
    fs::remove_all(root_);
  }
  std::string root_;
};

// Each step is made by one process and looked up at once by both (within
// one timestamp step of the change); then, after the listings settled, the
// next change must still be seen.
TEST_P(FolderNames, ChangesOfAnotherProcessAreSeenAtOnce) {
  fs::create_directories(root_ + "/Dbf");
  touch(root_ + "/Dbf/Other.dbf");
  // Warm the listings before the fork: the child inherits them.
  EXPECT_EQ(os::mapPathForOpen("C:\\Dbf\\FOO.DBF"), root_ + "/Dbf/FOO.DBF");
  EXPECT_EQ(os::mapPathForOpen("C:\\DBF\\FOO.DBF"), root_ + "/Dbf/FOO.DBF");
  OtherStation other(root_);
  ASSERT_TRUE(other.running());

  struct Step {
    bool byOther;         // the other process makes the change, else this one
    std::string change;   // below the drive root
    std::string look;     // Windows form below C:
    std::string expected; // below the drive root
  };
  const Step steps[] = {
      {true, "touch Dbf/foo.dbf", "Dbf\\FOO.DBF", "/Dbf/foo.dbf"},
      {true, "mv Dbf/foo.dbf Dbf/Foo.dbf", "DBF\\FOO.DBF", "/Dbf/Foo.dbf"},
      // Two variants: the exact one, else the first in byte order.
      {false, "touch Dbf/FOO.dbf", "dbf\\foo.DBF", "/Dbf/FOO.dbf"},
      {true, "touch Dbf/zz.txt", "Dbf\\Foo.dbf", "/Dbf/Foo.dbf"},
      {true, "rm Dbf/FOO.dbf", "Dbf\\foo.DBF", "/Dbf/Foo.dbf"},
      {false, "rm Dbf/Foo.dbf", "Dbf\\foo.DBF", "/Dbf/foo.DBF"},
      {true, "touch Dbf/Računi.dbf", "DBF\\RA\xAC" "UNI.DBF", "/Dbf/Računi.dbf"},
      {false, "mv Dbf/Računi.dbf Dbf/RAČUNI.DBF", "Dbf\\ra\x9f" "uni.dbf", "/Dbf/RAČUNI.DBF"},
      // The folder itself replaced by another of the same name in other case.
      {true, "mv Dbf Old", "dbf\\OTHER.DBF", "/dbf/OTHER.DBF"},
      {false, "mkdir DBF", "dbf\\OTHER.DBF", "/DBF/OTHER.DBF"},
      {true, "touch DBF/other.DBF", "dbf\\OTHER.DBF", "/DBF/other.DBF"},
      {false, "mv Old/Other.dbf DBF/Other.dbf", "Dbf\\OTHER.DBF", "/DBF/Other.dbf"},
  };
  for (const Step& s : steps) {
    if (s.byOther)
      EXPECT_EQ(other.ask(s.change), "ok");
    else
      perform(root_, s.change);
    EXPECT_EQ(os::mapPathForOpen("C:\\" + s.look), root_ + s.expected) << s.change;
    EXPECT_EQ(other.ask("look " + s.look), s.expected) << "other station, " << s.change;
    // Settled listings are kept: the next change must not be missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(os::mapPathForOpen("C:\\" + s.look), root_ + s.expected) << s.change;
    EXPECT_EQ(other.ask("look " + s.look), s.expected) << "other station, " << s.change;
  }
}

std::string keptBy(const ::testing::TestParamInfo<bool>& p) { return p.param ? "ChangeNotices" : "FolderTimes"; }
INSTANTIATE_TEST_SUITE_P(KeptBy, FolderNames, ::testing::Bool(), keptBy);

// A folder of many tables, growing while names that are not there are
// looked up: the listing is read once, not at every look-up.
TEST(FolderNamesGrowing, MissingNamesDoNotReadTheFolderAgain) {
  const std::string root = makeTemp();
  ASSERT_FALSE(root.empty());
  os::useChangeNotices(true);
  for (int i = 0; i < 2000; ++i) touch(root + "/M" + std::to_string(i) + ".dbf");
  touch(root + "/m5000.DBF");
  const auto before = os::folderReadings();
  {
    OtherStation other(root);
    ASSERT_TRUE(other.running());
    for (int i = 2000; i < 2200; ++i) {
      const std::string name = "M" + std::to_string(i) + ".dbf";
      ASSERT_EQ(os::mapPathForCreate(root + "/" + name), root + "/" + name);
      if (i % 2)
        touch(root + "/" + name);
      else
        EXPECT_EQ(other.ask("touch " + name), "ok");
      ASSERT_EQ(os::mapPathForOpen(root + "/m" + std::to_string(i) + ".DBF"), root + "/" + name);
    }
    EXPECT_EQ(os::mapPathForOpen(root + "/M5000.dbf"), root + "/m5000.DBF");
  }
  EXPECT_LE(os::folderReadings() - before, 1u);
  fs::remove_all(root);
}

// The same names whether the folder is spelled as on disk or not, for a
// new name, a name in other case, and a folder path with a trailing
// separator.
TEST(FolderNamesMapping, ExactAndCaseVariantFolders) {
  const std::string root = makeTemp();
  ASSERT_FALSE(root.empty());
  fs::create_directories(root + "/ZOLT/Dbf");
  touch(root + "/ZOLT/Dbf/a.txt");
  touch(root + "/ZOLT/Dbf/A.TXT");
  touch(root + "/ZOLT/Dbf/B.txt");
  os::setDriveRoot('C', root);
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\ZOLT\\Dbf\\a.Txt", "/ZOLT/Dbf/A.TXT"}, {"C:\\zolt\\dbf\\a.Txt", "/ZOLT/Dbf/A.TXT"},
      {"C:\\ZOLT\\Dbf\\b.TXT", "/ZOLT/Dbf/B.txt"}, {"C:\\ZOLT\\DBF\\b.TXT", "/ZOLT/Dbf/B.txt"},
      {"C:\\ZOLT\\Dbf\\new.txt", "/ZOLT/Dbf/new.txt"}, {"C:\\ZOLT\\dbf\\", "/ZOLT/Dbf/"},
      {"C:\\ZOLT\\DBF\\..", "/ZOLT/Dbf/.."},          {"C:\\ZOLT\\Dbf\\x\\a.txt", "/ZOLT/Dbf/x/a.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(os::mapPathForOpen(in), root + out) << in;
  const fs::path saved = fs::current_path();
  fs::current_path(root + "/ZOLT/Dbf");
  EXPECT_EQ(os::mapPathForOpen("B.TXT"), "B.txt");
  fs::current_path(root + "/ZOLT");
  EXPECT_EQ(os::mapPathForOpen("B.TXT"), "B.TXT");  // another folder, same relative name
  fs::current_path(saved);
  os::reloadDriveTableFromEnvironment();
  fs::remove_all(root);
}

}  // namespace
