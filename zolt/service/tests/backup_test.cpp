// backup_test.cpp - backup and restore through folders standing in for the
// diskette drive A:, with a small diskette capacity.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "service_fixture.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/service/backup.h"

namespace zolt::service::testing {
namespace {

namespace fs = std::filesystem;
namespace mf = platform::memfile;
namespace td = core::tabledefs;

class Backup : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    drive_ = dir_ / "A";
    fs::create_directories(drive_);
    platform::os::setDriveRoot('A', drive_.string());
    threeDiskettes();
  }
  // Three diskettes for the company's files as they are now.
  void threeDiskettes() {
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(company()))
      if (isDb(e.path())) total += fs::file_size(e.path());
    total_ = total;
    const std::uint64_t capacity = total / 2 - 200;
    setenv("ZOLT_DISK_SIZE", ("A=" + std::to_string(capacity)).c_str(), 1);
    reloadDiskSizes();
  }
  void TearDown() override {
    unsetenv("ZOLT_DISK_SIZE");
    reloadDiskSizes();
    platform::os::reloadDriveTableFromEnvironment();
    ServiceTest::TearDown();
  }
  fs::path company() const { return dir_ / "JADRAN" / "DBF"; }
  static bool isDb(const fs::path& p) {
    const std::string e = core::upper(p.extension().string());
    return e.rfind(".DB", 0) == 0;
  }
  // The diskette taken out of the drive: its files go to `to`.
  void takeOut(const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(drive_)) fs::rename(e.path(), to / e.path().filename());
  }
  void putIn(const fs::path& from) {
    for (const auto& e : fs::directory_iterator(drive_)) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), drive_ / e.path().filename());
  }
  // Swaps the diskette when the program next asks for one.
  void swapAt(const std::string& label, std::function<void()> action) {
    kit().check(label, [action](const con::Screen&) {
      action();
      return std::string();
    });
  }
  std::map<std::string, std::string> folderBytes(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = bytes(e.path());
    return out;
  }
  static std::map<std::string, double> control(const fs::path& disk) {
    std::vector<mf::Variable> vars;
    std::string error;
    std::map<std::string, double> out;
    if (mf::read(disk / "per_back.mem", vars, error))
      for (const auto& v : vars) out[v.name] = v.value.num();
    return out;
  }
  // A backup onto three diskettes kept in disk1 ... disk3.
  void backupOntoThree() {
    kit().keys("Enter");
    swapAt("diskette 2", [this] { takeOut(dir_ / "disk1"); });
    kit().keys("Enter");
    swapAt("diskette 3", [this] { takeOut(dir_ / "disk2"); });
    kit().keys("Enter");
    expectScreen("done", "ZAŠTITA ZAVRŠENA...");
    kit().keys("Enter");
    PER_BACK(core::varText("DBFVAR"), "A");
    expectScriptClean();
    takeOut(dir_ / "disk3");
  }

  fs::path drive_;
  std::uint64_t total_ = 0;
};

TEST_F(Backup, SetSpansThreeDiskettesNumberedOneToThreeAndTheirPartsMakeTheFiles) {
  backupOntoThree();
  std::map<std::string, std::string> joined;
  double set = 0;
  for (int n = 1; n <= 3; ++n) {
    const fs::path disk = dir_ / ("disk" + std::to_string(n));
    auto ctl = control(disk);
    EXPECT_EQ(ctl["PX_DISK"], n);
    EXPECT_EQ(ctl["PX_BYTE"], double(total_));
    if (n == 1) set = ctl["PX_NUMBER"];
    EXPECT_EQ(ctl["PX_NUMBER"], set);
    for (const auto& e : fs::directory_iterator(disk))
      if (e.path().filename() != "per_back.mem") joined[e.path().filename().string()] += bytes(e.path());
  }
  EXPECT_GT(set, 2e12) << "the date comes first in the set identifier";
  for (const auto& e : fs::directory_iterator(company()))
    if (isDb(e.path())) {
      EXPECT_EQ(joined[e.path().filename().string()], bytes(e.path())) << e.path();
    }
}

