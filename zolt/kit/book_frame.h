// book_frame.h - the frame books and recapitulations of documents are
// written in: rows under a page header, a page break (with the running
// sums first, when the book prints them) when a row would pass the page's
// last row, amounts in cents through pictures.
//
//   BookFrame f;
//   f.last = 60;
//   f.header = [&](int page) { ...; return firstRow; };
//   f.beforeBreak = [&] { ...sums at f.row... };
//   f.begin();
//   for each row: f.room(n); write at f.row; f.row += n;
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::documents {

class BookFrame {
 public:
  int row = 0;
  int page = 0;
  int last = 60;  // the last row a page's rows may take
  // Writes the header of page `page` (the first is 1); returns the first row below it.
  std::function<int(int page)> header;
  // Written at `row` before a page break (the running sums); may be empty.
  std::function<void()> beforeBreak;

  // The first page's header.
  void begin();
  // Room for `rows` rows from `row`: a page break first when they would pass `last`.
  void room(int rows = 1);
  // The sums (when any), a form feed and the next page's header.
  void newPage();
};

// A rule of `width` characters of the setting CRTA ("-" when unset).
std::string rule(int width);
// The company's name, street, and postcode with the place (at column
// `placeCol`, or after the postcode when 0) on rows 0-2 from column `col`;
// `beside` (the page number) at `besideCol` of row 0.
void companyLines(int col = 0, int placeCol = 0, std::string_view beside = {}, int besideCol = 0);
// An amount in cents through a picture ("999999999.99").
std::string amountText(money::Cents c, std::string_view picture);
// A value through a picture.
std::string pictured(const platform::Value& v, std::string_view picture);

}  // namespace zolt::documents
