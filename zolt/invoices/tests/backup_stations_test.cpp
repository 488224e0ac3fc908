// backup_stations_test.cpp - backups onto diskette A: (a folder) while a
// second station, a real process, saves invoices or stands in an invoice
// entry: each set holds one moment of the company, read back by a reader of
// its own from the set's files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "invoice_fixture.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/service/backup.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 3;  // lines of one piece of P1 in every invoice of the loop

class BackupBeside : public InvoiceTest {
 protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    if (HasFatalFailure()) return;
    drive_ = dir_ / "A";
    fs::create_directories(drive_);
    platform::os::setDriveRoot('A', drive_.string());
    // The backup waits for the other station in real time.
    kit().backend().setIdleLimit(std::chrono::hours(24));
  }
  void TearDown() override {
    platform::os::reloadDriveTableFromEnvironment();
    InvoiceTest::TearDown();
  }

  // A backup onto one diskette, its files then kept in SETS/<name>.
  fs::path backup(const std::string& name) {
    kit().answers("Enter Enter");  // diskette 1 in; the closing box
    service::PER_BACK(core::varText("DBFVAR"), "A");
    const fs::path set = dir_ / "SETS" / name;
    fs::create_directories(set);
    for (const auto& e : fs::directory_iterator(drive_)) fs::rename(e.path(), set / e.path().filename());
    return set;
  }

  // The live rows of a table of a set, read on their own.
  static std::vector<Row> setRows(const fs::path& set, const std::string& table) {
    std::vector<Row> out;
    for (const auto& e : fs::directory_iterator(set)) {
      if (core::upper(e.path().filename().string()) != core::upper(table) + ".DBF") continue;
      tb::WorkAreas s;
      tb::UseOptions o;
      o.readOnly = true;
      if (!s.use(e.path().string(), o).isOk()) {
        ADD_FAILURE() << "cannot read " << e.path();
        return out;
      }
      tb::WorkArea& a = s.current();
      for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
        if (a.isDeleted()) continue;
        Row r;
        for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
        out.push_back(std::move(r));
      }
      (void)s.closeAll();
    }
    return out;
  }
  static bool hasTable(const fs::path& set, const std::string& table) {
    for (const auto& e : fs::directory_iterator(set))
      if (core::upper(e.path().filename().string()) == core::upper(table) + ".DBF") return true;
    return false;
  }
  // SKL_KOL of a card of VELEPROD in the set, in hundredths.
  static std::int64_t setStock(const fs::path& set, const std::string& code) {
    for (const Row& r : setRows(set, "skl_1"))
      if (core::trim(r.at("SIF_PRO1").text()) == code) return std::llround(r.at("SKL_KOL").num() * 100);
    ADD_FAILURE() << "no card " << code;
    return 0;
  }

  // Rows of invoice n in each book of the set.
  struct Books {
    std::size_t header = 0, archive = 0, book = 0, ledger = 0, journal = 0;
  };
  static Books booksOf(const fs::path& set, int n) {
    const std::string num = std::to_string(n);
    Books b;
    for (const Row& r : setRows(set, "FAKTURE")) b.header += int(r.at("BR_FAK").num()) == n;
    for (const Row& r : setRows(set, "FAKT_ARH")) b.archive += int(r.at("BR_FAK").num()) == n;
    for (const Row& r : setRows(set, "KIR")) b.book += core::trim(r.at("BR_IFA").text()) == num;
    for (const Row& r : setRows(set, "A_ANLT"))
      b.ledger += core::trim(r.at("DOK").text()) == "FAK" && core::trim(r.at("BR_DOK").text()) == num;
    for (const Row& r : setRows(set, "STATIST"))
      b.journal += core::trim(r.at("DOK").text()) == "FAK" && int(r.at("BR_DOK").num()) == n;
    return b;
  }

  std::unique_ptr<partners::testing::Process> station(std::vector<std::string> args) {
    return startStation(std::move(args), "invoice_station");
  }

  fs::path drive_;
};

