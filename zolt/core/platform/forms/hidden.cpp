// hidden.cpp - the hidden password entry loop.
#include "zolt/core/platform/forms/hidden.h"

#include "zolt/core/platform/console/keys.h"

namespace zolt::platform::forms {

std::optional<std::string> readHidden(console::Console& c, int row, int col, const HiddenEntry& entry) {
  namespace k = console::keys;
  console::Screen& screen = c.screen();
  const console::CursorShape shape = screen.cursorShape();
  screen.setCursorShape(console::CursorShape::None);
  // The destructor puts the cursor shape back on every return, Esc included.
  struct Restore {
    console::Screen& s;
    console::CursorShape shape;
    ~Restore() { s.setCursorShape(shape); }
  } restore{screen, shape};

  // A negative length gives an empty text; the loop is skipped, one key is still awaited, and
  // blanks are returned.
  std::string typed(std::size_t(std::max(entry.length, 0)), ' ');
  int n = 1;
  while (n <= entry.length) {
    const int key = c.keyboard().wait(std::nullopt);
    if (key == k::kEsc) return std::nullopt;
    if (key == k::kEnter) return typed;
    if (key >= 33 && key <= 126) {
      typed[std::size_t(n - 1)] = static_cast<char>(key);
      // n is 1-based, so the first echo lands one column right of col.
      c.put(row, col + n, std::string(1, entry.echo), c.enhancedAttr());
      ++n;
    } else if (key == k::kBackspace || key == k::kLeft) {
      if (n > 1) {
        --n;
        // After the step back, index n - 1 is the position being blanked on screen and in the
        // text.
        typed[std::size_t(n - 1)] = ' ';
        c.put(row, col + n, " ", c.standardAttr());
      } else {
        ++n;
      }
    } else {
      ++n;
    }
  }
  c.keyboard().wait(std::nullopt);  // the key after the last position is discarded
  return typed;
}

}  // namespace zolt::platform::forms
