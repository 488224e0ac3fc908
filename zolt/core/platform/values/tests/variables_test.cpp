// variables_test.cpp - public/private visibility, arrays, release, listing.
#include "zolt/core/platform/values/variables.h"

#include <gtest/gtest.h>

namespace zolt::platform {
namespace {

// Returns "<absent>" when find sees no plain value, so a missing variable fails differently from
// an empty text.
std::string textOf(const Variables& vars, std::string_view name) {
  const Value* v = vars.find(name);
  return v ? v->text() : "<absent>";
}

// variableKey trims blanks, uppercases and keeps ten characters, so "set_godina_x" becomes
// "SET_GODINA" and any longer name with the same first ten finds that entry.
TEST(Variables, NamesAreCaseInsensitiveAndSignificantToTen) {
  EXPECT_EQ(variableKey(" dbfVar "), "DBFVAR");
  EXPECT_EQ(variableKey("set_godina_x"), "SET_GODINA");
  Variables vars;
  vars.assign("DbfVar", Value::character("C:\\DATA"));
  EXPECT_EQ(textOf(vars, "DBFVAR"), "C:\\DATA");
  EXPECT_EQ(textOf(vars, "dbfvar"), "C:\\DATA");
  vars.assign("SET_GODINA", Value::number(2026));
  EXPECT_EQ(vars.find("set_godina_longer")->num(), 2026);
  EXPECT_EQ(vars.find("nope"), nullptr);
}

// declarePublic creates a false logical and returns true only for a new name; declaring again
// returns false and keeps the current value.
TEST(Variables, PublicsDeclaredFalseAndKeptOnRedeclare) {
  Variables vars;
  EXPECT_TRUE(vars.declarePublic("FIRMA"));
  ASSERT_NE(vars.find("FIRMA"), nullptr);
  EXPECT_TRUE(vars.find("FIRMA")->isLogical());
  EXPECT_FALSE(vars.find("FIRMA")->flag());
  vars.assign("FIRMA", Value::character("PROBA"));
  EXPECT_FALSE(vars.declarePublic("firma"));
  EXPECT_EQ(textOf(vars, "FIRMA"), "PROBA");
  EXPECT_TRUE(vars.isPublic("FIRMA"));
}

// Each PrivateScope is one routine level: privates declared in it and variables first created by
// assignment in it go when it ends, callees see and change the callers' privates, publics declared
// inside survive, and the hidden public X shows again once no scope is left.
TEST(Variables, PrivateHidesOuterUntilTheRoutineReturns) {
  Variables vars;
  vars.declarePublic("X", Value::character("public"));
  {
    Variables::PrivateScope outer(vars);
    vars.declarePrivate("X", Value::character("outer"));
    vars.assign("NEW1", Value::character("created by assignment"));
    EXPECT_EQ(textOf(vars, "X"), "outer");
    EXPECT_FALSE(vars.isPublic("X"));
    {
      Variables::PrivateScope inner(vars);
      EXPECT_EQ(textOf(vars, "X"), "outer");  // callers' privates are visible
      vars.assign("X", Value::character("changed by callee"));
      vars.declarePrivate("Y", Value::number(1));
      vars.declarePublic("P", Value::character("made inside"));
      EXPECT_EQ(vars.depth(), 2);
    }
    EXPECT_EQ(textOf(vars, "X"), "changed by callee");
    EXPECT_FALSE(vars.exists("Y"));
    EXPECT_EQ(textOf(vars, "P"), "made inside");  // publics outlive the routine
    EXPECT_TRUE(vars.exists("NEW1"));
  }
  EXPECT_EQ(vars.depth(), 0);
  EXPECT_EQ(textOf(vars, "X"), "public");
  EXPECT_FALSE(vars.exists("NEW1"));
  EXPECT_TRUE(vars.exists("P"));
}

// declarePublic reports success though the private Z keeps hiding the new public; each release
// removes the visible one, first the private, then the public, then fails.
TEST(Variables, PublicDeclaredUnderAPrivateStaysHidden) {
  Variables vars;
  Variables::PrivateScope scope(vars);
  vars.declarePrivate("Z", Value::number(1));
  EXPECT_TRUE(vars.declarePublic("Z", Value::number(2)));
  EXPECT_EQ(vars.find("Z")->num(), 1);
  EXPECT_TRUE(vars.release("Z"));
  EXPECT_EQ(vars.find("Z")->num(), 2);
  EXPECT_TRUE(vars.release("Z"));
  EXPECT_FALSE(vars.release("Z"));
}

TEST(Variables, AssignmentOutsideRoutinesCreatesPublic) {
  Variables vars;
  vars.assign("A", Value::number(5));
  EXPECT_TRUE(vars.isPublic("A"));
}

// Elements are numbered from 1 to the declared size; unassigned ones read as NIL, out-of-range
// reads and writes fail, and find skips arrays because they are no plain value.
TEST(Variables, Arrays) {
  Variables vars;
  Variables::PrivateScope scope(vars);
  vars.declareArray("MEDJU_REZ", 3);
  EXPECT_TRUE(vars.isArray("medju_rez"));
  EXPECT_EQ(vars.arraySize("MEDJU_REZ"), 3u);
  EXPECT_EQ(vars.find("MEDJU_REZ"), nullptr);  // not a plain value
  EXPECT_TRUE(vars.assignElement("medju_rez", 1, Value::number(10.5)));
  EXPECT_TRUE(vars.assignElement("MEDJU_REZ", 3, Value::character("c")));
  Value out;
  struct Case {
    int index;
    bool ok;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(vars.element("MEDJU_REZ", c.index, out), c.ok) << c.index;
  ASSERT_TRUE(vars.element("MEDJU_REZ", 1, out));
  EXPECT_EQ(out.num(), 10.5);
  ASSERT_TRUE(vars.element("MEDJU_REZ", 2, out));
  EXPECT_TRUE(out.isNil());
  EXPECT_FALSE(vars.assignElement("MEDJU_REZ", 4, Value()));
  EXPECT_FALSE(vars.element("NOARRAY", 1, out));
  vars.assign("MEDJU_REZ", Value::number(1));  // a plain value replaces the array
  EXPECT_FALSE(vars.isArray("MEDJU_REZ"));
  EXPECT_EQ(vars.find("MEDJU_REZ")->num(), 1);
}

// names lists by case-insensitive prefix; namesLike sorts its result, so "*1" yields SLIKA1 before
// ZAGFAK1 though ZAGFAK1 was assigned first.
TEST(Variables, ListingByPrefixAndMask) {
  Variables vars;
  for (const char* n : {"ZAGFAK1", "ZAGFAK2", "ZAGPRE1", "ZAG", "FIRMA", "SLIKA", "SLIKA1"})
    vars.assign(n, Value::logical(true));
  EXPECT_EQ(vars.names("zagfak"), (std::vector<std::string>{"ZAGFAK1", "ZAGFAK2"}));
  EXPECT_EQ(vars.names("ZAG").size(), 4u);
  EXPECT_EQ(vars.names().size(), 7u);
  EXPECT_EQ(vars.namesLike("SLIKA?"), (std::vector<std::string>{"SLIKA1"}));
  EXPECT_EQ(vars.namesLike("*1"), (std::vector<std::string>{"SLIKA1", "ZAGFAK1", "ZAGPRE1"}));

  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } masks[] = {{"ZAGFAK1", "zag*", true},  {"ZAGFAK1", "*FAK*", true}, {"ZAGFAK1", "Z?GFAK1", true},
               {"ZAGFAK1", "ZAG", false},  {"ZAG", "ZAG*", true},      {"ZAGFAK1", "", true},
               {"AB", "A*B*", true},       {"AB", "A?B", false},       {"AXXB", "A*B", true}};
  // Letter case aside, '*' matches any run and '?' exactly one character, the mask must cover the
  // whole name, as "ZAG" against ZAGFAK1 fails, and an empty mask matches everything.
  for (const auto& m : masks) EXPECT_EQ(matchesMask(m.name, m.mask), m.match) << m.name << " / " << m.mask;
}

// releasePrivates with a mask drops only matching privates and with none drops them all, leaving
// publics; clear removes publics too.
TEST(Variables, ReleasePrivatesLikeMaskAndClear) {
  Variables vars;
  vars.declarePublic("KEEP");
  Variables::PrivateScope scope(vars);
  vars.declarePrivate("TMP1");
  vars.declarePrivate("TMP2");
  vars.declarePrivate("OTHER");
  vars.releasePrivates("TMP*");
  EXPECT_FALSE(vars.exists("TMP1"));
  EXPECT_FALSE(vars.exists("TMP2"));
  EXPECT_TRUE(vars.exists("OTHER"));
  vars.releasePrivates();
  EXPECT_FALSE(vars.exists("OTHER"));
  EXPECT_TRUE(vars.exists("KEEP"));
  vars.clear();
  EXPECT_FALSE(vars.exists("KEEP"));
}

// Declaring the same private again at one level resets it to NIL instead of stacking a copy, so
// one release removes the name entirely.
TEST(Variables, RedeclaredPrivateAtSameLevelIsReset) {
  Variables vars;
  Variables::PrivateScope scope(vars);
  vars.declarePrivate("P", Value::number(1));
  vars.declarePrivate("P");
  ASSERT_NE(vars.find("P"), nullptr);
  EXPECT_TRUE(vars.find("P")->isNil());
  EXPECT_TRUE(vars.release("P"));
  EXPECT_FALSE(vars.exists("P"));
}

}  // namespace
}  // namespace zolt::platform
