// substitute_test.cpp - '&' references in paths and command texts.
#include "zolt/core/platform/values/substitute.h"

#include <gtest/gtest.h>

namespace zolt::platform {
namespace {

// A reference is '&' followed by letters, digits and underscores, matched case-insensitively; one
// '.' right after the name ends it and is dropped. Only character and memo values replace it;
// unknown names, other types and a '&' not followed by a name stay as written, and replaced text
// is not scanned again, so "&amp" yields "&DBFVAR".
TEST(Substitute, Cases) {
  Variables vars;
  vars.assign("DBFVAR", Value::character("C:\\ZOLT\\DBF"));
  vars.assign("dbf2var", Value::character("C:\\ST1"));
  vars.assign("EMPTY", Value::character(""));
  vars.assign("NUM", Value::number(5));
  vars.assign("AMP", Value::character("&DBFVAR"));
  vars.assign("NOTE", Value::memo("m"));
  vars.assign("SKL_AKI1", Value::character("s_s1_3"));
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&dbfvar\\fakture", "C:\\ZOLT\\DBF\\fakture"},
      {"&DBFVAR.\\fakture", "C:\\ZOLT\\DBF\\fakture"},    // "." ends the name and is consumed
      {"&dbfvar.dbf", "C:\\ZOLT\\DBFdbf"},
      {"&dbf2var\\setup", "C:\\ST1\\setup"},               // digits belong to the name
      {"&DBF2VAR\\SETnew.dbf", "C:\\ST1\\SETnew.dbf"},
      {"x&EMPTY.y", "xy"},
      {"&unknown\\a", "&unknown\\a"},                      // unknown: as it stands
      {"&unknown.\\a", "&unknown.\\a"},
      {"&num\\a", "&num\\a"},                              // not text: as it stands
      {"& dbfvar", "& dbfvar"},
      {"a&", "a&"},
      {"&&dbfvar", "&C:\\ZOLT\\DBF"},
      {"&amp", "&DBFVAR"},                                 // one pass only
      {"&dbfvar&dbf2var", "C:\\ZOLT\\DBFC:\\ST1"},
      {"copy &dbfvar\\a.dbf &dbf2var\\b.dbf", "copy C:\\ZOLT\\DBF\\a.dbf C:\\ST1\\b.dbf"},
      {"&note", "m"},
      {"&dbfvar\\&skl_aki1", "C:\\ZOLT\\DBF\\s_s1_3"},
      {"no refs", "no refs"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(substitute(c.text, vars), c.expected) << c.text;
}

TEST(Substitute, ProgramWideRegistry) {
  // The overload without a registry reads the program-wide variables(), so the test releases its
  // name afterwards to leave that registry as it found it.
  variables().assign("SUBST_T", Value::character("X"));
  EXPECT_EQ(substitute("&subst_t\\y"), "X\\y");
  variables().release("SUBST_T");
}

}  // namespace
}  // namespace zolt::platform
