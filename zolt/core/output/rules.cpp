// rules.cpp - the rows of the output routines' company-name rules.
#include "zolt/core/output/rules.h"

namespace zolt::core {

const CompanyRules<OutputRule>& outputRules() {
  static const CompanyRules<OutputRule> rules = {
      {OutputRule::PoleNameAsWritten, {"VELKORA"}},
  };
  return rules;
}

bool outputRule(OutputRule rule) { return outputRules().holds(rule); }

}  // namespace zolt::core
