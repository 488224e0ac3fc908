// viewer_test.cpp - the file viewer driven by scripted keys: national
// letters and colour markers, long lines, a 100,000-line file, panning and
// the search across 4,096-byte pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zolt/core/output/viewer.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"

namespace zolt::core {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

// Trailing blanks are cut first, so a row matches the expected text however wide the box is.
con::HeadlessBackend::Check rowIs(int row, std::string utf8) {
  return [row, utf8](const con::Screen& s) {
    std::string text = s.rowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text == utf8 ? std::string() : "row " + std::to_string(row) + ": \"" + text + "\", want \"" + utf8 + "\"";
  };
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::variables().clear();
    setVarText("EKR_CP", "852");
    // A folder per process id, removed in TearDown, so parallel runs do not share files.
    dir_ = fs::temp_directory_path() / ("zolt-viewer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void done() {
    // Failures the kit gathered while the script ran become test failures here.
    for (const auto& f : kit.report()) ADD_FAILURE() << f;
    EXPECT_TRUE(kit.scriptDone());
  }
  fs::path dir_;
  con::TestKit kit;
};

TEST_F(ViewerTest, NationalLettersMarkersAndControlBytes) {
  // Expected row by row: "~~R" and "~~D" take no cells, "~~X" loses its "~~", the 0x1A byte shows
  // as a blank, and the form feed ends the row.
  const std::string path = file("1.dok", t852("Šifra ~~Rcrveno~~D natrag\r\n") + "~~Xab\r\ntab\x1A" "end\fFunction x\r\n");
  // A mark under the box, so the final compare shows that the viewer put back what it covered.
  kit.screen().write(0, 0, "under", 0x07);
  const std::string before = kit.screen().saveAll();
  // The box's top-left corner is row 2, column 5, so the text starts there.
  kit.check("row 2", rowIs(2, "     Šifra crveno natrag"))
      .check("row 3", rowIs(3, "     Xab"))
      .check("row 4", rowIs(4, "     tab end"))
      .check("row 5", rowIs(5, "     FUNCTION x"))
      .expectAttr(2, 11, 6, 0x4F)   // "~~R": W+/R
      .expectAttr(2, 17, 7, 0x07)   // "~~D": the text colour again
      .keys("Esc");
  FileBrowseOptions o;
  o.lineBlock = reportLineBlock;
  EXPECT_TRUE(FILEBROWSE(path, 2, 5, 10, 40, o));
  done();
  EXPECT_EQ(kit.screen().saveAll(), before) << "the screen comes back";
  // A missing file makes FILEBROWSE return false.
  EXPECT_FALSE(FILEBROWSE((dir_ / "missing.dok").string(), 0, 0, 24, 79));
}

// Printer codes at a line's start (SI condensed, DC2 back to normal) are the
// printer's: they take no cell, and a find after them is marked on its letters.
TEST_F(ViewerTest, PrinterCodesTakeNoCell) {
  const std::string path = file("2.dok", "\x0f" "Prvi red\r\n" "\x12\x0f" "Drugi red\r\n");
  kit.check("row 0", rowIs(0, "Prvi red"))
      .check("row 1", rowIs(1, "Drugi red"))
      .keys("Alt+F")
      .type("drugi")
      .keys("Enter")
      .expectAttr(1, 0, 5, 0x79)  // "Drugi" in B+/W, the codes before it not counted
      .expectAttr(1, 5, 4, 0x07)
      .keys("Esc");
  FILEBROWSE(path, 0, 0, 9, 79);
  done();
}

TEST_F(ViewerTest, LinesLongerThan255ShowAsSeveralLines) {
  // One line of 513 bytes, which the viewer cuts every 255 bytes.
  const std::string path = file("long.txt", std::string(255, 'a') + std::string(255, 'b') + "ccc\n");
  kit.check("first", rowIs(0, std::string(80, 'a')))
      .check("second", rowIs(1, std::string(80, 'b')))
      .check("third", rowIs(2, "ccc"))
      .keys("End")
      .check("panned to the end of the longest", rowIs(0, std::string(80, 'a')))
      .keys("Esc");
  FILEBROWSE(path, 0, 0, 24, 79);
  done();
}

TEST_F(ViewerTest, PanningStopsAtTheLongestLine) {
  const std::string path = file("p.txt", "0123456789abcdefghij\nxy\n");
  // The box is ten columns wide, and Right moves 8.
  kit.keys("Right")
      .check("8 right", rowIs(0, "89abcdefgh"))
      .keys("Right")
      .check("not past the longest line", rowIs(0, "abcdefghij"))
      .keys("Shift+Tab")
      .check("5 left", rowIs(0, "56789abcde"))
      .keys("Home")
      .check("home", rowIs(0, "0123456789"))
      .keys("Esc");
  FILEBROWSE(path, 0, 0, 3, 9);
  done();
}

TEST_F(ViewerTest, HundredThousandLines) {
  std::string text;
  for (int i = 1; i <= 100000; ++i) text += "redak " + std::to_string(i) + "\r\n";
  const std::string path = file("big.dok", text);
  // The box has 25 rows, so at the end the top row is 100000 − 24 = 99976.
  kit.keys("Ctrl+PgDn")
      .check("the end", rowIs(24, "redak 100000"))
      .check("a full box", rowIs(0, "redak 99976"))
      .keys("PgUp Up")
      .check("a box and a line up", rowIs(0, "redak 99950"))
      .keys("Ctrl+PgUp Down PgDn")
      .check("from the top", rowIs(0, "redak 27"))
      .keys("Esc");
  FILEBROWSE(path, 0, 0, 24, 79);
  done();
}

TEST_F(ViewerTest, SearchFindsAcrossPiecesThenReportsNoMore) {
  // The match straddles the first 4,096-byte piece.
  std::string text;
  while (text.size() < 4090) text += "......................................\n";
  // Exactly 4090 bytes, so "Zadnji red" spans bytes 4090 to 4099 and crosses the 4,096 boundary.
  text.resize(4090);
  text += "Zadnji red\n";
  for (int i = 0; i < 40; ++i) text += "kraj\n";
  const std::string path = file("s.dok", text);
  const std::string prompt = "Upišite tekst za traženje:";
  kit.keys("Alt+F")
      .check("prompt", [prompt](const con::Screen& s) {
        return s.rowText(9).find(prompt) == 0 ? std::string() : "row 9: " + s.rowText(9);
      })
      .type("zadnji")
      .keys("Enter")
      .check("the find on the top row", [](const con::Screen& s) {
        return s.rowText(0).find("Zadnji red") != std::string::npos ? std::string() : "row 0: " + s.rowText(0);
      })
      .keys("Alt+R")
      .check("no more", rowIs(9, " 1 Occurences Found - No More Finds (Press Any Key)"))
      .keys("Enter Alt+F")
      .type("nema")
      .keys("Enter")
      .check("zero finds", rowIs(9, " 0 Occurences Found - No More Finds (Press Any Key)"))
      .keys("Enter Esc");
  FILEBROWSE(path, 0, 0, 9, 79);
  done();
  ASSERT_FALSE(kit.tones().tones().empty());
  // The end of the search is signalled with a 100 Hz tone.
  EXPECT_EQ(kit.tones().tones().back().hz, 100);
}

TEST_F(ViewerTest, FullScreenViewOfAMissingFile) {
  kit.check("message", [](const con::Screen& s) {
       return s.rowText(24).find("x.dok not found!") == 0 ? std::string() : "row 24: " + s.rowText(24);
     })
      .keys("Enter")
      .check("usage", [](const con::Screen& s) {
        return s.rowText(24).find("Browse <cFileName>") == 0 ? std::string() : "row 24: " + s.rowText(24);
      })
      .keys("Enter");
  // The argument is the bare relative name "x.dok".
  TXT_BROWSE((dir_ / "x.dok").string().substr(0, 0) + "x.dok");
  // An empty name brings the usage line.
  TXT_BROWSE("");
  done();
}

}  // namespace
}  // namespace zolt::core
