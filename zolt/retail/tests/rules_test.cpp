// rules_test.cpp - the till's company-name table: which behaviours each
// company and licensee name switches on.
#include <gtest/gtest.h>

#include <vector>

#include "zolt/retail/rules.h"

namespace zolt::retail {
namespace {

TEST(TillCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    const char* licence;
    std::vector<CompanyRule> holding;
  };
  const Case cases[] = {
      {"Tiro d.o.o.", "", {CompanyRule::NoDrawerKey}},
      {"DOLVIN TRADE", "Zelena kruska", {CompanyRule::QuantityInCardForm, CompanyRule::LoyaltyLineCode}},
      {"ZELENA KRUSKA", "JADRAN", {}},  // a licensee's rule reads the licence only
      {"JADRAN", "MERATI", {}},         // a company's rule reads the company only
      {" merati", "", {CompanyRule::NarrowLayout6}},
      {"JADRAN TRGOVINA", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(companyRules().holding({c.firma, c.licence}), c.holding) << c.firma << "/" << c.licence;
}

}  // namespace
}  // namespace zolt::retail
