// rules.cpp - the table of company-name rules.
#include "zolt/retail/rules.h"

#include <vector>

#include "zolt/core/util.h"

namespace zolt::retail {

namespace {

std::vector<CompanyRuleRow>& rules() {
  static std::vector<CompanyRuleRow> rows = {
      {CompanyRule::NoDrawerKey, "TIRO", false},
      {CompanyRule::QuantityInCardForm, "DOLVIN", false},
      {CompanyRule::LoyaltyLineCode, "ZELENA KRUSKA", true},
      {CompanyRule::NarrowLayout6, "MERATI", false},
  };
  return rows;
}

}  // namespace

bool companyRule(CompanyRule rule, std::string_view firma, std::string_view licence) {
  for (const CompanyRuleRow& r : rules()) {
    if (r.rule != rule) continue;
    const std::string name = core::upper(core::trim(r.licence ? licence : firma));
    if (name.compare(0, r.prefix.size(), r.prefix) == 0) return true;
  }
  return false;
}

bool companyRule(CompanyRule rule) {
  return companyRule(rule, core::varText("FIRMA"), core::varText("LICENCE"));
}

void addCompanyRule(CompanyRuleRow row) { rules().push_back(std::move(row)); }

}  // namespace zolt::retail
