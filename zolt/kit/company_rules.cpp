// company_rules.cpp - the rows of the documents' company-name rules.
#include "zolt/kit/company_rules.h"

#include <string>

#include "zolt/warehouse/rules.h"

namespace zolt::documents {

using core::NameCase;

// The rule rows are a function-local static, built once on the first call and shared by both
// companyRule overloads.
const core::CompanyRules<CompanyRule>& companyRules() {
  static const core::CompanyRules<CompanyRule> rules = {
      {CompanyRule::OrderFromSelection, {"KVO", NameCase::AsWritten}},
      {CompanyRule::NarrowAmounts, {"KOLNIK-OS D&B"}},
      {CompanyRule::WeightTotal, warehouse::kWeightCompanyName},
  };
  return rules;
}

// The given name is passed to the engine with its second field empty, so only the name decides the
// match.
bool companyRule(CompanyRule rule, std::string_view firma) {
  return companyRules().holds(rule, {std::string(firma), {}});
}

bool companyRule(CompanyRule rule) { return companyRules().holds(rule); }

}  // namespace zolt::documents
