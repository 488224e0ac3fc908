// substitute.h - '&' substitution of variable references in paths and command texts.
//
// "&name" is replaced by the text of the character variable `name`; the name
// runs over letters, digits and "_", and a "." right after it is consumed as
// the terminator ("&dbfvar.x" -> text + "x"). A reference to an unknown or
// non-text variable is left as it stands. One pass: substituted text is not
// scanned again. Never applied to data.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::platform {

// Looks a variable up by name; nullptr when there is none.
using VariableLookup = std::function<const Value*(std::string_view)>;

std::string substitute(std::string_view text, const VariableLookup& lookup);
std::string substitute(std::string_view text, const Variables& vars);
// Against the program-wide registry.
std::string substitute(std::string_view text);

}  // namespace zolt::platform
