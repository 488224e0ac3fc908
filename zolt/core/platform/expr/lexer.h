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
#include <vector>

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

// Tokens of `src`, always ending with an End token; lexing stops at the
// first Invalid token, which is then followed by End.
std::vector<Token> tokenize(std::string_view src);

}  // namespace zolt::platform::expr
