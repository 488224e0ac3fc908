// print_frame.cpp - the print frame: header codes, positions, head queue,
// pages and footer lines.
#include "zolt/kit/print_frame.h"

#include <algorithm>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/kit/letterhead.h"

namespace zolt::documents {

namespace con = platform::console;
using core::rtrim;
using core::trim;
using core::varText;
using platform::Value;

// Looks up the setting's text variable and asks the console for the control bytes it stands for;
// sendControl below writes those bytes without a row or column.
std::string control(std::string_view setting) { return con::console().controlString(varText(setting)); }

void sendControl(std::string_view setting) { con::console().out(control(setting)); }

bool PrintFrame::open(int layout) {
  layout_ = layout;
  // Print mode "W" holds when POZ_BR, trimmed and uppercased, begins with W, so " w2" counts as W
  // mode.
  wMode_ = core::upper(trim(varText("POZ_BR"))).rfind('W', 0) == 0;
  shift_ = pictureShift();
  const std::string zagx = core::joinWin(varText("DBFVAR"), "zagx");
  if (!core::openTable(partners::tableAt(zagx, "ZAGX", {zagx}))) return false;
  zagxOpen_ = true;
  std::optional<Positions> p;
  // Layouts count from 1, so layout 2 reads layouts[1]; 0, a negative number or one past the list
  // gets a beep and a row message and leaves `p` empty.
  if (layout >= 1 && std::size_t(layout) <= kind_.print.layouts.size()) {
    p = Positions::load(kind_.print, kind_.print.layouts[std::size_t(layout - 1)], wMode_, shift_);
  } else {
    core::ZVUK_UPOZ();
    partners::rowMessage(
        core::t852("Nema ispisa " + std::to_string(layout) + " - " + std::string(kind_.print.noun) + " nije ispisana !"));
  }
  // Both an out-of-range layout and a failed load end here, and the ZAGX table opened above is
  // closed again.
  if (!p) {
    close();
    return false;
  }
  positions_ = std::move(*p);
  bottom = positions_.number("REDP_MAX");
  return true;
}

void PrintFrame::close() {
  // The flag makes a second close, such as the destructor's after an explicit one, do nothing.
  if (!zagxOpen_) return;
  zolt::core::closeTable("ZAGX");
  zagxOpen_ = false;
}

void PrintFrame::start(int margin) {
  row = 0;
  leftMargin = margin;
  // Bottom is reread from REDP_MAX, dropping any row shift an earlier print's first page break
  // added, and firstBreak_ is rearmed so the next first break adds it once more.
  bottom = positions_.number("REDP_MAX");
  page = 1;
  firstBreak_ = true;
  core::setVar("L_MARGINA", Value::number(leftMargin));
}

void PrintFrame::letterhead() {
  const Letterhead h = readLetterhead(kind_.print);
  hasLetterhead_ = h.any();
  if (h.picture()) {
    queue(row, leftMargin, h.pictureLine());
    ++row;
    return;
  }
  // A text letterhead always takes eight rows, with the ZAGX keys of each line's codes before and
  // after it, even when lines are empty.
  for (int n = 1; n <= 8; ++n) {
    head_.push_back({row, leftMargin, h.lines[std::size_t(n - 1)], h.codeKey(n, 1), h.codeKey(n, 2)});
    ++row;
  }
}

void PrintFrame::queue(int atRow, int col, std::string text) {
  // A negative row or column is written at 0.
  head_.push_back({std::max(atRow, 0), std::max(col, 0), std::move(text), {}, {}});
}

void PrintFrame::queueHeading(std::string_view before) {
  if (!positions_.flag("NASLOV")) return;
  // The heading ends just above REDP_POC: with REDP_POC 20 and two heading rows, r starts at 16,
  // so the rules fall on 16 and 19 and the rows on 17 and 18.
  int r = positions_.number("REDP_POC") - int(heading.rows.size() + 2);
  queue(r++, leftMargin, std::string(before) + heading.rule);
  for (const std::string& h : heading.rows) queue(r++, leftMargin, h);
  queue(r, leftMargin, heading.rule);
}

void PrintFrame::flushHead() {
  con::Console& c = con::console();
  // The sort is stable, so items queued for the same row and column print in the order they were
  // queued.
  std::stable_sort(head_.begin(), head_.end(), [](const HeadItem& a, const HeadItem& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  const int top = c.printFile().row();
  for (const HeadItem& h : head_) {
    // An item above the printer's current row is written on that row instead.
    const int at = std::max(h.row, top);
    core::setVar("REDP", Value::number(at));
    if (!h.codesBefore.empty()) partners::ZAGG(h.codesBefore);
    c.say(at, h.col, h.text);
    if (!h.codesAfter.empty()) partners::ZAGG(h.codesAfter);
  }
  head_.clear();
}

void PrintFrame::beginLines() {
  row = positions_.number("REDP_POC");
  const int printed = con::console().printFile().row();
  // When the head already reached REDP_POC, the lines start on the row after the last one printed.
  if (printed >= row) row = printed + 1;
}

void PrintFrame::newPage() {
  con::console().eject();
  if (firstBreak_) {
    bottom += shift_;
    firstBreak_ = false;
  }
  ++page;
}

int PrintFrame::continuation(int from, bool columns) {
  con::Console& c = con::console();
  int r = from;
  if (!continued.before.empty()) sendControl(continued.before);
  c.say(r++, leftMargin, control("SIROKI") + continued.title + control("NORMAL2"));
  c.say(r++, leftMargin, std::string(continued.dashes, '-'));
  c.say(r++, leftMargin, "Stranica: " + std::to_string(page));
  if (!continued.after.empty()) sendControl(continued.after);
  // The extra increment leaves a blank row between the page number and the column heading.
  if (columns && positions_.flag("NASLOV")) {
    ++r;
    c.say(r++, leftMargin, heading.rule);
    for (const std::string& h : heading.rows) c.say(r++, leftMargin, h);
    c.say(r++, leftMargin, heading.rule);
  }
  return r;
}

void PrintFrame::lineBreak(int first) {
  con::console().say(row, leftMargin, heading.rule);
  newPage();
  const int from = continuationStart(first);
  (void)continuation(from, true);
  // The row continuation() returns is not used; lines resume nine rows below the start, so without
  // a letterhead they resume at row 18.
  row = from + 9;
}

namespace {

void replaceAll(std::string& text, std::string_view key, std::string_view value) {
  // An empty key would match at every position without end, so it is skipped; the search resumes
  // past the inserted value so a value holding the key is not replaced again.
  if (key.empty()) return;
  for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
    text.replace(at, key.size(), value);
}

}  // namespace

void PrintFrame::footerLines(std::span<const std::string> lines, std::string_view number, std::string_view partner) {
  con::Console& c = con::console();
  for (const std::string& line : lines) {
    std::string text = line;
    replaceAll(text, kind_.print.footerNumber, number);
    replaceAll(text, kind_.print.footerPartner, partner);
    text = rtrim(text);
    // A line that is blank after replacement and trimming still takes its row.
    if (!text.empty()) c.say(row, leftMargin, text);
    ++row;
  }
}

void PrintFrame::publish() const {
  core::setVar("REDP", Value::number(row));
  core::setVar("G_MARGINA", Value::number(0));
  core::setVar("D_MARGINA", Value::number(bottom));
  core::setVar("STRP", Value::number(page));
  core::setVarText("CRTAO", heading.rule);
  // A heading with fewer than two rows leaves the missing NAS_STUP variables empty.
  core::setVarText("NAS_STUP1", heading.rows.empty() ? std::string() : heading.rows[0]);
  core::setVarText("NAS_STUP2", heading.rows.size() < 2 ? std::string() : heading.rows[1]);
  core::setVar("M_RTF_POMAK", Value::number(shift_));
}

}  // namespace zolt::documents