TEST_F(Backup, UsedDisketteNoDisketteAndForeignFilesAreRefusedOrAskedFirst) {
  // No diskette in the drive.
  fs::remove_all(drive_);
  kit().keys("Enter");
  expectScreen("no diskette", "Nema diskete u jedinici");
  swapAt("insert", [this] {
    fs::create_directories(drive_);
    std::ofstream(drive_ / "pismo.txt") << "tuđa datoteka";
  });
  kit().keys("Enter Enter");
  // Foreign files: asked first, NE keeps them and asks again.
  expectScreen("foreign files", "nisu zaštita podataka");
  kit().keys("Right Enter");
  expectScreen("asked again", "Molim stavite disketu br.   1");
  kit().keys("Enter");
  expectScreen("foreign files again", "nisu zaštita podataka");
  kit().keys("Enter");  // DA
  swapAt("diskette 2", [this] { takeOut(dir_ / "disk1"); });
  kit().keys("Enter");
  // Diskette 1 again as the third: refused.
  swapAt("diskette 3", [this] { takeOut(dir_ / "disk2"); putIn(dir_ / "disk1"); });
  kit().keys("Enter");
  expectScreen("used", "Ova je disketa već korištena");
  kit().keys("Enter Escape");
  PER_BACK(core::varText("DBFVAR"), "A");
  expectScriptClean();
  EXPECT_FALSE(fs::exists(dir_ / "disk1" / "pismo.txt")) << "deleted after DA";
}

TEST_F(Backup, DriveOtherThanAOrB) {
  expectScreen("sorry", "SORRY, Drive does not contain a removable media");
  kit().keys("Enter");
  PER_BACK(core::varText("DBFVAR"), "C");
  expectScreen("sorry restore", "SORRY, Drive does not contain a removable media");
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "C");
  expectScriptClean();
}

TEST_F(Backup, RestoreRefusesDisketteOutOfOrderAndOfAnotherSetAndEndedAtTwoChangesNothing) {
  backupOntoThree();
  const auto before = folderBytes(company());
  // Another set's diskette 2.
  fs::create_directories(dir_ / "other2");
  for (const auto& e : fs::directory_iterator(dir_ / "disk2")) fs::copy_file(e.path(), dir_ / "other2" / e.path().filename());
  std::string error;
  ASSERT_TRUE(mf::write(dir_ / "other2" / "per_back.mem",
                        {{"PX_DISK", Value::number(2)}, {"PX_NUMBER", Value::number(1)}, {"PX_BYTE", Value::number(1)}},
                        error));
  putIn(dir_ / "disk2");
  kit().keys("Enter");
  expectScreen("out of order", "Disketa nije po redoslijedu...");
  kit().keys("Enter");
  swapAt("diskette 1", [this] { putIn(dir_ / "disk1"); });
  kit().keys("Enter");
  swapAt("wrong set", [this] { putIn(dir_ / "other2"); });
  kit().keys("Enter");
  expectScreen("another set", "Umetnuli ste krivu disketu...");
  kit().keys("Enter Escape");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();
  EXPECT_EQ(folderBytes(company()), before) << "byte for byte, nothing left behind";
}

TEST_F(Backup, CompleteRestoreGivesTheTablesOfTheBackupWithConsistentIndexes) {
  // The backup carries live rows only: the demo's rows marked deleted (a
  // stock card, the goods receipts' open rows taken over) are packed away
  // first, so every table comes back byte for byte.
  for (const auto& e : fs::directory_iterator(company())) {
    if (e.path().extension() != ".dbf") continue;
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(e.path().string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    bool deleted = false;
    for (std::uint32_t n = 1; n <= wa.current().recordCount() && !deleted; ++n)
      deleted = wa.current().goTo(n).isOk() && wa.current().isDeleted();
    if (deleted) {
      ASSERT_TRUE(wa.current().pack().isOk()) << e.path();
    }
    (void)wa.closeAll();
  }
  threeDiskettes();
  backupOntoThree();
  const auto backedUp = folderBytes(company());
  // Work after the backup: a group added, an index file lost.
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("GRPR.dbf")).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    (void)wa.current().replace("GR_PR", Value::character("NOVA"));
    (void)wa.closeAll();
  }
  fs::remove(dbf("grpr.ntx"));
  putIn(dir_ / "disk1");
  kit().keys("Enter");
  swapAt("diskette 2", [this] { putIn(dir_ / "disk2"); });
  kit().keys("Enter");
  swapAt("diskette 3", [this] { putIn(dir_ / "disk3"); });
  kit().keys("Enter");
  expectScreen("done", "POVRAT ZAVRŠEN");
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();
  // A table's last-update date (header bytes 1-3) is the restore's own day:
  // the restore reopens each table to rebuild its indexes.
  const auto withoutDate = [](std::string b, const std::string& name) {
    if (b.size() > 4 && name.size() > 4 && name.substr(name.size() - 4) == ".dbf") b.replace(1, 3, "\0\0\0", 3);
    return b;
  };
  for (const auto& [name, content] : backedUp)
    if (isDb(name)) {
      EXPECT_EQ(withoutDate(bytes(company() / name), name), withoutDate(content, name)) << name;
    }
  for (const auto& e : fs::directory_iterator(company())) {
    const std::string n = e.path().filename().string();
    EXPECT_EQ(n.find(".bak"), std::string::npos) << n;
    EXPECT_EQ(n.find(".rst"), std::string::npos) << n;
  }
  // The index lost is built again and agrees with the restored table.
  ASSERT_TRUE(fs::exists(dbf("grpr.ntx")));
  tb::WorkAreas wa;
  ASSERT_TRUE(wa.use(dbf("GRPR.dbf")).isOk());
  ASSERT_TRUE(wa.current().openIndex(dbf("grpr.ntx")).isOk());
  std::vector<tb::NtxEntry> entries;
  ASSERT_TRUE(wa.current().index(0).check(&entries).isOk());
  EXPECT_EQ(entries.size(), wa.current().recordCount());
  (void)wa.closeAll();
}

