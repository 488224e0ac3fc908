// screen.h - the virtual 80 x 25 text screen: cell grid, cursor and writer.
//
// Every cell is a code-page-852 byte and an attribute byte (colour.h). Rows
// run 0..24 from the top, columns 0..79 from the left; every operation clips
// to the screen, so a bad coordinate never writes outside it. Screen images
// (saved rectangles) use the layout of the shipped image files: for each row
// from the top, for each column from the left, the character byte then the
// attribute byte; the whole screen is 4000 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/colour.h"

namespace zolt::platform::console {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr std::size_t kScreenImageBytes = 2u * kScreenRows * kScreenCols;  // 4000

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr = kAttrDefault;
  bool operator==(const Cell&) const = default;
};
inline constexpr Cell kBlankCell{' ', kAttrDefault};

// Frame strings: top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left, and an optional ninth fill character (CP852 bytes).
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
inline constexpr std::string_view kFrameSingleFill = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
inline constexpr std::string_view kFrameDoubleFill = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ";

// Cursor shapes, numbered as the cursor setting numbers them.
enum class CursorShape : int { None = 0, Normal = 1, Insert = 2, Block = 3, UpperHalf = 4 };

// Told after every change outside a batch (the console flushes to a terminal).
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void screenChanged() = 0;
};

class Screen {
 public:
  Screen();

  Cell cell(int row, int col) const;  // kBlankCell outside the screen
  // Whole grid, row-major (for backends).
  const std::vector<Cell>& cells() const { return cells_; }

  // Writes bytes from (row, col) in one colour, cut at the end of the row;
  // the cursor goes to the cell after the text.
  void write(int row, int col, std::string_view bytes, Attr attr);
  // Fills a rectangle (inclusive corners) with one character and colour.
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr);
  void clear(Attr attr);
  // Scrolls a rectangle by `lines` (> 0 up, < 0 down); 0 clears it.
  void scroll(int top, int left, int bottom, int right, int lines, Attr attr);
  // Draws a frame (8 characters) and fills the inside when a ninth is given.
  // A frame string of another length draws nothing.
  void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);

  // Saves a rectangle as a screen image (2 bytes per cell).
  std::string save(int top, int left, int bottom, int right) const;
  std::string saveAll() const { return save(0, 0, kScreenRows - 1, kScreenCols - 1); }
  // Puts an image back into a rectangle of the same size, which may lie
  // elsewhere than where it was saved. A short image restores the cells it
  // holds; returns false when the image is shorter than the rectangle.
  bool restore(int top, int left, int bottom, int right, std::string_view image);
  bool restoreAll(std::string_view image) { return restore(0, 0, kScreenRows - 1, kScreenCols - 1, image); }

  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  void setCursor(int row, int col);
  CursorShape cursorShape() const { return cursorShape_; }
  void setCursorShape(CursorShape shape);
  bool cursorVisible() const { return cursorShape_ != CursorShape::None; }

  // Blink mode: attribute bit 7 blinks (true, the default) or brightens the background.
  bool blinkMode() const { return blinkMode_; }
  void setBlinkMode(bool on);

  // Changes inside a batch are reported once, when the outermost batch ends.
  void beginBatch() { ++batch_; }
  void endBatch();
  void setObserver(ScreenObserver* o) { observer_ = o; }
  // Grows with every change (cells, cursor, modes).
  std::uint64_t version() const { return version_; }

  // Text of one row as UTF-8 (all 80 cells, control bytes as their glyphs).
  std::string rowText(int row) const;
  // The screen as 25 UTF-8 lines, trailing blanks removed, each ending "\n".
  std::string dump() const;
  // Attributes as 25 lines of 80 two-digit hex numbers separated by blanks.
  std::string dumpAttributes() const;

 private:
  void changed();
  Cell& at(int row, int col) { return cells_[static_cast<std::size_t>(row * kScreenCols + col)]; }

  std::vector<Cell> cells_;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  CursorShape cursorShape_ = CursorShape::Normal;
  bool blinkMode_ = true;
  int batch_ = 0;
  bool pending_ = false;
  std::uint64_t version_ = 0;
  ScreenObserver* observer_ = nullptr;
};

// A text cut where it was written: past the right edge of the screen, or
// over the right frame of the box it was written in (a non-blank byte on a
// vertical frame cell other than its first). Kept for the tests, which show
// messages headless and expect none; the last 64 of the process are kept.
struct CutText {
  int row = 0;
  int col = 0;
  std::string text;  // UTF-8
};
std::vector<CutText> cutTexts();
void clearCutTexts();

// RAII batch: output inside appears at once.
class ScreenBatch {
 public:
  explicit ScreenBatch(Screen& s) : screen_(s) { screen_.beginBatch(); }
  ~ScreenBatch() { screen_.endBatch(); }
  ScreenBatch(const ScreenBatch&) = delete;
  ScreenBatch& operator=(const ScreenBatch&) = delete;

 private:
  Screen& screen_;
};

}  // namespace zolt::platform::console
