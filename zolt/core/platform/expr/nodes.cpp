// nodes.cpp - evaluation of literals, names, operators and calls.
#include <algorithm>
#include <array>
#include <cmath>

#include "zolt/core/platform/expr/tree_private.h"

namespace zolt::platform::expr {

// Every runtime error quotes the source text covered by the node's span after the message.
Value EvalContext::error(std::string_view what, Span s) const {
  std::string msg(what);
  msg += " in \"";
  msg += source(s);
  msg += '"';
  return Value::error(std::move(msg));
}

// The message carries the built-in's name from its table entry, as in "Argument error: SUBSTR".
Value CallArgs::argError() const { return cx.error(std::string("Argument error: ") + name, span); }

// Binding walks the whole tree. Name overrides this to look up its field slot; the other nodes
// only pass it on to their children.
void Node::bind(const Resolver& r) {
  for (auto& k : kids_) k->bind(r);
}

// A node's depth is one more than that of its deepest child.
void Node::adopt(NodePtr child) {
  depth_ = std::max(depth_, child->depth() + 1);
  kids_.push_back(std::move(child));
}

// Computed numbers carry width -1 and decimals clamped to 0..15. An infinite or NaN result becomes
// 0, so overflow and 0/0 never yield a non-finite value.
Value number(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  return Value::number(v, -1, std::clamp(decimals, 0, 15));
}

// A value with negative decimals has none of its own: it counts as 0 decimals when whole and as
// the runtime decimals setting otherwise.
int decimalsOf(const Value& v) {
  if (v.decimals() >= 0) return v.decimals();
  return v.num() == std::trunc(v.num()) ? 0 : runtimeSettings().decimals;
}

namespace {

class Literal final : public Node {
 public:
  Literal(Value v, Span s) : Node(s), value_(std::move(v)) {}
  void evalTo(const EvalContext&, Value& out) const override { out = value_; }
  // Returning the stored value lets Binary read a literal right operand in place.
  const Value* constant() const override { return &value_; }

 private:
  Value value_;
};

// A field or a variable: `alias->name`, `M->name`, `FIELD->name` or a bare name.
class Name final : public Node {
 public:
  Name(std::string alias, std::string name, NameKind kind, Span s)
      : Node(s), alias_(std::move(alias)), name_(std::move(name)), kind_(kind) {}

  // Memory variables never look at fields. For other names the resolver's slot is cached, and -1
  // means there is no such field. Until bind runs, slot_ stays -1.
  void bind(const Resolver& r) override {
    slot_ = kind_ == NameKind::Memvar ? -1 : r.fieldSlot(alias_, name_);
  }

  // Lookup order: a bound field slot wins; a name forced to be a field but with no slot is an
  // error; anything else is asked of the resolver as a variable.
  void evalTo(const EvalContext& cx, Value& out) const override {
    if (slot_ >= 0) {
      out = cx.resolver.fieldValue(slot_);
    } else if (kind_ == NameKind::Field) {
      out = cx.error("Field does not exist", span());
    } else if (!cx.resolver.variable(name_, out)) {
      out = cx.error("Variable does not exist", span());
    }
  }

 private:
  std::string alias_, name_;
  NameKind kind_;
  int slot_ = -1;
};

class Element final : public Node {
 public:
  Element(std::string name, NodePtr index, Span s) : Node(s), name_(std::move(name)) { adopt(std::move(index)); }

  void evalTo(const EvalContext& cx, Value& out) const override {
    // The index is evaluated into out, which is then replaced by the element or by an error.
    kids_[0]->evalTo(cx, out);
    if (out.isError()) return;
    if (!out.isNumber()) {
      out = cx.error("Argument error: array index", span());
      return;
    }
    const double d = out.num();
    // Indexes outside 1..1e9, NaN included, fail before the cast; a fractional index is truncated
    // by the cast, so 2.7 reads element 2. A false from the resolver is also a bound error.
    if (!(d >= 1 && d <= 1e9) || !cx.resolver.arrayElement(name_, static_cast<int>(d), out))
      out = cx.error("Bound error: array access", span());
  }

 private:
  std::string name_;
};

class Unary final : public Node {
 public:
  Unary(UnaryOp op, NodePtr operand, Span s) : Node(s), op_(op) { adopt(std::move(operand)); }

