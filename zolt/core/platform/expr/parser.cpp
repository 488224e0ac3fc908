// parser.cpp - builds the expression tree; reports the first syntax error.
#include "zolt/core/platform/expr/parser.h"

#include <charconv>
#include <utility>
#include <vector>

#include "zolt/core/platform/expr/lexer.h"

namespace zolt::platform::expr {
namespace {

// Recursive-descent parser over one text: each precedence level is a method that calls the next
// tighter one and loops over its own left-associative operators. The first error sets failed_, so
// every caller returns null and run() reports the stored message.
class Parser {
 public:
  // cur_ is primed with the first token here, so lexer_ must stay declared before cur_; members
  // are initialised in declaration order, not in the order of this list.
  explicit Parser(std::string_view text) : text_(text), lexer_(text), cur_(lexer_.next()) {}

  ParseResult run() {
    ParseResult out;
    NodePtr root = expression();
    // Text left over after a complete expression fails at the leftover token, so "1 2" gives
    // 'unexpected "2" at position 3'.
    if (!failed_ && peek().kind != Tok::End) fail(peek(), "unexpected");
    // Keeps a result from ever having both a null root and an empty error.
    if (!failed_ && !root) fail(peek(), "unexpected");
    if (failed_) {
      out.error = std::move(error_);
      return out;
    }
    out.root = std::move(root);
    return out;
  }

 private:
  // Counts the parser's own recursion; leaves with an error past kMaxDepth.
  class DepthGuard {
   public:
    // Each guard lives for one guarded call, so depth_ equals the number of guarded frames still
    // open; copying is deleted so that one frame cannot decrement twice.
    explicit DepthGuard(Parser& p) : p_(p) { ++p_.depth_; }
    ~DepthGuard() { --p_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    Parser& p_;
  };

  const Token& peek() const { return cur_; }
  // Consumes the current token and returns it (valid until the next take).
  const Token& take() {
    // The token is moved, not copied. Callers that still need a token after further takes keep a
    // copy, as named() does with first and primary() with open.
    prev_ = std::move(cur_);
    cur_ = lexer_.next();
    return prev_;
  }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    take();
    return true;
  }

  // Records the first error; parsing then unwinds returning null nodes.
  NodePtr fail(const Token& at, std::string_view why) {
    // Only the first error is kept; later calls made while unwinding return null without touching
    // error_.
    if (failed_) return nullptr;
    failed_ = true;
    error_ = "Syntax error: ";
    // An Invalid token carries the lexer's own message in its text, as in 'unterminated string at
    // "'E"'.
    if (at.kind == Tok::Invalid) {
      error_ += at.text;
      error_ += " at \"";
      error_ += text_.substr(at.pos, at.len);
      error_ += '"';
    } else if (at.kind == Tok::End) {
      error_ += "incomplete expression";
    } else {
      error_ += why;
      error_ += " \"";
      error_ += text_.substr(at.pos, at.len);
      error_ += '"';
    }
    // Where, counted from 1 (the end of the text for an incomplete one).
    const std::size_t where = at.kind == Tok::End ? text_.size() + 1 : std::size_t(at.pos) + 1;
    error_ += " at position " + std::to_string(where);
    error_ += " in \"";
    error_ += text_;
    error_ += '"';
    return nullptr;
  }

  bool expect(Tok k, std::string_view what) {
    if (accept(k)) return true;
    // Gives e.g. 'expected ")" before "2"' for "(1 2"; at the end of input fail() turns this into
    // "incomplete expression".
    fail(peek(), std::string("expected ") + std::string(what) + " before");
    return false;
  }

  // Unlike fail(), it names no position and quotes only the first 60 characters of the text.
  void nestedTooDeep() {
    if (failed_) return;
    failed_ = true;
    error_ = "Syntax error: expression nested too deeply in \"" + std::string(text_.substr(0, 60)) + "\"";
  }

  bool tooDeep() {
    // The check runs after the guard has counted the current frame, so depth kMaxDepth+1 is
    // refused.
    if (depth_ <= kMaxDepth) return false;
    nestedTooDeep();
    return true;
  }

  // Covers from the start of a to the end of b: a at pos 0 len 1 and b at pos 4 len 1 give Span{0,
  // 5}.
  static Span join(const Node& a, const Node& b) {
    const Span l = a.span(), r = b.span();
    return Span{l.pos, r.pos + r.len - l.pos};
  }
  static Span spanOf(const Token& first, const Token& last) {
    return Span{first.pos, last.pos + last.len - first.pos};
  }

  // Binary loops don't recurse, so "1+1+...+1" deepens the tree without raising depth_; this check
  // on the built node catches such chains.
  NodePtr checked(NodePtr n) {
    if (n && n->depth() > kMaxDepth) {
      nestedTooDeep();
      return nullptr;
    }
    return n;
  }

  NodePtr binary(BinaryOp op, NodePtr l, NodePtr r) {
    // A null operand means an error is already recorded, and the left node is dropped with it.
    if (!l || !r) return nullptr;
    const Span s = join(*l, *r);
    return checked(makeBinary(op, std::move(l), std::move(r), s));
  }

