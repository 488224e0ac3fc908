// table_access_test.cpp - the one table opener (told opens, temporary
// station indexes) and the live-row reader, on small tables of their own in
// a copy of the test company; a second station is a WorkAreas of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "demo_fixture.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;
using platform::Value;

struct Row {
  std::string code;
  double qty = 0;
  bool deleted = false;
};

// Each test gets table folders T and T2 under the company copy, named by DBFVAR and DBF2VAR, and
// starts with an empty fault list.
class TableAccess : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    std::filesystem::create_directories(dir_ / "T");
    std::filesystem::create_directories(dir_ / "T2");
    setVarText("DBFVAR", "T");
    setVarText("DBF2VAR", "T2");
    // told() is a function-local static that outlives every test, so faults left from an earlier
    // test are cleared here.
    told().clear();
  }

  // T\<name>.dbf: CODE C(4), QTY N(6), and a filler that sets the record length.
  std::string makeTable(const std::string& name, const std::vector<Row>& rows, int filler = 10) {
    // The record length is one deletion byte plus 4 + 6 + filler, so the default filler of 10
    // gives 21 bytes and a filler of 1014 gives 1025.
    const std::string path = (dir_ / "T" / (name + ".dbf")).string();
    EXPECT_TRUE(tb::DbfTable::create(path, {{"CODE", 'C', 4, 0}, {"QTY", 'N', 6, 0}, {"FILL", 'C', filler, 0}}, true)
                    .isOk());
    tb::DbfTable t;
    EXPECT_TRUE(t.open(path, tb::lock::Share::Exclusive).isOk());
    for (const Row& r : rows) {
      std::string rec = t.blankRecord();
      (void)t.putValue(rec, 0, Value::character(r.code));
      (void)t.putValue(rec, 1, Value::number(r.qty));
      // The deletion mark goes on the record's first byte, after the fields are filled, so the row
      // is written already deleted.
      if (r.deleted) rec[0] = tb::kDeletedMark;
      std::uint32_t n = 0;
      EXPECT_TRUE(t.appendRecord(rec, n).isOk());
    }
    EXPECT_TRUE(t.close().isOk());
    return path;
  }
  // T\<index>.ntx on `key` of table T\<name>.
  void makeIndex(const std::string& name, const std::string& index, const std::string& key) {
    // A WorkAreas of its own builds and closes the index without touching the session's areas or
    // its selection.
    tb::WorkAreas station;
    ASSERT_TRUE(station.use((dir_ / "T" / (name + ".dbf")).string()).isOk());
    ASSERT_TRUE(station.current().createIndex((dir_ / "T" / (index + ".ntx")).string(), key).isOk());
    (void)station.closeAll();
  }
  void spoil(const std::string& file) {
    // Truncating and writing a short text leaves a file that can no longer be read as a table or
    // an index.
    std::ofstream(dir_ / "T" / file, std::ios::binary | std::ios::trunc) << "ovo nije tablica";
  }

  // The faults told by the request's message.
  static std::vector<OpenFailure>& told() {
    // A static list lets record, which holds no state of its own, keep every fault a request
    // tells.
    static std::vector<OpenFailure> v;
    return v;
  }
  static void record(const OpenFailure& f) { told().push_back(f); }
  static TableOpen request(std::vector<std::string> indexes = {}, bool* opened = nullptr) {
    // Every request names table T\tab under alias TAB and sends its faults to record; opened stays
    // null unless a test passes one.
    TableOpen t{"T\\tab", "TAB", std::move(indexes)};
    t.opened = opened;
    t.tell = record;
    return t;
  }

  // The visitor returns true each time, so the walk goes on to the end and every live record
  // number is collected.
  static std::vector<std::uint32_t> live(tb::WorkArea& a) {
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(forEachLive(a, [&](const RowView& r) {
      seen.push_back(r.recno());
      return true;
    }));
    return seen;
  }
};

// Rows 2 and 4 are deleted, so a live walk gives records 1 and 3; in CODE order "A", record 2,
// sorts first.
const std::vector<Row> kRows = {{"C"}, {"A", 0, true}, {"B", 2}, {"D", 0, true}};

// ---------------------------------------------------------------- told opens