  void evalTo(const EvalContext& cx, Value& out) const override {
    kids_[0]->evalTo(cx, out);
    if (out.isError()) return;
    switch (op_) {
      case UnaryOp::Not:
        out = out.isLogical() ? Value::logical(!out.flag()) : cx.error("Argument error: .NOT.", span());
        return;
      case UnaryOp::Negate:
        // Negating zero gives 0.0 rather than -0.0; width and decimals carry over.
        out = out.isNumber() ? Value::number(out.num() == 0 ? 0.0 : -out.num(), out.width(), out.decimals())
                             : cx.error("Argument error: unary -", span());
        return;
      case UnaryOp::Plus:
        // Unary plus leaves a number exactly as it is.
        if (!out.isNumber()) out = cx.error("Argument error: unary +", span());
        return;
    }
  }

 private:
  UnaryOp op_;
};

const char* opName(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Mod: return "%";
    case BinaryOp::Pow: return "**";
    case BinaryOp::Equal: return "=";
    case BinaryOp::ExactEqual: return "==";
    case BinaryOp::NotEqual: return "!=";
    case BinaryOp::Less: return "<";
    case BinaryOp::LessEqual: return "<=";
    case BinaryOp::Greater: return ">";
    case BinaryOp::GreaterEqual: return ">=";
    case BinaryOp::Contains: return "$";
    case BinaryOp::And: return ".AND.";
    case BinaryOp::Or: return ".OR.";
  }
  return "?";
}

// Only comparison operators reach here; Equal and every other operator map to CompareOp::Equal.
CompareOp compareOp(BinaryOp op) {
  switch (op) {
    case BinaryOp::ExactEqual: return CompareOp::ExactEqual;
    case BinaryOp::NotEqual: return CompareOp::NotEqual;
    case BinaryOp::Less: return CompareOp::Less;
    case BinaryOp::LessEqual: return CompareOp::LessEqual;
    case BinaryOp::Greater: return CompareOp::Greater;
    case BinaryOp::GreaterEqual: return CompareOp::GreaterEqual;
    default: return CompareOp::Equal;
  }
}

// The date an addition or subtraction yields: the empty date stays empty.
Value shiftedDate(DayNumber day, double days) {
  // Day 0 is the empty date and stays empty. The day count is truncated, so date + 1.9 moves one
  // day, and a result outside 1..1e8 becomes the empty date.
  if (day == 0) return Value::date(0);
  const double d = static_cast<double>(day) + std::trunc(days);
  if (!(d >= 1 && d <= 1e8)) return Value::date(0);
  return Value::date(static_cast<DayNumber>(d));
}

// Binary operators; the left operand is evaluated straight into the result.
class Binary final : public Node {
 public:
  Binary(BinaryOp op, NodePtr l, NodePtr r, Span s) : Node(s), op_(op) {
    adopt(std::move(l));
    adopt(std::move(r));
  }

  void evalTo(const EvalContext& cx, Value& out) const override {
    kids_[0]->evalTo(cx, out);
    if (out.isError()) return;
    // Logic operators evaluate the right side only when the left does not decide.
    if (op_ == BinaryOp::And || op_ == BinaryOp::Or) return logic(cx, out);
    // A literal right side is used where it stands, not copied.
    Value scratch;
    const Value* right = kids_[1]->constant();
    if (!right) {
      // appendText writes the right side straight into out's string. When it returns false, it
      // must leave the right value or its error in scratch, which the code below then checks and
      // uses.
      if (op_ == BinaryOp::Add && out.type() == ValueType::Character) {
        // Text + text, the shape of most index keys: the right side appends in place.
        if (kids_[1]->appendText(cx, out.mutableText(), scratch)) {
          // Overflow is checked after the append, because the size of the appended text is not
          // known beforehand.
          if (out.text().size() > kMaxText) out = cx.error("String overflow", span());
          return;
        }
      } else {
        kids_[1]->evalTo(cx, scratch);
      }
      if (scratch.isError()) {
        out = std::move(scratch);
        return;
      }
      right = &scratch;
    }
    const Value& b = *right;
    switch (op_) {
      case BinaryOp::Add: return add(cx, out, b);
      case BinaryOp::Sub: return sub(cx, out, b);
      case BinaryOp::Mul: case BinaryOp::Div: case BinaryOp::Mod: case BinaryOp::Pow:
        return arith(cx, out, b);
      case BinaryOp::Contains:
        if (!out.isText() || !b.isText()) return typeError(cx, out);
        // An empty left text is contained in anything, so "" $ "abc" is true.
        out = Value::logical(out.text().empty() || b.text().find(out.text()) != std::string::npos);
        return;
      default: {
        // The remaining operators compare under the runtime exact setting; a type mismatch
        // reported by compare becomes an argument error naming the operator.
        const CompareResult c = compare(out, b, compareOp(op_), runtimeSettings().exact);
        if (c.error) return typeError(cx, out);
        out = Value::logical(c.value);
        return;
      }
    }
  }

