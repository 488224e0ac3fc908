// rules.cpp - the rows of the warehouse routines' company-name rules.
#include "zolt/warehouse/rules.h"

#include <string>

namespace zolt::warehouse {

// The rows are built once, on the first call, and every later caller reads the same table. A rule
// may appear in several rows, one per company name, as AnySourceContinues does. ZOO KUTA and
// VELKORA each switch on more than one rule.
const core::CompanyRules<CompanyRule>& companyRules() {
  static const core::CompanyRules<CompanyRule> rules = {
      {CompanyRule::NoPriceLevelling, {"MIRK"}},
      {CompanyRule::WeightInSelection, kWeightCompanyName},
      {CompanyRule::PurchaseRowsByLevel, {"YXI"}},
      {CompanyRule::TerminalExport, {"ZOO KUTA"}},
      {CompanyRule::SharedCount, {"VELKORA"}},
      {CompanyRule::TerminalImport, {"ZOO KUTA"}},
      {CompanyRule::RecapitulationByKind, {"TAGRON"}},
      {CompanyRule::AnySourceContinues, {"LORENI"}},
      {CompanyRule::AnySourceContinues, {"ZOO KUTA"}},
      {CompanyRule::AnySourceContinues, {"UZMA"}},
      {CompanyRule::AnySourceContinues, {"BELOMIRAN"}},
      {CompanyRule::AnySourceContinues, {"TRGOVINA \"DUX\""}},
      {CompanyRule::AnySourceContinues, {"Trgova\x9Fki obrt DUX", core::NameCase::AsWritten}},  // CP852
      {CompanyRule::AnySourceContinuesSecondBuild, {"TRGOVINA"}},
      {CompanyRule::AnyTransferWarehouses, {"LORENI"}},
      {CompanyRule::ScannerTransfers, {"VELKORA"}},
      {CompanyRule::RetailTransferNote, {"VELKORA"}},
      {CompanyRule::SignedTransferNote, {"RIKO"}},
  };
  return rules;
}

bool companyRule(CompanyRule rule, std::string_view firma) {
  // The name goes to the engine with an empty second member, so the check runs on `firma` rather
  // than on the session's company.
  return companyRules().holds(rule, {std::string(firma), {}});
}

// Without a name, the engine's own one-argument check is asked; the header ties it to FIRMA.
bool companyRule(CompanyRule rule) { return companyRules().holds(rule); }

}  // namespace zolt::warehouse
