// value.cpp - construction, EMPTY() and the xBase comparison rules of Value.
#include "zolt/core/platform/values/value.h"

#include <algorithm>
#include <limits>

namespace zolt::platform {

namespace {

// Any negative width or decimals becomes -1 and anything above 32767 is capped there, so the value
// always fits the int16 field: -5 gives -1, 40000 gives 32767.
std::int16_t clampMeta(int v) {
  if (v < 0) return -1;
  return static_cast<std::int16_t>(std::min(v, static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// Only spaces count here, unlike EMPTY() which also accepts tabs and line ends; an empty view
// counts as all blanks.
bool allBlanks(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// Three-way order of texts as the xBase runtime compares them: bytes
// (unsigned) over the shorter length; then a longer right side is greater
// unless its excess is blanks; a longer left side is greater only with exact
// on and a non-blank excess (with exact off the right side is a prefix test).
int textOrder(std::string_view left, std::string_view right, bool exact) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(left[i]);
    const auto b = static_cast<unsigned char>(right[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // "AB" against "ABCD" has excess "CD", so -1, but against "AB  " the excess is blanks, so 0.
  if (right.size() > n) return allBlanks(right.substr(n)) ? 0 : -1;
  if (left.size() > n && exact) return allBlanks(left.substr(n)) ? 0 : 1;
  // With exact off, "ABCD" against "AB" lands here as 0, which makes "=" a prefix test.
  return 0;
}

template <typename T>
int order(T a, T b) {
  // Uses only operator<, so any type with a strict order works; equal values give 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// ExactEqual means plain equality here; for texts compare answers it before this point.
bool fromOrder(int ord, CompareOp op) {
  switch (op) {
    case CompareOp::Equal:
    case CompareOp::ExactEqual: return ord == 0;
    case CompareOp::NotEqual: return ord != 0;
    case CompareOp::Less: return ord < 0;
    case CompareOp::LessEqual: return ord <= 0;
    case CompareOp::Greater: return ord > 0;
    case CompareOp::GreaterEqual: return ord >= 0;
  }
  return false;
}

// True for the four relational operators, which need an order and not just equality.
bool isOrdering(CompareOp op) {
  return op != CompareOp::Equal && op != CompareOp::ExactEqual && op != CompareOp::NotEqual;
}

}  // namespace

Value Value::character(std::string bytes) {
  Value v;
  v.type_ = ValueType::Character;
  v.text_ = std::move(bytes);
  return v;
}

Value Value::memo(std::string bytes) {
  Value v;
  v.type_ = ValueType::Memo;
  v.text_ = std::move(bytes);
  return v;
}

Value Value::number(double n, int width, int decimals) {
  Value v;
  v.type_ = ValueType::Number;
  v.num_ = n;
  v.width_ = clampMeta(width);
  v.decimals_ = clampMeta(decimals);
  return v;
}

Value Value::date(DayNumber day) {
  Value v;
  v.type_ = ValueType::Date;
  // Negative day numbers are stored as 0, the day EMPTY() treats as the blank date.
  v.day_ = day < 0 ? 0 : day;
  return v;
}

Value Value::logical(bool b) {
  Value v;
  v.type_ = ValueType::Logical;
  v.flag_ = b;
  return v;
}

Value Value::error(std::string message) {
  Value v;
  v.type_ = ValueType::Error;
  v.text_ = std::move(message);
  return v;
}

char Value::typeLetter() const {
  switch (type_) {
    case ValueType::Nil: return 'U';
    case ValueType::Character: return 'C';
    case ValueType::Number: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::Logical: return 'L';
    case ValueType::Memo: return 'M';
    case ValueType::Error: return 'E';
  }
  return 'U';
}

bool Value::empty() const {
  switch (type_) {
    case ValueType::Nil: return true;
    case ValueType::Character:
    case ValueType::Memo:
      return std::all_of(text_.begin(), text_.end(),
                         [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    // Exact zero only: -0.01 is not empty, while -0.0 compares equal to 0.0 and is.
    case ValueType::Number: return num_ == 0.0;
    case ValueType::Date: return day_ == 0;
    case ValueType::Logical: return !flag_;
    case ValueType::Error: return false;
  }
  return true;
}

CompareResult compare(const Value& left, const Value& right, CompareOp op, bool exact) {
  // An error operand decides first, so two errors also give the error flag.
  if (left.isError() || right.isError()) return {false, true};

  // NIL compares equal only to NIL and has no order.
  if (left.isNil() || right.isNil()) {
    if (isOrdering(op)) return {false, true};
    const bool same = left.isNil() && right.isNil();
    // For "!=" the answer is inverted, so NIL != number is true without an error.
    return {op == CompareOp::NotEqual ? !same : same, false};
  }

  if (left.isText() && right.isText()) {
    // "==" compares whole byte strings, ignoring both the exact switch and trailing blanks.
    if (op == CompareOp::ExactEqual) return {left.text() == right.text(), false};
    return {fromOrder(textOrder(left.text(), right.text(), exact), op), false};
  }
  // Character against memo was handled above as text; any other mix of types is an error.
  if (left.type() != right.type()) return {false, true};

  int ord = 0;
  switch (left.type()) {
    case ValueType::Number: ord = order(left.num(), right.num()); break;
    case ValueType::Date: ord = order(left.day(), right.day()); break;
    case ValueType::Logical: ord = order(left.flag(), right.flag()); break;
    default: return {false, true};
  }
  return {fromOrder(ord, op), false};
}

// A function-local static made on first call and shared by every caller; its fields are changed
// through the returned reference.
RuntimeSettings& runtimeSettings() {
  static RuntimeSettings settings;
  return settings;
}

}  // namespace zolt::platform
