// expr.h - the expression evaluator for stored expressions.
//
// Index keys, filters, printer control strings, label contents, column
// expressions and calculation formulas are xBase expression texts. They are
// compiled once to a tree and evaluated many times against a Resolver that
// supplies fields and variables. The evaluator is pure: no function can run a
// command, open a file or substitute '&'. Division by zero gives 0. A syntax
// or type error is an error Value naming the offending text, never a crash.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::expr {

// Supplies identifiers to the evaluator. Field names are bound once per
// resolver (fieldSlot), then read by slot on every evaluation; variables are
// looked up by name (case-insensitive) on every evaluation.
// Name resolution: "alias->name" is a field of that alias ("M->" and
// "MEMVAR->" force a variable); a bare name is a field of the current area
// when fieldSlot finds one, otherwise a variable. Names and aliases reach the
// resolver upper-cased.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // Slot >= 0 of a field; alias empty = current area. -1 when no such field.
  virtual int fieldSlot(std::string_view alias, std::string_view name) const;
  virtual Value fieldValue(int slot) const;
  // A variable's value; false when it does not exist.
  virtual bool variable(std::string_view name, Value& out) const;
  // Element `index` (1-based) of an array variable; false when out of range or absent.
  virtual bool arrayElement(std::string_view name, int index, Value& out) const;
  // RECNO(), DELETED(), EOF(), BOF(), FOUND() of the current area.
  virtual double recno() const { return 0; }
  virtual bool deleted() const { return false; }
  virtual bool eof() const { return false; }
  virtual bool bof() const { return false; }
  virtual bool found() const { return false; }
};

// A resolver with nothing in it (literals and functions only).
const Resolver& emptyResolver();

class Node;  // private tree node

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Never throws; a syntax error leaves ok() false and error() set.
  static Expression compile(std::string_view text);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& text() const { return text_; }

  // Evaluates against `r`; field slots are re-bound when `r` differs from the
  // resolver of the last call. A failed compile evaluates to the error value.
  Value evaluate(const Resolver& r) const;

  // Forgets the field binding, so the next evaluate() binds again (for a
  // resolver whose fields changed while it stayed the same object).
  void unbind() const { bound_ = nullptr; }

 private:
  std::string text_;
  std::string error_;
  std::unique_ptr<Node> root_;
  mutable const Resolver* bound_ = nullptr;
};

// Convenience: compile and evaluate once.
Value evaluate(std::string_view text, const Resolver& r = emptyResolver());

}  // namespace zolt::platform::expr
