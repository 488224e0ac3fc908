// workarea_test.cpp - work areas: aliases, movement, filters, buffer and
// locks (two aliases of one table in one process), append, append from,
// indexes kept current, the error handler.
#include "zolt/core/platform/tables/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zolt/core/platform/tables/tests/maps_at_once.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"

namespace zolt::platform::tables {
namespace {

using testing::TempDir;

// Fixture whose set-up builds a five-record table and closes it, so every test starts with no area
// in use and opens the table in the share mode it needs.
class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects run-time error messages instead of letting the default handler print and exit with
    // code 1 (see DefaultPrintsTheFileAndExits), so tests can count and inspect reported errors.
    setRuntimeErrorHandler([this](const Status& s) { errors_.push_back(s.message()); });
    path_ = dir_.file("artikli.dbf");
    // SIFRA is character width 6, KOL is numeric width 8 with 2 decimals and OPIS is a memo; blank
    // SIFRA therefore reads back as six spaces.
    ASSERT_TRUE(DbfTable::create(path_, {{"SIFRA", 'C', 6, 0}, {"KOL", 'N', 8, 2}, {"OPIS", 'M', 10, 0}}, false).isOk());
    ASSERT_TRUE(s_.use(path_, {.share = lock::Share::Exclusive}).isOk());
    // Records 1 to 5 get C3, A1, B2, A1, D4; the duplicate A1 lets index tests show equal keys
    // ordered by record number (A1 2 before A1 4).
    for (const char* k : {"C3", "A1", "B2", "A1", "D4"}) {
      ASSERT_TRUE(a().appendBlank().isOk());
      ASSERT_TRUE(a().replace("SIFRA", Value::character(k)).isOk());
      // After appendBlank the new record is current, so KOL becomes recno times 1.5: 1.5, 3.0,
      // 4.5, 6.0, 7.5. The filter KOL > 2 therefore drops only record 1, and seeking 4.5 finds
      // record 3.
      ASSERT_TRUE(a().replace("KOL", Value::number(a().recno() * 1.5)).isOk());
    }
    // Closing the exclusive area lets later tests open the same file shared under two aliases.
    ASSERT_TRUE(s_.close(1).isOk());
  }
  // Handing nullptr back puts the default handler in place again for tests outside this fixture.
  void TearDown() override { setRuntimeErrorHandler(nullptr); }

  // The currently selected area; after select(0) and use this names the new area, so tests take
  // references before selecting again.
  WorkArea& a() { return s_.current(); }
  // The record numbers a full pass visits.
  std::vector<std::uint32_t> pass(WorkArea& w) {
    // Visits records from goTop by single skips until EOF, so filters and hidden deleted records
    // decide which numbers appear; EXPECT is used because ASSERT cannot return a value.
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(w.goTop().isOk());
    while (!w.eof()) {
      seen.push_back(w.recno());
      EXPECT_TRUE(w.skip().isOk());
    }
    return seen;
  }
  std::vector<std::uint32_t> backwards(WorkArea& w) {
    // Walks from goBottom with skip(-1) until BOF. The EOF test also matters: when no record is
    // visible, goBottom leaves the area at EOF and the loop must not start.
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(w.goBottom().isOk());
    while (!w.bof() && !w.eof()) {
      seen.push_back(w.recno());
      EXPECT_TRUE(w.skip(-1).isOk());
    }
    return seen;
  }
  using V = std::vector<std::uint32_t>;

  // Temporary folder that holds the tables and index files of one test.
  TempDir dir_;
  WorkAreas s_;
  std::string path_;
  // Messages received by the handler installed in SetUp, in order.
  std::vector<std::string> errors_;
};

