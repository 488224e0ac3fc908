// number_format.h - numbers to text as the xBase runtime writes them.
//
// Rounding is half away from zero (on the decimal digits, robust against
// binary representation: 2.675 rounds to 2.68). A number that does not fit
// its width is written as asterisks of that width.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::numfmt {

// Rounds half away from zero to `decimals` places (decimals may be negative).
double round(double v, int decimals);

// STR(v, width, decimals): right-aligned, asterisks on overflow.
std::string str(double v, int width, int decimals);

// STR(v) with the defaults for a value: a field's own width and decimals,
// otherwise the computed-number defaults (width 10 for the integer part,
// plus the value's decimals).
std::string str(const Value& v);

// Display width and decimals STR(v) uses for a value: a field's own, or for a
// computed number its carried decimals (SET DECIMALS when it carries none and
// is not whole; always SET DECIMALS under SET FIXED) after an integer part 10
// wide (20 when the value needs more).
int displayWidth(const Value& v);
int displayDecimals(const Value& v);

// STR(v, width) : decimals 0.
std::string str(double v, int width);

// VAL(): leading blanks skipped, optional sign, digits, '.', digits; stops at the
// first other character; "" gives 0. Returns the decimals seen through `decimals`.
double val(std::string_view text, int* decimals = nullptr);

// Field storage: N(width, decimals) as written into a DBF record.
std::string toField(double v, int width, int decimals);
// Whether a field N(width, decimals) holds v (rounded to its decimals): its
// text is no wider than the field.
bool fitsField(double v, int width, int decimals);
// The largest value such a field holds, as text ("999999999999.99").
std::string fieldLargest(int width, int decimals);

}  // namespace zolt::platform::numfmt
