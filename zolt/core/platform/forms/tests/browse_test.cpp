// The browser engine over a table (order, filter, deleted marks, cell edit),
// over a list (key handler codes, scrolling edit) and over a text file.
#include "zolt/core/platform/forms/browse.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/forms/browse_sources.h"
#include "zolt/core/platform/tables/tests/ntx_damage.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::forms {
namespace {

namespace k = console::keys;
namespace fs = std::filesystem;
using console::TestKit;

class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the directory.
  TempDir() {
    std::string t = (fs::temp_directory_path() / "forms-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  // The directory and every file in it are removed.
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// ITEM01..ITEMnn with KOL = the record number, opened exclusively.
class TableBrowse : public ::testing::Test {
 protected:
  // This builds 30 records: NAZIV "ITEM01" to "ITEM30", and KOL equal to the record number. It
  // ends on the first record.
  void SetUp() override {
    const std::string path = dir.file("artikli.dbf");
    ASSERT_TRUE(tables::DbfTable::create(path, {{"NAZIV", 'C', 10, 0}, {"KOL", 'N', 6, 0}}, true).isOk());
    ASSERT_TRUE(session.use(path, {.share = tables::lock::Share::Exclusive}).isOk());
    for (int i = 1; i <= 30; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "ITEM%02d", i);
      ASSERT_TRUE(area().appendBlank().isOk());
      ASSERT_TRUE(area().replace("NAZIV", Value::character(name)).isOk());
      ASSERT_TRUE(area().replace("KOL", Value::number(i)).isOk());
    }
    ASSERT_TRUE(area().goTop().isOk());
  }
  tables::WorkArea& area() { return session.current(); }

  // Members are destroyed in reverse order, so session closes its tables before dir removes the
  // directory.
  TempDir dir;
  tables::WorkAreas session;
  TestKit kit;
};

// A damaged index page is told to the owner once, not taken for the end.
TEST_F(TableBrowse, ADamagedIndexIsToldOnce) {
  const std::string ntx = dir.file("naziv.ntx");
  ASSERT_TRUE(area().createIndex(ntx, "NAZIV", {}).isOk());
  ASSERT_TRUE(session.closeAll().isOk());
  // The index is closed before its root page is damaged, then opened again on the reopened table.
  ASSERT_TRUE(zolt::testing::damageNtxRootPage(ntx));
  ASSERT_TRUE(session.use(dir.file("artikli.dbf"), {.share = tables::lock::Share::Exclusive}).isOk());
  ASSERT_TRUE(area().openIndex(ntx).isOk());
  std::vector<std::string> faults;
  TableSource src(area());
  src.onFault([&](const tables::Status& s) { faults.push_back(s.message()); });
  src.goTop();
  // A damaged index moves no rows, and goBottom() afterwards does not report the fault a second
  // time.
  EXPECT_EQ(src.skip(5), 0);
  src.goBottom();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("naziv.ntx"), std::string::npos) << faults[0];
}

TEST_F(TableBrowse, MovesPagesAndHighlightsTheCurrentRow) {
  TableSource src(area());
  // Rows 2 to 8 hold the heading (row 2), the separator (row 3) and data rows 4 to 8. The scroll
  // bar is in column 40.
  Browser b(kit.console(), src, 2, 0, 8, 39);  // heading, separator, 5 data rows
  b.addColumn(fieldColumn(area(), "NAZIV", "Naziv"));
  b.addColumn(fieldColumn(area(), "KOL", "Kol"));
  b.setScrollBars(ScrollBar::vertical(2, 40, 8), std::nullopt);
  const console::Attr hi = kit.console().enhancedAttr();
  // PgDn from ITEM02 on the second data row moves on one page of 5 rows. That row then shows
  // ITEM07 and the last row shows ITEM10.
  kit.expectRowContains(2, "Naziv        Kol       ")
      .expectRowContains(4, "ITEM01")
      .expectAttr(4, 0, 10, hi)
      .keys("Down")
      .expectAttr(5, 0, 10, hi)
      .expectAttr(4, 0, 10, kit.console().standardAttr())
      .keys("PgDn")
      .expectRowContains(8, "ITEM10")  // one page on from ITEM02, still on the second row
      .expectRowContains(5, "ITEM07")
      .keys("Ctrl+PgDn")
      .expectRowContains(8, "ITEM30")
      .expectAttr(8, 0, 10, hi)
      .keys("Down")  // past the last row: nothing moves
      .expectRowContains(8, "ITEM30")
      .keys("Ctrl+PgUp")
      .expectRowContains(4, "ITEM01")
      .keys("Up")
      .keys("Esc");
  // run() returns the key that ended it. The final Up on the first record sets hitTop().
  EXPECT_EQ(b.run(), k::kEsc);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_TRUE(b.hitTop());
  EXPECT_EQ(area().recno(), 1u);
  // Row 3 is the first inner cell below the arrow at row 2.
  EXPECT_EQ(kit.screen().cell(3, 40).ch, std::uint8_t(kBarThumb));  // thumb at the top
}

TEST_F(TableBrowse, ReadsThroughTheFilterAndMarksDeletedRows) {
  // Record 22 is deleted, and the filter leaves records 21 to 30. The deleted one is still
  // counted, giving 10.
  ASSERT_TRUE(area().goTo(22).isOk());
  ASSERT_TRUE(area().remove().isOk());
  ASSERT_TRUE(area().setFilter("KOL > 20").isOk());
  ASSERT_TRUE(area().goTop().isOk());
  TableSource src(area());
  Browser b(kit.console(), src, 0, 0, 6, 30);
  b.setDeletedMarks(true);
  b.addColumn(expressionColumn("Dvostruko", "KOL * 2", area().resolver(), "9999"));
  b.addColumn(fieldColumn(area(), "NAZIV"));
  // The "*" in the first cell marks the deleted record. The expression column shows KOL*2 through
  // "9999", so 21 shows as 42.
  kit.expectRow(2, "   42      │ ITEM21").expectRow(3, "*  44      │ ITEM22").keys("Esc");
  b.run();
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_EQ(src.count(), 10);
}

TEST_F(TableBrowse, CellEditWritesTheFieldAndMovesOnWithTheKey) {
  TableSource src(area());
  Browser b(kit.console(), src, 0, 0, 6, 30);
  // "@K!" makes the first typed key clear the cell and upper-cases it, so "novo" is stored as
  // "NOVO" padded to the field's 10 bytes.
  b.addColumn(fieldColumn(area(), "NAZIV", "", "@K!", true));
  b.addColumn(fieldColumn(area(), "KOL", "", "", true));
  const auto handler = [](Browser& br, int key) {
    if (key == k::kEnter) {
      br.editCell();
      return kBrowseContinue;
    }
    return key == k::kEsc ? kBrowseLeave : kBrowseContinue;
  };
  // Down ends the cell edit and moves to the next row. Right then picks the KOL column, where
  // typed digits replace the number.
  kit.keys("Down Enter").type("novo").keys("Down").expectRowContains(3, "NOVO").keys("Right Enter").type("77")
      .keys("Enter Esc");
  b.run(handler);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  ASSERT_TRUE(area().goTo(2).isOk());
  EXPECT_EQ(area().get("NAZIV").text(), "NOVO      ");
  ASSERT_TRUE(area().goTo(3).isOk());
  EXPECT_EQ(area().get("KOL").num(), 77);
}

TEST_F(TableBrowse, EmptyTableShowsNoRows) {
  // No record passes the filter, so the keys move nothing and run() returns Esc.
  ASSERT_TRUE(area().setFilter("KOL > 99").isOk());
  ASSERT_TRUE(area().goTop().isOk());
  TableSource src(area());
  Browser b(kit.console(), src, 0, 0, 4, 20);
  b.addColumn(fieldColumn(area(), "NAZIV"));
  kit.expectRow(2, "").keys("Down PgDn Esc");
  EXPECT_TRUE(src.empty());
  EXPECT_EQ(b.run(), k::kEsc);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(ListBrowse, HandlerCodesLeaveGoOnOrRedraw) {
  TestKit kit;
  std::vector<std::string> items;
  for (int i = 1; i <= 12; ++i) items.push_back("red " + std::to_string(i));
  ListSource src([&] { return long(items.size()); });
  Browser b(kit.console(), src, 0, 0, 4, 20);
  b.addColumn({"", [&] { return Value::character(items[std::size_t(src.current() - 1)]); }, "", 10, {}, {}});
  int calls = 0;
  // Five data rows, rows 0 to 4, have no heading. PgDn moves from item 1 to item 6.
  kit.keys("x")
      .expectRow(0, "red 1")
      .keys("c")
      .expectRow(0, "red 1")  // changed, but 1 does not read the rows again
      .keys("r")
      .expectRow(0, "novi red")
      .keys("PgDn")
      .expectRow(0, "red 6")
      .keys("q");
  const int key = b.run([&](Browser&, int k) {
    ++calls;
    if (k == 'c') items[0] = "novi red";
    if (k == 'r') return kBrowseRedraw;
    return k == 'q' ? kBrowseLeave : kBrowseContinue;
  });
  EXPECT_EQ(key, 'q');
  // Five keys but four calls: PgDn is handled by the browser without reaching the handler.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(src.current(), 6);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(ListBrowse, WideCellIsEditedThroughAScrollingPicture) {
  TestKit kit;
  kit.console().settings().confirm = true;
  std::vector<Value> values(3, Value::character(std::string(30, ' ')));
  ListSource src([&] { return long(values.size()); });
  Browser b(kit.console(), src, 0, 0, 4, 11);
  BrowseColumn c;
  c.value = [&] { return values[std::size_t(src.current() - 1)]; };
  c.edit = [&] { return bindValue("M_TISKOV", values[std::size_t(src.current() - 1)]); };
  b.addColumn(c);
  // After 15 bytes the view has scrolled so that the row shows bytes 4 to 14.
  kit.type("abcdefghijklmno").expectRow(0, "efghijklmno").keys("Enter");
  // editCell() is called without run() and returns the key that ended the edit.
  EXPECT_EQ(b.editCell(), k::kEnter);
  EXPECT_EQ(values[0].text(), "abcdefghijklmno" + std::string(15, ' '));
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(ListBrowse, RecordsOfTwoRowsWithTheNameBelow) {
  TestKit kit;
  std::vector<Value> names;
  for (int i = 1; i <= 10; ++i) names.push_back(Value::character("naziv " + std::to_string(i) + "   "));
  ListSource src([&] { return long(names.size()); });
  // With 2 rows per record, 7 rows hold 3 records and leave row 6 blank.
  Browser b(kit.console(), src, 0, 0, 6, 30);  // no headings: 7 rows, three records
  b.addColumn({"", [&] { return Value::character("A" + std::to_string(src.current())); }, "", 4, {}, {}});
  BrowseColumn name{"", [&] { return names[std::size_t(src.current() - 1)]; }, "", 0, {}, {}};
  name.subRow = 1;
  name.edit = [&] { return bindValue("NAZIV", names[std::size_t(src.current() - 1)]); };
  b.addColumn(name);
  b.setRecordRows(2);
  const console::Attr hi = kit.console().enhancedAttr();
  // After Ctrl+PgDn the last record sits on rows 4 and 5. Right selects the name column on the
  // second row, so the edit cursor is on row 5.
  kit.expectRow(0, "A1")
      .expectRow(1, "naziv 1")
      .expectRow(2, "A2")
      .keys("Down")
      .expectAttr(2, 0, 4, hi)
      .expectAttr(3, 0, 10, hi)
      .keys("Ctrl+PgDn")
      .expectRow(4, "A10")
      .expectRow(5, "naziv 10")
      .expectRow(6, "")
      .keys("Right Enter")
      .check("cursor on the name row",
             [](const console::Screen& s) { return s.cursorRow() == 5 ? "" : "cursor not on row 5"; })
      .type("X")
      .keys("Enter Esc");
  b.run([](Browser& br, int key) {
    if (key == k::kEnter) {
      br.editCell();
      return kBrowseContinue;
    }
    return key == k::kEsc ? kBrowseLeave : kBrowseContinue;
  });
  EXPECT_EQ(b.dataRows(), 3);
  // "X" overwrites only the first byte, and the rest of the name stays.
  EXPECT_EQ(names[9].text(), "Xaziv 10   ");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(ListBrowse, NewRowAfterTheLastIsEditedThenAppended) {
  TestKit kit;
  std::vector<std::string> items = {"prvi", "drugi", "treci"};
  ListSource src([&] { return long(items.size()); });
  Browser b(kit.console(), src, 0, 0, 4, 20);
  b.addColumn({"", [&] { return Value::character(items[std::size_t(src.current() - 1)]); }, "", 10, {}, {}});
  const console::Attr hi = kit.console().enhancedAttr();
  // The handler turns on the blank append row when Down hits the bottom. Up leaves it, and the
  // next Down enters it again.
  kit.keys("Down Down Down")  // the third Down hits the bottom: the handler starts a new row
      .expectRow(2, "treci")
      .expectAttr(3, 0, 10, hi)
      .expectRow(3, "")
      .keys("Up")
      .expectAttr(2, 0, 10, hi)
      .keys("Down Enter")
      .type("novi")
      .keys("Enter")
      .expectRow(3, "novi")
      .expectAttr(3, 0, 10, hi)
      .keys("Esc");
  b.run([&](Browser& br, int key) {
    if (key == k::kDown && br.hitBottom()) br.setAppendRow(true);
    if (key == k::kEnter && br.appendRow()) {
      Value fresh = Value::character(std::string(10, ' '));
      // The new row is edited through a fresh value. It is appended only when Enter ended the
      // edit, then goBottom() moves onto it.
      if (br.editCell({}, bindValue("NOVI", fresh)) == k::kEnter) {
        items.push_back(fresh.text());
        br.setAppendRow(false);
        br.goBottom();
      }
      return kBrowseContinue;
    }
    return key == k::kEsc ? kBrowseLeave : kBrowseContinue;
  });
  EXPECT_EQ(items.size(), 4u);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(TextFileBrowse, LinesEndAtLfOrFfAndLongOnesContinue) {
  TempDir dir;
  const std::string path = dir.file("ispis.txt");
  {
    std::ofstream f(path, std::ios::binary);
    // 600 x's after "c" give the lines c+254x, 255x and 91x plus LF: lines break after 255 bytes
    // and keep their LF or FF. The file has 6 lines in all.
    f << "a\nb\f" << 'c' << std::string(600, 'x') << "\nlast";
  }
  TextFileSource src;
  ASSERT_TRUE(src.open(path));
  EXPECT_FALSE(src.empty());
  EXPECT_EQ(src.line(), "a\n");
  EXPECT_EQ(src.skip(1), 1);
  EXPECT_EQ(src.line(), "b\f");
  EXPECT_EQ(src.skip(1), 1);
  EXPECT_EQ(src.line(), "c" + std::string(254, 'x'));
  EXPECT_EQ(src.skip(2), 2);
  EXPECT_EQ(src.line(), std::string(91, 'x') + "\n");
  EXPECT_EQ(src.skip(5), 1);
  EXPECT_EQ(src.line(), "last");
  src.goBottom();
  EXPECT_EQ(src.count(), 6);
  EXPECT_EQ(src.skip(-10), -5);
  EXPECT_EQ(src.line(), "a\n");

  TextFileSource missing;
  EXPECT_FALSE(missing.open(dir.file("nema.txt")));
  EXPECT_TRUE(missing.empty());
}

TEST(ScrollBar, ThumbPositions) {
  const ScrollBar bar = ScrollBar::vertical(2, 79, 12);  // 9 inner cells, length 8
  EXPECT_EQ(bar.length(), 8);
  const struct {
    long current, total;
    int pos;
  } cases[] = {{1, 100, 1}, {100, 100, 8}, {150, 100, 8}, {50, 100, 4}, {0, 0, 1}, {2, 3, 5}, {2, 1000, 1}};
  for (const auto& c : cases) EXPECT_EQ(bar.positionFor(c.current, c.total), c.pos) << c.current << "/" << c.total;

  TestKit kit;
  ScrollBar h = ScrollBar::horizontal(20, 10, 20);
  h.display(kit.console());
  // The bar runs from column 10 to 20, so its length is 8. 3 of 3 puts the thumb at column 18.
  h.update(kit.console(), 3, 3);
  EXPECT_EQ(kit.screen().cell(20, 10).ch, 0x1B);
  EXPECT_EQ(kit.screen().cell(20, 20).ch, 0x1A);
  EXPECT_EQ(kit.screen().cell(20, 11).ch, std::uint8_t(kBarShade));
  EXPECT_EQ(kit.screen().cell(20, 10 + h.length()).ch, std::uint8_t(kBarThumb));
}

}  // namespace
}  // namespace zolt::platform::forms
