// print_control.h - printer control strings evaluated by the expression evaluator.
//
// The settings hold control strings as expression text ("CHR(27)+'E'",
// "CHR(18)"); a report writes them when it prints, so they are evaluated
// then, against the caller's variables. Each distinct text is compiled once.
// A text that does not compile, or whose value is not character text, gives
// no bytes (a report with a broken setting prints without the control code).
#pragma once

#include "zolt/core/platform/console/print_file.h"
#include "zolt/core/platform/expr/expr.h"

namespace zolt::platform::console {

// An evaluator for Console::setControlEvaluator. `resolver` must outlive it.
ControlEvaluator expressionControlEvaluator(const expr::Resolver& resolver = expr::emptyResolver());

}  // namespace zolt::platform::console