TEST_F(WorkAreaTest, AreasAndAliases) {
  // Aliases are the file name without its folder and extension, cut to 12 characters:
  // "a_very_long_table_name" gives "a_very_long_".
  EXPECT_EQ(WorkAreas::aliasFromPath("/x/fakture.dbf"), "fakture");
  EXPECT_EQ(WorkAreas::aliasFromPath("/x/a_very_long_table_name.dbf"), "a_very_long_");
  // select(0) picks the lowest free area: 1 while none is open, then 2 once area 1 holds a table.
  ASSERT_TRUE(s_.select(0).isOk());
  EXPECT_EQ(s_.selected(), 1);
  ASSERT_TRUE(s_.use(path_).isOk());
  EXPECT_EQ(a().alias(), "artikli");
  ASSERT_TRUE(s_.select(0).isOk());
  EXPECT_EQ(s_.selected(), 2);
  // The default alias is already used by area 1, so the second open needs an explicit alias.
  EXPECT_EQ(s_.use(path_).code(), Code::Invalid);  // alias taken by area 1
  ASSERT_TRUE(s_.use(path_, {.alias = "Drugi"}).isOk());
  // Selection by alias ignores case: "ARTIKLI" and "drugi" find areas 1 and 2.
  ASSERT_TRUE(s_.select("ARTIKLI").isOk());
  EXPECT_EQ(s_.selected(), 1);
  ASSERT_TRUE(s_.select("drugi").isOk());
  EXPECT_EQ(s_.selected(), 2);
  EXPECT_EQ(s_.select("nema").code(), Code::NotFound);
  // An area number of 256 is refused as Invalid.
  EXPECT_EQ(s_.select(256).code(), Code::Invalid);
  // freeArea reports the lowest unused area: 3 with areas 1 and 2 open, and 1 again after
  // closeAll.
  EXPECT_EQ(s_.freeArea(), 3);
  ASSERT_TRUE(s_.closeAll().isOk());
  EXPECT_EQ(s_.find("drugi"), nullptr);
  EXPECT_EQ(s_.freeArea(), 1);
}

