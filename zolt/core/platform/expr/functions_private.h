// functions_private.h - the built-in function tables and argument helpers
// (private to the evaluator).
#pragma once

#include <span>
#include <string_view>

#include "zolt/core/platform/expr/tree_private.h"

namespace zolt::platform::expr {

std::span<const Builtin> textBuiltins();   // functions_text.cpp
std::span<const Builtin> otherBuiltins();  // functions_other.cpp

// Argument `i` as an integer clamped to [lo, hi]; false when it is not a number.
bool intArg(const CallArgs& a, int i, long long lo, long long hi, long long& out);

}  // namespace zolt::platform::expr
