// value_test.cpp - Value construction, EMPTY() and the xBase comparison rules.
#include "zolt/core/platform/values/value.h"

#include <gtest/gtest.h>

namespace zolt::platform {
namespace {

// Shorthand that keeps the case tables narrow.
Value C(const char* s) { return Value::character(s); }

// One text comparison: both operands, the operator, the exact switch and the expected truth value.
struct TextCase {
  const char* left;
  const char* right;
  CompareOp op;
  bool exact;
  bool expected;
};

// Traced: "ABC" = "ABC  " with exact off matches three bytes, then the right side's excess is
// blanks, so equal; "ABCD" = "AB  " differs at the third byte, C against a blank, so unequal. "Z"
// < "\xAC" holds because bytes compare unsigned.
TEST(ValueCompare, TextsFollowTheExactSwitch) {
  using enum CompareOp;
  const TextCase cases[] = {
      // "=" with exact off: left begins with right.
      {"ABCD", "AB", Equal, false, true},
      {"AB", "ABCD", Equal, false, false},
      {"ABCD", "", Equal, false, true},
      {"", "", Equal, false, true},
      {"", "A", Equal, false, false},
      {"ABC", "ABC  ", Equal, false, true},   // right's blanks past the left's end ignored
      {"ABCD", "AB  ", Equal, false, false},  // ... but not blanks the left has no match for
      {"ABC", "   ", Equal, false, false},    // a blank-padded empty field is no wildcard
      {"AB", "AB C", Equal, false, false},
      {"ABCD", "AC", Equal, false, false},
      // "=" with exact on: trailing blanks of both ignored, otherwise equal.
      {"ABCD", "AB", Equal, true, false},
      {"AB  ", "AB", Equal, true, true},
      {"AB", "AB  ", Equal, true, true},
      // "==" is byte-exact whatever the switch.
      {"ABCD", "AB", ExactEqual, false, false},
      {"AB ", "AB", ExactEqual, false, false},
      {"AB", "AB", ExactEqual, false, true},
      {"ABCD", "", ExactEqual, false, false},
      // "!=" is the negation of "=".
      {"ABCD", "AB", NotEqual, false, false},
      {"ABCD", "AB", NotEqual, true, true},
      {"AB", "ABCD", NotEqual, false, true},
      // Ordering: bytes unsigned; a prefix match counts as equal with exact off.
      {"ABC", "ABD", Less, false, true},
      {"ABD", "ABC", Greater, false, true},
      {"ABCD", "AB", Greater, false, false},
      {"ABCD", "AB", GreaterEqual, false, true},
      {"ABCD", "AB", LessEqual, false, true},
      {"ABCD", "AB", Greater, true, true},
      {"AB", "ABCD", Less, false, true},
      {"Z", "\xAC", Less, false, true},  // code page 852 letter above ASCII
      {"AB ", "AB", LessEqual, true, true},
      {"AB\x01", "AB", Greater, true, true},
      {"AB", "AB  ", GreaterEqual, false, true},
      {"AB", "AB  ", Less, false, false},
  };
  for (const auto& c : cases) {
    // compare returns a truth value and an error flag; on error the truth value is false.
    const CompareResult r = compare(C(c.left), C(c.right), c.op, c.exact);
    // Two texts never raise the error flag, whatever the operator.
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.value, c.expected) << '"' << c.left << "\" op " << static_cast<int>(c.op) << " \"" << c.right
                                   << "\" exact=" << c.exact;
  }
}

// Memo and character values both count as text, so the prefix rule of "=" applies across them.
TEST(ValueCompare, MemoComparesAsText) {
  EXPECT_TRUE(compare(Value::memo("ABC"), C("AB"), CompareOp::Equal, false).value);
  EXPECT_FALSE(compare(Value::memo("ABC"), C("AB"), CompareOp::Equal, false).error);
}

// Numbers compare by value whatever their width and decimals, dates by day number with day 0 below
// any other, logicals with false below true, and NIL equals only NIL.
TEST(ValueCompare, NumbersDatesLogicalsByValue) {
  using enum CompareOp;
  struct Case {
    Value l, r;
    CompareOp op;
    bool expected;
  } cases[] = {
      {Value::number(1.5, 5, 1), Value::number(1.5), Equal, true},
      {Value::number(1.5), Value::number(2), Less, true},
      {Value::number(-3), Value::number(2), GreaterEqual, false},
      {Value::number(2), Value::number(2), NotEqual, false},
      {Value::date(2451545), Value::date(2451546), Less, true},
      {Value::date(0), Value::date(2451546), Less, true},
      {Value::date(2451545), Value::date(2451545), ExactEqual, true},
      {Value::logical(true), Value::logical(false), Greater, true},
      {Value::logical(true), Value::logical(true), Equal, true},
      {Value(), Value(), Equal, true},
      {Value(), Value::number(0), NotEqual, true},
  };
  for (const auto& c : cases) {
    const CompareResult r = compare(c.l, c.r, c.op, false);
    EXPECT_FALSE(r.error) << c.l.typeLetter() << c.r.typeLetter();
    EXPECT_EQ(r.value, c.expected) << c.l.typeLetter() << " op " << static_cast<int>(c.op);
  }
}

// Different types, an ordering with NIL, or any error operand set the error flag, even when both
// operands are the same error.
TEST(ValueCompare, MixedTypesAreErrors) {
  using enum CompareOp;
  struct Case {
    Value l, r;
    CompareOp op;
  } cases[] = {
      {C("1"), Value::number(1), Equal},
      {Value::number(1), Value::date(1), Less},
      {Value::logical(true), C("T"), NotEqual},
      {Value(), Value::number(1), Less},
      {Value::error("x"), Value::error("x"), Equal},
  };
  for (const auto& c : cases) EXPECT_TRUE(compare(c.l, c.r, c.op, false).error);
}

// EMPTY() counts text of only spaces, tabs, CR and LF as empty, as well as zero numbers, day 0 and
// false; an error value is never empty.
TEST(Value, TypeLettersAndEmpty) {
  struct Case {
    Value v;
    char letter;
    bool empty;
  } cases[] = {
      {Value(), 'U', true},
      {C(""), 'C', true},
      {C(" \t\r\n"), 'C', true},
      {C(" x"), 'C', false},
      {Value::memo(""), 'M', true},
      {Value::number(0, 10, 2), 'N', true},
      {Value::number(-0.01), 'N', false},
      {Value::date(0), 'D', true},
      {Value::date(2451545), 'D', false},
      {Value::logical(false), 'L', true},
      {Value::logical(true), 'L', false},
      {Value::error("bad"), 'E', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.typeLetter(), c.letter);
    EXPECT_EQ(c.v.empty(), c.empty) << c.letter << " '" << c.v.text() << "'";
  }
}

// Accessors for another type give zero, empty or false instead of converting, so the text "12" has
// num() 0; a number built without a width reports -1.
TEST(Value, AccessorsAreNeutralForOtherTypes) {
  const Value t = C("12");
  EXPECT_EQ(t.num(), 0.0);
  EXPECT_EQ(t.day(), 0);
  EXPECT_FALSE(t.flag());
  EXPECT_EQ(Value::number(3).text(), "");
  const Value n = Value::number(1.5, 12, 2);
  EXPECT_EQ(n.width(), 12);
  EXPECT_EQ(n.decimals(), 2);
  EXPECT_EQ(Value::number(1.5).width(), -1);
}

TEST(RuntimeSettings, GuardRestoresOnScopeExit) {
  // Copy taken before the guard exists, to check that changes made while it lives are undone when
  // it leaves scope.
  const RuntimeSettings before = runtimeSettings();
  {
    RuntimeSettingsGuard guard;
    runtimeSettings().exact = true;
    runtimeSettings().decimals = 4;
  }
  EXPECT_EQ(runtimeSettings().exact, before.exact);
  EXPECT_EQ(runtimeSettings().decimals, before.decimals);
}

}  // namespace
}  // namespace zolt::platform
