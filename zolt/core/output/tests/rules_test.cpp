// rules_test.cpp - the output routines' company-name table: which behaviours
// each licensee's name switches on.
#include <gtest/gtest.h>

#include <vector>

#include "zolt/core/output/rules.h"

namespace zolt::core {
namespace {

TEST(OutputCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    std::vector<OutputRule> holding;
  };
  const Case cases[] = {
      {"VELKORA d.o.o.", {OutputRule::PoleNameAsWritten}},
      {"Velkora", {OutputRule::PoleNameAsWritten}},
      {"VELKOR", {}},
      {"JADRAN", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(outputRules().holding({c.firma, ""}), c.holding) << c.firma;
}

}  // namespace
}  // namespace zolt::core
