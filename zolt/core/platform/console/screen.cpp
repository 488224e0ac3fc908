// screen.cpp - the cell grid and its writer operations.
#include "zolt/core/platform/console/screen.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// Clips a rectangle to the screen; false when nothing is left.
bool clip(int& top, int& left, int& bottom, int& right) {
  // Only the edges are clamped; a rectangle that lies wholly off screen ends with top > bottom or
  // left > right.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  return top <= bottom && left <= right;
}

// Code page 852's frame glyphs (its letters lie between them: Đ, đ, Â ...).
bool verticalFrame(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA:              // single, double
    case 0xB4: case 0xB9:              // their joins to the left
    case 0xBB: case 0xBC: case 0xBF: case 0xD9:  // right corners
      return true;
    default: return false;
  }
}

// Every byte that verticalFrame accepts is also in this set, so frame bytes written over a frame
// never count as a cut.
bool frameGlyph(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xB4: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBF:
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC8:
    case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xD9: case 0xDA:
      return true;
    default: return false;
  }
}

// The mutex lets recordCut, cutTexts and clearCutTexts be called from different threads.
std::mutex g_cutMutex;
std::vector<CutText> g_cut;

void recordCut(int row, int col, std::string_view bytes) {
  CutText t{row, col, {}};
  // The bytes are converted to UTF-8 before the lock is taken.
  for (char b : bytes) cp::appendUtf8(t.text, cp::cp852GlyphToUnicode(static_cast<std::uint8_t>(b)));
  std::lock_guard<std::mutex> lock(g_cutMutex);
  // At 64 entries the oldest is dropped, so only the latest 64 are kept.
  if (g_cut.size() >= 64) g_cut.erase(g_cut.begin());
  g_cut.push_back(std::move(t));
}

// True when writing `bytes` at (row, col) cuts them (see CutText).
bool cuts(const std::vector<Cell>& cells, int row, int col, std::string_view bytes) {
  // The caller passes a row that is on screen, so the cell index is in range once c has been
  // checked.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int c = col + static_cast<int>(i);
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // Blanks never cut, and bytes left of the screen are ignored.
    if (b == ' ' || c < 0) continue;
    if (c >= kScreenCols) return true;
    // The first byte may sit on a frame cell. A later non-frame byte that lands on a vertical
    // frame cell, as the cell stands before the write, means the text ran over the box's right
    // edge.
    if (i > 0 && !frameGlyph(b) && verticalFrame(cells[static_cast<std::size_t>(row * kScreenCols + c)].ch)) return true;
  }
  return false;
}

}  // namespace

std::vector<CutText> cutTexts() {
  std::lock_guard<std::mutex> lock(g_cutMutex);
  // Returns a copy, so callers read it without holding the lock.
  return g_cut;
}

void clearCutTexts() {
  std::lock_guard<std::mutex> lock(g_cutMutex);
  g_cut.clear();
}

// The grid is row-major: cell (r, c) is at r * 80 + c.
Screen::Screen() : cells_(static_cast<std::size_t>(kScreenRows * kScreenCols), kBlankCell) {}

Cell Screen::cell(int row, int col) const {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return kBlankCell;
  return cells_[static_cast<std::size_t>(row * kScreenCols + col)];
}

void Screen::changed() {
  // The version grows even inside a batch; only the observer call waits.
  ++version_;
  if (batch_ > 0) {
    pending_ = true;
    return;
  }
  if (observer_) observer_->screenChanged();
}

void Screen::endBatch() {
  // An endBatch without a matching beginBatch is ignored; nested batches report once, when the
  // outermost one ends.
  if (batch_ > 0 && --batch_ == 0 && pending_) {
    pending_ = false;
    if (observer_) observer_->screenChanged();
  }
}

void Screen::write(int row, int col, std::string_view bytes, Attr attr) {
  int c = col;
  if (row >= 0 && row < kScreenRows) {
    // Checked before the loop, because cuts reads the cells that the text is about to overwrite.
    if (cuts(cells_, row, col, bytes)) recordCut(row, col, bytes);
    for (char b : bytes) {
      // Bytes past column 79 are dropped; bytes left of column 0 are skipped but still move c.
      if (c >= kScreenCols) break;
      if (c >= 0) at(row, c) = Cell{static_cast<std::uint8_t>(b), attr};
      ++c;
    }
  } else {
    // On an off-screen row nothing is written, but the cursor still moves as if the text had been.
    c += static_cast<int>(bytes.size());
  }
  cursorRow_ = std::clamp(row, 0, kScreenRows - 1);
  // Example: writing 8 bytes at (3, 75) fills columns 75 to 79; c reaches 80 and the cursor clamps
  // to column 79.
  cursorCol_ = std::clamp(c, 0, kScreenCols - 1);
  changed();
}

void Screen::fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{ch, attr};
  changed();
}

