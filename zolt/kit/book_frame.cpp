// book_frame.cpp - pages of books and recapitulations.
#include "zolt/kit/book_frame.h"

#include <algorithm>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"

namespace zolt::documents {

namespace con = platform::console;
using core::trim;
using core::varText;
using platform::Value;

// The page number is set to 1 before the header is called, so the header writes page 1; without a
// header, rows start at row 0.
void BookFrame::begin() {
  page = 1;
  row = header ? header(page) : 0;
}

// The block of rows runs from row to row + rows - 1, and it breaks only when its last row passes
// last. With last 60 and row 58, three rows end at 60 and fit, while four end at 61 and break
// first.
void BookFrame::room(int rows) {
  if (row + rows - 1 > last) newPage();
}

// The sums are written at the old page's current row before the eject. The page number is raised
// before the header runs, so the header prints the new page's number.
void BookFrame::newPage() {
  if (beforeBreak) beforeBreak();
  con::console().eject();
  ++page;
  row = header ? header(page) : 0;
}

// A negative width gives an empty rule, and only the first character of CRTA is used.
std::string rule(int width) {
  const std::string c = varText("CRTA");
  return std::string(std::size_t(std::max(width, 0)), c.empty() ? '-' : c[0]);
}

void companyLines(int col, int placeCol, std::string_view beside, int besideCol) {
  con::Console& c = con::console();
  c.say(0, col, trim(varText("FIRMA")));
  if (!beside.empty()) c.say(0, besideCol, beside);
  c.say(1, col, trim(varText("MULICA")));
  if (placeCol > 0) {
    c.say(2, col, trim(varText("MPBR")));
    c.say(2, placeCol, trim(varText("MMJESTO")));
  } else {
    c.say(2, col, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
  }
}

// The cents are turned into a number value first, so the picture formats the amount in units.
std::string amountText(money::Cents c, std::string_view picture) {
  return platform::expr::transform(Value::number(money::toNumber(c)), picture);
}

std::string pictured(const Value& v, std::string_view picture) { return platform::expr::transform(v, picture); }

}  // namespace zolt::documents
