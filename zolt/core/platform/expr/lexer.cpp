// lexer.cpp - tokens of an expression text.
#include "zolt/core/platform/expr/lexer.h"


namespace zolt::platform::expr {
namespace {

// ASCII only, whatever the process locale: names and keywords are ASCII.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A name may start with a letter or '_' and continue with digits, so "_A1" is one name, while "1A"
// is lexed as a bad number.
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Only ASCII letters are raised; every other byte passes through untouched.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ".T." ".AND." ... at `i`; returns the token kind or Invalid when the dotted
// word is not one of ours. `len` receives the length including both dots.
Tok dottedWord(std::string_view src, std::size_t i, std::size_t& len, bool& flag) {
  // Scans the letters after the opening dot. There must be at least one letter and a closing dot,
  // so ".A" at the end, ".A1." and ".." are all Invalid; ".5" never reaches here.
  std::size_t j = i + 1;
  while (j < src.size() && isLetter(src[j])) ++j;
  if (j >= src.size() || src[j] != '.' || j == i + 1) return Tok::Invalid;
  len = j + 1 - i;
  const std::string word = upper(src.substr(i + 1, j - i - 1));
  // .Y. and .N. are accepted alongside .T. and .F.
  if (word == "T" || word == "Y") { flag = true; return Tok::Logical; }
  if (word == "F" || word == "N") { flag = false; return Tok::Logical; }
  if (word == "AND") return Tok::And;
  if (word == "OR") return Tok::Or;
  if (word == "NOT") return Tok::Not;
  return Tok::Invalid;
}

}  // namespace

// Every token passes through here, which records its kind in last_ so the next call can tell a
// subscript '[' from a string.
Token Lexer::make(Tok kind, std::size_t start, std::size_t len) {
  Token t;
  t.kind = kind;
  t.pos = static_cast<std::uint32_t>(start);
  t.len = static_cast<std::uint32_t>(len);
  last_ = kind;
  return t;
}

Token Lexer::invalid(std::size_t start, std::size_t len, std::string why) {
  // Setting done_ makes every later next() return End, so the parser sees one error and nothing
  // after it.
  done_ = true;
  Token t = make(Tok::Invalid, start, len);
  t.text = std::move(why);
  return t;
}

Token Lexer::next() {
  const std::string_view src = src_;
  std::size_t& i = i_;
  while (i < src.size() && (src[i] == ' ' || src[i] == '\t' || src[i] == '\r' || src[i] == '\n')) ++i;
  // End is reported at the text's length with a length of 0, after any trailing whitespace has
  // been skipped.
  if (done_ || i >= src.size()) {
    done_ = true;
    return make(Tok::End, src.size(), 0);
  }
  const char c = src[i];
  const std::size_t start = i;
  const char next = i + 1 < src.size() ? src[i + 1] : '\0';

  // A number may begin with a dot followed by a digit, as in ".5".
  if (isDigit(c) || (c == '.' && isDigit(next))) {
    while (i < src.size() && isDigit(src[i])) ++i;
    int decimals = 0;
    // "12.50" gives 2 decimals from its fraction. In "5." the dot is taken with 0 decimals; in
    // "5.AND." the dot is left for dottedWord.
    if (i + 1 < src.size() && src[i] == '.' && isDigit(src[i + 1])) {
      ++i;
      while (i < src.size() && isDigit(src[i])) { ++i; ++decimals; }
    } else if (i < src.size() && src[i] == '.' && (i + 1 >= src.size() || !isLetter(src[i + 1]))) {
      ++i;  // "5." is a number; "5.AND." is 5 followed by .AND.
    }
    // A name character right after the digits, as in "12abc", makes an Invalid token that covers
    // up to and including that character.
    if (i < src.size() && isNameChar(src[i])) return invalid(start, i + 1 - start, "bad number");
    Token t = make(Tok::Number, start, i - start);
    t.text = std::string(src.substr(start, i - start));
    t.decimals = decimals;
    return t;
  }
  if (isNameStart(c)) {
    while (i < src.size() && isNameChar(src[i])) ++i;
    Token t = make(Tok::Name, start, i - start);
    t.text = upper(src.substr(start, i - start));
    return t;
  }
  const bool subscript = last_ == Tok::Name || last_ == Tok::RParen || last_ == Tok::RBracket;
  // Strings have no escapes. The first matching closing delimiter ends them, so a quote of the
  // other kind can appear inside.
  if (c == '\'' || c == '"' || (c == '[' && !subscript)) {
    const char close = c == '[' ? ']' : c;
    const std::size_t end = src.find(close, i + 1);
    if (end == std::string_view::npos) return invalid(start, src.size() - start, "unterminated string");
    Token t = make(Tok::String, start, end + 1 - start);
    t.text = std::string(src.substr(i + 1, end - i - 1));
    i = end + 1;
    return t;
  }
  if (c == '.') {
    std::size_t len = 0;
    bool flag = false;
    const Tok k = dottedWord(src, i, len, flag);
    if (k == Tok::Invalid) return invalid(start, 1, "unexpected '.'");
    Token t = make(k, start, len);
    t.flag = flag;
    i += len;
    return t;
  }
  auto two = [&](char second) { return next == second; };
  Tok k = Tok::Invalid;
  std::size_t len = 1;
  switch (c) {
    case '(': k = Tok::LParen; break;
    case ')': k = Tok::RParen; break;
    case '[': k = Tok::LBracket; break;
    case ']': k = Tok::RBracket; break;
    case ',': k = Tok::Comma; break;
    case '+': k = Tok::Plus; break;
    case '-': if (two('>')) { k = Tok::Arrow; len = 2; } else { k = Tok::Minus; } break;
    case '*': if (two('*')) { k = Tok::Power; len = 2; } else { k = Tok::Star; } break;
    case '^': k = Tok::Power; break;
    case '/': k = Tok::Slash; break;
    case '%': k = Tok::Percent; break;
    case '$': k = Tok::Contains; break;
    case '#': k = Tok::NotEqual; break;
    // Several spellings share a kind: "**" and "^" are Power, "#", "!=" and "<>" are NotEqual, and
    // a lone "!" is Not.
    case '=': if (two('=')) { k = Tok::ExactEqual; len = 2; } else { k = Tok::Equal; } break;
    case '!': if (two('=')) { k = Tok::NotEqual; len = 2; } else { k = Tok::Not; } break;
    case '<':
      if (two('=')) { k = Tok::LessEqual; len = 2; }
      else if (two('>')) { k = Tok::NotEqual; len = 2; }
      else { k = Tok::Less; }
      break;
    case '>': if (two('=')) { k = Tok::GreaterEqual; len = 2; } else { k = Tok::Greater; } break;
    default: break;
  }
  if (k == Tok::Invalid) {
    // '&' and ':=' get their own reasons; any other unknown byte, '{' included, is an unexpected
    // character.
    if (c == '&') return invalid(start, 1, "macro substitution '&' is not allowed");
    if (c == ':' && next == '=') return invalid(start, 2, "assignment is not allowed");
    return invalid(start, 1, "unexpected character");
  }
  i += len;
  return make(k, start, len);
}

}  // namespace zolt::platform::expr