TEST_F(Backup, TableInUseElsewhereStopsTheRestoreBeforeAnythingChanges) {
  backupOntoThree();
  const auto before = folderBytes(company());
  putIn(dir_ / "disk1");
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(dbf("GRPR.dbf")).isOk());
  expectScreen("in use", "GRPR.dbf koristi druga radna stanica");
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();
  (void)station2.closeAll();
  EXPECT_EQ(folderBytes(company()), before);
}

// One diskette takes the whole set.
class OneDiskette : public Backup {
 protected:
  void SetUp() override {
    Backup::SetUp();
    setenv("ZOLT_DISK_SIZE", "A=500000000", 1);
    reloadDiskSizes();
  }
  void backup() {
    kit().keys("Enter");
    expectScreen("done", "ZAŠTITA ZAVRŠENA...");
    kit().keys("Enter");
    PER_BACK(core::varText("DBFVAR"), "A");
    takeOut(dir_ / "disk1");
  }
  static std::uint32_t headerCount(const std::string& b) {
    return std::uint32_t(std::uint8_t(b[4])) | std::uint32_t(std::uint8_t(b[5])) << 8 |
           std::uint32_t(std::uint8_t(b[6])) << 16 | std::uint32_t(std::uint8_t(b[7])) << 24;
  }
};

// Station 2 is in the middle of an append (its row written, the header not
// yet counting it) when the backup comes to the table: the backup waits with
// the file message and copies the table once the append is whole.
TEST_F(OneDiskette, BackupWaitsForAnAppendAndCopiesTheTableWhole) {
  const std::string path = dbf("GRPR.dbf");
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(path).isOk());
  tb::WorkArea& a = station2.current();
  ASSERT_TRUE(a.lockFile().isOk());
  const std::uint32_t count = a.recordCount();
  const std::uint32_t header = a.table().headerLength(), length = a.table().recordLength();
  {
    std::string row = a.table().blankRecord();
    row.replace(1, 4, "NOVA");
    row += '\x1A';
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(header) + std::streamoff(count) * length);
    f.write(row.data(), std::streamsize(row.size()));
  }
  kit().pause(1.5);
  expectScreen("waits", "NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM");
  kit().check("station 2 finishes its append", [&](const con::Screen&) {
    const std::uint32_t n = count + 1;
    const char bytes[4] = {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write(bytes, 4);
    f.close();
    (void)station2.closeAll();
    return std::string();
  });
  kit().pause(1.0);  // the next try of the wait
  backup();
  expectScriptClean();
  const std::string copy = bytes(dir_ / "disk1" / "GRPR.dbf");
  ASSERT_GT(copy.size(), 8u);
  EXPECT_EQ(headerCount(copy), count + 1);
  EXPECT_EQ(copy.size(), std::size_t(header) + std::size_t(count + 1) * length + 1) << "the file holds what its header counts";
  EXPECT_EQ(copy, bytes(path));
}

// Esc during the wait for a row another station keeps locked ends the
// backup with the table named; the diskette is not marked as a set.
TEST_F(OneDiskette, EscDuringTheWaitEndsTheBackup) {
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(dbf("GRPR.dbf")).isOk());
  ASSERT_TRUE(station2.current().goTo(1).isOk());
  ASSERT_TRUE(station2.current().lockRecord().isOk());
  kit().pause(1.5);
  expectScreen("waits", "NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM");
  kit().keys("Esc");
  expectScreen("ended", "GRPR.dbf koristi druga radna stanica - zaštita prekinuta");
  kit().keys("Enter");
  PER_BACK(core::varText("DBFVAR"), "A");
  expectScriptClean();
  (void)station2.closeAll();
  EXPECT_FALSE(fs::exists(drive_ / "per_back.mem"));
}

