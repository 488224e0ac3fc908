// rules_test.cpp - the service routines' company-name table and the folder
// and field it selects.
#include <gtest/gtest.h>

#include <vector>

#include "zolt/service/rules.h"

namespace zolt::service {
namespace {

// Name matching ignores case and leading blanks but needs the whole name: the form missing its
// last letter holds no rule and falls back to DBFVAR.
TEST(ServiceCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    std::vector<CompanyRule> holding;
    const char* counterFolder;
    bool salespersonExtra;
  };
  const Case cases[] = {
      {"STROJAMATIK d.o.o.", {CompanyRule::StationCounters}, "DBF2VAR", false},
      {"  Strojamatik", {CompanyRule::StationCounters}, "DBF2VAR", false},
      {"STROJAMATI", {}, "DBFVAR", false},
      {"Modrik d.o.o.", {CompanyRule::SalespersonExtra}, "DBFVAR", true},
      {"JADRAN", {}, "DBFVAR", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(companyRules().holding({c.firma, ""}), c.holding) << c.firma;
    // The result is the name of one of the settings variables the fixture sets, not a folder path.
    EXPECT_EQ(counterFolder(c.firma), c.counterFolder) << c.firma;
    EXPECT_EQ(salespersonExtra(c.firma), c.salespersonExtra) << c.firma;
  }
}

}  // namespace
}  // namespace zolt::service
