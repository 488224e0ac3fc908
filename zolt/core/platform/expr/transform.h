// transform.h - TRANSFORM(): a value formatted through an edit picture.
//
// A picture is an optional function part ("@" and letters, ended by a blank)
// and a template. Functions: ! upper case, Z blank when zero, E European
// separators (1.234,56), B left-justified, D date. Number templates: 9 and #
// are digit places, "." the decimal point, "," a thousands separator shown
// only between digits; other characters are copied. Text templates: ! takes
// the next character upper-cased, A N X 9 # L Y take it as it is, other
// characters are copied. A number too big for its template (or negative
// without a free place for the sign) shows asterisks in the digit places,
// keeping the decimal point.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::expr {

std::string transform(const Value& v, std::string_view picture);

}  // namespace zolt::platform::expr
