// lexer.h - splits an expression text into tokens (private to the evaluator).
//
// Keywords and names are case-insensitive; names come out upper-cased. A '['
// opens a subscript after a name, ')' or ']', and a string literal elsewhere.
// Anything the evaluator refuses ('&', ':=', '{', stray bytes) is an Invalid
// token, so the parser reports it with its position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::platform::expr {

enum class Tok : std::uint8_t {
  End,
  Number,   // text holds the literal; decimals set
  String,   // text holds the bytes between the delimiters
  Logical,  // flag set
  Name,     // text holds the upper-cased name
  LParen, RParen, LBracket, RBracket, Comma, Arrow,
  Plus, Minus, Star, Slash, Percent, Power,
  Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains,
  And, Or, Not,
  Invalid,  // text holds the reason
};

struct Token {
  Tok kind = Tok::End;
  std::uint32_t pos = 0;  // byte offset in the expression text
  std::uint32_t len = 0;  // bytes of source text
  bool flag = false;      // Logical: .T./.Y.
  int decimals = 0;       // Number: digits after the point
  std::string text;
};

// Hands out the tokens of `src` one at a time, so a parser that gives up
// early never scans the rest. After End or Invalid it keeps returning End.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}
  Token next();

 private:
  Token make(Tok kind, std::size_t start, std::size_t len);
  Token invalid(std::size_t start, std::size_t len, std::string why);

  std::string_view src_;
  std::size_t i_ = 0;
  Tok last_ = Tok::End;  // kind of the previous token ('[' after a name is a subscript)
  bool done_ = false;
};

}  // namespace zolt::platform::expr
