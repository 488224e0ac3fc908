// value.h - the dynamic value of the text-mode runtime.
//
// Every routine, stored expression and table field passes data as a Value:
// character bytes (code page 852, never re-encoded), a number with its
// display width and decimals, a date as a Julian day number, a logical, a
// memo (long text), nil, or an error produced by the expression evaluator.
//
// Comparison follows the xBase rules (see compare()):
//   - "="  with exact comparison off: true when the left text begins with the
//          right one; blanks of the right side beyond the left's length are
//          ignored ("ABC" = "ABC  "); an empty right side matches everything.
//          With exact on: equal once trailing blanks of both are ignored.
//   - "==" always exact (byte-equal, same length).
//   - "!=" / "<>" / "#": the negation of "=".
//   - "<", ">", "<=", ">=" on texts: byte compare (unsigned) over the shorter
//     length, then the longer is greater unless its excess is blanks; with
//     exact off a left text that begins with the right one compares equal,
//     as "=" does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::platform {

enum class ValueType : std::uint8_t { Nil, Character, Number, Date, Logical, Memo, Error };

// Julian day number; 0 is the empty date. 2000-01-01 is 2451545.
using DayNumber = std::int32_t;

class Value {
 public:
  Value() = default;  // nil

  static Value character(std::string bytes);
  static Value memo(std::string bytes);
  // width/decimals < 0: "computed" number, displayed with the STR() defaults.
  static Value number(double v, int width = -1, int decimals = -1);
  static Value date(DayNumber day);  // 0 = empty date
  static Value logical(bool b);
  // An error carries a message naming the offending text.
  static Value error(std::string message);

  ValueType type() const { return type_; }
  bool isNil() const { return type_ == ValueType::Nil; }
  bool isText() const { return type_ == ValueType::Character || type_ == ValueType::Memo; }
  bool isNumber() const { return type_ == ValueType::Number; }
  bool isDate() const { return type_ == ValueType::Date; }
  bool isLogical() const { return type_ == ValueType::Logical; }
  bool isError() const { return type_ == ValueType::Error; }

  // Accessors return a neutral value when the type differs ("" / 0 / false).
  const std::string& text() const { return text_; }  // Character, Memo, Error message
  std::string& mutableText() { return text_; }
  double num() const { return type_ == ValueType::Number ? num_ : 0.0; }
  int width() const { return width_; }        // -1 when computed
  int decimals() const { return decimals_; }  // -1 when computed
  DayNumber day() const { return type_ == ValueType::Date ? day_ : 0; }
  bool flag() const { return type_ == ValueType::Logical && flag_; }

  // One-letter type as the xBase TYPE()/VALTYPE() gives it: C N D L M U (nil), E (error).
  char typeLetter() const;

  // EMPTY(): blank text, 0, empty date, .F., nil.
  bool empty() const;

 private:
  ValueType type_ = ValueType::Nil;
  bool flag_ = false;
  std::int16_t width_ = -1;
  std::int16_t decimals_ = -1;
  DayNumber day_ = 0;
  double num_ = 0.0;
  std::string text_;
};

enum class CompareOp : std::uint8_t { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Result of a comparison; `error` is set when the types cannot be compared.
struct CompareResult {
  bool value = false;
  bool error = false;
};

// Compares two values with the xBase rules; `exact` is the SET EXACT switch.
CompareResult compare(const Value& left, const Value& right, CompareOp op, bool exact);

// Process-wide runtime switches that routines save and restore around their work.
struct RuntimeSettings {
  bool exact = false;   // SET EXACT
  int decimals = 2;     // SET DECIMALS: decimals of computed numbers from division etc.
  int epoch = 1960;     // SET EPOCH: two-digit years >= epoch%100 are in epoch's century
  bool fixed = false;   // SET FIXED
};
RuntimeSettings& runtimeSettings();

// Restores the runtime settings when it goes out of scope.
class RuntimeSettingsGuard {
 public:
  RuntimeSettingsGuard() : saved_(runtimeSettings()) {}
  ~RuntimeSettingsGuard() { runtimeSettings() = saved_; }
  RuntimeSettingsGuard(const RuntimeSettingsGuard&) = delete;
  RuntimeSettingsGuard& operator=(const RuntimeSettingsGuard&) = delete;

 private:
  RuntimeSettings saved_;
};

}  // namespace zolt::platform
