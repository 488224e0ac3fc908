// list_page.h - what the stock lists' pages share: pictures, the rule, the
// address block, the page breaks and the walk over the cards (grouped by
// product group or not).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/money.h"
#include "zolt/warehouse/lists.h"

namespace zolt::warehouse {

std::string pic(double v, std::string_view picture);
std::string money(money::Cents v, std::string_view picture);
// A text cut or padded with blanks to `width`.
std::string padded(std::string_view text, std::size_t width);
// A printer setting (NORMAL, USKI) as its bytes, and sent to the print file.
std::string printerCode(std::string_view setting);
void sendPrinterCode(std::string_view setting);
// The line character CRTA `width` times ("-" when it is not set).
std::string rule(std::size_t width);
// A text centred on an 80-column row.
void centred(int row, std::string_view text);
// Company, street, postal code and place at column 1 of rows 0-2;
// "Stranica: " at (0, 62) and "Datum: " at (1, 62), or the other way round.
void addressBlock(int page, bool dateFirst = false);

// The rows of a report's pages: lines from `first` to `last`; a line that
// does not fit ends the page (`pageEnd` at the next free row), ejects it and
// starts the next with its head.
class ListPager {
 public:
  ListPager(int first, int last, std::function<void(int page)> head, std::function<void(int row)> pageEnd = {})
      : first_(first), last_(last), head_(std::move(head)), pageEnd_(std::move(pageEnd)) {}
  void start();
  // The row of the next `rows` rows, after a page break when they do not fit.
  int take(int rows = 1);
  int row() const { return row_; }
  int page() const { return page_; }

 private:
  int first_, last_, row_ = 0, page_ = 0;
  std::function<void(int)> head_;
  std::function<void(int)> pageEnd_;
};

// Starts the pager and gives `line` the cards: in the grouped form, group by
// group in GRPR order, each group with cards after "Grupa proizvoda: " and
// a row of 42 "-".
void forEachListed(const ListInput& in, ListPager& pager, const std::function<void(const ListCard&)>& line);

}  // namespace zolt::warehouse
