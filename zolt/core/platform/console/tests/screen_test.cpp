// The virtual screen: writing, frames, saved images and their layout.
#include "zolt/core/platform/console/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

std::string cp852(const char* utf8) { return cp::utf8ToCp852(utf8); }

// Columns 75 to 79 take A to E, the rest is lost, and the cursor ends just past the written text.
// Rows outside 0 to 24 get nothing. A text starting at column -2 loses its first two letters, so c
// lands in column 0.
TEST(Screen, WriteClipsAtTheRowEndAndMovesTheCursor) {
  Screen s;
  s.write(3, 75, "ABCDEFGH", 0x1E);
  EXPECT_EQ(s.cell(3, 79), (Cell{'E', 0x1E}));
  EXPECT_EQ(s.cell(4, 0), kBlankCell);  // no wrap into the next row
  s.write(2, 10, "xy", 0x07);
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorCol(), 12);
  s.write(-1, 0, "never", 0x07);
  s.write(25, 0, "never", 0x07);
  s.write(0, -2, "abc", 0x07);
  EXPECT_EQ(s.cell(0, 0).ch, 'c');
}

// dump turns the frame characters and the CP852 letters into UTF-8; a frame string of the wrong
// length draws nothing.
TEST(Screen, FramesDrawAsUtf8BoxCharacters) {
  Screen s;
  s.box(0, 0, 2, 3, kFrameSingle, 0x07);
  s.box(3, 0, 5, 3, kFrameDoubleFill, 0x07);
  s.write(4, 1, cp852("Čž"), 0x07);
  EXPECT_EQ(s.dump().substr(0, std::string("┌──┐\n│  │\n└──┘\n╔══╗\n║Čž║\n╚══╝\n").size()),
            "┌──┐\n│  │\n└──┘\n╔══╗\n║Čž║\n╚══╝\n");
  s.box(10, 10, 12, 12, "bad", 0x07);  // a frame of another length draws nothing
  EXPECT_EQ(s.cell(10, 10), kBlankCell);
}

// The image holds two bytes per cell, character then attribute, row by row. The 2 by 2 region
// gives eight bytes, and the cell never written is a blank with 0x07.
TEST(Screen, ImageLayoutIsCharThenAttributeRowByRow) {
  Screen s;
  s.write(0, 0, "AB", 0x1F);
  s.write(1, 0, "C", 0x70);
  std::string img = s.save(0, 0, 1, 1);
  EXPECT_EQ(img, std::string("A\x1F" "B\x1F" "C\x70" " \x07", 8));
  EXPECT_EQ(s.saveAll().size(), kScreenImageBytes);
}

TEST(Screen, RestoreAtAShiftedPosition) {
  Screen s;
  s.write(2, 2, "ab", 0x4F);
  s.write(3, 2, "cd", 0x4F);
  std::string img = s.save(2, 2, 3, 3);
  EXPECT_TRUE(s.restore(10, 40, 11, 41, img));
  EXPECT_EQ(s.cell(10, 40), (Cell{'a', 0x4F}));
  EXPECT_EQ(s.cell(11, 41), (Cell{'d', 0x4F}));
  // A whole-screen round trip gives the same screen.
  std::string all = s.saveAll();
  s.clear(0x00);
  EXPECT_TRUE(s.restoreAll(all));
  EXPECT_EQ(s.saveAll(), all);
}

// A short image fills as many cells as it holds and returns false. The 10 by 10 image placed at
// row 20, column 75 keeps only rows 20 to 24 and columns 75 to 79 and returns true, as does an
// empty region given an empty image.
TEST(Screen, ShortOrOversizedImagesNeverWriteOutside) {
  Screen s;
  EXPECT_FALSE(s.restore(0, 0, 1, 1, "Z\x07"));  // one cell of four
  EXPECT_EQ(s.cell(0, 0).ch, 'Z');
  EXPECT_EQ(s.cell(0, 1), kBlankCell);
  std::string img(2 * 10 * 10, 'Q');
  EXPECT_TRUE(s.restore(20, 75, 29, 84, img));  // clipped at the edges
  EXPECT_EQ(s.cell(24, 79).ch, 'Q');
  EXPECT_TRUE(s.restore(5, 5, 4, 4, ""));
}