TEST_F(TableAccess, AFaultyFileIsToldByTheRequestsMessageAndNothingStaysOpen) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    OpenFault fault;
    const char* file;
  };
  const Case cases[] = {
      {"no table", [&] { std::filesystem::remove(dir_ / "T" / "tab.dbf"); }, OpenFault::MissingTable, "T\\tab"},
      {"damaged table", [&] { spoil("tab.dbf"); }, OpenFault::DamagedTable, "T\\tab"},
      {"no second index", [&] { std::filesystem::remove(dir_ / "T" / "tab_b.ntx"); }, OpenFault::MissingIndex,
       "T\\tab_b"},
      {"damaged second index", [&] { spoil("tab_b.ntx"); }, OpenFault::DamagedIndex, "T\\tab_b"},
  };
  // Each case rebuilds the table and both indexes, because the case before left one of them
  // removed or spoiled.
  for (const Case& c : cases) {
    makeTable("tab", kRows);
    makeIndex("tab", "tab_a", "CODE");
    makeIndex("tab", "tab_b", "STR(QTY)");
    c.spoil();
    // The list is cleared after the spoil and just before the open, so exactly one fault from this
    // open is expected.
    told().clear();
    // opened starts true, so the check below shows that the failed open sets it false.
    bool opened = true;
    EXPECT_EQ(openTable(request({"T\\tab_a", "T\\tab_b"}, &opened)), nullptr) << c.what;
    ASSERT_EQ(told().size(), 1u) << c.what;
    EXPECT_EQ(told()[0].fault, c.fault) << c.what;
    EXPECT_EQ(told()[0].table, "T\\tab") << c.what;
    EXPECT_EQ(told()[0].file, c.file) << c.what;
    EXPECT_FALSE(opened) << c.what;
    EXPECT_FALSE(areaOf("TAB")) << c.what;
    // A fault told through the request must not also reach the run-time error handler; the list is
    // cleared so the next case starts empty.
    EXPECT_TRUE(errors_.empty()) << c.what << ": the fault went to the run-time handler";
    errors_.clear();
  }
  expectScriptClean();
}

TEST_F(TableAccess, TheUsualMessageNamesTheTableAndGivesTheRowBack) {
  spoil("skl_9.dbf");
  // Row 24 gets text of its own, so comparing the dump afterwards shows the message's row was
  // given back.
  kit().console().say(24, 0, "redak 24");
  const std::string before = kit().dump();
  kit().expectRowContains(24, "Datoteka skl_9 je oštećena ili nedostaje ! (tipka)").keys("Enter");
  EXPECT_FALSE(openTable("DBFVAR", "skl_9", "SKL_9", false, 1));
  expectScriptClean();
  EXPECT_EQ(kit().dump(), before);
  EXPECT_FALSE(kit().tones().tones().empty()) << "the alarm";
}

TEST_F(TableAccess, AFreshOpenIsSelectedInTheFirstIndexOrderAtItsTop) {
  makeTable("tab", kRows);
  makeIndex("tab", "tab_a", "CODE");
  bool opened = false;
  tb::WorkArea* a = openTable(request({"T\\tab_a"}, &opened));
  ASSERT_TRUE(a);
  EXPECT_TRUE(opened);
  EXPECT_EQ(tb::workAreas().selected(), a->number());
  EXPECT_EQ(a->order(), 1);
  // Under the CODE index "A" sorts first, and it is record 2, although kRows marks that row
  // deleted.
  EXPECT_EQ(a->recno(), 2u) << "\"A\" comes first by code";
  EXPECT_TRUE(a->table().shared());
}

TEST_F(TableAccess, AnAliasOpenAlreadyIsSelectedAndGetsTheIndexesOnlyWhenItHasNone) {
  makeTable("tab", kRows);
  makeIndex("tab", "tab_a", "CODE");
  makeIndex("tab", "tab_b", "STR(QTY)");
  tb::WorkArea* a = openTable(request());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->indexCount(), 0);
  (void)tb::workAreas().select(0);
  bool opened = true;
  EXPECT_EQ(openTable(request({"T\\tab_a"}, &opened)), a);
  EXPECT_FALSE(opened);
  EXPECT_EQ(tb::workAreas().selected(), a->number());
  EXPECT_EQ(a->indexCount(), 1) << "attached to the area that had none";
  // The area now has one index, so the two-index list is ignored and the count stays at 1.
  EXPECT_EQ(openTable(request({"T\\tab_a", "T\\tab_b"})), a);
  EXPECT_EQ(a->indexCount(), 1) << "an area with indexes keeps its own";
}

