// parser.h - recursive-descent parser from tokens to the expression tree
// (private to the evaluator).
//
// Precedence, lowest first: .OR.; .AND.; .NOT. / !; comparisons
// (= == != <> # < <= > >= $, left to right); + -; * / %; ** ^; unary + -;
// literals, names, calls and parentheses. Recursion and tree depth are both
// limited to kMaxDepth.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/expr/tree_private.h"

namespace zolt::platform::expr {

struct ParseResult {
  NodePtr root;       // null on error
  std::string error;  // "Syntax error: ..." naming the offending text
};

ParseResult parse(std::string_view text);

}  // namespace zolt::platform::expr
