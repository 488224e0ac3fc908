// company_rules.h - the company-name rules that documents of several kinds
// read (invoices, delivery notes, offers), on the shared engine
// (zolt/core/company_rules.h): each row in one place.
#pragma once
#include <string_view>

#include "zolt/core/company_rules.h"

namespace zolt::documents {

enum class CompanyRule {
  OrderFromSelection,  // a new document's order reference is the partner's selection field ("KVO")
  NarrowAmounts,       // narrower amount pictures and rules in layout 1 ("KOLNIK-OS D&B")
  WeightTotal,         // an offer's print adds the lines' weight ("ARMONIKAS", as the cards keep it)
};

const core::CompanyRules<CompanyRule>& companyRules();

// Whether the rule applies to the company named `firma`.
bool companyRule(CompanyRule rule, std::string_view firma);
// The same for the session's company (FIRMA).
bool companyRule(CompanyRule rule);

}  // namespace zolt::documents
