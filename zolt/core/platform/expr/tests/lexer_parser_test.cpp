// lexer_parser_test.cpp - literals, syntax errors, nesting limits and the
// name rules of function calls.
#include <gtest/gtest.h>

#include <string>

#include "zolt/core/platform/expr/tests/test_resolver.h"

namespace zolt::platform::expr {
namespace {

using testing::show;
using testing::Case;
using testing::TestResolver;

// Single quotes, double quotes and brackets all delimit strings, .Y./.N. are logicals, ".5" and
// "5." are numbers, and surrounding blanks are skipped.
TEST(ExprLiterals, EvaluateToTheirValues) {
  const Case cases[] = {
      {"'abc'", "abc"},        {"\"it's\"", "it's"},   {"[say \"hi\"]", "say \"hi\""},
      {"''", ""},              {".T.", ".T."},         {".f.", ".F."},
      {".Y.", ".T."},          {".n.", ".F."},         {"42", "42"},
      {"12.50", "12.50"},      {".5", "0.5"},          {"5.", "5"},
      {"  7  ", "7"},          {"(((3)))", "3"},       {"'a'+[b]+\"c\"", "abc"},
      {"1.AND.2", "ERROR"},  // a number then .AND. on numbers: a type error, not a lexing one
  };
  for (const Case& c : cases) {
    const Value v = evaluate(c.text);
    // "ERROR" marks a case that only has to evaluate to an error value, whatever its text.
    if (std::string(c.expected) == "ERROR") {
      EXPECT_TRUE(v.isError()) << c.text;
    } else {
      EXPECT_EQ(show(v), c.expected) << c.text;
    }
  }
}

// Each text must fail to compile with a "Syntax error" message containing the quoted fragment.
TEST(ExprSyntax, ErrorsNameTheOffendingText) {
  const Case cases[] = {
      {"1 +* 2", "\"*\""},
      {"(1+2", "1+2"},
      {"1+2)", "\")\""},
      {"'abc", "unterminated string"},
      {"SUBSTR('a'", "SUBSTR('a'"},
      {"&macro", "'&' is not allowed"},
      {"'x'+&cVar", "\"&\""},
      {"x := 1", "assignment is not allowed"},
      {"{1,2}", "\"{\""},
      {"FOO(1)", "unknown function \"FOO\""},
      {"SUBSTR('a')", "wrong number of arguments \"SUBSTR('a')\""},
      {"IIF(.T., 1)", "IIF needs 3 arguments"},
      {"ZAPIS->", "incomplete expression"},
      {"M->(1)", "expected a name after \"->\""},
      {"ZAPIS->(1", "incomplete expression"},
      {"ZAPIS->()", "unexpected"},
      {"FIELD->X[1]", "a field has no elements"},
      {"1 2", "unexpected \"2\""},
      {".FOO.", "unexpected '.'"},
      {"12abc", "bad number"},
      {"\xE6IFRA", "unexpected character"},  // a code-page letter is no name character
      {"", "incomplete expression"},
  };
  for (const Case& c : cases) {
    const Expression e = Expression::compile(c.text);
    EXPECT_FALSE(e.ok()) << c.text;
    EXPECT_NE(e.error().find("Syntax error"), std::string::npos) << e.error();
    EXPECT_NE(e.error().find(c.expected), std::string::npos) << c.text << " -> " << e.error();
    // A failed compile evaluates to the same error, never throws.
    const Value v = e.evaluate(emptyResolver());
    EXPECT_TRUE(v.isError());
    EXPECT_EQ(v.text(), e.error());
  }
}

// Stored formulas and settings texts typed by users: the message says where
// the fault is, counted from 1.
TEST(ExprSyntax, ErrorsNameThePosition) {
  // Positions count from 1, and the end of the text is its length plus one: the first text has 26
  // characters, giving 27, and FOO in the third starts at index 19, giving 20.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"medju_rez[7]*(rez_unos/100", "incomplete expression at position 27"},
      {"CHR(27)+'E", "unterminated string at \"'E\" at position 9"},
      {"ROUND(medju_rez[5]*FOO(2),2)", "unknown function \"FOO\" at position 20"},
      {"1 +* 2", "\"*\" at position 4"},
      {"datum >= m_dat_od .and.", "incomplete expression at position 24"},
  };
  for (const auto& c : cases) {
    const Value v = evaluate(c.text);
    ASSERT_TRUE(v.isError()) << c.text;
    EXPECT_NE(v.text().find(c.expected), std::string::npos) << c.text << " -> " << v.text();
  }
}

// Each text reaches a different limit: parentheses and ABS( through expression(), "-" through
// unary(), "!" through notExpr(), and the "+1" chain through the tree-depth check.
TEST(ExprSyntax, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const int n = 20000;
  const std::string cases[] = {
      std::string(n, '(') + "1" + std::string(n, ')'),
      std::string(n, '-') + "1",
      std::string(n, '!') + ".T.",
      [] {
        std::string s = "1";
        for (int i = 0; i < 20000; ++i) s += "+1";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "ABS(";
        return s + "1" + std::string(20000, ')');
      }(),
  };
  for (const std::string& text : cases) {
    const Expression e = Expression::compile(text);
    EXPECT_FALSE(e.ok());
    // Only the first 80 characters are printed on failure, since the messages can be very long.
    EXPECT_NE(e.error().find("nested too deeply"), std::string::npos) << e.error().substr(0, 80);
  }
  // Moderate nesting is fine.
  EXPECT_EQ(show(evaluate(std::string(50, '(') + "1" + std::string(50, ')'))), "1");
  std::string sum = "0";
  for (int i = 0; i < 100; ++i) sum += "+1";
  // A left-deep chain of 100 additions stays under the depth limit.
  EXPECT_EQ(show(evaluate(sum)), "100");
}

// Keywords and function names match in any case, and a function name may be cut down to four or
// more of its letters.
TEST(ExprSyntax, KeywordsAndFunctionNamesAreCaseInsensitiveAndMayBeAbbreviated) {
  const Case cases[] = {
      {".t. .and. .T. .Or. .f.", ".T."},
      {".not. .F.", ".T."},
      {"alltrim('  x  ')", "x"},
      {"ALLT('  x  ')", "x"},
      {"SUBS('abcdef', 2, 3)", "bcd"},
      {"Subst('abcdef', 4)", "def"},
      {"STRZ(7, 3)", "007"},
      {"TRAN(5, '999')", "  5"},
      {"REPL('ab', 2)", "abab"},
      {"VALT(1)", "N"},
      {"IF(.T., 'y', 'n')", "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(evaluate(c.text)), c.expected) << c.text;
  // Shorter than four letters, or longer than the name: not a function.
  EXPECT_FALSE(Expression::compile("SUB('abc', 1)").ok());
  EXPECT_FALSE(Expression::compile("SUBSTRING('abc', 1)").ok());
}

// "[" after a name is a subscript and elsewhere quotes a string, so "[x]+[y]" is "xy". Index 4 of
// three elements is an error that quotes the expression.
TEST(ExprSyntax, BracketIsASubscriptAfterANameAndAStringElsewhere) {
  TestResolver r;
  r.array("MEDJU_REZ", {Value::number(10), Value::number(20), Value::number(30)});
  EXPECT_EQ(show(evaluate("medju_rez[2]", r)), "20");
  EXPECT_EQ(show(evaluate("medju_rez[1+2]*2", r)), "60");
  EXPECT_EQ(show(evaluate("M->medju_rez[1]", r)), "10");
  EXPECT_EQ(show(evaluate("[x]+[y]", r)), "xy");
  const Value out = evaluate("medju_rez[4]", r);
  ASSERT_TRUE(out.isError());
  EXPECT_NE(out.text().find("medju_rez[4]"), std::string::npos) << out.text();
  EXPECT_TRUE(evaluate("medju_rez['a']", r).isError());
}

// Inside ZAPIS->( ) a name is first ZAPIS's field and otherwise a variable. KOLICINA is 3 there
// and 99 only through M->, and M_POPUST has no field, so the variable's 2 gives 5.
TEST(ExprSyntax, AliasWithAParenthesisedExpressionReadsItsNamesFromThatArea) {
  TestResolver r;
  r.field("NAZIV1", Value::character("current "))
      .field("ZAPIS", "NAZIV1", Value::character("Kava 250g "))
      .field("ZAPIS", "KOLICINA", Value::number(3))
      .field("SKL", "NAZIV1", Value::character("Mlijeko "))
      .var("M_POPUST", Value::number(2))
      .var("KOLICINA", Value::number(99));
  const Case cases[] = {
      {"ZAPIS->(TRIM(NAZIV1))", "Kava 250g"},
      {"zapis->(KOLICINA * 2)", "6"},
      {"ZAPIS->(KOLICINA + M_POPUST)", "5"},              // no such field: the variable
      {"ZAPIS->(M->KOLICINA)", "99"},                     // M-> stays a variable
      {"ZAPIS->(SKL->NAZIV1 + NAZIV1)", "Mlijeko Kava 250g "},
      {"ZAPIS->(SKL->(TRIM(NAZIV1))) + '|' + TRIM(NAZIV1)", "Mlijeko|current"},
      {"ZAPIS->(FIELD->NAZIV1)", "Kava 250g "},
      {"ZAPIS->NAZIV1 + NAZIV1", "Kava 250g current "},   // the alias ends with its parenthesis
      {"ZAPIS->(IIF(KOLICINA > 1, 'više', 'jedan'))", "više"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(evaluate(c.text, r)), c.expected) << c.text;
  // A name that is neither a field of the area nor a variable is an error naming it.
  const Value v = evaluate("ZAPIS->(CIJENA)", r);
  ASSERT_TRUE(v.isError());
  EXPECT_NE(v.text().find("CIJENA"), std::string::npos) << v.text();
}

}  // namespace
}  // namespace zolt::platform::expr
