// common.cpp - helpers of the till routines.
#include "zolt/retail/common.h"

#include <cmath>

#include "zolt/core/money.h"
#include "zolt/core/platform/forms/picture.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/retail/seam.h"

namespace zolt::retail {

// The number is shown through the form editor's buffer, so the picture formats it as an input
// field would display it.
std::string transform(double value, std::string_view picture) {
  return platform::forms::EditBuffer(platform::Value::number(value), picture).display(false);
}

std::string money(partners::lines::Cents c, std::string_view picture) {
  return transform(partners::lines::toNumber(c), picture);
}

// Cut first, then padded with spaces: at width 4, "abcdef" gives "abcd" and "ab" gives "ab  ".
std::string fit(std::string_view text, std::size_t width) {
  std::string t(text.substr(0, std::min(text.size(), width)));
  t.resize(width, ' ');
  return t;
}

platform::forms::Field& tillDigits(platform::forms::Field& f) { return f.strictDigits(tillAlarm); }

platform::forms::FormResult numberField(int row, int col, platform::forms::Binding binding, std::string_view picture,
                                        const platform::console::CallSite& site) {
  return platform::forms::editField(platform::console::console(), row, col, std::move(binding), picture, site,
                                    [](platform::forms::Field& f) { tillDigits(f); });
}

// The whole part of the absolute amount sets the minimum. With digits 3, 123456 cents has the
// whole part "1234", so four places give "9999.99". A negative amount adds one place for the sign,
// and digits below 1 count as 1.
std::string amountPicture(partners::lines::Cents amount, int digits) {
  const std::string whole = std::to_string(std::llabs(amount) / 100);
  const std::size_t places =
      std::max<std::size_t>(std::size_t(std::max(digits, 1)), whole.size() + (amount < 0 ? 1 : 0));  // room for "-"
  return std::string(places, '9') + ".99";
}

// A number typed for `field` of the card that the field cannot hold as
// typed (too wide, or with more decimals than it keeps): the message
// naming `what`, or "".
std::string cardNumberRefusal(const platform::tables::WorkArea& cards, std::string_view field, double v, const std::string& what) {
  // A field the table lacks yields no refusal.
  const int i = cards.fieldIndex(field);
  if (i < 0) return {};
  const platform::tables::Field& f = cards.table().fields()[std::size_t(i)];
  // The value is rounded to the field's decimals, and any difference refuses it. A VAT of 13.5 in
  // a field with no decimals loses 0.5 in rounding and gets the no-decimals message. The width is
  // checked only after the decimals pass.
  if (std::fabs(money::round(v, f.decimals) - v) > 1e-9)
    return f.decimals == 0 ? what + core::t852(" kartice se upisuje bez decimala !")
                           : what + core::t852(" kartice ima najviše ") + std::to_string(f.decimals) + " decimale !";
  if (const core::AmountCheck c = core::tooLarge(cards, field, v))
    return what + core::t852(c->negative ? " kartice: najmanje -" : " kartice: najviše ") + core::largestShown(*c) + " !";
  return {};
}

platform::tables::WorkArea* area(std::string_view alias) { return platform::tables::workAreas().find(alias); }

}  // namespace zolt::retail
