// expr.cpp - Expression: compile once, bind field slots per resolver, evaluate.
#include "zolt/core/platform/expr/expr.h"

#include "zolt/core/platform/expr/parser.h"
#include "zolt/core/platform/expr/tree_private.h"

namespace zolt::platform::expr {

// The base resolver knows no fields or variables: every slot is -1 and every look-up fails, so
// only literals and functions evaluate against it.
int Resolver::fieldSlot(std::string_view, std::string_view) const { return -1; }
Value Resolver::fieldValue(int) const { return Value(); }
bool Resolver::variable(std::string_view, Value&) const { return false; }
bool Resolver::arrayElement(std::string_view, int, Value&) const { return false; }

// One shared instance, built on first use.
const Resolver& emptyResolver() {
  static const Resolver none;
  return none;
}

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// The text is kept even when parsing fails, so error values can quote it.
Expression Expression::compile(std::string_view text) {
  Expression e;
  e.text_ = std::string(text);
  try {
    ParseResult p = parse(e.text_);
    e.root_ = std::move(p.root);
    e.error_ = std::move(p.error);
  } catch (const std::exception&) {  // out of memory on absurd input
    e.root_.reset();
    e.error_ = "Syntax error: expression too large";
  }
  // A parse that gives neither a tree nor a message still leaves ok() false.
  if (!e.root_ && e.error_.empty()) e.error_ = "Syntax error: empty expression";
  return e;
}

Value Expression::evaluate(const Resolver& r) const {
  if (!root_) return Value::error(error_.empty() ? std::string("Syntax error: empty expression") : error_);
  try {
    // bound_ is set only after bind() returns, so a bind that throws leaves the expression unbound
    // for the next call.
    if (bound_ != &r) {
      root_->bind(r);
      bound_ = &r;
    }
    return root_->eval(EvalContext{r, text_});
  } catch (const std::exception& ex) {  // a resolver that throws, or out of memory
    // After any throw the binding is forgotten, so the next call binds from scratch.
    bound_ = nullptr;
    return Value::error(std::string("Evaluation error: ") + ex.what() + " in \"" + text_ + "\"");
  }
}

// Compiles on every call; the tree and its field binding are not reused.
Value evaluate(std::string_view text, const Resolver& r) { return Expression::compile(text).evaluate(r); }

}  // namespace zolt::platform::expr
