// alert.cpp - layout and keys of the alert box.
#include "zolt/core/platform/console/alert.h"

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// Cap on a line's width inside the box, which leaves room for the frame and one blank column on
// each side.
constexpr int kMaxLineWidth = kScreenCols - 6;
// Lines beyond this count are dropped.
constexpr int kMaxLines = kScreenRows - 6;
constexpr int kButtonGap = 2;

// A line wider than the box is broken at blanks (wrapLine), so no message
// loses its end.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Wraps one ";"-separated segment and keeps its rows only while the line limit allows. An empty
  // segment, such as after a trailing ";", gives an empty line.
  auto add = [&](std::string_view line) {
    for (std::string& part : wrapLine(line, kMaxLineWidth))
      if (static_cast<int>(lines.size()) < kMaxLines) lines.push_back(std::move(part));
  };
  for (;;) {
    std::size_t semi = text.find(';');
    add(text.substr(0, semi));
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> wrapLine(std::string_view text, int width) {
  std::vector<std::string> rows;
  while (static_cast<int>(text.size()) > width) {
    // Searches the first width+1 characters, so a blank just after the limit still gives a
    // full-width row. For "abc def" at width 5, "abc de" has its last blank at 3, which gives
    // "abc" and then "def".
    std::size_t cut = text.substr(0, static_cast<std::size_t>(width) + 1).find_last_of(' ');
    // No blank, or a blank only at the start: the row is cut hard at `width`.
    if (cut == std::string_view::npos || cut == 0) cut = static_cast<std::size_t>(width);
    std::string_view head = text.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    rows.emplace_back(head);
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // The remainder is always added, so even an empty text yields one (empty) row.
  rows.emplace_back(text);
  return rows;
}

int alertBox(Console& c, std::string_view text, const std::vector<std::string>& givenButtons,
             std::string_view colour, const CallSite& site) {
  std::vector<std::string> buttons = givenButtons.empty() ? std::vector<std::string>{"Ok"} : givenButtons;
  // Labels are cut to 20 characters and given a blank on each side, which puts the label's first
  // letter at index 1 for the letter match below.
  for (std::string& b : buttons) b = " " + b.substr(0, 20) + " ";
  std::vector<std::string> lines = splitLines(text);

  // Starting at minus one gap counts gaps only between buttons: " Ok " and " Ne " give -2 + 6 + 6
  // = 10.
  int buttonsWidth = -kButtonGap;
  for (const std::string& b : buttons) buttonsWidth += static_cast<int>(b.size()) + kButtonGap;
  buttonsWidth = std::min(buttonsWidth, kMaxLineWidth);
  int inner = buttonsWidth;
  for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  int width = inner + 4;
  // Rows: the top frame, the text lines, one blank row, the button row (bottom - 1) and the bottom
  // frame.
  int height = static_cast<int>(lines.size()) + 4;
  int top = (kScreenRows - height) / 2;
  int left = (kScreenCols - width) / 2;
  int bottom = top + height - 1;
  int right = left + width - 1;

  ColourSet set = c.colours();
  set.set(colour);
  Screen& s = c.screen();
  // The cells under the box and the cursor state are captured before drawing and put back once a
  // key ends the box.
  std::string under = s.save(top, left, bottom, right);
  int row = s.cursorRow(), col = s.cursorCol();
  CursorShape shape = s.cursorShape();

  std::vector<int> buttonCols;
  {
    ScreenBatch batch(s);
    s.box(top, left, bottom, right, kFrameSingleFill, set.standard());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      int lineCol = left + 2 + (inner - static_cast<int>(lines[i].size())) / 2;
      s.write(top + 1 + static_cast<int>(i), lineCol, lines[i], set.standard());
    }
    int x = left + 2 + (inner - buttonsWidth) / 2;
    for (const std::string& b : buttons) {
      buttonCols.push_back(x);
      x += static_cast<int>(b.size()) + kButtonGap;
    }
    s.setCursorShape(CursorShape::None);
  }
  const int buttonRow = bottom - 1;
  const int n = static_cast<int>(buttons.size());
  int cur = 0;
  int result = 0;
  for (;;) {
    {
      ScreenBatch batch(s);
      // All buttons are redrawn on each pass, so only the current one shows in the enhanced
      // colour.
      for (int i = 0; i < n; ++i) s.write(buttonRow, buttonCols[i], buttons[i], i == cur ? set.enhanced() : set.standard());
    }
    Keyboard::Result r = c.keyboard().read(std::nullopt, site);
    // endForm and Esc leave `result` at 0.
    if (r.endForm || r.key == keys::kEsc) break;
    if (r.key == keys::kEnter) {
      result = cur + 1;
      break;
    }
    // Movement wraps around: from the first button, Left goes to the last.
    if (r.key == keys::kLeft || r.key == keys::kShiftTab) cur = (cur + n - 1) % n;
    else if (r.key == keys::kRight || r.key == keys::kTab) cur = (cur + 1) % n;
    else if (r.key > 32 && r.key < 256) {
      std::uint8_t want = cp::upper852(static_cast<std::uint8_t>(r.key));
      for (int i = 0; i < n; ++i)
        if (buttons[i].size() > 1 && cp::upper852(static_cast<std::uint8_t>(buttons[i][1])) == want) result = i + 1;
      if (result) break;
    }
  }
  ScreenBatch batch(s);
  s.restore(top, left, bottom, right, under);
  s.setCursor(row, col);
  s.setCursorShape(shape);
  return result;
}

}  // namespace zolt::platform::console
