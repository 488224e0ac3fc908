// browse.h - the browser engine: rows of a source shown in columns in a box.
//
// A Browser shows the rows of a BrowseSource (a work area through its current
// order and filter, an array or callback, the lines of a text file) with one
// heading row, a heading separator, the data rows and an optional footing
// separator. The source is always positioned on the current row; drawing
// steps back to the top row and forwards to the bottom one and returns, so a
// page costs one pass over the visible rows whatever the table's size.
//
// Keys of applyKey(): Down, Up, PgDn, PgUp, Ctrl+PgUp (first row), Ctrl+PgDn
// (last row), Left, Right (columns), Home, End (first and last visible
// column), Ctrl+Home, Ctrl+End (first and last column), Ctrl+Left,
// Ctrl+Right (pan). Ctrl+End shares its code with Ctrl+W.
//
// run() reads keys (hot keys run their handlers) and gives every key that is
// not a movement, and a movement that hit the top or the bottom (it moved
// nothing; hitTop(), hitBottom() tell which), to the handler, which returns kBrowseLeave (0),
// kBrowseContinue (1: the rows stay as drawn) or kBrowseRedraw (2: they are
// read again); without a handler Enter and Esc leave.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/forms/scroll_bar.h"

namespace zolt::platform::forms {

// Rows to browse. Implementations keep a current row.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  // Moves up to `n` rows (back when negative) and returns how many it moved.
  virtual long skip(long n) = 0;
  virtual bool empty() = 0;
  virtual std::uint64_t bookmark() = 0;
  virtual void goTo(std::uint64_t mark) = 0;
  virtual bool deleted() { return false; }
  // Number of rows for the scroll bar; 0 when unknown.
  virtual long count() { return 0; }
};

struct BrowseColumn {
  std::string heading;                 // CP852
  std::function<Value()> value;        // read on the source's current row
  std::string picture;                 // display (and edit) picture
  int width = 0;                       // 0: the wider of heading and first value
  // Colour of a cell (not on the current row); nullopt: the standard colour.
  std::function<std::optional<console::Attr>(const Value&)> colour;
  // How to edit the cell on the current row; empty: not editable.
  std::function<Binding()> edit;
  // Screen row of the cell within its record (records of several rows).
  int subRow = 0;
};

inline constexpr int kBrowseLeave = 0;
inline constexpr int kBrowseContinue = 1;
inline constexpr int kBrowseRedraw = 2;

class Browser;
using BrowseHandler = std::function<int(Browser&, int key)>;

class Browser {
 public:
  Browser(console::Console& c, BrowseSource& source, int top, int left, int bottom, int right);

  void addColumn(BrowseColumn column);
  std::size_t columnCount() const { return columns_.size(); }
  BrowseColumn& column(std::size_t i) { return columns_[i]; }

  // Appearance.
  void setHeadSeparator(std::string s) { headSep_ = std::move(s); invalidate(); }
  void setColumnSeparator(std::string s) { colSep_ = std::move(s); invalidate(); }
  void setFootSeparator(std::string s) { footSep_ = std::move(s); invalidate(); }
  void setFrozen(int n) { frozen_ = n; invalidate(); }
  // "standard,current row,current cell"; empty parts: the console's standard
  // and enhanced colours. With a current-cell colour only that cell stands out.
  void setColours(std::string_view colours);
  // A one-cell column at the left with "*" on rows marked deleted.
  void setDeletedMarks(bool on) { marks_ = on; invalidate(); }
  void setScrollBars(std::optional<ScrollBar> vertical, std::optional<ScrollBar> horizontal);
  // Screen rows per record (a document line with its name row below). Columns
  // of the first row pan and freeze; those of the others are laid out from
  // the left edge.
  void setRecordRows(int n) { recordRows_ = std::max(n, 1); invalidate(); }

  // Moves; they set hitTop()/hitBottom() when the source has no more rows.
  void down();
  void up();
  void pageDown();
  void pageUp();
  void goTop();
  void goBottom();
  void left();
  void right();
  void home();
  void end();
  void panHome();
  void panEnd();
  void panLeft();
  void panRight();
  // One of the movement keys above; false for any other key.
  bool applyKey(int key);

  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }
  int rowPos() const { return rowPos_; }  // 0-based place of the current record in the box
  int colPos() const { return colPos_; }  // current column
  void setColPos(int c);
  long ordinal() const { return ordinal_; }  // 1-based position of the current row
  int dataRows() const;  // records shown
  int dataTop() const;

  // The rows are read again at the next stabilize() (the source changed).
  void refreshAll() { invalidate(); }
  // Draws headings, rows and scroll bars after a move or a refresh; the
  // cursor goes to the current cell.
  void stabilize();

  // A blank new row after the last one becomes the current row (appending);
  // Up goes back onto the last row, paging and the jumps leave it too.
  void setAppendRow(bool on);
  bool appendRow() const { return appendRow_; }

  // Edits the current cell through a form field (scrolled when wider than the
  // column) and returns the exit key. Down, Up, PgDn and PgUp then move on as
  // they do in the browser. `binding` replaces the column's own (for the new
  // row, whose record does not exist yet). 0 when the column cannot be edited.
  int editCell(const console::CallSite& site = {}, std::optional<Binding> binding = std::nullopt);

  // The key loop; returns the key that ended it.
  int run(const BrowseHandler& handler = {}, const console::CallSite& site = {});

  console::Console& console() { return console_; }
  BrowseSource& source() { return source_; }

 private:
  struct Placed {
    int column;
    int x;      // screen column
    int width;  // cells shown
  };
  void invalidate() { stale_ = true; }
  void measure();
  void layout();
  std::vector<Placed> placed(int subRow = 0) const;
  const Placed* find(const std::vector<Placed>& p) const;  // the current column's place
  std::string cellText(const BrowseColumn& c, const Value& v, int width) const;
  void drawRow(int screenRow, bool present, bool current);
  void placeCursor();
  void drawNewRow(int screenRow);
  void moved(long n);

  console::Console& console_;
  BrowseSource& source_;
  int top_, left_, bottom_, right_;
  std::vector<BrowseColumn> columns_;
  std::vector<int> widths_;
  std::string headSep_ = "\xCD";  // double line
  std::string colSep_ = " \xB3 ";
  std::string footSep_;
  int frozen_ = 0;
  int recordRows_ = 1;
  bool marks_ = false;
  console::Attr standard_, rowAttr_, cellAttr_;
  bool cellOnly_ = false;
  std::optional<ScrollBar> vbar_, hbar_;

  int rowPos_ = 0;
  int colPos_ = 0;
  int leftCol_ = 0;  // first scrolled (non-frozen) column shown
  long ordinal_ = 1;
  bool hitTop_ = false, hitBottom_ = false;
  bool stale_ = true;
  bool appendRow_ = false;
  bool measured_ = false;
  bool started_ = false;
};

}  // namespace zolt::platform::forms