  // Parentheses, subscripts and call arguments all re-enter here, so this guard bounds nesting
  // such as 20000 opening parentheses.
  NodePtr expression() {
    DepthGuard g(*this);
    if (tooDeep()) return nullptr;
    return orExpr();
  }

  NodePtr orExpr() {
    // .OR. is the loosest level and groups to the left: "a .OR. b .OR. c" builds (a .OR. b) .OR.
    // c.
    NodePtr l = andExpr();
    while (l && accept(Tok::Or)) l = binary(BinaryOp::Or, std::move(l), andExpr());
    return l;
  }

  NodePtr andExpr() {
    NodePtr l = notExpr();
    while (l && accept(Tok::And)) l = binary(BinaryOp::And, std::move(l), notExpr());
    return l;
  }

  NodePtr notExpr() {
    // The operand is another notExpr, not relation(), so ".NOT. a = b" negates the whole
    // comparison; the guard bounds long runs of "!".
    if (peek().kind == Tok::Not) {
      DepthGuard g(*this);
      if (tooDeep()) return nullptr;
      const std::uint32_t opPos = take().pos;
      NodePtr operand = notExpr();
      if (!operand) return nullptr;
      const Span s{opPos, operand->span().pos + operand->span().len - opPos};
      return checked(makeUnary(UnaryOp::Not, std::move(operand), s));
    }
    return relation();
  }

  static bool relationOp(Tok k, BinaryOp& op) {
    switch (k) {
      case Tok::Equal: op = BinaryOp::Equal; return true;
      case Tok::ExactEqual: op = BinaryOp::ExactEqual; return true;
      case Tok::NotEqual: op = BinaryOp::NotEqual; return true;
      case Tok::Less: op = BinaryOp::Less; return true;
      case Tok::LessEqual: op = BinaryOp::LessEqual; return true;
      case Tok::Greater: op = BinaryOp::Greater; return true;
      case Tok::GreaterEqual: op = BinaryOp::GreaterEqual; return true;
      case Tok::Contains: op = BinaryOp::Contains; return true;
      default: return false;
    }
  }

  NodePtr relation() {
    NodePtr l = additive();
    BinaryOp op{};
    // Comparisons chain left to right: "1 < 2 = .T." builds (1 < 2) = .T.
    while (l && relationOp(peek().kind, op)) {
      take();
      l = binary(op, std::move(l), additive());
    }
    return l;
  }

  NodePtr additive() {
    NodePtr l = multiplicative();
    while (l && (peek().kind == Tok::Plus || peek().kind == Tok::Minus)) {
      const BinaryOp op = take().kind == Tok::Plus ? BinaryOp::Add : BinaryOp::Sub;
      l = binary(op, std::move(l), multiplicative());
    }
    return l;
  }

  NodePtr multiplicative() {
    NodePtr l = power();
    // Any token other than *, / or % returns the finished left operand.
    while (l) {
      BinaryOp op;
      switch (peek().kind) {
        case Tok::Star: op = BinaryOp::Mul; break;
        case Tok::Slash: op = BinaryOp::Div; break;
        case Tok::Percent: op = BinaryOp::Mod; break;
        default: return l;
      }
      take();
      l = binary(op, std::move(l), power());
    }
    return l;
  }

  NodePtr power() {
    // ** and ^ group to the left here: "2**3**2" builds (2**3)**2.
    NodePtr l = unary();
    while (l && accept(Tok::Power)) l = binary(BinaryOp::Pow, std::move(l), unary());
    return l;
  }

  NodePtr unary() {
    const Tok k = peek().kind;
    // Signs bind tighter than power, so "-2**2" builds (-2)**2. The operand recurses into unary()
    // for "--1", and the guard bounds long runs of signs.
    if (k == Tok::Minus || k == Tok::Plus) {
      DepthGuard g(*this);
      if (tooDeep()) return nullptr;
      const std::uint32_t opPos = take().pos;
      NodePtr operand = unary();
      if (!operand) return nullptr;
      const Span s{opPos, operand->span().pos + operand->span().len - opPos};
      return checked(makeUnary(k == Tok::Minus ? UnaryOp::Negate : UnaryOp::Plus, std::move(operand), s));
    }
    return primary();
  }

  NodePtr primary() {
    switch (peek().kind) {
      case Tok::Number: {
        const Token& t = take();
        double v = 0;  // from_chars: the point is '.' whatever the locale
        std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        // The literal keeps the token's count of decimals, so "12.50" evaluates as 12.50.
        return makeLiteral(number(v, t.decimals), Span{t.pos, t.len});
      }
      case Tok::String: {
        const Token& t = take();
        return makeLiteral(Value::character(t.text), Span{t.pos, t.len});
      }
      case Tok::Logical: {
        const Token& t = take();
        return makeLiteral(Value::logical(t.flag), Span{t.pos, t.len});
      }
      case Tok::LParen: {
        // Copied, because expression() takes more tokens and replaces prev_.
        const Token open = take();
        NodePtr inner = expression();
        if (!inner || !expect(Tok::RParen, "\")\"")) return nullptr;
        // Parentheses add no node; the inner span is widened over them, so a message quoting that
        // node includes the parentheses.
        inner->setSpan(spanOf(open, prev_));
        return inner;
      }
      case Tok::Name:
        return named();
      default:
        // Any other token fails here, including ")"; at the end of input the message becomes
        // "incomplete expression".
        return fail(peek(), "unexpected");
    }
  }

