// rules.h - the company-name rules of the till, in one table: which branch a
// company's name selects. The name is FIRMA or LICENCE as each rule says;
// the point-of-sale program adds its own rows with addCompanyRule.
#pragma once
#include <string>
#include <string_view>

#include "zolt/core/company_rules.h"

namespace zolt::retail {

enum class CompanyRule {
  NoDrawerKey,        // "TIRO": no F8 drawer key in the till menu and the receipt screen
  QuantityInCardForm, // "DOLVIN": the quick card form asks a quantity instead of the packaging fee
  LoyaltyLineCode,    // "ZELENA KRUSKA" (licence): every line gets the loyalty member's code
  NarrowLayout6,      // "MERATI": layout 6 with 35-character rules and a short total label
  GuardedReports,     // "VELKORA": the sales statistics and past takings ask the report password
  // Rows the cash-register program adds (its own customers):
  WeighingCode,       // "VELKORA": a code beginning "0000000" is a scale's code (KONVSIF)
  ShelfCodeLong,      // "KALIMVERO": a shelf code "2" + code(6) + quantity(5)
  ShelfCodeShort,     // "Trgovina Belvan" (as written): a shelf code "2700" + code(3) + quantity(5)
  UpKeyMasterOnly,    // "MUROLEK": Up in the receipt lines only at operator level "1"
};

// True when the rule applies to the company: FIRMA (or LICENCE, for the
// licensee rules) begins with the rule's name, compared in upper case.
bool companyRule(CompanyRule rule);
bool companyRule(CompanyRule rule, std::string_view firma, std::string_view licence);

// The name prefix that selects a rule, and whether it is matched against the licence.
struct CompanyRuleRow {
  CompanyRule rule;
  std::string prefix;
  bool licence = false;
  bool asWritten = false;  // compared as the company wrote its name, not upper-cased
};
void addCompanyRule(CompanyRuleRow row);

// The rows, on the shared engine (zolt/core/company_rules.h).
const core::CompanyRules<CompanyRule>& companyRules();

}  // namespace zolt::retail
