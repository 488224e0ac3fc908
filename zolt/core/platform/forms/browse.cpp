// browse.cpp - drawing and movement of the browser engine.
#include "zolt/core/platform/forms/browse.h"

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::forms {
namespace k = console::keys;

namespace {

// Text of a cell whose column has no picture: texts as they are, memos as the word "Memo", numbers
// and dates in their default formats, logicals as one letter, errors as "?", Nil as empty text.
std::string naturalText(const Value& v) {
  switch (v.type()) {
    case ValueType::Character: return v.text();
    case ValueType::Memo: return "Memo";
    case ValueType::Number: return numfmt::str(v);
    case ValueType::Date: return dates::dtoc(v.day());
    case ValueType::Logical: return std::string(1, v.flag() ? kYesLetter : kNoLetter);
    case ValueType::Error: return "?";
    case ValueType::Nil: break;
  }
  return {};
}

// Pads with blanks or cuts to exactly `width` cells; a negative width gives an empty string.
std::string fit(std::string s, int width) {
  s.resize(std::size_t(std::max(width, 0)), ' ');
  return s;
}

// A picture that scrolls `width` cells ("@S" put into the function part).
std::string scrollPicture(const std::string& picture, int width) {
  // Example: picture "@!" at width 10 becomes "@S10!", "999" becomes "@S10 999", and an empty
  // picture becomes "@S10".
  const std::string s = "S" + std::to_string(width);
  if (!picture.empty() && picture[0] == '@') return "@" + s + picture.substr(1);
  return "@" + s + (picture.empty() ? "" : " " + picture);
}

}  // namespace

Browser::Browser(console::Console& c, BrowseSource& source, int top, int left, int bottom, int right)
    : console_(c), source_(source), top_(top), left_(left), bottom_(bottom), right_(right),
      standard_(c.standardAttr()), rowAttr_(c.enhancedAttr()), cellAttr_(c.enhancedAttr()) {}

void Browser::addColumn(BrowseColumn column) {
  columns_.push_back(std::move(column));
  // Widths are measured again at the next stabilize(), since the new column changes the layout.
  measured_ = false;
  invalidate();
}

void Browser::setColours(std::string_view colours) {
  // Three pairs at most: standard, current row, current cell.
  std::vector<std::string> parts;
  // Splits at every comma and keeps empty parts, so "a,,b" gives three parts and each part keeps
  // its position.
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = colours.find(',', start);
    parts.emplace_back(colours.substr(start, comma == std::string_view::npos ? colours.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // A missing or empty part, or one parseColourPair() rejects, takes the fallback colour.
  auto pair = [&](std::size_t i, console::Attr fallback) {
    if (i >= parts.size() || parts[i].empty()) return fallback;
    return console::parseColourPair(parts[i]).value_or(fallback);
  };
  standard_ = pair(0, console_.standardAttr());
  rowAttr_ = pair(1, console_.enhancedAttr());
  // With a current-cell colour given, drawRow() paints the current row in the standard colour and
  // only the cell stands out.
  cellOnly_ = parts.size() > 2 && !parts[2].empty();
  // The cell falls back to the row colour chosen just above, so without a third part the cell
  // looks like the rest of its row.
  cellAttr_ = pair(2, rowAttr_);
  invalidate();
}

void Browser::setScrollBars(std::optional<ScrollBar> vertical, std::optional<ScrollBar> horizontal) {
  vbar_ = std::move(vertical);
  hbar_ = std::move(horizontal);
  // Clearing started_ makes the next stabilize() display the new bars before it updates them.
  started_ = false;
  invalidate();
}

int Browser::dataTop() const {
  // The heading row exists when any column has a heading, and the separator row only then;
  // example: top 5 with a heading and a separator puts the data at row 7.
  bool headings = false;
  for (const BrowseColumn& c : columns_) headings = headings || !c.heading.empty();
  return top_ + (headings ? 1 + (headSep_.empty() ? 0 : 1) : 0);
}

int Browser::dataRows() const {
  // The footing separator takes the bottom row, and a partial record at the end stays unused;
  // example: dataTop 2, bottom 20 with a footing separator, 2 rows per record gives 18 / 2 = 9
  // records, and never fewer than 1.
  const int bottom = bottom_ - (footSep_.empty() ? 0 : 1);
  return std::max((bottom - dataTop() + 1) / recordRows_, 1);
}

std::string Browser::cellText(const BrowseColumn& c, const Value& v, int width) const {
  // A width of -1 returns the text unfitted, which measure() uses.
  std::string s = c.picture.empty() ? naturalText(v) : expr::transform(v, c.picture);
  return width >= 0 ? fit(std::move(s), width) : s;
}

void Browser::measure() {
  widths_.assign(columns_.size(), 0);
  const bool rows = !source_.empty();
  // The mark column takes one cell of the box's width.
  const int room = right_ - left_ + 1 - (marks_ ? 1 : 0);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const BrowseColumn& c = columns_[i];
    int w = c.width;
    // Width 0 or less takes the wider of the heading and the current row's value, or 10 cells when
    // the source is empty; every width is clamped to 1..room.
    if (w <= 0) {
      w = int(c.heading.size());
      if (rows && c.value) w = std::max(w, int(cellText(c, c.value(), -1).size()));
      if (!rows && c.value) w = std::max(w, 10);
    }
    widths_[i] = std::clamp(w, 1, std::max(room, 1));
  }
  measured_ = true;
}

// Columns go left to right with the separator before each but the first; a column that does not
// fit stops the layout unless it is the first placed, which is cut to the room left.
std::vector<Browser::Placed> Browser::placed(int subRow) const {
  std::vector<Placed> out;
  int x = left_ + (marks_ ? 1 : 0);
  auto put = [&](int i) {
    const int sep = out.empty() ? 0 : int(colSep_.size());
    const int room = right_ - (x + sep) + 1;
    if (room <= 0) return false;
    const int w = std::min(widths_[std::size_t(i)], room);
    if (w < widths_[std::size_t(i)] && !out.empty()) return false;  // only a lone column is cut
    x += sep;
    out.push_back({i, x, w});
    x += w;
    return true;
  };
  const int n = int(columns_.size());
  if (subRow > 0) {
    for (int i = 0; i < n; ++i)
      if (columns_[std::size_t(i)].subRow == subRow && !put(i)) break;
    return out;
  }
  auto first = [&](int i) { return columns_[std::size_t(i)].subRow == 0; };
  // When a frozen column does not fit, no scrolled column is tried.
  for (int i = 0; i < std::min(frozen_, n); ++i)
    if (first(i) && !put(i)) return out;
  // Starting at no less than frozen_ keeps frozen columns from being placed twice.
  for (int i = std::max(leftCol_, frozen_); i < n; ++i)
    if (first(i) && !put(i)) break;
  return out;
}

const Browser::Placed* Browser::find(const std::vector<Placed>& p) const {
  for (const Placed& q : p)
    if (q.column == colPos_) return &q;
  return nullptr;
}

void Browser::layout() {
  const int n = int(columns_.size());
  // Clamps the current column into range and keeps leftCol_ at or after the frozen columns.
  colPos_ = std::clamp(colPos_, 0, std::max(n - 1, 0));
  leftCol_ = std::clamp(leftCol_, frozen_, std::max(n - 1, frozen_));
  // Frozen columns and columns of later sub-rows are always laid from the left edge, so no panning
  // is needed for them.
  if (colPos_ < frozen_ || n == 0 || columns_[std::size_t(colPos_)].subRow != 0) return;
  if (colPos_ < leftCol_) leftCol_ = colPos_;
  // Shifts the scrolled columns one at a time until the current one is shown; it stops at the
  // latest when the current column is the first scrolled one.
  for (;;) {
    const std::vector<Placed> p = placed();
    const bool shown = std::any_of(p.begin(), p.end(), [&](const Placed& q) { return q.column == colPos_; });
    if (shown || leftCol_ >= colPos_) return;
    ++leftCol_;
  }
}

void Browser::drawRow(int screenRow, bool present, bool current) {
  const int width = right_ - left_ + 1;
  // The row colour covers the row only on the current row and only without a current-cell colour.
  const console::Attr base = present && current && !cellOnly_ ? rowAttr_ : standard_;
  for (int sub = 0; sub < recordRows_; ++sub)
    console_.put(screenRow + sub, left_, std::string(std::size_t(width), ' '), present ? base : standard_);
  if (!present) return;
  // The mark is read from the source's current row, so the caller positions the source on this row
  // first.
  if (marks_) console_.put(screenRow, left_, source_.deleted() ? "*" : " ", base);
  for (int sub = 0; sub < recordRows_; ++sub) {
    bool first = true;
    for (const Placed& p : placed(sub)) {
      const BrowseColumn& c = columns_[std::size_t(p.column)];
      if (!first) console_.put(screenRow + sub, p.x - int(colSep_.size()), colSep_, base);
      first = false;
      const Value v = c.value ? c.value() : Value();
      console::Attr attr = base;
      // The column's colour callback applies only off the current row; nullopt keeps the base
      // colour.
      if (current && p.column == colPos_) attr = cellAttr_;
      else if (!current && c.colour) attr = c.colour(v).value_or(base);
      console_.put(screenRow + sub, p.x, cellText(c, v, p.width), attr);
    }
  }
}

void Browser::stabilize() {
  if (columns_.empty()) return;
  // Nothing is redrawn; only the cursor is put back.
  if (!stale_) {  // nothing moved and nothing asked for a redraw
    placeCursor();
    return;
  }
  console::ScreenBatch batch(console_.screen());
  if (!measured_) measure();
  layout();
  const std::vector<Placed> cols = placed();
  const int width = right_ - left_ + 1;

  if (dataTop() > top_) {
    std::string head(std::size_t(width), ' ');
    for (const Placed& p : cols) {
      const std::string h = fit(columns_[std::size_t(p.column)].heading, p.width);
      // Each heading goes at its column's place in the box, cut or padded to the width shown.
      head.replace(std::size_t(p.x - left_), h.size(), h);
    }
    console_.put(top_, left_, head, standard_);
    // Separator rows repeat the first character of the separator string.
    if (!headSep_.empty()) console_.put(top_ + 1, left_, std::string(std::size_t(width), headSep_[0]), standard_);
  }
  if (!footSep_.empty()) console_.put(bottom_, left_, std::string(std::size_t(width), footSep_[0]), standard_);

  const int rows = dataRows();
  // Keeps the current row inside the box in case the box now holds fewer records.
  rowPos_ = std::clamp(rowPos_, 0, rows - 1);
  const int first = dataTop();
  // An empty source shows blank rows with the cursor on the top row, where the new row goes when
  // appending.
  if (source_.empty()) {
    for (int r = 0; r < rows; ++r) drawRow(first + r * recordRows_, false, false);
    rowPos_ = 0;
    if (appendRow_) drawNewRow(first);
  } else if (appendRow_) {
    // The source stands on its last row; the new row comes after it.
    const std::uint64_t mark = source_.bookmark();
    // Steps back at most rows-2 rows so the new row still fits; the rows actually moved fix where
    // it lands. Example: rowPos_ 4 steps back 3 and the new row stays at 4; with only one row
    // above, it lands at 2.
    rowPos_ = rows > 1 ? int(-source_.skip(-std::clamp(rowPos_ - 1, 0, rows - 2))) + 1 : 0;
    for (int r = 0; r < rows; ++r) {
      if (r > 0 && r < rowPos_) (void)source_.skip(1);
      if (r == rowPos_) drawNewRow(first + r * recordRows_);
      else drawRow(first + r * recordRows_, r < rowPos_, false);
    }
    // Returning to the bookmark leaves the source on the current row after drawing.
    source_.goTo(mark);
  } else {
    const std::uint64_t mark = source_.bookmark();
    // Near the top of the source fewer steps back are possible and the current row moves up to
    // match; example: rowPos_ 5 with only 2 rows before gives rowPos_ 2.
    rowPos_ = int(-source_.skip(-rowPos_));
    bool present = true;
    for (int r = 0; r < rows; ++r) {
      // Once a step forward fails, the remaining rows are drawn blank without moving the source.
      if (r > 0 && present) present = source_.skip(1) == 1;
      drawRow(first + r * recordRows_, present, r == rowPos_);
    }
    source_.goTo(mark);
  }
  stale_ = false;

  if (!started_) {
    if (vbar_) vbar_->display(console_);
    if (hbar_) hbar_->display(console_);
    started_ = true;
  }
  // The vertical bar is updated only when the source knows its row count; the horizontal one shows
  // the 1-based column of the total.
  if (vbar_ && source_.count() > 0) vbar_->update(console_, ordinal_, source_.count());
  if (hbar_) hbar_->update(console_, colPos_ + 1, long(columns_.size()));

  placeCursor();
}

void Browser::drawNewRow(int screenRow) {
  const int width = right_ - left_ + 1;
  const console::Attr base = cellOnly_ ? standard_ : rowAttr_;
  for (int sub = 0; sub < recordRows_; ++sub) {
    console_.put(screenRow + sub, left_, std::string(std::size_t(width), ' '), base);
    const std::vector<Placed> here = placed(sub);
    if (const Placed* p = find(here)) console_.put(screenRow + sub, p->x, std::string(std::size_t(p->width), ' '), cellAttr_);
  }
}

void Browser::setAppendRow(bool on) {
  // Turning it on moves the cursor one row down, no lower than the bottom row, to leave room below
  // the last row.
  if (on && !appendRow_) rowPos_ = std::min(rowPos_ + 1, dataRows() - 1);
  appendRow_ = on;
  invalidate();
}

void Browser::placeCursor() {
  // The cursor goes to the current column's cell in its sub-row, or the box's left edge when that
  // column is not laid out.
  const int sub = columns_[std::size_t(colPos_)].subRow;
  const std::vector<Placed> here = placed(sub);
  const Placed* p = find(here);
  console_.screen().setCursor(dataTop() + rowPos_ * recordRows_ + sub, p ? p->x : left_);
}

void Browser::moved(long n) {
  ordinal_ += n;
  // The ordinal is kept at 1 or more here; nothing bounds it from above.
  if (ordinal_ < 1) ordinal_ = 1;
}

void Browser::down() {
  invalidate();
  hitTop_ = hitBottom_ = false;
  // On the new row there is nowhere further down, which is reported as the bottom.
  if (appendRow_) {
    hitBottom_ = true;
    return;
  }
  if (source_.skip(1) == 1) {
    moved(1);
    // The cursor moves down the box until the bottom row, then stays there while the rows scroll.
    rowPos_ = std::min(rowPos_ + 1, dataRows() - 1);
  } else {
    hitBottom_ = true;
  }
}

void Browser::up() {
  invalidate();
  hitTop_ = hitBottom_ = false;
  if (appendRow_) {  // back onto the last row
    appendRow_ = false;
    // The source already stands on the last row, so only the cursor moves up.
    rowPos_ = std::max(rowPos_ - 1, 0);
    return;
  }
  if (source_.skip(-1) == -1) {
    moved(-1);
    rowPos_ = std::max(rowPos_ - 1, 0);
  } else {
    hitTop_ = true;
  }
}

void Browser::pageDown() {
  invalidate();
  appendRow_ = false;
  hitTop_ = hitBottom_ = false;
  const int rows = dataRows();
  // skip() returns the rows moved; a short move reached the end and puts the cursor on the bottom
  // row. Example: 10 rows with 3 left gives m = 3 and rowPos_ 9; only m = 0 sets hitBottom_.
  const long m = source_.skip(rows);
  if (m == 0) hitBottom_ = true;
  moved(m);
  if (m < rows) rowPos_ = rows - 1;
}

void Browser::pageUp() {
  invalidate();
  appendRow_ = false;
  hitTop_ = hitBottom_ = false;
  const int rows = dataRows();
  const long m = source_.skip(-rows);
  if (m == 0) hitTop_ = true;
  moved(m);
  // A short move back reached the first row, which goes on the top row of the box.
  if (-m < rows) rowPos_ = 0;
}

void Browser::goTop() {
  invalidate();
  appendRow_ = false;
  hitTop_ = hitBottom_ = false;
  source_.goTop();
  rowPos_ = 0;
  ordinal_ = 1;
}

void Browser::goBottom() {
  invalidate();
  appendRow_ = false;
  hitTop_ = hitBottom_ = false;
  source_.goBottom();
  // The last row is put on the bottom row; stabilize() moves it up when fewer rows precede it. The
  // ordinal changes only when the count is known.
  rowPos_ = dataRows() - 1;
  const long n = source_.count();
  if (n > 0) ordinal_ = n;
}

void Browser::setColPos(int c) {
  colPos_ = std::clamp(c, 0, std::max(int(columns_.size()) - 1, 0));
  invalidate();
}

void Browser::left() {
  invalidate();
  if (colPos_ > 0) --colPos_;
}

void Browser::right() {
  invalidate();
  if (colPos_ + 1 < int(columns_.size())) ++colPos_;
}

void Browser::home() {
  invalidate();
  if (!measured_) measure();
  layout();
  const std::vector<Placed> p = placed();
  // The first column shown, which is the first frozen column when there is one.
  if (!p.empty()) colPos_ = p.front().column;
}

void Browser::end() {
  invalidate();
  if (!measured_) measure();
  layout();
  const std::vector<Placed> p = placed();
  if (!p.empty()) colPos_ = p.back().column;
}

void Browser::panHome() {
  invalidate();
  colPos_ = 0;
  // Back to the first column with the scrolled columns shown from the first one.
  leftCol_ = frozen_;
}

void Browser::panEnd() {
  invalidate();
  // Only the column changes; layout() scrolls the columns at the next stabilize().
  colPos_ = std::max(int(columns_.size()) - 1, 0);
}

void Browser::panLeft() {
  invalidate();
  // Shifts the view and the current column one to the left together.
  if (leftCol_ > frozen_) --leftCol_;
  left();
}

void Browser::panRight() {
  invalidate();
  if (leftCol_ + 1 < int(columns_.size())) ++leftCol_;
  right();
}

bool Browser::applyKey(int key) {
  switch (key) {
    case k::kDown: down(); break;
    case k::kUp: up(); break;
    case k::kPgDn: pageDown(); break;
    case k::kPgUp: pageUp(); break;
    case k::kCtrlPgUp: goTop(); break;
    case k::kCtrlPgDn: goBottom(); break;
    case k::kLeft: left(); break;
    case k::kRight: right(); break;
    case k::kHome: home(); break;
    case k::kEnd: end(); break;
    case k::kCtrlHome: panHome(); break;
    case k::kCtrlEnd: panEnd(); break;
    case k::kCtrlLeft: panLeft(); break;
    case k::kCtrlRight: panRight(); break;
    default: return false;
  }
  return true;
}

int Browser::editCell(const console::CallSite& site, std::optional<Binding> binding) {
  // 0 when there are no columns or the current one has neither an edit callback nor a binding.
  if (columns_.empty()) return 0;
  BrowseColumn& c = columns_[std::size_t(colPos_)];
  if (!c.edit && !binding) return 0;
  // Drawing first makes the layout and rowPos_ match the screen where the field is placed.
  stabilize();
  const std::vector<Placed> here = placed(c.subRow);
  const Placed* p = find(here);
  const int x = p ? p->x : left_;
  const int width = p ? p->width : right_ - left_ + 1;
  Binding b = binding ? std::move(*binding) : c.edit();
  std::string picture = c.picture;
  // When the value under its picture is wider than the column, the field scrolls within the
  // column's width.
  if (EditBuffer(b.get(), picture).width() > width) picture = scrollPicture(picture, width);
  Form form(console_);
  form.setReadExit(true);
  form.add(dataTop() + rowPos_ * recordRows_ + c.subRow, x, std::move(b), picture);
  const FormResult r = form.run(site);
  invalidate();
  switch (r.exitKey) {
    // Vertical moves go on in the browser after the edit; every exit key is still returned to the
    // caller.
    case k::kDown: case k::kUp: case k::kPgDn: case k::kPgUp: applyKey(r.exitKey); break;
    default: break;
  }
  return r.exitKey;
}

int Browser::run(const BrowseHandler& handler, const console::CallSite& site) {
  for (;;) {
    stabilize();
    const console::Keyboard::Result res = console_.keyboard().read(std::nullopt, site);
    // A key that ends the form leaves the loop at once.
    if (res.endForm) return res.key;
    const int key = res.key;
    // A movement is done by the browser and the loop reads on; with a handler, a movement that hit
    // the top or bottom also goes to the handler.
    if (applyKey(key) && !(handler && (hitTop_ || hitBottom_))) continue;
    if (handler) {
      const int r = handler(*this, key);
      if (r == kBrowseLeave) return key;
      // kBrowseContinue and any other value keep the rows as drawn, since stabilize() redraws only
      // after invalidate().
      if (r == kBrowseRedraw) invalidate();
      continue;
    }
    // Without a handler, every key that is neither a movement nor Enter nor Esc is ignored.
    if (key == k::kEnter || key == k::kEsc) return key;
  }
}

}  // namespace zolt::platform::forms
