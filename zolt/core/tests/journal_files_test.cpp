// The company folder's journal files as dead-run settling finds them: the
// listing is reused while the folder stands, and a journal made, renamed or
// removed afterwards is seen at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zolt/core/posting_journal.h"

namespace fs = std::filesystem;

namespace {

class JournalFilesTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zolt-journal-files-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  // The folder's modification time an hour back, so its listing is kept.
  void settle() {
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const fs::path& p : zolt::core::journalFiles(dir.string())) out.push_back(p.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(JournalFilesTest, OnlyJournalsInAnyCase) {
  for (const char* n : {"FAK_12.JRN", "mal_kont_1.jrn", "FA_12.dbf", "JRN", "KIR.ntx"}) touch(n);
  EXPECT_EQ(names(), (std::vector<std::string>{"FAK_12.JRN", "mal_kont_1.jrn"}));
}

TEST_F(JournalFilesTest, ChangesAfterAKeptListingAreSeen) {
  for (int i = 0; i < 200; ++i) touch("FA_" + std::to_string(i) + ".dbf");
  touch("FAK_1.JRN");
  settle();
  ASSERT_EQ(names(), (std::vector<std::string>{"FAK_1.JRN"}));
  ASSERT_EQ(names(), (std::vector<std::string>{"FAK_1.JRN"}));  // from the kept listing

  touch("KAL_7.JRN");  // a run cut off on another station
  EXPECT_EQ(names(), (std::vector<std::string>{"FAK_1.JRN", "KAL_7.JRN"}));
  settle();
  fs::rename(dir / "KAL_7.JRN", dir / "KAL_8.JRN");
  EXPECT_EQ(names(), (std::vector<std::string>{"FAK_1.JRN", "KAL_8.JRN"}));
  settle();
  fs::remove(dir / "FAK_1.JRN");
  EXPECT_EQ(names(), (std::vector<std::string>{"KAL_8.JRN"}));
}

TEST_F(JournalFilesTest, AnotherFolderIsListedOnItsOwn) {
  touch("FAK_1.JRN");
  settle();
  ASSERT_EQ(names(), (std::vector<std::string>{"FAK_1.JRN"}));
  const fs::path other = dir / "DBF";
  fs::create_directories(other);
  std::ofstream(other / "OTP_3.JRN") << "x";
  std::vector<std::string> seen;
  for (const fs::path& p : zolt::core::journalFiles(other.string())) seen.push_back(p.filename().string());
  EXPECT_EQ(seen, (std::vector<std::string>{"OTP_3.JRN"}));
  EXPECT_TRUE(zolt::core::journalFiles((dir / "missing").string()).empty());
}

}  // namespace
