// list_page.cpp - pages and pictures of the stock lists.
#include "zolt/warehouse/list_page.h"

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"

namespace zolt::warehouse {

using core::trim;
using core::varText;

// Formats a number through the expression picture, as the report columns need.
std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(platform::Value::number(v), picture);
}

// Cents are turned back into a number and then use the same picture as pic.
std::string money(money::Cents v, std::string_view picture) { return pic(money::toNumber(v), picture); }

// For example, "ABC" at width 5 gives "ABC  " and "ABCDEFG" gives "ABCDE".
std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(width, text.size())));
  s.resize(width, ' ');
  return s;
}

// Reads the setting variable named by `setting` and turns its text into control bytes through the
// console.
std::string printerCode(std::string_view setting) {
  return platform::console::console().controlString(varText(setting));
}

void sendPrinterCode(std::string_view setting) { platform::console::console().out(printerCode(setting)); }

std::string rule(std::size_t width) {
  const std::string line = varText("CRTA");
  // Only the first character of CRTA is used.
  return std::string(width, line.empty() ? '-' : line[0]);
}

void centred(int row, std::string_view text) {
  // For example, a 20-character text starts at column 30. Texts of 80 characters or more start at
  // column 0.
  const int col = text.size() >= 80 ? 0 : int(80 - text.size()) / 2;
  platform::console::console().say(row, col, text);
}

void addressBlock(int page, bool dateFirst) {
  platform::console::Console& c = platform::console::console();
  const std::string pageText = "Stranica: " + std::to_string(page);
  const std::string dateText = "Datum: " + platform::dates::dtoc(platform::dates::today());
  c.say(0, 1, trim(varText("FIRMA")));
  c.say(0, 62, dateFirst ? dateText : pageText);
  c.say(1, 1, trim(varText("MULICA")));
  c.say(1, 62, dateFirst ? pageText : dateText);
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
}

// Must be called before take(): it prints the head of page 1 and puts the next row at `first`.
void ListPager::start() {
  page_ = 1;
  head_(page_);
  row_ = first_;
}

int ListPager::take(int rows) {
  // A page breaks only if the block would pass `last` and the page already holds rows. With 6..59,
  // take(4) at row 57 breaks, but take(60) at row 6 writes past row 59 instead of ejecting empty
  // pages.
  if (row_ + rows - 1 > last_ && row_ > first_) {
    // The page end gets the row after the last one used, before the head of the next page is
    // written.
    if (pageEnd_) pageEnd_(row_);
    platform::console::console().eject();
    head_(++page_);
    row_ = first_;
  }
  const int at = row_;
  row_ += rows;
  return at;
}

// In grouped form, groups follow in.groups. A card whose group is not listed is never passed to
// `line`. A group with no cards gets no heading.
void forEachListed(const ListInput& in, ListPager& pager, const std::function<void(const ListCard&)>& line) {
  pager.start();
  if (!in.choices.grouped) {
    for (const ListCard& card : in.cards) line(card);
    return;
  }
  platform::console::Console& c = platform::console::console();
  for (const std::string& group : in.groups) {
    bool headed = false;
    for (const ListCard& card : in.cards) {
      if (card.group != group) continue;
      if (!headed) {
        // The heading is printed before the card's own line runs, so it appears even when the line
        // callback prints nothing.
        const int row = pager.take(2);
        c.say(row, 0, "Grupa proizvoda: " + group);
        c.say(row + 1, 0, std::string(42, '-'));
        headed = true;
      }
      line(card);
    }
  }
}

}  // namespace zolt::warehouse