// A table another station holds for itself (a document's line table while
// its lines are typed, a book being edited) is copied as it stands: the
// backup does not wait for it.
TEST_F(OneDiskette, ATableHeldForItselfElsewhereIsCopiedAsItStands) {
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(dbf("GRPR.dbf"), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
  backup();
  expectScriptClean();
  EXPECT_EQ(bytes(dir_ / "disk1" / "GRPR.dbf"), bytes(dbf("GRPR.dbf")));
  (void)station2.closeAll();
}

// A set whose diskette lost bytes (a file cut short): the restore says the
// set is incomplete instead of asking for a diskette 2 there never was, and
// changes nothing.
TEST_F(OneDiskette, ASetShortOfBytesIsToldIncompleteAndChangesNothing) {
  backup();
  const auto before = folderBytes(company());
  const fs::path cut = dir_ / "disk1" / "GRPR.dbf";
  fs::resize_file(cut, fs::file_size(cut) - 100);
  putIn(dir_ / "disk1");
  kit().keys("Enter");
  expectScreen("incomplete", "Zaštita je nepotpuna: nedostaje 100 byteova.");
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();
  EXPECT_EQ(folderBytes(company()), before);
}

// A run cut off before the backup (its journal left behind, not yet
// finished by an opening) is carried in the set with the tables of that
// moment, and the restore puts it back for the next opening to finish.
TEST_F(OneDiskette, AJournalLeftBehindTravelsWithTheSetAndIsPutBack) {
  std::ofstream(dbf("FAK_27.JRN")) << "journal of a run cut off";
  backup();
  EXPECT_EQ(bytes(dir_ / "disk1" / "FAK_27.JRN"), "journal of a run cut off");
  fs::remove(dbf("FAK_27.JRN"));
  putIn(dir_ / "disk1");
  kit().keys("Enter");
  expectScreen("closing box", "POVRAT ZAVRŠEN");
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();
  EXPECT_EQ(bytes(dbf("FAK_27.JRN")), "journal of a run cut off");
}

// Work saved after the backup (a document's line table, a posting journal,
// a table's write-intent file, a journal in the station folder, a row added
// to a table the backup holds): the restore gives the tables of the backup
// and moves every file the backup does not hold aside, into the folder its
// closing box names; the indexes stay for the reorganisation to rebuild.
TEST_F(OneDiskette, RestoreMovesWhatCameAfterTheBackupAsideAndNamesTheFolder) {
  backup();
  const std::uint32_t groups = records(dbf("GRPR.dbf"));
  std::optional<td::TableDef> lines = td::find("fa_42");
  ASSERT_TRUE(lines);
  for (const char* t : {"FA_42.dbf", "FA_43.dbf"}) {
    ASSERT_TRUE(tb::DbfTable::create(dbf(t), lines->fields, false).isOk()) << t;
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf(t)).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    ASSERT_TRUE(wa.current().replace("SIF_PRO1", Value::character("1001")).isOk());
    ASSERT_TRUE(wa.current().replace("KOLICINA", Value::number(1)).isOk());
    (void)wa.closeAll();
  }
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("GRPR.dbf")).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    (void)wa.current().replace("GR_PR", Value::character("NOVA"));
    (void)wa.closeAll();
  }
  std::ofstream(dbf("FAK_43.JRN")) << "journal";
  std::ofstream(dbf("STATIST.dwi")) << "intent";
  std::ofstream(dbf2("MALO_7.JRN")) << "journal";
  std::ofstream(dbf("zaglav.txt")) << "stays";
  putIn(dir_ / "disk1");
  std::string box;
  kit().keys("Enter");
  kit().check("closing box", [&box](const con::Screen& s) {
    box = s.dump();
    return box.find("POVRAT ZAVRŠEN") != std::string::npos ? "" : "no closing box on\n" + box;
  });
  kit().keys("Enter");
  PER_REST(core::varText("DBFVAR"), "A");
  expectScriptClean();

  EXPECT_EQ(records(dbf("GRPR.dbf")), groups) << "the backup's table";
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(company()))
    if (e.is_directory() && e.path().filename().string().rfind("POVRAT_", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  const fs::path folder = aside[0];
  EXPECT_NE(box.find("premještene su u mapu"), std::string::npos) << box;
  EXPECT_NE(box.find("JADRAN\\DBF\\" + folder.filename().string()), std::string::npos) << box;
  for (const char* f : {"FA_42.dbf", "FA_43.dbf", "FAK_43.JRN", "STATIST.dwi"}) {
    EXPECT_FALSE(fs::exists(company() / f)) << f;
    EXPECT_TRUE(fs::exists(folder / f)) << f;
  }
  EXPECT_FALSE(fs::exists(dbf2("MALO_7.JRN")));
  EXPECT_TRUE(fs::exists(folder / "DBF2" / "MALO_7.JRN"));
  EXPECT_TRUE(fs::exists(dbf("zaglav.txt"))) << "a file of no table or run stays";
  EXPECT_TRUE(fs::exists(dbf("grpr.ntx")));
  EXPECT_FALSE(fs::exists(dbf("FA_42.dbf")));
}

}  // namespace
}  // namespace zolt::service::testing
