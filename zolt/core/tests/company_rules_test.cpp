// company_rules_test.cpp - the company-name rule engine: how a row matches a
// name (prefix, case, place, company or licence), a table with several rows
// per behaviour, rows added at run time and the session's names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zolt/core/company_rules.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

TEST(CompanyRuleEngine, ARowHoldsWhenTheNameHoldsItsTextAtItsPlace) {
  struct Case {
    NameRule rule;
    const char* company;
    const char* licence;
    bool holds;
  };
  const std::string yellow = t852("ŽUTA"), yellowHouse = t852("žuta kuća");
  const Case cases[] = {
      {{"KVAM"}, "KVAM d.d.", "", true},
      {{"KVAM"}, "Kvam d.d.", "", true},                 // upper-cased before the comparison
      {{"KVAM"}, "   kvam", "", true},                   // leading blanks trimmed
      {{"KVAM"}, "KVA", "", false},                      // shorter than the text
      {{"KVAM"}, "X KVAM", "", false},                   // elsewhere than at the beginning
      {{"KVAM"}, "", "KVAM", false},                     // the company's name, not the licence
      {{"KVO", NameCase::AsWritten}, "KVO TRADE", "", true},
      {{"KVO", NameCase::AsWritten}, "Kvo trade", "", false},  // compared as written
      {{"KVO", NameCase::AsWritten}, "  KVO", "", true},
      {{"RQT", NameCase::Upper, 1}, "ARQT d.o.o.", "", true},
      {{"RQT", NameCase::Upper, 1}, " arqt", "", true},  // the place counts in the trimmed name
      {{"RQT", NameCase::Upper, 1}, "RQT", "", false},
      {{"RQT", NameCase::Upper, 1}, "A", "", false},
      {{"RQT", NameCase::Upper, 9}, "AB", "", false},    // a place beyond the name
      {{"ZELENA KRUSKA", NameCase::Upper, 0, NameSource::Licence}, "X", "Zelena kruska d.o.o.", true},
      {{"ZELENA KRUSKA", NameCase::Upper, 0, NameSource::Licence}, "ZELENA KRUSKA", "", false},
      {{yellow}, yellowHouse.c_str(), "", true},  // CP852 letters upper-cased too
  };
  for (const Case& c : cases)
    EXPECT_EQ(nameHolds(c.rule, {c.company, c.licence}), c.holds)
        << c.rule.text << " at " << c.rule.at << ": '" << c.company << "' / '" << c.licence << "'";
}

enum class Rule { A, B, C };

TEST(CompanyRuleEngine, ATableHoldsABehaviourForAnyOfItsRowsAndNamesEachOnce) {
  CompanyRules<Rule> rules = {
      {Rule::B, {"BETA"}},
      {Rule::A, {"ALFA"}},
      {Rule::A, {"BE"}},  // a second name for A
      {Rule::C, {"ALFA", NameCase::AsWritten}},
  };
  struct Case {
    const char* company;
    std::vector<Rule> holding;
  };
  const Case cases[] = {
      {"BETA d.o.o.", {Rule::B, Rule::A}},  // in row order
      {"ALFA", {Rule::A, Rule::C}},
      {"alfa", {Rule::A}},
      {"BE", {Rule::A}},
      {"GAMA", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules.holding({c.company, ""}), c.holding) << c.company;
    for (Rule r : {Rule::A, Rule::B, Rule::C})
      EXPECT_EQ(rules.holds(r, {c.company, ""}), std::find(c.holding.begin(), c.holding.end(), r) != c.holding.end())
          << c.company << " rule " << int(r);
  }
}

TEST(CompanyRuleEngine, ARowAddedAtRunTimeKeepsItsOwnText) {
  CompanyRules<Rule> rules = {{Rule::A, {"ALFA"}}};
  // Short texts (kept inside the string object) and enough rows for the
  // table's storage to grow.
  for (int i = 0; i < 40; ++i) {
    std::string name = "KASA " + std::to_string(i);
    rules.add(Rule::B, {name, NameCase::Upper, 0, NameSource::Licence});
    name.assign(name.size(), '#');  // the caller's string is gone
  }
  EXPECT_TRUE(rules.holds(Rule::B, {"", "Kasa 0 obrt"}));
  EXPECT_TRUE(rules.holds(Rule::B, {"", "KASA 39 d.o.o."}));
  EXPECT_FALSE(rules.holds(Rule::B, {"", "KASA X"}));
  EXPECT_FALSE(rules.holds(Rule::B, {"KASA 1", ""}));  // licence rows
  EXPECT_TRUE(rules.holds(Rule::A, {"ALFA", ""}));
}

TEST(CompanyRuleEngine, TheSessionsCompanyAndLicenceAreRead) {
  const CompanyRules<Rule> rules = {
      {Rule::A, {"ALFA"}},
      {Rule::B, {"BETA", NameCase::Upper, 0, NameSource::Licence}},
  };
  const std::string firma = varText("FIRMA"), licence = varText("LICENCE");
  setVarText("FIRMA", "Alfa d.o.o.");
  setVarText("LICENCE", "BETA");
  EXPECT_TRUE(rules.holds(Rule::A));
  EXPECT_TRUE(rules.holds(Rule::B));
  setVarText("FIRMA", "BETA");
  setVarText("LICENCE", "ALFA");
  EXPECT_FALSE(rules.holds(Rule::A));
  EXPECT_FALSE(rules.holds(Rule::B));
  setVarText("FIRMA", firma);
  setVarText("LICENCE", licence);
}

}  // namespace
}  // namespace zolt::core::testing
