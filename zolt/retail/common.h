// common.h - small helpers of the till routines: pictures, amounts through
// pictures, table opens in the station folder.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/lines/money.h"

namespace zolt::retail {

// TRANSFORM(value, picture).
std::string transform(double value, std::string_view picture);
// An amount in cents through a picture.
std::string money(partners::lines::Cents c, std::string_view picture);
// A text cut or padded to `width`.
std::string fit(std::string_view text, std::size_t width);

// Lines built by position: put() writes into the current row, next() moves
// on; ctl() sends control bytes before the row's text without taking room.
class Page {
 public:
  void put(int col, std::string_view text) {
    std::string& r = rows_.back().second;
    if (int(r.size()) < col) r.resize(std::size_t(col), ' ');
    r.replace(std::size_t(col), std::min(text.size(), r.size() - std::size_t(col)), text);
  }
  void ctl(std::string_view bytes) { rows_.back().first += bytes; }
  void next(int n = 1) {
    for (int i = 0; i < n; ++i) rows_.emplace_back();
  }
  void line(int col, std::string_view text) {
    put(col, text);
    next();
  }
  std::vector<std::string> take() {
    if (!rows_.empty() && rows_.back().first.empty() && rows_.back().second.empty()) rows_.pop_back();
    std::vector<std::string> out;
    for (auto& [c, t] : rows_) out.push_back(c + t);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> rows_{1};
};

// A quantity or amount field of the tills: a number typed with more digits
// than the field holds is refused with the form's message and the till's
// alarm (seam.h), never cut, and a value it cannot show is not taken.
platform::forms::Field& tillDigits(platform::forms::Field& f);
// One such field edited on its own.
platform::forms::FormResult numberField(int row, int col, platform::forms::Binding binding, std::string_view picture,
                                        const platform::console::CallSite& site);
// The picture of an amount shown or entered: `digits` integer places, more
// when `amount` needs them, and two decimals.
std::string amountPicture(partners::lines::Cents amount, int digits = 9);

// A number typed for `field` of a stock card (`cards` on its row's table)
// that the field cannot hold as typed: too wide, or with more decimals than
// it keeps (a VAT of 13.5 in POREZ). The message naming `what` (CP852), or "".
std::string cardNumberRefusal(const platform::tables::WorkArea& cards, std::string_view field, double v,
                              const std::string& what);

// The work area of an alias (nullptr when not open).
platform::tables::WorkArea* area(std::string_view alias);

}  // namespace zolt::retail
