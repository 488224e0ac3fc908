// rules.h - the company-name rules of the output routines, in one table: a
// company whose trimmed, upper-cased name begins with a given text gets the
// behaviour the row switches on.
#pragma once
#include "zolt/core/company_rules.h"

namespace zolt::core {

enum class OutputRule {
  PoleNameAsWritten,  // the pole display shows an item's name as written and "IZNOS:  " before its price
};

// The rows, on the shared engine (zolt/core/company_rules.h).
const CompanyRules<OutputRule>& outputRules();

// Whether the rule applies to the session's company (FIRMA).
bool outputRule(OutputRule rule);

}  // namespace zolt::core
