// scroll_bar.cpp - drawing and thumb arithmetic of scroll bars.
#include "zolt/core/platform/forms/scroll_bar.h"

#include <algorithm>
#include <cmath>

namespace zolt::platform::forms {

// from_ and to_ are the rows of the two arrows and fixed_ is the column. The thumb cell is
// recorded but nothing is drawn.
ScrollBar ScrollBar::vertical(int top, int col, int bottom, std::string colour, int thumb) {
  ScrollBar b;
  b.vertical_ = true;
  b.fixed_ = col;
  b.from_ = top;
  b.to_ = bottom;
  b.colour_ = std::move(colour);
  b.thumb_ = thumb;
  return b;
}

ScrollBar ScrollBar::horizontal(int row, int left, int right, std::string colour, int thumb) {
  // The columns go into from_ and to_ and the row into fixed_, so all the drawing and arithmetic
  // is shared with the vertical bar.
  ScrollBar b = vertical(left, row, right, std::move(colour), thumb);
  b.vertical_ = false;
  return b;
}

// Example: ends at 2 and 12 give 9 inner cells, so the length is 8. A bar too short for that gets
// length 1.
int ScrollBar::length() const { return std::max(to_ - from_ - 2, 1); }

int ScrollBar::positionFor(long current, long total) const {
  total = std::max(total, 1L);
  current = std::clamp(current, 1L, total);
  const int len = length();
  if (current == 1) return 1;
  if (current >= total) return len;
  // Example: 2 of 3 with length 8 gives 2/3*8 = 5.33, which rounds to 5.
  const int pos = int(std::lround(double(current) / double(total) * len));
  return std::clamp(pos, 1, len);
}

void ScrollBar::cell(console::Console& c, int offset, char ch) const {
  const std::string s(1, ch);
  // Offsets count from the first arrow, along the bar.
  if (vertical_) c.say(from_ + offset, fixed_, s, colour_);
  else c.say(fixed_, from_ + offset, s, colour_);
}

void ScrollBar::display(console::Console& c) const {
  cell(c, 0, vertical_ ? '\x18' : '\x1B');
  cell(c, to_ - from_, vertical_ ? '\x19' : '\x1A');
  // Offsets 1 to to_-from_-1 are the inner cells, and only the thumb_ cell is dark.
  for (int i = 1; i < to_ - from_; ++i) cell(c, i, i == thumb_ ? kBarThumb : kBarShade);
}

void ScrollBar::update(console::Console& c, long current, long total, bool force) {
  const int pos = positionFor(current, total);
  if (pos == thumb_ && !force) return;
  // The old thumb cell is shaded before the new one is drawn, so only two cells change.
  cell(c, thumb_, kBarShade);
  thumb_ = pos;
  cell(c, thumb_, kBarThumb);
}

}  // namespace zolt::platform::forms