 private:
  void typeError(const EvalContext& cx, Value& out) const {
    out = cx.error(std::string("Argument error: ") + opName(op_), span());
  }

  // .AND. / .OR. stop as soon as the left side decides.
  void logic(const EvalContext& cx, Value& out) const {
    if (!out.isLogical()) return typeError(cx, out);
    // For .AND. a false left is the result, and for .OR. a true left is. Otherwise the right side
    // becomes the result and must be logical.
    if (out.flag() != (op_ == BinaryOp::And)) return;
    kids_[1]->evalTo(cx, out);
    if (!out.isError() && !out.isLogical()) typeError(cx, out);
  }

  // Appends `tail` and `blanks` blanks to the text in `out`.
  void concat(const EvalContext& cx, Value& out, std::string_view tail, std::size_t blanks = 0) const {
    std::string& s = out.mutableText();
    // The size is checked before appending, so an overflowing result never grows; a text of
    // another type is re-wrapped as a Character value after the append.
    if (s.size() + tail.size() + blanks > kMaxText) {
      out = cx.error("String overflow", span());
      return;
    }
    s.append(tail);
    s.append(blanks, ' ');
    if (out.type() != ValueType::Character) out = Value::character(std::move(s));
  }

  void add(const EvalContext& cx, Value& out, const Value& b) const {
    if (out.isText() && b.isText()) return concat(cx, out, b.text());
    // Sums of numbers keep the larger decimals of the two; date plus number and number plus date
    // both shift the date.
    if (out.isNumber() && b.isNumber())
      out = number(out.num() + b.num(), std::max(decimalsOf(out), decimalsOf(b)));
    else if (out.isDate() && b.isNumber())
      out = shiftedDate(out.day(), b.num());
    else if (out.isNumber() && b.isDate())
      out = shiftedDate(b.day(), out.num());
    else
      typeError(cx, out);
  }

  // Text "-": the trailing blanks of the left move to the end of the result.
  void sub(const EvalContext& cx, Value& out, const Value& b) const {
    if (out.isText() && b.isText()) {
      std::string& s = out.mutableText();
      // Worked example: "ab  " - "cd" keeps "ab", then appends "cd" and the 2 blanks to give "abcd
      // "; an all-blank left gives keep 0.
      const std::size_t keep = s.find_last_not_of(' ') + 1;  // npos + 1 == 0
      const std::size_t blanks = s.size() - keep;
      s.resize(keep);
      return concat(cx, out, b.text(), blanks);
    }
    if (out.isNumber() && b.isNumber())
      out = number(out.num() - b.num(), std::max(decimalsOf(out), decimalsOf(b)));
    else if (out.isDate() && b.isNumber())
      out = shiftedDate(out.day(), -b.num());
    else if (out.isDate() && b.isDate())
      out = number(static_cast<double>(out.day()) - b.day(), 0);
    else
      typeError(cx, out);
  }

  void arith(const EvalContext& cx, Value& out, const Value& b) const {
    if (!out.isNumber() || !b.isNumber()) return typeError(cx, out);
    const double x = out.num(), y = b.num();
    switch (op_) {
      // Products add the operands' decimals, so 1.5 * 2.25 keeps 3. Division and power use the
      // runtime decimals, and dividing or taking a remainder by zero gives 0.
      case BinaryOp::Mul: out = number(x * y, decimalsOf(out) + decimalsOf(b)); return;
      case BinaryOp::Div: out = number(y == 0 ? 0 : x / y, runtimeSettings().decimals); return;
      case BinaryOp::Mod: out = number(y == 0 ? 0 : std::fmod(x, y), std::max(decimalsOf(out), decimalsOf(b))); return;
      default: out = number(std::pow(x, y), runtimeSettings().decimals); return;
    }
  }

  BinaryOp op_;
};

class Call final : public Node {
 public:
  Call(const Builtin& fn, std::vector<NodePtr> args, Span s) : Node(s), fn_(fn) {
    for (auto& a : args) adopt(std::move(a));
  }

