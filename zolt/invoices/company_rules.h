// company_rules.h - the company-name rules of the invoice routines in one
// table: a company whose name (trimmed; upper-cased where the row says so)
// holds a text at a place (its beginning, unless the row says otherwise) gets
// the behaviour the row switches on.
//
// Add a behaviour by adding its value to CompanyRule and its rows to the
// table in company_rules.cpp; callers ask companyRule(rule) (the session's
// FIRMA) or companyRule(rule, name).
#pragma once
#include <string_view>

#include "zolt/core/company_rules.h"

namespace zolt::invoices {

enum class CompanyRule {
  // --- entry and posting ---
  StationCounters,     // DOK_RBR in the station's folder (DBF2VAR): the service row
  GroupRecapItem,      // the menu offers "KVAM rekapit."
  WholesaleOnly,       // invoices only on a wholesale warehouse
  JournalAtPurchase,   // wholesale journal rows carry the purchase price in CIJENA
  RetailAsTransfer,    // a retail invoice books "STORNO - prijenos u veleprod." in the trade book
  // --- print layouts ---
  NoFormLine,          // no "Obrazac: R2" line in the head
  RqtHead,             // layout 2: number above the form row, date beside the partner block
  SevantHead,          // layout 2: delivery-note head, no VAT column, no net block, no words
  RetailPriceColumns,  // retail invoices ("MAL..." kinds) print prices and amounts with VAT
  BarCodeHeading,      // the name heading says "Naziv i bar code"
  RuleOf131,           // layout 2: the rule is 131 characters
  NetNumberHead,       // layout 2: the number printed with the station and partner code
  PaymentReference,    // layout 2: "Kod uplate koristite poziv na broj: " after the due date
};

// The rows, on the shared engine (zolt/core/company_rules.h).
const core::CompanyRules<CompanyRule>& companyRules();

// Whether the rule applies to the company named `firma`.
bool companyRule(CompanyRule rule, std::string_view firma);
// The same for the session's company (FIRMA).
bool companyRule(CompanyRule rule);

}  // namespace zolt::invoices
