// company_rules.cpp - the look-up over the company-name rules.
#include "zolt/invoices/company_rules.h"

#include <string>

#include "zolt/core/util.h"

namespace zolt::invoices {

bool companyRule(CompanyRule rule, std::string_view firma) {
  const std::string trimmed = core::trim(firma);
  const std::string upper = core::upper(trimmed);
  for (const CompanyRuleRow& r : kCompanyRules) {
    if (r.rule != rule) continue;
    const std::string& name = r.upperCase ? upper : trimmed;
    if (name.size() >= r.at && name.compare(r.at, r.prefix.size(), r.prefix) == 0) return true;
  }
  return false;
}

bool companyRule(CompanyRule rule) { return companyRule(rule, core::varText("FIRMA")); }

}  // namespace zolt::invoices