TEST_F(TableAccess, HeldElsewhereItWaitsThenNetUsesLineNamesTheCaller) {
  makeTable("tab", kRows);
  // A second WorkAreas stands for another station holding the table exclusively, so the shared
  // open cannot get it.
  tb::WorkAreas other;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(other.use((dir_ / "T" / "tab.dbf").string(), o).isOk());
  // The script waits 1.2 before looking for the message, longer than the request's wait of 1.
  kit().pause(1.2).expectRowContains(24, "Neuspješno otvaranje-> T\\tab <- iz TESTBODY").keys("Enter");
  TableOpen t = request();
  t.wait = 1;
  EXPECT_EQ(openTable(t), nullptr);
  expectScriptClean();
  EXPECT_TRUE(told().empty()) << "a hold is no fault of the file";
}

TEST_F(TableAccess, ATemporaryIndexInTheStationsFolderComesFirst) {
  // By quantity the codes run B (1), C (2), A (3); by code they run A, B, C.
  makeTable("tab", {{"B", 1}, {"A", 3}, {"C", 2}});
  makeIndex("tab", "tab_a", "CODE");
  ASSERT_TRUE(openTable("DBFVAR", "tab", "TAB", false, 1, {"tab_a"}));
  // The temporary index is written to T2, the DBF2VAR folder, and becomes order 1 ahead of tab_a,
  // so the first walk follows quantity.
  ASSERT_TRUE(tempIndex("TAB", "tab_q", "STR(QTY)", {"tab_a"}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "T2" / "tab_q.ntx"));
  tb::WorkArea& a = *areaOf("TAB");
  EXPECT_EQ(a.indexCount(), 2);
  std::vector<std::string> byQty, byCode;
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip(1)) byQty.push_back(trim(a.get("CODE").text()));
  (void)a.setOrder(2);
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip(1)) byCode.push_back(trim(a.get("CODE").text()));
  EXPECT_EQ(byQty, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(byCode, (std::vector<std::string>{"A", "B", "C"}));
  // No area has the alias NONE, so no index is built.
  EXPECT_FALSE(tempIndex("NONE", "x", "CODE"));
}

// ---------------------------------------------------------------- live rows

TEST_F(TableAccess, LiveRowsSkipDeletedOnesAndReadFieldsByNameAndIndex) {
  makeTable("tab", kRows);
  ASSERT_TRUE(openTable("DBFVAR", "tab", "TAB", false, 1));
  tb::WorkArea& a = *areaOf("TAB");
  struct Seen {
    std::uint32_t recno;
    std::string code, raw;
    double qty;
    // absentIsNil checks that an unknown field name reads as nil and gives empty raw bytes.
    bool absentIsNil;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  EXPECT_TRUE(forEachLive(a, [&](const RowView& r) {
    const int code = r.field("CODE");
    seen.push_back({r.recno(), r.text("CODE"), std::string(r.raw(code)), r.num(r.field("QTY")),
                    r.get("NONE").isNil() && r.raw(r.field("NONE")).empty()});
    return true;
  }));
  // raw keeps the field's full width of 4 ("C   "), while text trims it to "C".
  EXPECT_EQ(seen, (std::vector<Seen>{{1, "C", "C   ", 0, true}, {3, "B", "B   ", 2, true}}));

  // As the session shows them: deleted rows too while SET DELETED is off.
  std::vector<std::uint32_t> shown;
  const auto walkShown = [&] {
    shown.clear();
    return forEachShown(a, [&](const RowView& r) {
      // Multiplying by 10 marks a deleted row in a single number: 20 is record 2, deleted.
      shown.push_back(r.recno() * (r.deleted() ? 10 : 1));
      return true;
    });
  };
  EXPECT_TRUE(walkShown());
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 20, 3, 40}));
  tb::workAreas().setHideDeleted(true);
  EXPECT_TRUE(walkShown());
  // shown already holds the result of the hiding walk, so the setting is turned back off before
  // the check.
  tb::workAreas().setHideDeleted(false);
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 3}));

  std::vector<std::uint32_t> first;
  EXPECT_TRUE(forEachLive(a, [&](const RowView& r) {
    first.push_back(r.recno());
    // Returning false ends the walk after the first live row, and forEachLive still reports
    // success.
    return false;
  })) << "a walk the visitor ends is no failure";
  EXPECT_EQ(first, (std::vector<std::uint32_t>{1}));
}

