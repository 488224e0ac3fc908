// calc_engine.cpp - the calculator's arithmetic, memory and tape.
#include <cmath>
#include <cstdio>

#include "zolt/core/output/calc.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::core {

namespace {

// The overflow text is 13 asterisks. finish() compares a result against it to enter the error
// state.
const std::string kOverflow(kCalcWidth, '*');
constexpr double kLimit = 999999999999.0;

// Longer text is cut to its first 13 characters. Shorter text is right-aligned with leading
// spaces.
std::string padLeft(std::string_view s) {
  if (s.size() >= kCalcWidth) return std::string(s.substr(0, kCalcWidth));
  return std::string(kCalcWidth - s.size(), ' ') + std::string(s);
}

// A result with up to 4 decimals, trailing zeros dropped; fewer decimals
// when it would not fit the display; 13 "*" when it cannot fit at all.
std::string resultText(double v) {
  // The loop tries 4 decimals first and drops one at a time until the text fits in 13 characters.
  // For 123456789.123456, 4 decimals give "123456789.1235" (14 characters); 3 decimals give
  // "123456789.123" (13 characters), which is returned.
  if (!std::isfinite(v) || std::fabs(v) > kLimit) return kOverflow;
  for (int decimals = 4; decimals >= 0; --decimals) {
    double r = platform::numfmt::round(v, decimals);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.00001 formats as "-0.0000", which trims to "-0" and is
    // shown as "0".
    if (s == "-0") s = "0";
    if (s.size() <= kCalcWidth) return s;
  }
  return kOverflow;
}

double number(std::string_view s) { return platform::numfmt::val(s); }

}  // namespace

// Any operator other than the four returns `b` alone, formatted as a result.
std::string CalcEngine::compute(std::string_view a, char op, std::string_view b) {
  const double x = number(a), y = number(b);
  switch (op) {
    case '+': return resultText(x + y);
    case '-': return resultText(x - y);
    case '*': return resultText(x * y);
    // Division by zero gives the overflow text directly, so it becomes the "Error" state like an
    // overflow does.
    case '/': return y == 0 ? kOverflow : resultText(x / y);
    default: return resultText(y);
  }
}

// With the tape off nothing is recorded. Otherwise only the newest 10 entries are kept.
void CalcEngine::write(std::string_view entry) {
  if (!tapeOn_) return;
  tape_.push_back(padLeft(entry));
  while (tape_.size() > kCalcTapeSize) tape_.pop_front();
}

// A computed result becomes the argument, or the error state.
void CalcEngine::finish(const std::string& result) {
  // The result, or the asterisks, goes on the tape before the state changes. The next digit then
  // starts a new argument.
  write(result);
  fresh_ = true;
  if (result == kOverflow) {
    error_ = true;
    arg_.clear();
    first_.clear();
    op_ = 0;
  } else {
    arg_ = result;
  }
}

std::string CalcEngine::display() const {
  if (error_) return "Error";
  if (arg_.empty()) return "0";
  return arg_.substr(0, kCalcWidth);
}

CalcEngine::Outcome CalcEngine::press(int key) {
  // An empty argument counts as "0" for operators, memory and the tape.
  const std::string operand = arg_.empty() ? "0" : arg_;
  if (key >= '0' && key <= '9') {
    if (fresh_) arg_.clear();
    fresh_ = false;
    error_ = false;
    // A lone "0" is replaced by the next digit, so typing 0 then 5 gives "5". Input stops at 12
    // characters, and further digits are dropped.
    if (arg_ == "0") arg_.clear();
    if (arg_.size() < 12) arg_ += char(key);
    return Outcome::Done;
  }
  if (key == '.' || key == ',') {
    if (fresh_) arg_.clear();
    fresh_ = false;
    error_ = false;
    // A dot on an empty argument starts "0.". A second dot, or a dot at 12 characters, is ignored.
    if (arg_.empty()) arg_ = "0.";
    else if (arg_.find('.') == std::string::npos && arg_.size() < 12) arg_ += '.';
    return Outcome::Done;
  }
  switch (key) {
    case '+': case '-': case '*': case '/':
      if (error_) return Outcome::Done;
      // The first operator only stores its operand. A chain such as 2 + 3 * computes 5, writes "+
      // 3" and 5 to the tape, and keeps 5 as the first operand. Two operators in a row (fresh_
      // still set) just replace the pending one.
      if (op_ == 0) {
        first_ = operand;
      } else if (!fresh_) {
        write(std::string(1, op_) + " " + operand);
        const std::string r = compute(first_, op_, operand);
        finish(r);
        if (error_) return Outcome::Done;
        first_ = r;
      }
      op_ = char(key);
      fresh_ = true;
      return Outcome::Done;
    case 13: case '=':
      if (error_) return Outcome::Done;
      // With an operator pending, the tape gets the operator line, a dashed rule and the result.
      // With none, it gets the rule and the current value.
      if (op_ != 0) {
        write(std::string(1, op_) + " " + operand);
        write(std::string(kCalcWidth, '-'));
        const std::string r = compute(first_, op_, operand);
        op_ = 0;
        first_.clear();
        finish(r);
      } else {
        write(std::string(kCalcWidth, '-'));
        write(operand);
        fresh_ = true;
      }
      return Outcome::Done;
    // Backspace clears the argument, the pending operation and any error, but not memory, and
    // marks the clear with "#" on the tape.
    case 8:
      arg_.clear();
      first_.clear();
      op_ = 0;
      error_ = false;
      fresh_ = true;
      write("#");
      return Outcome::Done;
    default: break;
  }
  // Lower-case letters are folded to upper case by subtracting 32 from their ASCII code.
  switch (key >= 'a' && key <= 'z' ? key - 32 : key) {
    case 'S': memory_ = operand; memorySet_ = true; fresh_ = true; return Outcome::Done;
    case 'R':
      if (memorySet_) { arg_ = memory_; error_ = false; fresh_ = true; }
      return Outcome::Done;
    case 'E':
      // Exchange swaps the display and the memory. An empty argument goes into memory as "0".
      if (memorySet_) { std::swap(arg_, memory_); if (memory_.empty()) memory_ = "0"; error_ = false; fresh_ = true; }
      return Outcome::Done;
    case 'C': memory_.clear(); memorySet_ = false; return Outcome::Done;
    case 'N':
      // An empty or "0" argument keeps its sign; any other argument toggles its leading minus.
      if (!arg_.empty() && arg_ != "0") arg_ = arg_[0] == '-' ? arg_.substr(1) : "-" + arg_;
      return Outcome::Done;
    case 'T':
      tapeOn_ = !tapeOn_;
      // Switching the tape off also discards what it held.
      if (!tapeOn_) tape_.clear();
      return Outcome::Done;
    default: return Outcome::Unknown;
  }
}

}  // namespace zolt::core
