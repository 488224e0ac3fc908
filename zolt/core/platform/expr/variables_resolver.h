// variables_resolver.h - expressions that read the program-wide settings variables.
//
// Stored expressions (printer control strings, validations, formulas with
// medju_rez[n]) name settings variables; this resolver reads them, arrays
// included, from the variables registry. It has no fields.
#pragma once

#include <string_view>

#include "zolt/core/platform/expr/expr.h"

namespace zolt::platform::expr {

// A variable of the program-wide registry; false when it does not exist.
bool lookupVariable(std::string_view name, Value& out);

// A resolver over the program-wide registry (no fields).
const Resolver& variablesResolver();

}  // namespace zolt::platform::expr
