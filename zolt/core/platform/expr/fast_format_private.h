// fast_format_private.h - quick paths of STR() and DTOS() for the common
// cases of index keys (private to the evaluator).
//
// Each appends exactly the text of numfmt::str() / dates::dtos() for the
// inputs it accepts and returns false (appending nothing) otherwise, so the
// caller falls back to them. They exist because index keys are evaluated
// millions of times in a reindex: a whole number needs no decimal rounding.
#pragma once

#include <string>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::expr {

// STR(v, width, decimals) of a whole number below 1e15, width 1..255.
bool appendFastStr(double v, int width, int decimals, std::string& dst);
// DTOS(day) of a date in the years 1..9999 or the empty date.
bool appendFastDtos(DayNumber day, std::string& dst);

}  // namespace zolt::platform::expr