// Only column 0 of rows 0 to 3 moves. Scrolling by 1 moves the rows up and blanks row 3, giving 1,
// 2, 3 and a blank; then -2 moves them down, giving two blanks, then 1 and 2.
TEST(Screen, ScrollMovesRegionOnly) {
  Screen s;
  for (int r = 0; r < 4; ++r) s.write(r, 0, std::string(1, static_cast<char>('0' + r)) + "x", 0x07);
  s.scroll(0, 0, 3, 0, 1, 0x07);
  EXPECT_EQ(s.cell(0, 0).ch, '1');
  EXPECT_EQ(s.cell(3, 0).ch, ' ');
  EXPECT_EQ(s.cell(0, 1).ch, 'x');  // outside the region
  s.scroll(0, 0, 3, 0, -2, 0x07);
  EXPECT_EQ(s.cell(2, 0).ch, '1');
  EXPECT_EQ(s.cell(0, 0).ch, ' ');
}

// Changes made inside the batch are reported once, when it ends; a cursor shape change outside a
// batch reports by itself.
TEST(Screen, BatchReportsOnce) {
  struct Count : ScreenObserver {
    int n = 0;
    void screenChanged() override { ++n; }
  } count;
  Screen s;
  s.setObserver(&count);
  {
    ScreenBatch b(s);
    s.write(0, 0, "a", 7);
    s.box(1, 1, 5, 5, kFrameSingleFill, 7);
  }
  EXPECT_EQ(count.n, 1);
  s.setCursorShape(CursorShape::None);
  EXPECT_EQ(count.n, 2);
  EXPECT_FALSE(s.cursorVisible());
}

TEST(Screen, AttributeDumpShowsColours) {
  Screen s;
  s.write(0, 0, "a", 0x1E);
  std::string attrs = s.dumpAttributes();
  // Each cell gives two hex digits and a blank, with one line per screen row.
  EXPECT_EQ(attrs.substr(0, 6), "1E 07 ");
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), kScreenRows);
}

}  // namespace
// A text that loses its end where it was written is kept for the tests: past
// the screen's right edge, or over the right frame of the box it is in.
TEST(Screen, ATextThatLosesItsEndIsRecorded) {
  struct Case {
    const char* what;
    int col;
    std::string text;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"ends in the last column", 70, "0123456789", false},
      {"trailing blanks past the edge", 75, "abc       ", false},
      {"a word past the edge", 75, "abcdefgh", true},
      {"begins left of the screen", -2, "abc", false},
      {"inside the box", 11, "12345678", false},
      {"over the box's right frame", 11, "123456789012", true},
      {"a letter between the frame glyphs over it", 16, cp852("đđđđđ"), true},
      {"blanks over the frame (a row wiped)", 11, std::string(12, ' '), false},
      {"begins on the frame", 20, "xyz", false},
      {"frame glyphs over the frame", 10, cp852("├────────┤"), false},
  };
  // The record is shared by every Screen, so each case clears it first. The box's inside runs from
  // column 11 to 19, so twelve characters from 11 reach past the frame. Trailing blanks, a text
  // starting on the frame, and frame glyphs drawn over the frame do not count as lost. Each entry
  // keeps the row, the column and the text in UTF-8.
  for (const Case& c : cases) {
    Screen s;
    s.box(4, 10, 6, 20, kFrameSingle, 0x07);
    clearCutTexts();
    s.write(5, c.col, c.text, 0x07);
    const std::vector<CutText> cut = cutTexts();
    EXPECT_EQ(!cut.empty(), c.cut) << c.what;
    if (c.cut && !cut.empty()) {
      EXPECT_EQ(cut.back().row, 5) << c.what;
      EXPECT_EQ(cut.back().col, c.col) << c.what;
      EXPECT_EQ(cut.back().text, cp::cp852ToUtf8(c.text)) << c.what;
    }
  }
  Screen s;
  clearCutTexts();
  s.write(24, 70, cp852("Nedostaje šifra"), 0x07);
  ASSERT_EQ(cutTexts().size(), 1u);
  EXPECT_EQ(cutTexts()[0].text, "Nedostaje šifra");  // told in UTF-8
  clearCutTexts();
}

}  // namespace zolt::platform::console
