// codes_test.cpp - scale and shelf codes by company, and the program's
// company-name rows on the till's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kasaw/codes.h"
#include "zolt/retail/rules.h"

namespace zolt::kasaw {
namespace {

TEST(ScaleCodes, KonvsifDropsLeadingZerosAndCheckDigit) {
  EXPECT_EQ(KONVSIF("0000000123456"), "12345");
  EXPECT_EQ(KONVSIF("0000000000000"), "");
  EXPECT_EQ(KONVSIF("7"), "");
  EXPECT_EQ(KONVSIF("3850001"), "385000");
}

TEST(ScaleCodes, TypedCodeByCompany) {
  registerCompanyRules();
  struct Case {
    const char* firma;
    const char* typed;
    const char* code;
    double quantity;
  };
  const Case cases[] = {
      {"VELKORA d.o.o.", "0000000123456", "12345", 1},
      {"VELKORA d.o.o.", "0000001234567", "0000001234567", 1},  // six zeros: an ordinary code
      {"KALIMVERO", "2001234012507", "1234", 1.25},
      {"Kalimvero obrt", "2001234012507", "1234", 1.25},        // upper-cased before comparing
      {"KALIMVERO", "20012340125", "20012340125", 1},            // 11 characters: looked up as typed
      {"KALIMVERO", "3001234012507", "3001234012507", 1},
      {"Trgovina Belvan", "2700042025003", "42", 2.5},
      {"TRGOVINA BELVAN", "2700042002503", "2700042002503", 1},  // compared as written
      {"Trgovina Belvan", "2701042002503", "2701042002503", 1},
      {"DRUGA FIRMA", "0000000123456", "0000000123456", 1},
      {"DRUGA FIRMA", "2001234012507", "2001234012507", 1},
  };
  for (const Case& c : cases) {
    std::string code = c.typed;
    double quantity = 1;
    convertCode(code, quantity, c.firma);
    EXPECT_EQ(code, c.code) << c.firma << " " << c.typed;
    EXPECT_DOUBLE_EQ(quantity, c.quantity) << c.firma << " " << c.typed;
  }
}

// Each company name of the program's branches holds exactly its rows, beside
// the landed till's (VELKORA's report password); names are compared
// upper-cased except "Trgovina Belvan", which is matched as written.
TEST(ScaleCodes, ProgramRowsOnTheTillRules) {
  registerCompanyRules();
  registerCompanyRules();  // once, however often called
  using retail::CompanyRule;
  using Rules = std::vector<CompanyRule>;
  struct Case {
    const char* firma;
    Rules rules;
  };
  const Case cases[] = {
      {"TIRO trgovina", {CompanyRule::NoDrawerKey}},
      {"Tiro d.o.o.", {CompanyRule::NoDrawerKey}},
      {"VELKORA d.o.o.", {CompanyRule::GuardedReports, CompanyRule::WeighingCode}},
      {"KALIMVERO", {CompanyRule::ShelfCodeLong}},
      {"Kalimvero obrt", {CompanyRule::ShelfCodeLong}},
      {"Trgovina Belvan", {CompanyRule::ShelfCodeShort}},
      {"TRGOVINA BELVAN", {}},
      {"MUROLEK d.o.o.", {CompanyRule::UpKeyMasterOnly}},
      {"Murolek", {CompanyRule::UpKeyMasterOnly}},
      {"DRUGA FIRMA", {}},
      {"ZATIRO", {}},  // the name must begin with it
  };
  for (const Case& c : cases) {
    Rules held = retail::companyRules().holding({c.firma, ""});
    std::sort(held.begin(), held.end());
    Rules want = c.rules;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(held, want) << c.firma;
  }
  EXPECT_TRUE(retail::companyRule(CompanyRule::UpKeyMasterOnly, "MUROLEK d.o.o.", ""));
  EXPECT_FALSE(retail::companyRule(CompanyRule::UpKeyMasterOnly, "VELKORA", ""));
  EXPECT_TRUE(retail::companyRule(CompanyRule::NoDrawerKey, "TIRO trgovina", ""));
  EXPECT_FALSE(retail::companyRule(CompanyRule::WeighingCode, "TIRO", ""));
}

}  // namespace
}  // namespace zolt::kasaw
