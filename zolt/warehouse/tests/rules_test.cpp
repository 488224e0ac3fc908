// rules_test.cpp - the warehouse routines' company-name table: which
// behaviours each licensee's name switches on.
#include <gtest/gtest.h>

#include <vector>

#include "zolt/warehouse/rules.h"

namespace zolt::warehouse::testing {
namespace {

// Each row pairs a company name with the exact rules it should switch on. The near-miss rows
// ("MIR", "ARMONIKA", "XYXI", a name with a letter dropped) expect nothing, so a name only a
// little shorter or different from a recognised one turns no rule on.
TEST(WarehouseCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    // EXPECT_EQ compares vectors element by element, so the rules must be listed in the same order
    // that holding() returns them.
    std::vector<CompanyRule> holding;
  };
  const Case cases[] = {
      {"MIRKO d.o.o.", {CompanyRule::NoPriceLevelling}},
      {" mirk", {CompanyRule::NoPriceLevelling}},  // trimmed, upper-cased
      {"MIR", {}},
      {"Armonikas d.o.o.", {CompanyRule::WeightInSelection}},
      {"ARMONIKA", {}},
      {"YXI d.o.o.", {CompanyRule::PurchaseRowsByLevel}},
      {"XYXI", {}},
      {"Velkora d.d.", {CompanyRule::SharedCount, CompanyRule::ScannerTransfers, CompanyRule::RetailTransferNote}},
      {"VELKOR", {}},
      {"ZOO KUTA j.d.o.o.", {CompanyRule::TerminalExport, CompanyRule::TerminalImport, CompanyRule::AnySourceContinues}},
      {"ZOO KUT", {}},
      {"TAGRON d.d.", {CompanyRule::RecapitulationByKind}},
      {"TAGRO", {}},
      {"JADRAN", {}},
  };
  // The company name is streamed into the failure message so that a failing row names its company.
  for (const Case& c : cases) EXPECT_EQ(companyRules().holding({c.firma, ""}), c.holding) << c.firma;
}

}  // namespace
}  // namespace zolt::warehouse::testing
