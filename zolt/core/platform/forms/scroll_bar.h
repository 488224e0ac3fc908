// scroll_bar.h - vertical and horizontal scroll bars drawn in a box border.
//
// A bar has an arrow at each end and shaded cells between them; the thumb is
// one dark cell. Thumb position (1-based from the first inner cell):
// length = inner cells - 1; current and total are raised to at least 1 and
// current is cut to total; position = round(current / total * length), at
// least 1; 1 when current is 1; length when current reaches total.
#pragma once

#include <string>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::forms {

inline constexpr char kBarShade = '\xB0';  // light shade
inline constexpr char kBarThumb = '\xB2';  // dark shade

class ScrollBar {
 public:
  static ScrollBar vertical(int top, int col, int bottom, std::string colour = "W/N", int thumb = 1);
  static ScrollBar horizontal(int row, int left, int right, std::string colour = "W/N", int thumb = 1);

  // Inner length used by the thumb (cells between the arrows minus one).
  int length() const;
  int thumb() const { return thumb_; }
  // The thumb position for `current` of `total` (rule above).
  int positionFor(long current, long total) const;

  // Draws the arrows and the shaded cells, with the thumb.
  void display(console::Console& c) const;
  // Moves the thumb; draws only when it moved or `force` is set.
  void update(console::Console& c, long current, long total, bool force = false);

 private:
  void cell(console::Console& c, int offset, char ch) const;

  bool vertical_ = true;
  int fixed_ = 0;  // column of a vertical bar, row of a horizontal one
  int from_ = 0, to_ = 0;
  std::string colour_;
  int thumb_ = 1;
};

}  // namespace zolt::platform::forms
