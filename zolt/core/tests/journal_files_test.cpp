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
#include <iterator>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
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

// After a power cut: a journal of an earlier start of the machine has the
// files it named repaired once, before any table opens.
TEST_F(JournalFilesTest, ARestartRepairsTheFilesACutOffRunNamedOnce) {
  namespace tb = zolt::platform::tables;
  const std::string dbf = (dir / "ROWS.dbf").string(), ntx = (dir / "rows.ntx").string();
  ASSERT_TRUE(tb::DbfTable::create(dbf, {{"CODE", 'C', 6, 0}}, true).isOk());
  {
    tb::WorkAreas areas;
    ASSERT_TRUE(areas.use(dbf, {.alias = "ROWS", .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = areas.current();
    for (const char* code : {"A1", "B2", "C3", "D4"}) {
      ASSERT_TRUE(a.appendBlank().isOk());
      ASSERT_TRUE(a.replace("CODE", zolt::platform::Value::character(code)).isOk());
    }
    ASSERT_TRUE(a.createIndex(ntx, "CODE").isOk());
    ASSERT_TRUE(areas.closeAll().isOk());
  }
  // What a power cut left: row 2's bytes lost among written ones (zeros),
  // row 4 blank (its filling lost), a count two above the file's records.
  std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
  char head[12];
  f.read(head, sizeof head);
  const int headerLength = static_cast<unsigned char>(head[8]) | static_cast<unsigned char>(head[9]) << 8;
  const int recordLength = static_cast<unsigned char>(head[10]) | static_cast<unsigned char>(head[11]) << 8;
  f.seekp(headerLength + recordLength);
  f.write(std::string(std::size_t(recordLength), '\0').data(), recordLength);
  f.seekp(headerLength + 3 * recordLength);
  f.write(std::string(std::size_t(recordLength), ' ').data(), recordLength);
  const char six[4] = {6, 0, 0, 0};
  f.seekp(4);
  f.write(six, 4);
  f.close();
  std::ofstream(dir / "FAK_9.JRN") << "KEY\tFAK\t9\t0\nBOOT\tan-earlier-start\nF\t" << dbf << "\nF\t" << ntx << "\n";

  zolt::core::recoverAfterRestart(dir.string());
  {
    tb::WorkAreas areas;
    ASSERT_TRUE(areas.use(dbf, {.alias = "ROWS"}).isOk());
    tb::WorkArea& a = areas.current();
    EXPECT_EQ(a.table().recordCount(), 3u);
    ASSERT_TRUE(a.goTo(2).isOk());
    EXPECT_TRUE(a.isDeleted());
    ASSERT_TRUE(areas.closeAll().isOk());
  }
  std::ifstream index(ntx, std::ios::binary);
  index.seekg(1023);
  EXPECT_EQ(index.get(), 2) << "the index is marked to be built again";
  index.close();
  std::ifstream journal(dir / "FAK_9.JRN");
  const std::string text((std::istreambuf_iterator<char>(journal)), {});
  EXPECT_NE(text.find("\nR\t" + zolt::core::bootId() + "\n"), std::string::npos) << text;

  // Once: a second open of the company finds the repair made.
  {
    std::fstream n(ntx, std::ios::in | std::ios::out | std::ios::binary);
    n.seekp(1023);
    n.put('\0');
  }
  zolt::core::recoverAfterRestart(dir.string());
  index.open(ntx, std::ios::binary);
  index.seekg(1023);
  EXPECT_EQ(index.get(), 0);
}

// A cut can keep a row taken blank by an append and lose its filling while a
// later row of the run is kept whole: the blank row stands among written
// ones. The count the journal noted before the run's first write tells the
// run's rows from the older ones: a blank row after it is marked deleted, an
// older blank row is left as it was.
TEST_F(JournalFilesTest, ARestartRemovesABlankRowTheRunAppendedAmongKeptOnes) {
  namespace tb = zolt::platform::tables;
  const std::string dbf = (dir / "BOOK.dbf").string();
  ASSERT_TRUE(tb::DbfTable::create(dbf, {{"CODE", 'C', 6, 0}}, true).isOk());
  {
    tb::WorkAreas areas;
    ASSERT_TRUE(areas.use(dbf, {.alias = "BOOK", .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = areas.current();
    // Rows 1-2 before the run (row 2 blank), 3-5 the run's (row 3's filling lost).
    for (const char* code : {"A1", "", "", "C3", "D4"}) {
      ASSERT_TRUE(a.appendBlank().isOk());
      if (*code) {
        ASSERT_TRUE(a.replace("CODE", zolt::platform::Value::character(code)).isOk());
      }
    }
    ASSERT_TRUE(areas.closeAll().isOk());
  }
  std::ofstream(dir / "KAL_4.JRN") << "KEY\tKAL\t4\t0\nBOOT\tan-earlier-start\nF\t" << dbf << "\t2\n";

  zolt::core::recoverAfterRestart(dir.string());
  tb::WorkAreas areas;
  ASSERT_TRUE(areas.use(dbf, {.alias = "BOOK"}).isOk());
  tb::WorkArea& a = areas.current();
  EXPECT_EQ(a.table().recordCount(), 5u);
  const std::vector<bool> deleted = {false, false, true, false, false};
  for (std::uint32_t n = 1; n <= 5; ++n) {
    ASSERT_TRUE(a.goTo(n).isOk());
    EXPECT_EQ(a.isDeleted(), deleted[n - 1]) << "row " << n;
  }
  ASSERT_TRUE(areas.closeAll().isOk());
}
