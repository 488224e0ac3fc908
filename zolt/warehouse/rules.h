// rules.h - the company-name rules of the warehouse routines, in one table:
// a company whose trimmed, upper-cased name begins with a given text gets the
// behaviour the row switches on. The line editor asks them too.
#pragma once
#include <string_view>

#include "zolt/core/company_rules.h"

namespace zolt::warehouse {

// The company whose cards carry a weight in their selection field; the
// documents' weight total reads the same name.
inline constexpr core::NameRule kWeightCompanyName{"ARMONIKAS"};

enum class CompanyRule {
  NoPriceLevelling,     // a card's price change is not levelled (SKL_NVII, SKL_NVI3, SKL_NVI2 return at once)
  WeightInSelection,    // the card's selection field holds a weight: 10 digits, "Težina:" beside it
  PurchaseRowsByLevel,  // a card's purchase prices, costs and margin only for operators of level 1 or 2
  TerminalExport,       // the selection menu writes the hand-held terminal's file of the selected cards
  SharedCount,          // one stocktaking count table in the company folder, counted into by every station
  TerminalImport,       // the stocktaking menu reads the hand-held terminal's counts
  RecapitulationByKind, // "Liste" offers the recapitulation by document kind instead of the consignment list
  AnySourceContinues,   // a transfer begun from another warehouse may be continued from the active one
  AnySourceContinuesSecondBuild,  // the same, asked only by the second build's SKL_MPAV
  AnyTransferWarehouses,  // the transfer take-over may pick any source and any target
  ScannerTransfers,     // the transfer menu shows "Preuzimanje iz SCANPAL-a"
  RetailTransferNote,   // the transfer note shows retail prices only
  SignedTransferNote,   // the transfer note ends with "PREDAO:" / "PRIMIO:" instead of the footer
};

// The rows, on the shared engine (zolt/core/company_rules.h).
const core::CompanyRules<CompanyRule>& companyRules();

// Whether the rule applies to the company named `firma`.
bool companyRule(CompanyRule rule, std::string_view firma);
// The same for the session's company (FIRMA).
bool companyRule(CompanyRule rule);

}  // namespace zolt::warehouse
