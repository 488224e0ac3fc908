// company_rules.cpp - the rows of the invoice routines' company-name rules.
#include "zolt/invoices/company_rules.h"

#include <string>

#include "zolt/service/rules.h"

namespace zolt::invoices {

using core::NameCase;

// Built once, on the first call, as a function-local static, so every caller shares the same
// table.
const core::CompanyRules<CompanyRule>& companyRules() {
  // Rows that give no NameCase take the engine's default; the 7K and MIRK rows match the name as
  // written, without upper-casing.
  static const core::CompanyRules<CompanyRule> rules = {
      {CompanyRule::StationCounters, service::kStationCountersName},
      {CompanyRule::GroupRecapItem, {"KVAM"}},
      {CompanyRule::WholesaleOnly, {"LORENI"}},
      {CompanyRule::JournalAtPurchase, {"7K", NameCase::AsWritten}},
      {CompanyRule::RetailAsTransfer, {"MIRK", NameCase::AsWritten}},
      // --- print layouts ---
      {CompanyRule::NoFormLine, {"BORNEKS"}},
      {CompanyRule::RqtHead, {"RQT", NameCase::Upper, 1}},
      {CompanyRule::SevantHead, {"SEVANT"}},
      {CompanyRule::RetailPriceColumns, {"TAGRON"}},
      {CompanyRule::BarCodeHeading, {"RIKO"}},
      {CompanyRule::RuleOf131, {"KOLNIKOS"}},
      {CompanyRule::NetNumberHead, {"STROJAMATIK"}},
      {CompanyRule::PaymentReference, {"DRM.-"}},
  };
  return rules;
}

bool companyRule(CompanyRule rule, std::string_view firma) {
  // The name is copied into the engine's key, with its second member left empty.
  return companyRules().holds(rule, {std::string(firma), {}});
}

// Leaves the company name to the engine's one-argument holds, which the header ties to the
// session's FIRMA.
bool companyRule(CompanyRule rule) { return companyRules().holds(rule); }

}  // namespace zolt::invoices
