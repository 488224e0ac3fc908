// calc.cpp - the calculator on the screen: frame, keys, display and tape.
#include <algorithm>

#include "zolt/core/output/calc.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;

namespace {

// Highest top row and leftmost column the calculator may take. With its 13 rows and 17 columns, a
// top of 12 ends on row 24 and a left of 63 ends on column 79.
constexpr int kMaxRow = 12;
constexpr int kMaxCol = 63;

// One key drawn on the calculator, in rows and columns from its top-left corner. `code` is matched
// against the key just pressed so that key flashes; 0 marks the M cell, which shows whether memory
// holds a value.
struct Key {
  int row, col, height, width;
  const char* label;
  int code;
};
// Relative to the calculator's top-left corner.
constexpr Key kKeys[] = {
    {3, 1, 1, 3, " M ", 0},  {3, 5, 1, 3, " / ", '/'}, {3, 9, 1, 3, " * ", '*'}, {3, 13, 1, 3, " - ", '-'},
    {5, 1, 1, 3, " 7 ", '7'}, {5, 5, 1, 3, " 8 ", '8'}, {5, 9, 1, 3, " 9 ", '9'}, {5, 13, 3, 3, " + ", '+'},
    {7, 1, 1, 3, " 4 ", '4'}, {7, 5, 1, 3, " 5 ", '5'}, {7, 9, 1, 3, " 6 ", '6'},
    {9, 1, 1, 3, " 1 ", '1'}, {9, 5, 1, 3, " 2 ", '2'}, {9, 9, 1, 3, " 3 ", '3'}, {9, 13, 3, 3, " = ", 13},
    {11, 1, 1, 7, "   0   ", '0'}, {11, 9, 1, 3, " . ", '.'},
};

// Reads a runtime variable as an int, truncating it (5.9 gives 5), or takes `fallback` when the
// variable is not a number. Either way the result is clamped, so a CY of 70 gives 63.
int settingOr(std::string_view name, int fallback, int low, int high) {
  platform::Value v = var(name);
  int n = v.isNumber() ? int(v.num()) : fallback;
  return std::clamp(n, low, high);
}

// Keeps a copy of the full-height strip of columns under the calculator, from row 0 to the last
// row. The tape can reach up to row 0, so a smaller copy would not cover it. The strip is put back
// before each redraw, before each move and when the object goes.
class CalcScreen {
 public:
  explicit CalcScreen(con::Console& c) : c_(c) {
    row_ = settingOr("CX", 5, 0, kMaxRow);
    col_ = settingOr("CY", 30, 0, kMaxCol);
    saved_ = c_.screen().save(0, col_, con::kScreenRows - 1, col_ + kCalcCols - 1);
  }
  ~CalcScreen() { restore(); }

  void restore() { c_.screen().restore(0, col_, con::kScreenRows - 1, col_ + kCalcCols - 1, saved_); }

  // A move that the clamp cancels does nothing. Otherwise the old strip is put back before the
  // position changes and a new strip is saved. The new position is stored in CX/CY, so the next
  // CALC opens where this one was left.
  void move(int dRow, int dCol) {
    const int r = std::clamp(row_ + dRow, 0, kMaxRow), k = std::clamp(col_ + dCol, 0, kMaxCol);
    if (r == row_ && k == col_) return;
    restore();
    row_ = r;
    col_ = k;
    setVar("CX", platform::Value::number(row_));
    setVar("CY", platform::Value::number(col_));
    saved_ = c_.screen().save(0, col_, con::kScreenRows - 1, col_ + kCalcCols - 1);
  }

  void draw(const CalcEngine& e, int pressed = 0) {
    con::ScreenBatch batch(c_.screen());
    const con::Attr normal = con::parseColourPair("W+/N").value_or(0x0F);
    const con::Attr inverse = con::parseColourPair("N/W").value_or(0x70);
    con::Screen& s = c_.screen();
    // The tape area above the calculator shows what was under it.
    restore();
    s.box(row_, col_, row_ + kCalcRows - 1, col_ + kCalcCols - 1, con::kFrameDoubleFill, normal);
    s.write(row_ + 2, col_, "\xCC" + std::string(kCalcCols - 2, '\xCD') + "\xB9", normal);  // ╠═╣
    std::string shown = e.display();
    // display() is at most 13 characters, so the padding never goes negative.
    s.write(row_ + 1, col_ + 2, std::string(kCalcWidth - shown.size(), ' ') + shown, normal);
    for (const Key& k : kKeys) {
      // The pressed key shows in the normal colour against the inverse keys. The M cell is normal
      // when memory is empty, and inverse with attribute bit 0x80 set when it is not.
      con::Attr a = (k.code != 0 && k.code == pressed) ? normal : inverse;
      if (k.code == 0) a = e.hasMemory() ? con::Attr(inverse | 0x80) : normal;
      for (int r = 0; r < k.height; ++r) {
        // Only the middle row of a key carries its label. For the 3-row "+" and "=" keys that is
        // row 1.
        const bool labelRow = r == k.height / 2;
        s.write(row_ + k.row + r, col_ + k.col, labelRow ? std::string(k.label) : std::string(k.width, ' '), a);
      }
    }
    // The tape: newest entry right above the calculator, older ones above it.
    int r = row_ - 1;
    // Drawing stops at row 0. With the calculator at row 5, at most five entries show, on rows 4
    // to 0.
    for (auto it = e.tape().rbegin(); it != e.tape().rend() && r >= 0; ++it, --r)
      s.write(r, col_ + 1, " " + *it + " ", inverse);
    s.setCursor(row_ + 1, col_ + 2 + kCalcWidth - 1);
  }

  int row() const { return row_; }
  int col() const { return col_; }

 private:
  con::Console& c_;
  int row_ = 0, col_ = 0;
  std::string saved_;
};

}  // namespace

// The cursor position and shape are taken before anything is drawn, because they are put back only
// after the screen object has restored the strip.
void CALC() {
  con::Console& c = con::console();
  // The calculator's own settings for its work, the caller's afterwards.
  platform::RuntimeSettingsGuard settings;
  platform::runtimeSettings().exact = true;
  platform::runtimeSettings().decimals = 4;
  con::ColourGuard colour(c);
  const int cursorRow = c.screen().cursorRow(), cursorCol = c.screen().cursorCol();
  const con::CursorShape shape = c.screen().cursorShape();

  CalcEngine engine;
  {
    // This block scopes the screen object, so its destructor restores the screen before the cursor
    // is set back below.
    CalcScreen screen(c);
    screen.draw(engine);
    for (;;) {
      const int key = c.keyboard().wait(std::nullopt);
      if (key == con::keys::kEsc) break;
      switch (key) {
        case con::keys::kUp: screen.move(-1, 0); break;
        case con::keys::kDown: screen.move(1, 0); break;
        case con::keys::kLeft: screen.move(0, -1); break;
        case con::keys::kRight: screen.move(0, 1); break;
        default:
          // An unknown key gives a low tone and skips the redraw. Arrow keys only move the
          // calculator; they never reach the engine.
          if (engine.press(key) == CalcEngine::Outcome::Unknown) {
            c.tone(700, 1);
            continue;
          }
          // The key is drawn in the highlight colour, then the tone plays and output is flushed.
          // The redraw that follows the switch takes the highlight off again.
          screen.draw(engine, key);  // the pressed key flashes
          c.tone(1700, 1);
          c.flush();
      }
      screen.draw(engine);
    }
  }
  c.screen().setCursor(cursorRow, cursorCol);
  c.screen().setCursorShape(shape);
}

}  // namespace zolt::core
