// tree_private.h - the compiled expression tree (private to the evaluator;
// included only by the sources of zolt_expr).
//
// A node evaluates to a Value against an EvalContext. Names are bound to
// field slots once per resolver (bind); errors are error Values that name the
// node's source text, so nothing here throws. Every tree is at most
// kMaxDepth nodes deep, which bounds the evaluation's recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/expr/expr.h"

namespace zolt::platform::expr {

inline constexpr int kMaxDepth = 128;            // nesting of the tree and the parser
inline constexpr std::size_t kMaxText = 1 << 20;  // longest text a node may build

struct Span {
  std::uint32_t pos = 0, len = 0;
};

struct EvalContext {
  const Resolver& resolver;
  std::string_view text;  // the whole expression text, for error messages

  std::string_view source(Span s) const { return text.substr(s.pos, s.len); }
  // An error Value: "<what> in "<source of s>"".
  Value error(std::string_view what, Span s) const;
};

class Node {
 public:
  explicit Node(Span span) : span_(span) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Evaluates into `out` (whatever it held is replaced); evaluating in place
  // spares the moves of intermediate texts on the hot path of index keys.
  virtual void evalTo(const EvalContext& cx, Value& out) const = 0;
  Value eval(const EvalContext& cx) const {
    Value v;
    evalTo(cx, v);
    return v;
  }
  // The value of a literal, which never changes; nullptr for other nodes.
  virtual const Value* constant() const { return nullptr; }
  // For "+" on texts: a node that can append its text straight to `dst`
  // does so and returns true; otherwise it evaluates into `scratch` and
  // returns false (the default).
  virtual bool appendText(const EvalContext& cx, std::string& dst, Value& scratch) const {
    (void)dst;
    evalTo(cx, scratch);
    return false;
  }
  // Binds field names to the slots of `r`; the default binds the children.
  virtual void bind(const Resolver& r);

  Span span() const { return span_; }
  int depth() const { return depth_; }
  void setSpan(Span s) { span_ = s; }

 protected:
  void adopt(std::unique_ptr<Node> child);
  std::vector<std::unique_ptr<Node>> kids_;

 private:
  Span span_;
  int depth_ = 1;
};

using NodePtr = std::unique_ptr<Node>;

// Arguments of a built-in function, already evaluated (none is an error).
struct CallArgs {
  Value* v;
  int n;
  const EvalContext& cx;
  Span span;         // the whole call, for error messages
  const char* name;  // the function's full name

  bool has(int i) const { return i < n && !v[i].isNil(); }
  Value argError() const;  // "Argument error: NAME in "...""
};

using BuiltinFn = Value (*)(CallArgs&);
// Appends the function's text result to `dst`; false (nothing appended) when
// it declines, and the caller falls back to the BuiltinFn.
using TextAppendFn = bool (*)(CallArgs&, std::string& dst);

struct Builtin {
  const char* name;
  int minArgs, maxArgs;
  BuiltinFn fn;
  TextAppendFn append = nullptr;  // for functions common in index keys
};

// Looks a function up by upper-cased name: exact, or a unique abbreviation of
// at least four letters. nullptr when unknown or ambiguous.
const Builtin* findBuiltin(std::string_view name);

enum class NameKind : std::uint8_t { Any, Field, Memvar };
enum class UnaryOp : std::uint8_t { Negate, Plus, Not };
enum class BinaryOp : std::uint8_t {
  Add, Sub, Mul, Div, Mod, Pow,
  Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains,
  And, Or,
};

NodePtr makeLiteral(Value v, Span span);
NodePtr makeName(std::string alias, std::string name, NameKind kind, Span span);
NodePtr makeElement(std::string name, NodePtr index, Span span);
NodePtr makeUnary(UnaryOp op, NodePtr operand, Span span);
NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right, Span span);
NodePtr makeCall(const Builtin& fn, std::vector<NodePtr> args, Span span);
NodePtr makeIif(NodePtr cond, NodePtr then, NodePtr otherwise, Span span);

// Numbers the evaluator makes: computed (width -1) with `decimals`; a result
// that is not finite (overflow, 0 ** -1) becomes 0, like a division by zero.
Value number(double v, int decimals);
// Decimals of a number operand (computed numbers without a count: 0 when
// whole, otherwise the SET DECIMALS setting).
int decimalsOf(const Value& v);

}  // namespace zolt::platform::expr
