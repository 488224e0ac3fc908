// print_frame.h - the frame a document kind's print is written in.
//
// The frame keeps what every print of a layout with a position table does
// the same way: the header codes (ZAGX) and the layout's position table
// read by field name (its "W" twin in print mode "W"), the row shift of a
// picture letterhead, the letterhead, the head items queued and written in
// row order, the column heading above the lines, page breaks with the
// continuation heading ("Stranica:"), the footer lines with their
// placeholders, and the print variables. The document's own text (head
// items, lines, totals) is its client's.
//
// A print, in order (the kind's row of kind.h; its `print` settings name
// the position tables, letterhead, footer placeholders and words):
//   PrintFrame f(kind);
//   f.open(layout)            ZAGX and positions; false after a message
//   (the print file opened)
//   f.start(leftMargin)       row 0, page 1, bottom REDP_MAX
//   f.heading, f.continued    set by the client
//   f.letterhead(); ++f.row;  f.queue(...) the head items; f.flushHead();
//   f.beginLines();           lines, f.lineBreak() when f.row > f.bottom
//   f.footerLines(...); f.publish(); f.close();
//
// Rows count from the top of the sheet; the printer never moves up, so a
// head item is never written above the printer's row (that would eject a
// page): head items are queued and written in row order, whatever order
// the position table puts them in.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/document_kinds/kind.h"
#include "zolt/kit/positions.h"

namespace zolt::documents {

// A head item: text (printer codes included) at a place; a letterhead line
// carries the ZAGX keys of the codes printed before and after it.
struct HeadItem {
  int row = 0, col = 0;
  std::string text;
  std::string codesBefore, codesAfter;
};

// The column heading above the lines: rule, heading rows, rule.
struct ColumnHeading {
  std::string rule;
  std::vector<std::string> rows;
};

// The heading of a continuation page: `title` in wide print (SIROKI ...
// NORMAL2), a line of `dashes` "-", "Stranica: " and the page; the settings
// `before` and `after` (e.g. NORMAL, USKI) are sent around it.
struct Continuation {
  std::string title;
  std::size_t dashes = 0;
  std::string_view before, after;
};

class PrintFrame {
 public:
  explicit PrintFrame(const DocumentKind& kind) : kind_(kind) {}
  ~PrintFrame() { close(); }
  PrintFrame(const PrintFrame&) = delete;
  PrintFrame& operator=(const PrintFrame&) = delete;

  // Reads the print mode and the row shift, opens "zagx" (DBFVAR) and reads
  // the position table of `layout` (1 ...); false (after a message, ZAGX
  // closed again) when one of them cannot be had.
  bool open(int layout);
  // Closes ZAGX when open() opened it.
  void close();

  const DocumentKind& kind() const { return kind_; }
  int layout() const { return layout_; }
  const Positions& positions() const { return positions_; }
  bool wMode() const { return wMode_; }        // print mode "W"
  int shift() const { return shift_; }         // M_RTF_POMAK
  bool hasLetterhead() const { return hasLetterhead_; }  // M_IMA_ZAG

  // The print state.
  int row = 0;         // REDP
  int leftMargin = 0;  // L_MARGINA
  int bottom = 0;      // D_MARGINA: the last row of lines on a page
  int page = 1;        // STRP
  ColumnHeading heading;
  Continuation continued;

  // Row 0, page 1, the bottom at REDP_MAX and the left margin (L_MARGINA).
  void start(int margin);

  // The kind's letterhead queued from `row` (one row for a picture
  // letterhead, else eight); M_IMA_ZAG set.
  void letterhead();
  void queue(int atRow, int col, std::string text);
  // The column heading queued on the rows just above REDP_POC, `before`
  // ahead of its first rule; nothing without NASLOV.
  void queueHeading(std::string_view before = {});
  // Writes the queued items in row order (then column), none above the
  // printer's row, and empties the queue.
  void flushHead();
  // The row the lines start at: REDP_POC, or below what the head wrote.
  void beginLines();

  // A form feed and the next page; the first break moves the bottom back
  // down by the row shift.
  void newPage();
  // Row of a continuation heading: `first` with a letterhead, 9 without.
  int continuationStart(int first) const { return hasLetterhead_ ? first : 9; }
  // The continuation heading from row `from`, with the column heading
  // (blank row, rule, rows, rule) when `columns` and NASLOV; the next row.
  int continuation(int from, bool columns);
  // A break among the lines: the rule at `row`, a new page, the
  // continuation heading with the columns from continuationStart(first);
  // the lines go on nine rows below its start.
  void lineBreak(int first = 0);

  // The footer lines at the left margin from `row`, one a row, the kind's
  // placeholders replaced by `number` and `partner`, right-trimmed; a blank
  // line leaves its row empty.
  void footerLines(std::span<const std::string> lines, std::string_view number, std::string_view partner);

  // REDP, G_MARGINA, D_MARGINA, STRP, CRTAO, NAS_STUP1, NAS_STUP2 and
  // M_RTF_POMAK as the print leaves them.
  void publish() const;

 private:
  const DocumentKind& kind_;
  int layout_ = 0;
  bool wMode_ = false;
  int shift_ = 0;
  bool zagxOpen_ = false;
  bool hasLetterhead_ = false;
  bool firstBreak_ = true;
  Positions positions_;
  std::vector<HeadItem> head_;
};

// A printer control setting (NORMAL, SIROKI ...) as the bytes it gives.
std::string control(std::string_view setting);
// Sends a printer control setting to the print file.
void sendControl(std::string_view setting);

}  // namespace zolt::documents
