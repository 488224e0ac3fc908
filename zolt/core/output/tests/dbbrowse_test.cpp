// dbbrowse_test.cpp - the table browser driven by scripted keys: record
// counter on a 100,000-row table, deletion marks, editing and appending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"

namespace zolt::core {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fs = std::filesystem;
using platform::Value;

// The check runs later, during the browse, so row and text are captured by value. An empty string
// means it passed.
con::HeadlessBackend::Check rowHas(int row, std::string utf8) {
  return [row, utf8](const con::Screen& s) {
    return s.rowText(row).find(utf8) != std::string::npos ? std::string()
                                                          : "row " + std::to_string(row) + ": " + s.rowText(row);
  };
}

class DbBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::variables().clear();
    (void)tb::workAreas().closeAll();
    // The folder is named per process, so parallel test runs do not share ROBA.dbf.
    dir_ = fs::temp_directory_path() / ("zolt-dbbrowse-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    (void)tb::workAreas().closeAll();
    fs::remove_all(dir_);
  }
  // A table of `rows` records "R1".."Rn" opened shared in area 1.
  tb::WorkArea& table(int rows) {
    const std::string path = (dir_ / "ROBA.dbf").string();
    EXPECT_TRUE(tb::DbfTable::create(path, {{"NAZIV", 'C', 10, 0}, {"KOL", 'N', 8, 2}}, true).isOk());
    tb::WorkAreas& wa = tb::workAreas();
    EXPECT_TRUE(wa.select(1).isOk());
    tb::UseOptions o;
    // Despite the comment above, the table is opened exclusive.
    o.share = tb::lock::Share::Exclusive;
    EXPECT_TRUE(wa.use(path, o).isOk());
    tb::WorkArea& a = wa.current();
    // Fields are replaced by index: 0 is NAZIV and 1 is KOL, so record i holds "Ri" and i.
    for (int i = 1; i <= rows; ++i) {
      (void)a.appendBlank();
      (void)a.replace(0, Value::character("R" + std::to_string(i)));
      (void)a.replace(1, Value::number(i));
    }
    (void)a.commit();
    (void)a.goTop();
    return a;
  }
  void done() {
    for (const auto& f : kit.report()) ADD_FAILURE() << f;
    // Fails when the browse returned before using every scripted key.
    EXPECT_TRUE(kit.scriptDone());
  }
  fs::path dir_;
  con::TestKit kit;
};

TEST_F(DbBrowseTest, CounterOverAHundredThousandRows) {
  table(100000);
  const std::string before = kit.screen().saveAll();
  // The counter is on row 2, headings on row 3 and the first record on row 5. Ctrl+PgUp and then
  // Up pushes past the top and shows "<bof>".
  kit.check("first", rowHas(2, "Slog: 1/100000"))
      .check("heading", rowHas(3, "NAZIV"))
      .check("first row", rowHas(5, "R1 "))
      .keys("Ctrl+PgDn")
      .check("last", rowHas(2, "Slog: 100000/100000"))
      .keys("PgUp")
      .check("a page up", [](const con::Screen& s) {
        return s.rowText(2).find("Slog: 100000/") == std::string::npos ? std::string() : "still at the end";
      })
      .keys("Ctrl+PgUp Up")
      .check("top hit", rowHas(2, "<bof>"))
      .keys("Esc");
  EXPECT_TRUE(DBBROWSE(1, 0, 23, 79));
  done();
  EXPECT_EQ(kit.screen().saveAll(), before) << "the box comes back";
  // The browse leaves area 1 selected, as it found it.
  EXPECT_EQ(tb::workAreas().selected(), 1);
}

TEST_F(DbBrowseTest, DeletionMarksToggle) {
  tb::WorkArea& a = table(3);
  DbBrowseOptions o;
  o.del = true;
  o.fields = {"NAZIV"};
  o.headings = {"Naziv"};
  // o.del lets Del toggle the mark. Down then Del marks record 2, a second Del recalls it, and the
  // last Down Del marks record 3, as the goTo checks confirm.
  kit.keys("Down Del")
      .check("marked", rowHas(2, "<Obrisan>"))
      .keys("Del")
      .check("recalled", [](const con::Screen& s) {
        return s.rowText(2).find("<Obrisan>") == std::string::npos ? std::string() : "still marked";
      })
      .keys("Down Del Esc");
  EXPECT_TRUE(DBBROWSE(1, 0, 23, 79, o));
  done();
  (void)a.goTo(2);
  EXPECT_FALSE(a.isDeleted());
  (void)a.goTo(3);
  EXPECT_TRUE(a.isDeleted());
}

TEST_F(DbBrowseTest, RefusesWithoutDrawing) {
  const std::string before = kit.screen().saveAll();
  (void)tb::workAreas().select(5);
  // Area 5 has no table. Each refusal below happens before drawing, which the unchanged screen
  // shows.
  EXPECT_FALSE(DBBROWSE()) << "no table open";
  table(0);
  EXPECT_FALSE(DBBROWSE()) << "empty, appending off";
  DbBrowseOptions o;
  o.fields = {"NAZIV", "KOL"};
  // One heading for two fields is refused even with appending on.
  o.headings = {"Naziv"};
  o.append = true;
  EXPECT_FALSE(DBBROWSE(1, 0, 23, 79, o)) << "headings do not match the fields";
  EXPECT_EQ(kit.screen().saveAll(), before);
}

TEST_F(DbBrowseTest, EmptyTableStartsAppendingAndEditsInPlace) {
  tb::WorkArea& a = table(0);
  DbBrowseOptions o;
  o.append = true;
  o.edit = true;
  // An empty table with appending on opens on the "<novi>" row. Enter after "jabuka" appends
  // record 1. Right then Enter edits KOL in place.
  kit.check("appending", rowHas(2, "<novi>"))
      .type("jabuka")
      .keys("Enter")
      .check("appended", rowHas(2, "Slog: 1/1"))
      .keys("Right Enter")
      .type("12")
      .keys("Enter Esc");
  EXPECT_TRUE(DBBROWSE(1, 0, 23, 79, o));
  done();
  ASSERT_EQ(a.recordCount(), 1u);
  (void)a.goTop();
  // NAZIV is padded to its 10 characters, so it is trimmed before comparing.
  EXPECT_EQ(trim(a.get("NAZIV").text()), "jabuka");
  EXPECT_EQ(a.get("KOL").num(), 12);
}

TEST_F(DbBrowseTest, DownPastTheEndOffersABlankRowUntilUp) {
  tb::WorkArea& a = table(2);
  DbBrowseOptions o;
  o.append = true;
  o.edit = true;
  // Down past record 2 offers a blank "<novi>" row. Up leaves it without appending, so there is
  // still 2/2. Only the typed row appended after it makes record 3.
  kit.keys("Down Down")
      .check("blank row", rowHas(2, "<novi>"))
      .keys("Up")
      .check("back on the last record", rowHas(2, "Slog: 2/2"))
      .keys("Down")
      .type("kruska")
      .keys("Enter")
      .check("third record", rowHas(2, "Slog: 3/3"))
      .keys("Esc");
  EXPECT_TRUE(DBBROWSE(1, 0, 23, 79, o));
  done();
  EXPECT_EQ(a.recordCount(), 3u);
}

}  // namespace
}  // namespace zolt::core