  void evalTo(const EvalContext& cx, Value& out) const override {
    // With one argument, the argument is evaluated straight into out, and the call's result then
    // overwrites it.
    withArgs(out, [&](Value* args) {
      if (!evalArgs(cx, args, out)) return;
      CallArgs ca{args, static_cast<int>(kids_.size()), cx, span(), fn_.name};
      out = fn_.fn(ca);
    });
  }

  bool appendText(const EvalContext& cx, std::string& dst, Value& scratch) const override {
    // Built-ins without an append function use Node::appendText instead.
    if (!fn_.append) return Node::appendText(cx, dst, scratch);
    bool appended = false;
    withArgs(scratch, [&](Value* args) {
      if (!evalArgs(cx, args, scratch)) return;
      CallArgs ca{args, static_cast<int>(kids_.size()), cx, span(), fn_.name};
      appended = fn_.append(ca, dst);
      // When the append function refuses its arguments, the regular function runs on the same
      // arguments and scratch receives its result (for STR, the argument error); the false return
      // tells Binary to use scratch.
      if (!appended) scratch = fn_.fn(ca);
    });
    return appended;
  }

 private:
  // Runs `body` with room for the arguments: a lone argument goes into
  // `single` itself (the result is a new value assigned over it), a few into
  // a local array.
  template <typename Body>
  void withArgs(Value& single, Body&& body) const {
    switch (kids_.size()) {
      case 0:
      // Zero or one argument uses single; two or three use a stack array, and more use a heap
      // vector.
      case 1: return body(&single);
      case 2: {
        std::array<Value, 2> args;
        return body(args.data());
      }
      case 3: {
        std::array<Value, 3> args;
        return body(args.data());
      }
      default: {
        std::vector<Value> args(kids_.size());
        return body(args.data());
      }
    }
  }

  // Evaluates the arguments; false with the first error in `err`.
  bool evalArgs(const EvalContext& cx, Value* args, Value& err) const {
    for (std::size_t i = 0; i < kids_.size(); ++i) {
      kids_[i]->evalTo(cx, args[i]);
      if (args[i].isError()) {
        // With one argument, args[0] is err itself, so the move onto itself is skipped.
        if (&args[i] != &err) err = std::move(args[i]);
        return false;
      }
    }
    return true;
  }

  // This refers into a built-in table, which must outlive the node; textBuiltins() returns a
  // namespace-scope constant table.
  const Builtin& fn_;
};

// IIF(cond, a, b): only the chosen branch is evaluated.
class Iif final : public Node {
 public:
  Iif(NodePtr c, NodePtr t, NodePtr o, Span s) : Node(s) {
    adopt(std::move(c));
    adopt(std::move(t));
    adopt(std::move(o));
  }

  void evalTo(const EvalContext& cx, Value& out) const override {
    kids_[0]->evalTo(cx, out);
    if (out.isError()) return;
    if (!out.isLogical()) {
      out = cx.error("Argument error: IIF", span());
      return;
    }
    // The chosen branch's result overwrites the condition; the other branch is never evaluated, so
    // its errors never surface.
    kids_[out.flag() ? 1 : 2]->evalTo(cx, out);
  }
};

}  // namespace

// These factories are the only way other files can build the node classes, which are private to
// this file.
NodePtr makeLiteral(Value v, Span span) { return std::make_unique<Literal>(std::move(v), span); }
NodePtr makeName(std::string alias, std::string name, NameKind kind, Span span) {
  return std::make_unique<Name>(std::move(alias), std::move(name), kind, span);
}
NodePtr makeElement(std::string name, NodePtr index, Span span) {
  return std::make_unique<Element>(std::move(name), std::move(index), span);
}
NodePtr makeUnary(UnaryOp op, NodePtr operand, Span span) {
  return std::make_unique<Unary>(op, std::move(operand), span);
}
NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right, Span span) {
  return std::make_unique<Binary>(op, std::move(left), std::move(right), span);
}
NodePtr makeCall(const Builtin& fn, std::vector<NodePtr> args, Span span) {
  return std::make_unique<Call>(fn, std::move(args), span);
}
NodePtr makeIif(NodePtr cond, NodePtr then, NodePtr otherwise, Span span) {
  return std::make_unique<Iif>(std::move(cond), std::move(then), std::move(otherwise), span);
}

}  // namespace zolt::platform::expr
