// functions_test.cpp - the built-in functions with ordinary and edge
// arguments, TRANSFORM pictures, TYPE/VALTYPE and argument errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zolt/core/platform/expr/tests/test_resolver.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::expr {
namespace {

using testing::show;
using testing::Case;
using testing::TestResolver;

// Each test starts from default runtime settings, a four-digit-year format and a fixed today of
// 15.03.2024, so DATE() and date texts stay stable.
class ExprFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    runtimeSettings() = RuntimeSettings{};
    dates::setFormat("dd.mm.yyyy");
    dates::setToday(dates::fromYmd(2024, 3, 15));
    // NAZIV holds code page 852 letters, IZNOS is a 12,2 number, PRAZNO is the empty date (day 0)
    // and TEKST is a memo.
    r.field("DATUM", Value::date(dates::fromYmd(2024, 2, 29)))
        .field("PRAZNO", Value::date(0))
        .field("IZNOS", Value::number(1234.5, 12, 2))
        .field("NAZIV", Value::character(cp::utf8ToCp852("Čaša   ")))
        .field("TEKST", Value::memo("memo text"));
  }
  // Restores the two-digit-year format and clears the fixed today.
  void TearDown() override {
    dates::setToday(0);
    dates::setFormat("dd.mm.yy");
  }
  void expectAll(std::initializer_list<Case> cases) {
    // Cases are written in UTF-8; the evaluator works on code page 852.
    for (const Case& c : cases)
      EXPECT_EQ(show(evaluate(cp::utf8ToCp852(c.text), r)), cp::utf8ToCp852(c.expected)) << c.text;
  }
  RuntimeSettingsGuard keep;
  TestResolver r;
};

// TRIM drops only trailing spaces, like RTRIM; UPPER and LOWER also map code page 852 letters such
// as Č and Š.
TEST_F(ExprFunctions, TrimAndCase) {
  expectAll({
      {"ALLTRIM('  a b  ')", "a b"},  {"TRIM('  a  ')", "  a"},   {"RTRIM('a  ')", "a"},
      {"LTRIM('  a  ')", "a  "},      {"ALLTRIM('   ')", ""},     {"TRIM(TEKST)", "memo text"},
      {"UPPER(NAZIV)", "ČAŠA   "},    {"LOWER('ŠIFRA')", "šifra"}, {"UPPER('abc1')", "ABC1"},
  });
}