  // NAME, NAME(args), NAME[index], ALIAS->NAME, M->NAME[index], ALIAS->(expr).
  // Inside ALIAS->(expr) a name without an alias is first a field of ALIAS
  // (then a variable, as everywhere); functions of the current area (RECNO(),
  // EOF() ...) keep to the current area.
  NodePtr named() {
    const Token first = take();
    // A name followed by "(" is always a call, and area_ is not applied to calls.
    if (peek().kind == Tok::LParen) return call(first);
    // Unqualified names take the enclosing ALIAS->( ) area, which is empty outside one.
    std::string alias = area_;
    std::string name = first.text;
    NameKind kind = NameKind::Any;
    if (accept(Tok::Arrow)) {
      const bool memvar = name == "M" || name == "MEMVAR", fieldPrefix = name == "FIELD" || name == "_FIELD";
      if (peek().kind == Tok::LParen && !memvar && !fieldPrefix) {
        // area_ is swapped in only while primary() parses the parenthesis, then restored. The
        // alias therefore ends at its closing parenthesis, and in ZAPIS->(SKL->(X)) the name X
        // belongs to SKL.
        const std::string outer = std::exchange(area_, name);
        NodePtr inner = primary();
        area_ = outer;
        return inner;
      }
      if (peek().kind != Tok::Name) return fail(peek(), "expected a name after \"->\" at");
      const Token& field = take();
      if (memvar) {
        kind = NameKind::Memvar;
        // M->NAME ignores any enclosing area.
        alias.clear();
      } else if (fieldPrefix) {
        // FIELD->NAME keeps the current alias (area_ or empty), so inside ZAPIS->( ) it is a field
        // of ZAPIS.
        kind = NameKind::Field;
      } else {
        kind = NameKind::Field;
        alias = name;
      }
      name = field.text;
    }
    if (peek().kind == Tok::LBracket) {
      if (kind == NameKind::Field) return fail(peek(), "a field has no elements at");
      take();
      NodePtr index = expression();
      if (!index || !expect(Tok::RBracket, "\"]\"")) return nullptr;
      // The element node gets only the name and index; its span runs from the name to "]".
      return checked(makeElement(std::move(name), std::move(index), spanOf(first, prev_)));
    }
    return makeName(std::move(alias), std::move(name), kind, spanOf(first, prev_));
  }

  NodePtr call(const Token& nameTok) {
    take();  // "("
    std::vector<NodePtr> args;
    if (peek().kind != Tok::RParen) {
      while (true) {
        const Token& at = peek();
        // An empty slot before "," or ")" becomes a nil literal with a zero-length span: "F(,2)"
        // and "F(1,)" each get two arguments, while "F()" gets none.
        if (at.kind == Tok::Comma || at.kind == Tok::RParen) {
          args.push_back(makeLiteral(Value(), Span{at.pos, 0}));  // skipped argument: nil
        } else {
          NodePtr a = expression();
          if (!a) return nullptr;
          args.push_back(std::move(a));
        }
        if (!accept(Tok::Comma)) break;
      }
    }
    if (!expect(Tok::RParen, "\")\"")) return nullptr;
    const Span s = spanOf(nameTok, prev_);
    const int n = static_cast<int>(args.size());
    // IIF and IF build their own node, must have exactly three arguments, and are checked before
    // the builtin table.
    if (nameTok.text == "IIF" || nameTok.text == "IF") {
      if (n != 3) return failAt(s, "IIF needs 3 arguments");
      return checked(makeIif(std::move(args[0]), std::move(args[1]), std::move(args[2]), s));
    }
    const Builtin* fn = findBuiltin(nameTok.text);
    // Only the name is quoted here, e.g. 'unknown function "FOO"'; the argument count error below
    // quotes the whole call.
    if (!fn) return failAt(Span{nameTok.pos, nameTok.len}, "unknown function");
    if (n < fn->minArgs || n > fn->maxArgs) return failAt(s, "wrong number of arguments");
    return checked(makeCall(*fn, std::move(args), s));
  }

  // Wraps a span in a Name token so that fail() takes its general branch, quoting the text under
  // the span and counting the position from its start.
  NodePtr failAt(Span s, std::string_view why) {
    Token t;
    t.kind = Tok::Name;
    t.pos = s.pos;
    t.len = s.len;
    return fail(t, why);
  }

  std::string_view text_;
  Lexer lexer_;
  Token cur_;   // the next token
  Token prev_;  // the token taken last
  int depth_ = 0;
  std::string area_;  // the alias of an enclosing ALIAS->( )
  // Set once by fail() or nestedTooDeep(); from then on every parse method returns null instead of
  // building nodes.
  bool failed_ = false;
  std::string error_;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries from one text to the next.
ParseResult parse(std::string_view text) { return Parser(text).run(); }

}  // namespace zolt::platform::expr