// Records of 1 KB: a megabyte's read holds 1,023 of them, so 2,500 rows take
// three reads; rows are found across the seams, deleted ones skipped.
TEST_F(TableAccess, LiveRowsAcrossSeveralReads) {
  std::vector<Row> rows;
  // Row i gets quantity i and every seventh row is deleted: 357 of the 2,500, leaving 2,143 live
  // rows.
  for (int i = 1; i <= 2500; ++i) rows.push_back({"R", double(i), i % 7 == 0});
  makeTable("big", rows, 1014);
  ASSERT_TRUE(openTable("DBFVAR", "big", "BIG", false, 1));
  tb::WorkArea& a = *areaOf("BIG");
  // 1 + 4 + 6 + 1014 = 1025 bytes per record.
  ASSERT_EQ(a.table().recordLength(), 1025u);
  std::vector<std::uint32_t> seen;
  bool rightQty = true;
  EXPECT_TRUE(forEachLive(a, [&](const RowView& r) {
    seen.push_back(r.recno());
    rightQty = rightQty && r.num("QTY") == r.recno();
    return true;
  }));
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 1; i <= 2500; ++i)
    if (i % 7 != 0) expected.push_back(i);
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(rightQty);
}

TEST_F(TableAccess, LiveRowsSeeOtherStationsAppendsAndDeletionsAndTheAreasOwnChange) {
  makeTable("tab", kRows);
  ASSERT_TRUE(openTable("DBFVAR", "tab", "TAB", false, 1));
  tb::WorkArea& a = *areaOf("TAB");
  EXPECT_EQ(live(a), (std::vector<std::uint32_t>{1, 3}));

  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dir_ / "T" / "tab.dbf").string()).isOk());
  tb::WorkArea& o = other.current();
  // The other station appends record 5 with CODE "E", then deletes record 1, committing and
  // unlocking each time.
  ASSERT_TRUE(o.appendBlank().isOk());
  ASSERT_TRUE(o.replace("CODE", Value::character("E")).isOk());
  ASSERT_TRUE(o.commit().isOk());
  ASSERT_TRUE(o.unlock().isOk());
  ASSERT_TRUE(o.goTo(1).isOk());
  ASSERT_TRUE(o.lockRecord().isOk());
  ASSERT_TRUE(o.remove().isOk());
  ASSERT_TRUE(o.commit().isOk());
  ASSERT_TRUE(o.unlock().isOk());
  // Record 1 now counts as deleted and record 5 as new, so the live list changes from {1, 3} to
  // {3, 5}.
  EXPECT_EQ(live(a), (std::vector<std::uint32_t>{3, 5}));

  // This station's change not yet written is read as it stands.
  ASSERT_TRUE(a.goTo(3).isOk());
  ASSERT_TRUE(a.lockRecord().isOk());
  // QTY of record 3 is changed under a lock and never committed.
  ASSERT_TRUE(a.replace("QTY", Value::number(9)).isOk());
  double qty = 0;
  EXPECT_TRUE(forEachLive(a, [&](const RowView& r) {
    if (r.recno() == 3) qty = r.num("QTY");
    return true;
  }));
  EXPECT_EQ(qty, 9);
  EXPECT_EQ(a.recno(), 3u) << "the area does not move";
}

TEST_F(TableAccess, ALiveRowWalkThatCannotReadToTheEndSaysSo) {
  makeTable("tab", kRows);
  ASSERT_TRUE(openTable("DBFVAR", "tab", "TAB", false, 1));
  tb::WorkArea& a = *areaOf("TAB");
  // A copy of the file methods whose pread always fails with EIO, so no read of the table can
  // succeed.
  tb::FileMethods failing = tb::fileMethods();
  failing.pread = [](int, void*, std::uint64_t, std::uint64_t) -> long long {
    errno = EIO;
    return -1;
  };
  bool any = false;
  {
    // The guard puts the failing methods in place only for this block.
    tb::FileMethodsGuard guard(failing);
    // The visitor sets any, but since no row can be read it is never called and the walk returns
    // false.
    EXPECT_FALSE(forEachLive(a, [&](const RowView&) { return any = true; }));
  }
  EXPECT_FALSE(any);
  closeTable("TAB");
  // Once TAB is closed the current area has no table, so the walk fails.
  EXPECT_FALSE(forEachLive(tb::workAreas().current(), [](const RowView&) { return true; })) << "no table open";
}

}  // namespace
}  // namespace zolt::core::testing
