// report_text.h - what the retail reports print alike: amounts through an
// edit picture, the company block of a page head, centred titles, rules of
// the report's rule character, printer control strings, and the row-24 note
// of a report that found nothing.
#pragma once
#include <string>
#include <string_view>

#include <cstddef>

#include "zolt/core/money.h"

namespace zolt::retail::report {

// An amount in cents, or a number, through a picture ("9999999.99").
std::string money(money::Cents c, std::string_view picture);
std::string number(double v, std::string_view picture);
// Text cut or padded to `width`.
std::string fit(std::string_view text, std::size_t width);
// `n` times the rule character (CRTA, "-" when unset).
std::string rule(std::size_t n);
// The column where `text` stands centred on a line of `width`.
int centred(std::string_view text, int width);
// The company name (FIRMA), street (MULICA), postcode (MPBR), place (MMJESTO).
struct Company {
  std::string name, street, postcode, place;
};
Company company();
// One printed row built column by column (columns from left to right; a
// column left of the text so far overwrites it), then said at once.
class Row {
 public:
  Row& at(int col, std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Sends the report printer's control setting (NORMAL, USKI) to the print file.
void control(std::string_view setting);
// Signal tones and `text` (CP852) at (24, col) highlighted; waits for a key.
void nothingFound(std::string_view text, int col);

}  // namespace zolt::retail::report
