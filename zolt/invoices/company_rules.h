// company_rules.h - the company-name rules of the invoice routines in one
// table: a company whose name (trimmed; upper-cased where the row says so)
// begins with a prefix gets the behaviour the row switches on.
//
// Add a behaviour by adding its value to CompanyRule and its rows to
// kCompanyRules; callers ask companyRule(rule) (the session's FIRMA) or
// companyRule(rule, name).
#pragma once
#include <span>
#include <string_view>

namespace zolt::invoices {

enum class CompanyRule {
  // --- entry and posting ---
  StationCounters,     // DOK_RBR in the station's folder (DBF2VAR)
  GroupRecapItem,      // the menu offers "KVAM rekapit."
  OrderFromSelection,  // a new invoice's order reference is the partner's selection field
  WholesaleOnly,       // invoices only on a wholesale warehouse
  JournalAtPurchase,   // wholesale journal rows carry the purchase price in CIJENA
  RetailAsTransfer,    // a retail invoice books "STORNO - prijenos u veleprod." in the trade book
  // --- print layouts ---
};

struct CompanyRuleRow {
  std::string_view prefix;
  bool upperCase;  // the name is upper-cased before the comparison
  CompanyRule rule;
};

inline constexpr CompanyRuleRow kCompanyRules[] = {
    {"STROJAMATIK", true, CompanyRule::StationCounters},
    {"KVAM", true, CompanyRule::GroupRecapItem},
    {"KVO", false, CompanyRule::OrderFromSelection},
    {"LORENI", true, CompanyRule::WholesaleOnly},
    {"7K", false, CompanyRule::JournalAtPurchase},
    {"MIRK", false, CompanyRule::RetailAsTransfer},
    // --- print layouts ---
};

// Whether the rule applies to the company named `firma`.
bool companyRule(CompanyRule rule, std::string_view firma);
// The same for the session's company (FIRMA).
bool companyRule(CompanyRule rule);

}  // namespace zolt::invoices
