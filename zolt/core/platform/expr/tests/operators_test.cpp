// operators_test.cpp - arithmetic, text and date operators, precedence,
// comparisons under exact on and off, logic, names and type errors.
#include <gtest/gtest.h>

#include <string>

#include "zolt/core/platform/expr/tests/test_resolver.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::expr {
namespace {

using testing::show;
using testing::Case;
using testing::TestResolver;

// Runs every case through evaluate() with the given resolver and compares the show() text. The
// EXPECT form keeps going after a mismatch, and the streamed expression text names the case that
// failed.
void expectAll(const Resolver& r, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(show(evaluate(c.text, r)), c.expected) << c.text;
}

TEST(ExprOperators, ArithmeticAndPrecedence) {
  // Declared before any setting changes, so the guard spans every change this test makes.
  RuntimeSettingsGuard keep;
  // With two places, 10/4 shows as 2.50 and 2^10 as 1024.00, while integer sums and products stay
  // bare.
  runtimeSettings().decimals = 2;
  expectAll(emptyResolver(), {
      {"1+2*3", "7"},          {"(1+2)*3", "9"},        {"10-2-3", "5"},
      {"2**3**2", "64.00"},       {"2^10", "1024.00"},     {"-2**2", "4.00"},
      {"-3+5", "2"},           {"+4", "4"},             {"--4", "4"},
      {"10/4", "2.50"},        {"10%3", "1"},           {"-7%3", "-1"},
      {"7/0", "0.00"},         {"7%0", "0"},            {"0**-1", "0.00"},
      {"2*3.5", "7.0"},        {"1.25*1.25", "1.5625"}, {"1.5+2.25", "3.75"},
      {"1+2=3", ".T."},        {"2*3>5 .AND. 1<2", ".T."},
  });
  // The same division now shows four places, so the width of a quotient follows the setting.
  runtimeSettings().decimals = 4;
  EXPECT_EQ(show(evaluate("10/4")), "2.5000");
}

// + joins texts as they are. - moves the left text's trailing blanks to the end of the result: 'ab
// '-'cd' is "abcd" plus two blanks. A number added to a date counts days in either order. A date
// minus a date gives the day difference, and a fractional day (+0.9) does not move the date.
TEST(ExprOperators, TextAndDateArithmetic) {
  TestResolver r;
  // PRAZNO is the empty date (day 0). NAZIV ends in blanks so that - has blanks to move.
  r.field("DATUM", Value::date(dates::fromYmd(2024, 1, 31)))
      .field("PRAZNO", Value::date(0))
      .field("NAZIV", Value::character("ABC   "));
  expectAll(r, {
      {"'ab '+'cd'", "ab cd"},
      {"'ab  '-'cd'", "abcd  "},
      {"NAZIV-'X'", "ABCX   "},
      {"'   '-'x'", "x   "},
      {"''-''", ""},
      {"DATUM+1", "20240201"},
      {"1+DATUM", "20240201"},
      {"DATUM-31", "20231231"},
      {"DATUM-STOD('20240101')", "30"},
      {"STOD('20240101')-DATUM", "-30"},
      {"PRAZNO+1", "        "},  // the empty date stays empty
      {"DTOS(DATUM+0.9)", "20240131"},
  });
}

// With exact off, = compares only as far as the right operand's length, so 'ABC'='AB' and 'ABC'=''
// are true. With exact on, only trailing blanks are ignored. == never ignores blanks. !=, <> and #
// are the negation of =, and <= follows = as well. $ tests containment, and the empty text is
// contained in any text.
TEST(ExprOperators, ComparisonFollowsTheExactSetting) {
  // Expected truth of each expression, first with exact off and then with it on.
  struct Cmp {
    const char* text;
    bool exactOff, exactOn;
  };
  const Cmp cases[] = {
      {"'ABC'='AB'", true, false},    {"'AB'='ABC'", false, false},   {"'ABC'=''", true, false},
      {"'AB '='AB'", true, true},     {"'AB'='AB '", true, true},     {"'ABC'=='AB'", false, false},
      {"'AB '=='AB'", false, false},  {"'AB'=='AB'", true, true},     {"'ABC'!='AB'", false, true},
      {"'ABC'<>'AB'", false, true},   {"'ABC'#'AB'", false, true},    {"'ABD'>'ABC'", true, true},
      {"'AB'<'ABC'", true, true},     {"'ABC'<='AB'", true, false},   {"'ABC'>='AB'", true, true},
      {"'B'$'ABC'", true, true},      {"'X'$'ABC'", false, false},    {"''$'ABC'", true, true},
      {"1=1.0", true, true},          {"2>10", false, false},         {".T.=.T.", true, true},
      {"STOD('20240102')>STOD('20240101')", true, true},
  };
  RuntimeSettingsGuard keep;
  // Each case is evaluated twice, with exact switched before each evaluation.
  for (const Cmp& c : cases) {
    runtimeSettings().exact = false;
    EXPECT_EQ(show(evaluate(c.text)), c.exactOff ? ".T." : ".F.") << c.text << " (exact off)";
    runtimeSettings().exact = true;
    EXPECT_EQ(show(evaluate(c.text)), c.exactOn ? ".T." : ".F.") << c.text << " (exact on)";
  }
}

// .NOT. 1=2 giving .T. shows that .NOT. applies to the whole comparison, not to 1. The NEPOSTOJI
// and .T. .OR. 1 cases would fail on an undefined name or a non-logical operand if their right
// side were evaluated.
TEST(ExprOperators, LogicShortCircuitsAndBindsBelowComparison) {
  expectAll(emptyResolver(), {
      {".T. .AND. .F.", ".F."},
      {".F. .OR. .T.", ".T."},
      {"!.T.", ".F."},
      {".NOT. 1=2", ".T."},
      {"!1=1 .OR. .T.", ".T."},
      {".T. .OR. .F. .AND. .F.", ".T."},  // .AND. binds tighter
      {".F. .AND. NEPOSTOJI", ".F."},     // right side never evaluated
      {".T. .OR. 1", ".T."},
  });
}

// The error text must contain the failing sub-expression in double quotes. For nested calls it is
// the innermost failing part, and for an unknown name it is the name alone.
TEST(ExprOperators, TypeErrorsNameTheOffendingText) {
  TestResolver r;
  r.field("DATUM", Value::date(dates::fromYmd(2024, 1, 31))).field("KOL", Value::number(3, 10, 2));
  const Case cases[] = {
      {"1+'a'", "1+'a'"},
      {"'a'*2", "'a'*2"},
      {"DATUM+DATUM", "DATUM+DATUM"},
      {"'x'-1", "'x'-1"},
      {"-'x'", "-'x'"},
      {"!KOL", "!KOL"},
      {".T. .AND. KOL", ".T. .AND. KOL"},
      {"1<'a'", "1<'a'"},
      {"'a'$1", "'a'$1"},
      {"IIF(KOL, 1, 2)", "IIF(KOL, 1, 2)"},
      {"ALLTRIM(KOL)", "ALLTRIM(KOL)"},
      {"UPPER(ALLTRIM(1+'a'))", "1+'a'"},  // the innermost failure is reported
      {"NEPOSTOJI+1", "NEPOSTOJI"},
      {"'k'+STR('a')", "STR('a')"},   // texts appended in place report like any other
      {"'k'+DTOS(KOL)", "DTOS(KOL)"},
      {"'k'+DTOS(NEPOSTOJI)", "NEPOSTOJI"},
  };
  for (const Case& c : cases) {
    const Value v = evaluate(c.text, r);
    ASSERT_TRUE(v.isError()) << c.text;
    // The search string wraps the expected text in quote characters, matching how the message
    // quotes it.
    EXPECT_NE(v.text().find(std::string("\"") + c.expected + "\""), std::string::npos) << c.text << " -> " << v.text();
  }
  // The one-argument evaluate() has no fields. The message names the kind of error and the
  // operator.
  EXPECT_NE(evaluate("1+'a'").text().find("Argument error: +"), std::string::npos);
  EXPECT_NE(evaluate("NEPOSTOJI").text().find("Variable does not exist"), std::string::npos);
}

// An unqualified name prefers a current-area field over a variable of the same name. M-> and
// MEMVAR-> force the variable, and FIELD-> and _FIELD-> force the current-area field. Aliases and
// names match in any case, with blanks allowed around ->. M_TECAJ carries four decimals, so 7.5*2
// shows as 15.0000.
TEST(ExprNames, FieldsVariablesAndAliases) {
  TestResolver r;
  r.field("NAZIV", Value::character("field"))
      .field("ZAPIS", "NAZIV1", Value::character("line"))
      .var("NAZIV", Value::character("variable"))
      .var("M_TECAJ", Value::number(7.5, -1, 4));
  expectAll(r, {
      {"NAZIV", "field"},          // a field of the current area hides a variable
      {"M->NAZIV", "variable"},
      {"MEMVAR->naziv", "variable"},
      {"FIELD->NAZIV", "field"},
      {"_FIELD->NAZIV", "field"},
      {"zapis->naziv1", "line"},
      {"ZAPIS -> NAZIV1", "line"},
      {"m_tecaj*2", "15.0000"},
  });
  // Each reference must fail and be named in the error as written. NAZIV exists only in the
  // current area, not under ZAPIS. M_TECAJ is only a variable. NAZIV1 is only a field of ZAPIS, so
  // the plain name and M->NAZIV1 both miss.
  for (const char* missing : {"ZAPIS->NAZIV", "FIELD->M_TECAJ", "OTHER->NAZIV1", "NAZIV1", "M->NAZIV1"}) {
    const Value v = evaluate(missing, r);
    ASSERT_TRUE(v.isError()) << missing;
    EXPECT_NE(v.text().find(missing), std::string::npos) << v.text();
  }
}

// A compiled expression resolves its fields through fieldSlot() on the first evaluation and reuses
// those slots on later evaluations with the same resolver. The slotLookups counter makes this
// visible.
TEST(ExprNames, FieldSlotsAreBoundOncePerResolver) {
  TestResolver r;
  r.field("DATUM", Value::date(dates::fromYmd(2024, 5, 6))).field("BR_DOK", Value::number(12, 6, 0));
  const Expression e = Expression::compile("DTOS(DATUM)+STR(BR_DOK,6)+DTOS(DATUM)");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(show(e.evaluate(r)), "20240506    1220240506");
  // The count after the first evaluation is the baseline, and no further look-ups should follow on
  // this resolver.
  const int afterFirst = r.slotLookups;
  EXPECT_GT(afterFirst, 0);
  // set() replaces the value in place, so the slot numbers bound above still point at the same
  // fields.
  r.set("BR_DOK", Value::number(99, 6, 0));  // next record
  EXPECT_EQ(show(e.evaluate(r)), "20240506    9920240506");
  EXPECT_EQ(r.slotLookups, afterFirst);

  TestResolver other;
  other.field("BR_DOK", Value::number(1, 6, 0)).field("DATUM", Value::date(dates::fromYmd(2023, 1, 2)));
  // other lists BR_DOK and DATUM in the reverse order. The correct text here shows the slots were
  // resolved again rather than reused from r.
  EXPECT_EQ(show(e.evaluate(other)), "20230102     120230102");  // other slots: bound again
  EXPECT_EQ(show(e.evaluate(r)), "20240506    9920240506");
  const int beforeUnbind = r.slotLookups;
  // After unbind() the next evaluation must look the fields up again, which raises the counter.
  e.unbind();
  e.evaluate(r);
  EXPECT_GT(r.slotLookups, beforeUnbind);

  // A moved expression keeps working (the tree does not point into the text).
  Expression moved = Expression::compile("ALLTRIM(STR(BR_DOK))+'x'");
  Expression target = std::move(moved);
  EXPECT_EQ(show(target.evaluate(r)), "99x");
}

TEST(ExprNames, WorkAreaStateFunctions) {
  TestResolver r;
  r.recnoValue = 17;
  r.deletedFlag = true;
  r.foundFlag = true;
  expectAll(r, {{"RECNO()", "17"}, {"DELETED()", ".T."}, {"EOF()", ".F."}, {"BOF()", ".F."}, {"FOUND()", ".T."}});
}

}  // namespace
}  // namespace zolt::platform::expr