// Six backups while the other station saves invoice after invoice, each
// posting standing still between its writes: in every set each invoice is
// in all five books or in none, and card P1 holds its starting stock less
// the invoices saved and the lines of the entry in progress (whose line
// table the set holds without a header), to the piece.
TEST_F(BackupBeside, EveryInvoiceIsWholeOrAbsentInABackupTakenWhileAnotherStationSaves) {
  constexpr int kFirst = 101;
  ::setenv("ZOLT_PAUSE_MS", "15", 1);
  auto other = station({"loop", std::to_string(kFirst), "200", "P1", std::to_string(kLines)});
  ::unsetenv("ZOLT_PAUSE_MS");
  ASSERT_TRUE(other->readUntil("LINES")) << other->output();
  std::vector<fs::path> sets;
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * i));
    sets.push_back(backup("S" + std::to_string(i)));
  }
  std::ofstream(dir_ / "release").flush();
  ASSERT_TRUE(other->readUntil("DONE")) << other->output();
  EXPECT_EQ(other->finish(), 0) << other->output();
  const int last = kFirst + int(rows("FAKTURE").size());

  int saved = 0;
  for (const fs::path& set : sets) {
    SCOPED_TRACE(set.filename().string());
    int posted = 0, typed = 0;
    for (int n = kFirst; n <= last; ++n) {
      SCOPED_TRACE(n);
      const Books b = booksOf(set, n);
      if (b.header == 0) {
        EXPECT_EQ(b.archive + b.book + b.ledger + b.journal, 0u) << "rows of an invoice without its header";
        if (hasTable(set, "FA_" + std::to_string(n))) typed += int(setRows(set, "FA_" + std::to_string(n)).size());
        continue;
      }
      ++posted;
      EXPECT_EQ(b.header, 1u);
      EXPECT_EQ(b.archive, std::size_t(kLines));
      EXPECT_EQ(b.book, 1u);
      EXPECT_EQ(b.ledger, 1u);
      EXPECT_EQ(b.journal, std::size_t(kLines));
    }
    saved += posted;
    EXPECT_EQ(setStock(set, "P1"), 10000 - 100 * (kLines * posted + typed))
        << posted << " invoices saved, " << typed << " lines being typed";
  }
  EXPECT_GT(saved, 0) << "the backups were taken while invoices were saved";
}

// A backup while the other station stands in an invoice entry ends without
// waiting for the entry's line table: the set holds the lines typed so far
// and the card they moved. Restored (after later work), the give-back of the
// entry cut off returns exactly its stock.
TEST_F(BackupBeside, AnEntryInProgressDoesNotHoldTheBackupAndItsRestoreGivesItsStockBack) {
  const std::int64_t p2 = cardStock(1, "P2");
  auto typing = station({"type", "131", "P2", "3", "60000"});
  ASSERT_TRUE(typing->readUntil("LINES")) << typing->output();
  const Clock::time_point start = Clock::now();
  const fs::path set = backup("ENTRY");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "the entry's line table was not waited for";
  EXPECT_TRUE(fs::exists(set / "per_back.mem"));
  EXPECT_EQ(setRows(set, "FA_131").size(), 3u);
  EXPECT_EQ(setStock(set, "P2"), p2 - 300);

  // The entry ends unsaved, another invoice takes P2: work after the backup.
  std::ofstream(dir_ / "release").flush();
  ASSERT_TRUE(typing->readUntil("LEFT")) << typing->output();
  EXPECT_EQ(typing->finish(), 0);
  fs::remove(dir_ / "release");
  auto later = station({"post", "132", "P2", "2"});
  ASSERT_TRUE(later->readUntil("POSTED")) << later->output();
  EXPECT_EQ(later->finish(), 0);
  ASSERT_EQ(cardStock(1, "P2"), p2 - 500);

  (void)tb::workAreas().closeAll();
  for (const auto& e : fs::directory_iterator(set)) fs::copy_file(e.path(), drive_ / e.path().filename());
  kit().answers("Enter Enter");  // diskette 1 in; the closing box
  service::PER_REST(core::varText("DBFVAR"), "A");
  (void)tb::workAreas().closeAll();
  EXPECT_EQ(cardStock(1, "P2"), p2 - 300) << "the card as the backup held it";
  EXPECT_TRUE(rows("FAKTURE").empty()) << "invoice 132 came after the backup";

  auto giveBack = station({"giveback"});
  ASSERT_TRUE(giveBack->readUntil("GIVEN")) << giveBack->output();
  EXPECT_EQ(giveBack->finish(), 0);
  EXPECT_EQ(cardStock(1, "P2"), p2) << "the entry's three pieces back, no more";
  EXPECT_FALSE(hasTable(dbf(), "FA_131")) << "the entry's line table goes with its stock";
}

}  // namespace
}  // namespace zolt::invoices::testing