TEST_F(WorkAreaTest, MovementFiltersAndDeleted) {
  ASSERT_TRUE(s_.use(path_, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = a();
  EXPECT_EQ(pass(w), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(backwards(w), (V{5, 4, 3, 2, 1}));
  // Skip before the first: BOF, standing on the first record.
  ASSERT_TRUE(w.goTop().isOk());
  ASSERT_TRUE(w.skip(-1).isOk());
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(w.recno(), 1u);
  // Past the end: EOF on the phantom record LASTREC()+1, blank fields.
  ASSERT_TRUE(w.goTo(5).isOk());
  ASSERT_TRUE(w.skip().isOk());
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.recno(), 6u);
  EXPECT_EQ(w.get("SIFRA").text(), "      ");
  ASSERT_TRUE(w.skip(-1).isOk());
  EXPECT_EQ(w.recno(), 5u);

  ASSERT_TRUE(w.goTo(2).isOk());
  // remove only marks record 2. With deleted records shown it still appears in a pass, and recall
  // clears the mark.
  ASSERT_TRUE(w.remove().isOk());
  s_.setHideDeleted(true);
  EXPECT_EQ(pass(w), (V{1, 3, 4, 5}));
  // With record 2 hidden as deleted and record 1 failing KOL > 2 (1.5), the pass visits 3, 4 and
  // 5.
  w.setFilter([](WorkArea& x) { return x.get("KOL").num() > 2; });
  EXPECT_EQ(pass(w), (V{3, 4, 5}));
  // 'A' matches A1 in records 2 and 4; record 2 is deleted and hidden, so only 4 remains in both
  // directions.
  ASSERT_TRUE(w.setFilter("SIFRA = 'A'").isOk());  // prefix comparison
  EXPECT_EQ(pass(w), (V{4}));
  EXPECT_EQ(backwards(w), (V{4}));
  // No record matches 'X': goTop reports both EOF and BOF, and goBottom reports EOF.
  ASSERT_TRUE(w.setFilter("SIFRA = 'X'").isOk());
  ASSERT_TRUE(w.goTop().isOk());
  EXPECT_TRUE(w.eof() && w.bof());
  ASSERT_TRUE(w.goBottom().isOk());
  EXPECT_TRUE(w.eof());
  // An expression with nothing after the operator is refused as Invalid.
  EXPECT_EQ(w.setFilter("SIFRA = ").code(), Code::Invalid);
  w.clearFilter();
  s_.setHideDeleted(false);
  EXPECT_EQ(pass(w), (V{1, 2, 3, 4, 5}));
  ASSERT_TRUE(w.goTo(2).isOk());
  EXPECT_TRUE(w.isDeleted());
  ASSERT_TRUE(w.recall().isOk());
  ASSERT_TRUE(w.goTo(2).isOk());
  EXPECT_FALSE(w.isDeleted());
}

// Two aliases of one table in one process lock against each other, as two
// stations do; a change without a lock is refused and nothing is written.
TEST_F(WorkAreaTest, TwoAliasesLockAgainstEachOther) {
  // Both areas are opened without .share, which ExclusiveAgainstShared shows does not conflict
  // with another such open but does with an exclusive one.
  ASSERT_TRUE(s_.use(path_, {.alias = "prvi"}).isOk());
  WorkArea& one = a();
  ASSERT_TRUE(s_.select(0).isOk());
  ASSERT_TRUE(s_.use(path_, {.alias = "drugi"}).isOk());
  WorkArea& two = a();

  ASSERT_TRUE(one.goTo(3).isOk());
  // Changes to a record that is not locked are refused as Invalid, and both areas still read the
  // old SIFRA.
  EXPECT_EQ(one.replace("SIFRA", Value::character("ZZ")).code(), Code::Invalid);  // not locked
  EXPECT_EQ(one.remove().code(), Code::Invalid);
  EXPECT_EQ(one.get("SIFRA").text(), "B2    ");
  ASSERT_TRUE(two.goTo(3).isOk());
  EXPECT_EQ(two.get("SIFRA").text(), "B2    ");

  ASSERT_TRUE(one.goTo(3).isOk());
  // netErr stays false after a granted lock and becomes true after a LockConflict, until the next
  // granted lock clears it.
  ASSERT_TRUE(one.lockRecord().isOk());
  EXPECT_FALSE(netErr());
  EXPECT_EQ(two.lockRecord().code(), Code::LockConflict);
  EXPECT_TRUE(netErr());
  // A file lock is refused while the other area holds a record lock.
  EXPECT_EQ(two.lockFile().code(), Code::LockConflict);
  ASSERT_TRUE(one.replace("SIFRA", Value::character("ZZ")).isOk());
  ASSERT_TRUE(one.unlock().isOk());  // writes the buffer, then releases
  ASSERT_TRUE(two.lockRecord().isOk());  // re-reads: sees the other's write
  EXPECT_FALSE(netErr());
  EXPECT_EQ(two.get("SIFRA").text(), "ZZ    ");

  // A second record lock releases the first.
  ASSERT_TRUE(two.goTo(4).isOk());
  // two's lock on record 4 releases its lock on record 3, so one can now lock 3 but not 4.
  ASSERT_TRUE(two.lockRecord().isOk());
  ASSERT_TRUE(one.goTo(3).isOk());
  EXPECT_TRUE(one.lockRecord().isOk());
  ASSERT_TRUE(one.goTo(4).isOk());
  EXPECT_EQ(one.lockRecord().code(), Code::LockConflict);
  // File lock against the other's record lock; closing releases everything.
  EXPECT_EQ(one.lockFile().code(), Code::LockConflict);
  // Closing two drops its record lock on 4, so one's file lock is granted, and under it
  // isRecordLocked reports true for record 5.
  ASSERT_TRUE(s_.close(two.number()).isOk());
  EXPECT_TRUE(one.lockFile().isOk());
  EXPECT_TRUE(one.isRecordLocked(5));
}

TEST_F(WorkAreaTest, AppendInSharedModeLocksTheNewRecord) {
  ASSERT_TRUE(s_.use(path_, {.alias = "prvi"}).isOk());
  WorkArea& one = a();
  ASSERT_TRUE(s_.select(0).isOk());
  ASSERT_TRUE(s_.use(path_, {.alias = "drugi"}).isOk());
  WorkArea& two = a();
  ASSERT_TRUE(one.goTo(2).isOk());
  ASSERT_TRUE(one.lockRecord().isOk());
  // In shared mode appendBlank adds record 6, locks it and releases the lock held on record 2.
  ASSERT_TRUE(one.appendBlank().isOk());
  EXPECT_EQ(one.recno(), 6u);
  EXPECT_TRUE(one.isRecordLocked(6));
  EXPECT_FALSE(one.isRecordLocked(2));  // released by the append
  ASSERT_TRUE(one.replace("SIFRA", Value::character("E5")).isOk());
  ASSERT_TRUE(one.replace("OPIS", Value::memo("novi")).isOk());
  // commit makes the new record and its memo visible to the other area before any unlock.
  ASSERT_TRUE(one.commit().isOk());
  // The other station sees the new record (count from the file) but cannot lock it.
  ASSERT_TRUE(two.goBottom().isOk());
  // two's goBottom reaches record 6, so the record count is read from the file, not kept from
  // two's open.
  EXPECT_EQ(two.recno(), 6u);
  EXPECT_EQ(two.get("SIFRA").text(), "E5    ");
  EXPECT_EQ(two.get("OPIS").text(), "novi");
  // one still holds the lock on record 6 that appendBlank took, so two's lock is refused.
  EXPECT_EQ(two.lockRecord().code(), Code::LockConflict);
  ASSERT_TRUE(two.appendBlank().isOk());
  EXPECT_EQ(two.recno(), 7u);
  // one's recordCount still reports 6 after two appended record 7; goBottom then lands on 7, so
  // the count is read again when moving.
  EXPECT_EQ(one.recordCount(), 6u);
  ASSERT_TRUE(one.goBottom().isOk());
  EXPECT_EQ(one.recno(), 7u);
}

TEST_F(WorkAreaTest, ExclusiveAgainstShared) {
  ASSERT_TRUE(s_.use(path_, {.alias = "prvi", .share = lock::Share::Exclusive}).isOk());
  ASSERT_TRUE(s_.select(0).isOk());
  // A shared open against an exclusive one fails with ShareConflict, sets netErr and leaves the
  // area unopened.
  EXPECT_EQ(s_.use(path_, {.alias = "drugi"}).code(), Code::ShareConflict);
  EXPECT_TRUE(netErr());
  // A share conflict is not passed to the run-time error handler.
  EXPECT_TRUE(errors_.empty());  // a network error is no run-time error
  EXPECT_FALSE(a().isOpen());
  ASSERT_TRUE(s_.close(1).isOk());
  ASSERT_TRUE(s_.use(path_, {.alias = "drugi"}).isOk());
  EXPECT_FALSE(netErr());
  ASSERT_TRUE(s_.select(0).isOk());
  // An exclusive open is likewise refused while a shared open holds the table.
  EXPECT_EQ(s_.use(path_, {.alias = "treci", .share = lock::Share::Exclusive}).code(), Code::ShareConflict);
}

TEST_F(WorkAreaTest, MissingOrDamagedTableGoesToTheErrorHandler) {
  // A missing table returns NotFound and also reaches the handler, with the file name in its
  // message.
  EXPECT_EQ(s_.use(dir_.file("nema.dbf")).code(), Code::NotFound);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("nema.dbf"), std::string::npos);
  // A 40-byte file of one repeated byte is rejected as Corrupt and reported with its name.
  testing::writeAll(dir_.file("lose.dbf"), std::string(40, '\x03'));
  EXPECT_EQ(s_.use(dir_.file("lose.dbf")).code(), Code::Corrupt);
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_NE(errors_[1].find("lose.dbf"), std::string::npos);
}

TEST(RuntimeErrorHandler, DefaultPrintsTheFileAndExits) {
  bool restored = false;
  setTerminalRestoreHook([&] { restored = true; });
  // EXPECT_EXIT runs the block in a child process, so the flag set by the hook cannot be checked
  // here.
  EXPECT_EXIT(
      {
        WorkAreas s;
        (void)s.use("/nonexistent/folder/kupci.dbf");
      },
      ::testing::ExitedWithCode(1), "kupci.dbf: file not found");
  setTerminalRestoreHook(nullptr);
  (void)restored;
}

TEST_F(WorkAreaTest, AppendFromByFieldName) {
  // Fields are matched by name, not position: KOL comes first in the target, SIFRA is 1 wide, NOVO
  // has no source field.
  const std::string other = dir_.file("druga.dbf");
  // SIFRA narrower, KOL with other decimals, NOVO missing in the source, OPIS as text.
  ASSERT_TRUE(DbfTable::create(other, {{"KOL", 'N', 6, 1}, {"SIFRA", 'C', 1, 0}, {"NOVO", 'C', 3, 0},
                                       {"OPIS", 'M', 10, 0}},
                               false)
                  .isOk());
  ASSERT_TRUE(s_.use(path_).isOk());
  // Record 2 gets a memo and a deletion mark under a record lock, so the copy must carry both.
  ASSERT_TRUE(a().goTo(2).isOk());
  ASSERT_TRUE(a().lockRecord().isOk());
  ASSERT_TRUE(a().replace("OPIS", Value::memo("memo dva")).isOk());
  ASSERT_TRUE(a().remove().isOk());
  ASSERT_TRUE(a().unlock().isOk());
  // The reference to area 1 is taken before select(0) moves the current area to the target.
  WorkArea& from = a();
  ASSERT_TRUE(s_.select(0).isOk());
  ASSERT_TRUE(s_.use(other, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& to = a();
  // All five records are copied, deleted ones included. SIFRA "A1" is cut to "A", KOL 3.0 keeps
  // its value with one decimal, NOVO is blank of width 3, and the memo text and deletion mark come
  // across.
  ASSERT_TRUE(to.appendFrom(from).isOk());
  EXPECT_EQ(to.recordCount(), 5u);
  ASSERT_TRUE(to.goTo(2).isOk());
  EXPECT_EQ(to.get("SIFRA").text(), "A");
  EXPECT_DOUBLE_EQ(to.get("KOL").num(), 3.0);
  EXPECT_EQ(to.get("NOVO").text(), "   ");
  EXPECT_EQ(to.get("OPIS").text(), "memo dva");
  EXPECT_TRUE(to.isDeleted());
  ASSERT_TRUE(to.zap().isOk());
  s_.setHideDeleted(true);
  // With deleted records hidden, record 2 is passed over, so four are appended into the emptied
  // table.
  ASSERT_TRUE(to.appendFrom(from).isOk());
  EXPECT_EQ(to.recordCount(), 4u);
  s_.setHideDeleted(false);
}

// ------------------------------------------------------------------ indexes

class WorkAreaIndexTest : public WorkAreaTest {
 protected:
  // Each key is joined with its record number, so the order of equal keys is visible.
  std::vector<std::string> keysInOrder(WorkArea& w) {
    std::vector<std::string> keys;
    EXPECT_TRUE(w.goTop().isOk());
    while (!w.eof()) {
      keys.push_back(w.get("SIFRA").text() + std::to_string(w.recno()));
      EXPECT_TRUE(w.skip().isOk());
    }
    return keys;
  }
  // Every index of the area passes its tree check and holds each record by its key.
  void expectConsistent(WorkArea& w) {
    for (int i = 0; i < w.indexCount(); ++i) {
      std::vector<NtxEntry> entries;
      Status s = w.index(i).check(&entries);
      EXPECT_TRUE(s.isOk()) << s.message();
      const NtxKeyInfo& info = w.index(i).keyInfo();
      // Unique and FOR indexes need not hold each record, so they are left out of the count and
      // key comparison.
      if (info.unique || !info.forExpression.empty()) continue;
      EXPECT_EQ(entries.size(), w.recordCount()) << w.index(i).path();
      // The walk moves the area, so the record it stood on is restored afterwards.
      std::uint32_t keep = w.recno();
      for (const NtxEntry& e : entries) {
        ASSERT_TRUE(w.goTo(e.recno).isOk());
        std::string key;
        // currentKey computes index i's key from the current record; it must equal the stored key.
        ASSERT_TRUE(w.currentKey(i, key).isOk());
        EXPECT_EQ(key, e.key) << "record " << e.recno;
      }
      ASSERT_TRUE(w.goTo(keep).isOk());
    }
  }
};

TEST_F(WorkAreaIndexTest, SeekSkipAndKeysKeptCurrent) {
  ASSERT_TRUE(s_.use(path_).isOk());
  WorkArea& w = a();
  // The test holds the file lock in shared mode while the two indexes are built.
  ASSERT_TRUE(w.lockFile().isOk());
  ASSERT_TRUE(w.createIndex(dir_.file("a_kol.ntx"), "KOL", {.descending = true}).isOk());
  // additive keeps the KOL index open; the new SIFRA index becomes the controlling order, number
  // 2.
  ASSERT_TRUE(w.createIndex(dir_.file("a_sif.ntx"), "SIFRA", {.additive = true}).isOk());
  ASSERT_TRUE(w.unlock().isOk());
  EXPECT_EQ(w.order(), 2);
  EXPECT_EQ(keysInOrder(w), (std::vector<std::string>{"A1    2", "A1    4", "B2    3", "C3    1", "D4    5"}));
  // Backwards in SIFRA order: D4 5, C3 1, B2 3, then the tied A1 records 4 and 2.
  EXPECT_EQ(backwards(w), (V{5, 1, 3, 4, 2}));

  struct Case {
    const char* key;
    bool soft;
    bool found;
    std::uint32_t recno;  // 6 = EOF
  } cases[] = {
      {"A1", false, true, 2},  {"A", false, true, 2},   {"B2    ", false, true, 3}, {"B3", false, false, 6},
      {"B3", true, false, 1},  {"E", true, false, 6},    {"", false, true, 2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(w.seek(Value::character(c.key), c.soft).isOk());
    EXPECT_EQ(w.found(), c.found) << c.key;
    EXPECT_EQ(w.recno(), c.recno) << c.key;
    EXPECT_EQ(w.eof(), c.recno == 6) << c.key;
  }
  // A changed key moves the record in every index; appended records go in.
  ASSERT_TRUE(w.seek(Value::character("C3")).isOk());
  ASSERT_TRUE(w.lockRecord().isOk());
  ASSERT_TRUE(w.replace("SIFRA", Value::character("A0")).isOk());
  ASSERT_TRUE(w.replace("KOL", Value::number(100)).isOk());
  ASSERT_TRUE(w.appendBlank().isOk());
  ASSERT_TRUE(w.replace("SIFRA", Value::character("B2")).isOk());
  ASSERT_TRUE(w.unlock().isOk());
  EXPECT_EQ(keysInOrder(w), (std::vector<std::string>{"A0    1", "A1    2", "A1    4", "B2    3", "B2    6", "D4    5"}));
  ASSERT_TRUE(w.setOrder(1).isOk());
  ASSERT_TRUE(w.goTop().isOk());
  // In the descending KOL index the 100 of record 1 sorts first.
  EXPECT_EQ(w.recno(), 1u);  // KOL 100 first in the descending index
  ASSERT_TRUE(w.seek(Value::number(4.5)).isOk());
  EXPECT_TRUE(w.found());
  EXPECT_EQ(w.recno(), 3u);
  expectConsistent(w);

  // Deleted rows hidden: seek passes over them, found only when the key still matches.
  ASSERT_TRUE(w.setOrder(2).isOk());
  // A0 is record 1; it is deleted under a record lock before deleted records are hidden.
  ASSERT_TRUE(w.seek(Value::character("A0")).isOk());
  ASSERT_TRUE(w.lockRecord().isOk());
  ASSERT_TRUE(w.remove().isOk());
  ASSERT_TRUE(w.unlock().isOk());
  s_.setHideDeleted(true);
  // The only A0 is hidden, so an exact seek fails at EOF. A soft seek stops on the next visible
  // key, A1 in record 2, and "A" still finds it as a prefix match.
  ASSERT_TRUE(w.seek(Value::character("A0")).isOk());
  EXPECT_FALSE(w.found());
  EXPECT_TRUE(w.eof());
  ASSERT_TRUE(w.seek(Value::character("A0"), true).isOk());
  EXPECT_EQ(w.recno(), 2u);
  ASSERT_TRUE(w.seek(Value::character("A")).isOk());
  EXPECT_TRUE(w.found());
  EXPECT_EQ(w.recno(), 2u);
  s_.setHideDeleted(false);

  // Pack and zap rebuild the indexes.
  ASSERT_TRUE(s_.close(w.number()).isOk());
  ASSERT_TRUE(s_.use(path_, {.share = lock::Share::Exclusive}).isOk());
  // Indexes take order numbers in the order opened, so a_sif becomes order 1 and stays
  // controlling.
  ASSERT_TRUE(w.openIndex(dir_.file("a_sif.ntx")).isOk());
  ASSERT_TRUE(w.openIndex(dir_.file("a_kol.ntx")).isOk());
  EXPECT_EQ(w.order(), 1);
  // pack removes deleted record 1 and renumbers the rest: old 2 to 6 become 1 to 5, giving A1 1,
  // A1 3, B2 2, B2 5, D4 4.
  ASSERT_TRUE(w.pack().isOk());
  EXPECT_EQ(w.recordCount(), 5u);
  EXPECT_EQ(keysInOrder(w), (std::vector<std::string>{"A1    1", "A1    3", "B2    2", "B2    5", "D4    4"}));
  expectConsistent(w);
  // zap empties the table and its indexes, so goTop-free state is EOF and both indexes check with
  // no entries.
  ASSERT_TRUE(w.zap().isOk());
  EXPECT_TRUE(w.eof());
  expectConsistent(w);
}

// A key that is one numeric field is read from the field's bytes when they
// are as STR() writes them; any other text (signs, fractions cut short, stars,
// blanks, leading zeros) must still give the key the value gives.
TEST(WorkAreaKeys, NumericFieldKeysAsTheirValuesGive) {
  TempDir dir;
  const std::string path = dir.file("brojevi.dbf");
  // A is numeric 5 with no decimals, B is numeric 8 with 2, and C is character 4.
  ASSERT_TRUE(DbfTable::create(path, {{"A", 'N', 5, 0}, {"B", 'N', 8, 2}, {"C", 'C', 4, 0}}, false).isOk());
  const char* rows[][2] = {
      {"   12", "   12.50"}, {"00012", "00012.50"}, {"  -12", "   -1.25"}, {"     ", "        "},
      {"    0", "    0.50"}, {"   1 ", "     .50"}, {"*****", "  12.5  "}, {"99999", "99999.99"},
      {" 1e2 ", "********"}, {"   -0", "  -0.00 "},
  };
  {
    DbfTable t;
    ASSERT_TRUE(t.open(path, lock::Share::Exclusive).isOk());
    for (const auto& r : rows) {
      std::uint32_t n = 0;
      // Each raw record starts with the deletion flag byte, a space meaning not deleted. Then come
      // the 5 bytes of A, the 8 of B and the 4 of C, written past the work area's formatting.
      ASSERT_TRUE(t.appendRecord(std::string(" ") + r[0] + r[1] + "ab  ", n).isOk());
    }
  }
  WorkAreas s;
  ASSERT_TRUE(s.use(path, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  ASSERT_TRUE(w.createIndex(dir.file("a.ntx"), "A").isOk());
  // The expression " b ", with spaces and in lower case, is expected to key on field B.
  ASSERT_TRUE(w.createIndex(dir.file("b.ntx"), " b ", {.additive = true}).isOk());
  ASSERT_TRUE(w.createIndex(dir.file("c.ntx"), "C", {.additive = true}).isOk());
  std::vector<std::vector<NtxEntry>> built(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.index(i).check(&built[std::size_t(i)]).isOk());
  for (std::uint32_t rec = 1; rec <= std::size(rows); ++rec) {
    ASSERT_TRUE(w.goTo(rec).isOk());
    // The expected keys are encoded from each field's value with its width and decimals, not
    // copied from the raw bytes; C's key is its text.
    const std::string want[3] = {ntx::encodeKey(w.get("A"), 5, 0), ntx::encodeKey(w.get("B"), 8, 2), "ab  "};
    for (int i = 0; i < 3; ++i) {
      std::string key;
      ASSERT_TRUE(w.currentKey(i, key).isOk());
      EXPECT_EQ(key, want[i]) << "record " << rec << " index " << i;
      const auto& e = built[std::size_t(i)];
      // The same key must also be the one stored when the index was built.
      EXPECT_TRUE(std::find(e.begin(), e.end(), NtxEntry{want[i], rec}) != e.end()) << "record " << rec;
    }
  }
}

TEST_F(WorkAreaIndexTest, ReindexRepairsAStaleIndex) {
  ASSERT_TRUE(s_.use(path_, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = a();
  ASSERT_TRUE(w.createIndex(dir_.file("a_sif.ntx"), "SIFRA").isOk());
  // Closing the area also closes the index, so the changes that follow are not applied to it.
  ASSERT_TRUE(s_.close(w.number()).isOk());
  // Changes made without the index open leave it stale.
  ASSERT_TRUE(s_.use(path_, {.share = lock::Share::Exclusive}).isOk());
  ASSERT_TRUE(w.goTo(1).isOk());
  // Record 1 becomes AA and a blank record 6 is appended while the index is closed, so it is now
  // stale.
  ASSERT_TRUE(w.replace("SIFRA", Value::character("AA")).isOk());
  ASSERT_TRUE(w.appendBlank().isOk());
  ASSERT_TRUE(w.openIndex(dir_.file("a_sif.ntx")).isOk());
  ASSERT_TRUE(w.reindex().isOk());
  // After reindex the blank key of record 6 sorts first and AA follows the A1 records.
  EXPECT_EQ(keysInOrder(w), (std::vector<std::string>{"      6", "A1    2", "A1    4", "AA    1", "B2    3", "D4    5"}));
  expectConsistent(w);
  EXPECT_EQ(w.openIndex(dir_.file("nema.ntx")).code(), Code::NotFound);
  // The missing index returns NotFound and is the one message the handler received.
  EXPECT_EQ(errors_.size(), 1u);
}


// ------------------------------------------------------------------ file calls

// Every call of the file layer, counted.
struct CountedCalls {
  // Count of file-layer calls, reset by the caller; each wrapper adds one and then forwards to the
  // POSIX method, returning its result.
  static inline int calls = 0;
  static FileMethods methods() {
    FileMethods m = posixFileMethods();
    m.open = [](const char* p, int f, int mode) { return ++calls, posixFileMethods().open(p, f, mode); };
    m.close = [](int fd) { return ++calls, posixFileMethods().close(fd); };
    m.pread = [](int fd, void* b, std::uint64_t l, std::uint64_t o) { return ++calls, posixFileMethods().pread(fd, b, l, o); };
    m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) {
      return ++calls, posixFileMethods().pwrite(fd, b, l, o);
    };
    m.truncate = [](int fd, std::uint64_t n) { return ++calls, posixFileMethods().truncate(fd, n); };
    m.sync = [](int fd) { return ++calls, posixFileMethods().sync(fd); };
    m.size = [](int fd) { return ++calls, posixFileMethods().size(fd); };
    m.lock = [](int fd, std::uint64_t s, std::uint64_t l, LockKind k) { return ++calls, posixFileMethods().lock(fd, s, l, k); };
    m.unlock = [](int fd, std::uint64_t s, std::uint64_t l) { return ++calls, posixFileMethods().unlock(fd, s, l); };
    m.exists = [](const char* p) { return ++calls, posixFileMethods().exists(p); };
    return m;
  }
};

// A shared append with two indexes under its own locks: append lock, count,
// record lock, the blank record, append lock off, the record, each index
// (lock, header, header, page, unlock) and the record lock off. The intent
// slot and the header's count are written once for a run of appends; after a
// close the header counts every record.
TEST(SharedAppend, SeventeenFileCallsWithTwoIndexes) {
  MapsAtOnce longOpen;
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(path, {{"KEY", 'C', 10, 0}, {"NUM", 'N', 10, 0}}, true).isOk());
  {
    WorkAreas s;
    // The indexes are built exclusively inside a block, so the table is closed before the shared
    // run opens it.
    ASSERT_TRUE(s.use(path, {.share = lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(s.current().createIndex(dir.file("t_key.ntx"), "KEY").isOk());
    ASSERT_TRUE(s.current().createIndex(dir.file("t_num.ntx"), "NUM", {.additive = true}).isOk());
  }
  // Only appends after the first kWarm (appends 3 to 12) are held to the bound, leaving the first
  // two to settle.
  constexpr int kAppends = 12, kWarm = 2;
  {
    WorkAreas s;
    ASSERT_TRUE(s.use(path).isOk());
    WorkArea& w = s.current();
    ASSERT_TRUE(w.openIndex(dir.file("t_key.ntx")).isOk());
    ASSERT_TRUE(w.openIndex(dir.file("t_num.ntx")).isOk());
    // The counting file layer is in place only while this guard lives, after both indexes are
    // open.
    FileMethodsGuard g(CountedCalls::methods());
    for (int i = 0; i < kAppends; ++i) {
      // Reset per append, so each count covers one appendBlank, two replaces and the unlock.
      CountedCalls::calls = 0;
      ASSERT_TRUE(w.appendBlank().isOk());
      // Keys run K97 down to K86, so each new KEY sorts before all earlier ones, while NUM rises 1
      // to 12.
      ASSERT_TRUE(w.replace("KEY", Value::character("K" + std::to_string(97 - i))).isOk());
      ASSERT_TRUE(w.replace("NUM", Value::number(i + 1)).isOk());
      ASSERT_TRUE(w.unlock().isOk());
      if (i >= kWarm) {
        EXPECT_LE(CountedCalls::calls, 17) << "append " << i + 1;
      }
    }
  }
  DbfTable t;
  ASSERT_TRUE(t.open(path, lock::Share::Shared, true).isOk());
  std::uint8_t head[8];
  ASSERT_TRUE(t.file().readExact(head, sizeof head, 0).isOk());
  // Bytes 4 and 5 of a DBF header are the low 16 bits of its little-endian record count, which
  // must equal the 12 appends once the table is closed.
  EXPECT_EQ(head[4] | head[5] << 8, kAppends) << "the header's count after the close";
  WorkAreas s;
  ASSERT_TRUE(s.use(path).isOk());
  ASSERT_TRUE(s.current().openIndex(dir.file("t_key.ntx")).isOk());
  for (int i = 0; i < kAppends; ++i) {
    // Every appended key must be found through the reopened KEY index.
    ASSERT_TRUE(s.current().seek(Value::character("K" + std::to_string(97 - i))).isOk());
    EXPECT_TRUE(s.current().found()) << i;
  }
}

}  // namespace
}  // namespace zolt::platform::tables