void Screen::clear(Attr attr) {
  fill(0, 0, kScreenRows - 1, kScreenCols - 1, ' ', attr);
  // The cursor reset comes after fill, which leaves the cursor where it was.
  cursorRow_ = cursorCol_ = 0;
}

void Screen::scroll(int top, int left, int bottom, int right, int lines, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  // Example: in a 5-row area, lines of 5 or -5 clear it, as does 0.
  if (lines == 0 || lines >= height || -lines >= height) {
    fill(top, left, bottom, right, ' ', attr);
    return;
  }
  if (lines > 0) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) at(r, c) = r + lines <= bottom ? at(r + lines, c) : Cell{' ', attr};
  } else {
    // Scrolling down runs from the bottom up for the same reason.
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c) at(r, c) = r + lines >= top ? at(r + lines, c) : Cell{' ', attr};
  }
  changed();
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
  // A reversed rectangle draws nothing; the frame indices follow the order listed beside the frame
  // strings.
  if ((frame.size() != 8 && frame.size() != 9) || top > bottom || left > right) return;
  // The batch turns the inner fill and this call's own change into a single report.
  ScreenBatch batch(*this);
  auto put = [&](int r, int c, char ch) {
    if (r >= 0 && r < kScreenRows && c >= 0 && c < kScreenCols) at(r, c) = Cell{static_cast<std::uint8_t>(ch), attr};
  };
  // Edges stop short of the corners, which are drawn afterwards; cells off the screen are skipped,
  // so a partly visible box draws only its visible part.
  for (int c = left + 1; c < right; ++c) {
    put(top, c, frame[1]);
    put(bottom, c, frame[5]);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, frame[7]);
    put(r, right, frame[3]);
  }
  put(top, left, frame[0]);
  put(top, right, frame[2]);
  put(bottom, right, frame[4]);
  put(bottom, left, frame[6]);
  // The fill needs at least one inner row and one inner column.
  if (frame.size() == 9 && bottom - top > 1 && right - left > 1)
    fill(top + 1, left + 1, bottom - 1, right - 1, static_cast<std::uint8_t>(frame[8]), attr);
  // Box drawing writes the cells directly, so it never records a cut.
  cursorRow_ = std::clamp(top + 1, 0, kScreenRows - 1);
  cursorCol_ = std::clamp(left + 1, 0, kScreenCols - 1);
  changed();
}

std::string Screen::save(int top, int left, int bottom, int right) const {
  std::string image;
  if (top > bottom || left > right) return image;
  image.reserve(static_cast<std::size_t>(2 * (bottom - top + 1) * (right - left + 1)));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Cells off the screen are saved as blanks, so the image always holds 2 bytes for every cell
      // of the rectangle.
      Cell x = cell(r, c);
      image += static_cast<char>(x.ch);
      image += static_cast<char>(x.attr);
    }
  return image;
}

bool Screen::restore(int top, int left, int bottom, int right, std::string_view image) {
  // A reversed rectangle holds no cells, so only an empty image counts as complete.
  if (top > bottom || left > right) return image.empty();
  std::size_t need = static_cast<std::size_t>(2 * (bottom - top + 1) * (right - left + 1));
  std::size_t i = 0;
  // Stops when fewer than two bytes remain. Cells off the screen still use up their two bytes, so
  // the rest of the image stays aligned.
  for (int r = top; r <= bottom && i + 1 < image.size(); ++r)
    for (int c = left; c <= right && i + 1 < image.size(); ++c, i += 2)
      if (r >= 0 && r < kScreenRows && c >= 0 && c < kScreenCols)
        at(r, c) = Cell{static_cast<std::uint8_t>(image[i]), static_cast<Attr>(image[i + 1])};
  changed();
  // Returns false for a short image even though the cells it held were restored.
  return image.size() >= need;
}

void Screen::setCursor(int row, int col) {
  cursorRow_ = std::clamp(row, 0, kScreenRows - 1);
  cursorCol_ = std::clamp(col, 0, kScreenCols - 1);
  changed();
}

void Screen::setCursorShape(CursorShape shape) {
  cursorShape_ = shape;
  changed();
}

void Screen::setBlinkMode(bool on) {
  blinkMode_ = on;
  changed();
}

std::string Screen::rowText(int row) const {
  std::string s;
  // Rows outside the screen read as blanks.
  for (int c = 0; c < kScreenCols; ++c) cp::appendUtf8(s, cp::cp852GlyphToUnicode(cell(row, c).ch));
  return s;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string line = rowText(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

std::string Screen::dumpAttributes() const {
  std::string out;
  char hex[4];
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      // Four bytes leave room for two hex digits and the terminating NUL.
      std::snprintf(hex, sizeof hex, "%02X", cell(r, c).attr);
      if (c) out += ' ';
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace zolt::platform::console
