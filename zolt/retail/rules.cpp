// rules.cpp - the rows of the till's company-name rules.
#include "zolt/retail/rules.h"

namespace zolt::retail {

namespace {

using core::NameCase;
using core::NameSource;

// The rows sit in a function-local static, so they are built on first use and the rows that
// addCompanyRule appends stay for every later lookup.
core::CompanyRules<CompanyRule>& rules() {
  static core::CompanyRules<CompanyRule> rows = {
      {CompanyRule::NoDrawerKey, {"TIRO"}},
      {CompanyRule::QuantityInCardForm, {"DOLVIN"}},
      {CompanyRule::LoyaltyLineCode, {"ZELENA KRUSKA", NameCase::Upper, 0, NameSource::Licence}},
      {CompanyRule::NarrowLayout6, {"MERATI"}},
      {CompanyRule::GuardedReports, {"VELKORA"}},
  };
  return rows;
}

}  // namespace

const core::CompanyRules<CompanyRule>& companyRules() { return rules(); }

bool companyRule(CompanyRule rule, std::string_view firma, std::string_view licence) {
  // Tests the names passed in, not the till's own FIRMA and LICENCE.
  return rules().holds(rule, {std::string(firma), std::string(licence)});
}

bool companyRule(CompanyRule rule) { return rules().holds(rule); }

void addCompanyRule(CompanyRuleRow row) {
  // asWritten chooses NameCase::AsWritten over Upper, and licence matches the prefix against
  // LICENCE instead of FIRMA.
  rules().add(row.rule, {row.prefix, row.asWritten ? NameCase::AsWritten : NameCase::Upper, 0,
                         row.licence ? NameSource::Licence : NameSource::Company});
}

}  // namespace zolt::retail