// A start of 0 acts as 1, a negative start counts from the end (-2 gives "ef"), and lengths past
// the end are cut; STUFF past the end appends.
TEST_F(ExprFunctions, CuttingWithPositionsPastTheEnds) {
  expectAll({
      {"SUBSTR('abcdef', 2, 3)", "bcd"}, {"SUBSTR('abcdef', 5)", "ef"},   {"SUBSTR('abcdef', 7)", ""},
      {"SUBSTR('abcdef', 5, 10)", "ef"}, {"SUBSTR('abcdef', 0, 2)", "ab"}, {"SUBSTR('abcdef', -2)", "ef"},
      {"SUBSTR('abcdef', -9, 2)", "ab"}, {"SUBSTR('abcdef', 2, 0)", ""},  {"SUBSTR('abcdef', 2, -1)", ""},
      {"SUBSTR('', 1, 1)", ""},          {"LEFT('abc', 2)", "ab"},        {"LEFT('abc', 9)", "abc"},
      {"LEFT('abc', -1)", ""},           {"RIGHT('abc', 2)", "bc"},       {"RIGHT('abc', 9)", "abc"},
      {"RIGHT('abc', -3)", ""},          {"STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
      {"STUFF('abc', 9, 1, 'Z')", "abcZ"},
  });
}

// PADC puts the odd space on the right, so 'ab' in 5 has one space before it and two after.
// Over-long texts are cut to their left part by all three, and non-text values are formatted
// first: PADR(IZNOS, 9, '*') gives "1234.50**".
TEST_F(ExprFunctions, Padding) {
  expectAll({
      {"PADL('ab', 5)", "   ab"},       {"PADR('ab', 5)", "ab   "},        {"PADC('ab', 5)", " ab  "},
      {"PADL('ab', 5, '0')", "000ab"},  {"PADL('abcdef', 3)", "abc"},      {"PADR('abcdef', 3)", "abc"},
      {"PADC('abcdef', 3)", "abc"},     {"PADL('ab', 0)", ""},             {"PADL('ab', -4)", ""},
      {"PADL(42, 5, '0')", "00042"},    {"PADR(IZNOS, 9, '*')", "1234.50**"}, {"PADL(DATUM, 12)", "  29.02.2024"},
      {"PADL(ALLTRIM('  7 '), 20, '0')", "00000000000000000007"},
      {"SPACE(3)+'|'", "   |"},       {"SPACE(-1)", ""},                 {"REPLICATE('ab', 3)", "ababab"},
      {"REPLICATE('x', 0)", ""},
  });
}

// STR defaults to width 10 for a plain number, keeps a field's own 12,2, rounds 2.5 to 3 and fills
// the width with "*" when the digits don't fit. VAL reads a leading number and stops at text. CHR
// wraps modulo 256, so 321 gives "A".
TEST_F(ExprFunctions, NumbersToTextAndBack) {
  expectAll({
      {"STR(12)", "        12"},               {"LEN(STR(12))", "10"},           {"STR(12.5, 6, 2)", " 12.50"},
      {"STR(12.345, 6, 2)", " 12.35"}, {"STR(123456, 4)", "****"},       {"STR(-5, 3)", " -5"},
      {"STR(IZNOS)", "     1234.50"},  {"STR(2.5, 3)", "  3"},           {"LEN(STR(1/3))", "13"},
      {"STRZERO(7, 3)", "007"},        {"STRZERO(-5, 4)", "-005"},       {"STRZERO(12345, 3)", "***"},
      {"STRZERO(3.5, 6, 2)", "003.50"}, {"VAL('12.50')", "12.50"},       {"VAL('  -3')", "-3"},
      {"VAL('abc')", "0"},             {"VAL('')", "0"},                 {"VAL('7 kn')", "7"},
      {"CHR(65)+CHR(27)", "A\x1b"},    {"ASC('A')", "65"},               {"ASC('')", "0"},
      {"ASC(CHR(200))", "200"},        {"CHR(321)", "A"},                {"LEN('Čaša')", "4"},
  });
}

// RAT finds the last match and an empty search text never matches. STRTRAN's fourth argument is
// the first occurrence to replace and its fifth is how many: 'aaaa' from the 2nd for 1 gives
// "abaa".
TEST_F(ExprFunctions, SearchingAndReplacing) {
  expectAll({
      {"AT('b', 'abcb')", "2"},         {"RAT('b', 'abcb')", "4"},           {"AT('x', 'abc')", "0"},
      {"AT('', 'abc')", "0"},           {"STRTRAN('a.b.c', '.')", "abc"},    {"STRTRAN('a.b.c', '.', '--')", "a--b--c"},
      {"STRTRAN('aaaa', 'a', 'b', 2)", "abbb"}, {"STRTRAN('aaaa', 'a', 'b', 2, 1)", "abaa"},
      {"STRTRAN('abc', '', 'x')", "abc"},
  });
}

// The empty date gives eight spaces from DTOS and 0 from YEAR and DOW. With today in 2024,
// two-digit CTOD years up to 59 land in the 2000s and 60 in the 1900s. MOD takes the divisor's
// sign (-7,3 gives 2; 7,-3 gives -2), and MOD by 0 gives 0.
TEST_F(ExprFunctions, DatesAndNumbers) {
  expectAll({
      {"DTOS(DATUM)", "20240229"},         {"DTOC(DATUM)", "29.02.2024"},   {"DTOS(PRAZNO)", "        "},
      {"DTOS(CTOD('01.03.24'))", "20240301"},
      {"DTOS(CTOD('1.3.59'))", "20590301"}, {"DTOS(CTOD('1.3.60'))", "19600301"}, {"EMPTY(CTOD(''))", ".T."},
      {"DTOS(STOD('20231231'))", "20231231"}, {"EMPTY(STOD('2023'))", ".T."}, {"DTOS(DATE())", "20240315"},
      {"YEAR(DATUM)", "2024"},             {"MONTH(DATUM)", "2"},           {"DAY(DATUM)", "29"},
      {"DOW(DATUM)", "5"},                 {"YEAR(PRAZNO)", "0"},           {"DOW(PRAZNO)", "0"},
      {"ROUND(2.675, 2)", "2.68"},         {"ROUND(-2.5, 0)", "-3"},        {"ROUND(1234.5, -2)", "1200"},
      {"INT(-3.7)", "-3"},                 {"INT(3.7)", "3"},               {"ABS(-IZNOS)", "1234.50"},
      {"MIN(3, 2)", "2"},                  {"MAX(3, 2.5)", "3"},            {"MAX(DATUM, PRAZNO)", "20240229"},
      {"MIN('b', 'a')", "a"},              {"MOD(7, 3)", "1"},              {"MOD(-7, 3)", "2"},
      {"MOD(7, -3)", "-2"},                {"MOD(7, 0)", "0"},              {"SQRT(16)", "4.00"},
  });
}

// EMPTY holds for blanks, zero, the empty date, .F. and nil. TYPE gives "U" for an unknown name
// and "UE" when its text fails to compile or evaluate. IIF evaluates only the chosen branch, so
// NEPOSTOJI is never looked up.
TEST_F(ExprFunctions, ValueTests) {
  r.var("M_PRAZNO", Value());
  expectAll({
      {"EMPTY('   ')", ".T."},  {"EMPTY(0)", ".T."},     {"EMPTY(PRAZNO)", ".T."},  {"EMPTY(.F.)", ".T."},
      {"EMPTY(M_PRAZNO)", ".T."}, {"EMPTY('a')", ".F."}, {"EMPTY(IZNOS)", ".F."},
      {"VALTYPE(NAZIV)", "C"},  {"VALTYPE(IZNOS)", "N"}, {"VALTYPE(DATUM)", "D"},   {"VALTYPE(.T.)", "L"},
      {"VALTYPE(TEKST)", "M"},  {"VALTYPE(M_PRAZNO)", "U"}, {"VALTYPE(TEKST+'x')", "C"},
      {"TEKST+DTOS(DATUM)+STR(7, 2)", "memo text20240229 7"},
      {"TYPE('IZNOS')", "N"},   {"TYPE('NAZIV+\"x\"')", "C"}, {"TYPE('NEPOSTOJI')", "U"},
      {"TYPE('1+')", "UE"},     {"TYPE('1+\"a\"')", "UE"}, {"TYPE([TYPE('DATUM')])", "C"},
      {"IIF(IZNOS > 1000, 'big', 'small')", "big"}, {"IIF(.F., NEPOSTOJI, 'lazy')", "lazy"},
  });
}

// Without @R, "!" upper-cases one character and "X" keeps it, and '99-99' over '123456' gives
// "12-45", where the literal replaces the "3". Numbers too wide for the picture turn into "*" but
// keep the point. @Z blanks a zero, @E swaps comma and point, and @B aligns left.
TEST_F(ExprFunctions, TransformPictures) {
  expectAll({
      {"TRANSFORM('abc', '@!')", "ABC"},
      {"TRANSFORM('čaša', '@!')", "ČAŠA"},
      {"TRANSFORM('abcd', '!!X')", "ABc"},
      {"TRANSFORM('123456', '99-99')", "12-45"},
      {"TRANSFORM(1234.5, '999,999.99')", "  1,234.50"},
      {"TRANSFORM(34.5, '999,999.99')", "     34.50"},
      {"TRANSFORM(1234567.891, '999,999,999.99')", "  1,234,567.89"},
      {"TRANSFORM(-1234.5, '999,999.99')", " -1,234.50"},
      {"TRANSFORM(-34.5, '999,999.99')", "    -34.50"},
      {"TRANSFORM(1234567, '999,999.99')", "*******.**"},
      {"TRANSFORM(-123, '999')", "***"},
      {"TRANSFORM(0, '@Z 999,999.99')", "          "},
      {"TRANSFORM(5, '@Z 999.99')", "  5.00"},
      {"TRANSFORM(1234.5, '@E 999,999.99')", "  1.234,50"},
      {"TRANSFORM(12.5, '@B 9999.99')", "12.50  "},
      {"TRANSFORM(0.5, '9.99')", "0.50"},
      {"TRANSFORM(12.50, '99 999 999.99')", "        12.50"},
      {"TRANSFORM(IZNOS, '')", "     1234.50"},
      {"TRANSFORM(0, '@Z')", "          "},
      {"TRANSFORM(DATUM, '@D')", "29.02.2024"},
      {"TRANSFORM(.T., 'Y')", "Y"},
      {"TRANSFORM(.F., '')", "F"},
  });
  // @R puts a text's template literals between its characters; without it a
  // literal takes the place of the character there. Numbers place their
  // digits around literals either way.
  expectAll({
      {"TRANSFORM('5558978532', '@R (999)999-9999')", "(555)897-8532"},
      {"TRANSFORM('5558978532', '(999)999-9999')", "(558)785-2   "},
      {"TRANSFORM('3850123', '@R 999 9999')", "385 0123"},
      {"TRANSFORM('ab', '@R XX-XX')", "ab-  "},
      {"TRANSFORM('abcdef', '@R! XX/XX')", "AB/CD"},
      {"TRANSFORM('abc', '@R')", "abc"},
      {"TRANSFORM(12.5, '@R 99999.99 kn')", "   12.50 kn"},
      {"TRANSFORM(1234567, '@R 999-9999')", "123-4567"},
      {"TRANSFORM(1234.5, '@RE 999,999.99')", "  1.234,50"},
  });
  // The same picture engine is public for forms and reports.
  EXPECT_EQ(transform(Value::number(999999999.99), "999,999,999.99"), "999,999,999.99");
}

// Each message must carry "Argument error: " with the function name and also the whole expression
// text.
TEST_F(ExprFunctions, ArgumentErrorsNameTheCall) {
  const Case cases[] = {
      {"SUBSTR(1, 2)", "SUBSTR"},   {"LEFT('a', 'b')", "LEFT"},     {"STR('1')", "STR"},
      {"VAL(1)", "VAL"},            {"DTOS('20240101')", "DTOS"},   {"CTOD(1)", "CTOD"},
      {"YEAR(1)", "YEAR"},          {"ROUND('1', 2)", "ROUND"},     {"MIN(1, 'a')", "MIN"},
      {"PADL(.T., 3)", "PADL"},     {"TRANSFORM(1, 2)", "TRANSFORM"}, {"LEN(5)", "LEN"},
      {"CHR('A')", "CHR"},          {"UPPER(DATUM)", "UPPER"},
  };
  for (const Case& c : cases) {
    const Value v = evaluate(c.text, r);
    ASSERT_TRUE(v.isError()) << c.text;
    EXPECT_NE(v.text().find(std::string("Argument error: ") + c.expected), std::string::npos) << v.text();
    EXPECT_NE(v.text().find(c.text), std::string::npos) << v.text();
  }
}

TEST_F(ExprFunctions, NumbersThatAreNotFiniteAreHandled) {
  // A variable may hold NaN or infinity (read from elsewhere); no cast may overflow.
  r.var("M_NAN", Value::number(std::nan(""))).var("M_INF", Value::number(HUGE_VAL));
  r.array("NIZ", {Value::number(1)});
  expectAll({
      {"LEN(CHR(M_NAN))", "1"},  {"ASC(CHR(M_INF))", "0"},       {"SUBSTR('abc', M_NAN)", "abc"},
      {"STR(M_NAN, 3)", "***"},  {"STR(M_INF, 3)", "***"},       {"LEFT('abc', M_INF)", "abc"},
      {"SPACE(M_NAN)", ""},      {"INT(M_NAN)", "0"},            {"EMPTY(STOD('20240101')+M_NAN)", ".T."},
      {"TRANSFORM(M_INF, '999.99')", "***.**"}, {"M_INF*0", "0"},
  });
  // A NaN subscript must be an error rather than any element.
  EXPECT_TRUE(evaluate("NIZ[M_NAN]", r).isError());
}

TEST_F(ExprFunctions, HugeTextsAreRefusedNotBuilt) {
  // Each text would need more than 1<<20 characters; e.g. SPACE(1048570)+STR(1, 10) is 1048580
  // characters, 4 over 1048576.
  for (const char* text : {"REPLICATE(REPLICATE('x', 1000000), 1000000)", "STRTRAN(SPACE(1000000), ' ', SPACE(1000))",
                           "SPACE(1000000)+SPACE(1000000)", "SPACE(1048570)+STR(1, 10)"}) {
    const Value v = evaluate(text, r);
    ASSERT_TRUE(v.isError()) << text;
    EXPECT_NE(v.text().find("String overflow"), std::string::npos) << v.text();
  }
  // A single SPACE with a huge count is clamped and succeeds instead of failing.
  EXPECT_EQ(evaluate("LEN(SPACE(1000000000000))").num(), 1 << 20);  // clamped to the longest text
}

}  // namespace
}  // namespace zolt::platform::expr
