// address.cpp - checking recipients.
#include "tiskalo/shell/mail/address.h"

#include <algorithm>

namespace tiskalo::mail {

namespace {

// Limits in characters, checked on bytes; the letter checks below accept only ASCII in an address,
// so for any address that passes, bytes and characters count the same.
constexpr std::size_t kMaxAddress = 254;
constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxLabel = 63;

// Independent of the locale, unlike std::isalnum, so a byte of a UTF-8 sequence never counts as a
// letter.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes 0x00 to 0x1F and DEL; the cast keeps bytes from 0x80 up, negative as a signed char, from
// counting as controls.
bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// A local part may end in "-" but never begin with one, so a checked address never begins with
// "-".
bool IsLocalPart(std::string_view s) {
  if (s.empty() || s.size() > kMaxLocal || s.front() == '.' || s.front() == '-' || s.back() == '.' ||
      s.find("..") != std::string_view::npos)
    return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == '+' || c == '-';
  });
}

// Walks the labels between dots; the loop runs while start <= size so that a trailing dot yields
// one more, empty label, which fails. Example: "a.b" gives "a" (end 1), "b" (end 3), then start is
// 4 and the loop stops with 2 labels; "a.b." adds "" and is refused, and "" is refused at once.
bool IsDomain(std::string_view s) {
  int labels = 0;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find('.', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view label = s.substr(start, end - start);
    if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiLetterOrDigit(c) || c == '-'; }))
      return false;
    ++labels;
    start = end + 1;
  }
  // A single label such as "localhost" is refused.
  return labels >= 2;
}

// An empty name passes, so a bare address has a valid name.
bool IsName(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    return IsControl(c) || std::string_view(":;<>()\"\\").find(c) != std::string_view::npos;
  });
}

// The text of a name without the double quotes around it.
std::string_view Unquoted(std::string_view name) {
  // Only one pair, only when both ends are quotes; a lone quote or a quote left inside then fails
  // IsName.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
  return name;
}

}  // namespace

bool IsMailAddress(std::string_view address) {
  const auto at = address.rfind('@');
  if (address.size() > kMaxAddress || at == std::string_view::npos) return false;
  return IsLocalPart(address.substr(0, at)) && IsDomain(address.substr(at + 1));
}

bool ParseCheckedRecipient(std::string_view piece, CMapi::CRecipient& out) {
  const std::string_view text = TrimBlanks(piece);
  std::string_view address = text, name;
  // Any "<" picks the first form, even when a "(" also appears.
  if (const auto open = text.find('<'); open != std::string_view::npos) {
    // "Name <address>": the address closes the piece.
    if (text.back() != '>') return false;
    address = text.substr(open + 1, text.size() - open - 2);
    name = Unquoted(TrimBlanks(text.substr(0, open)));
  } else if (const auto paren = text.find('('); paren != std::string_view::npos) {
    // "address (Name)": the name closes the piece.
    if (text.back() != ')') return false;
    address = TrimBlanks(text.substr(0, paren));
    name = TrimBlanks(text.substr(paren + 1, text.size() - paren - 2));
  }
  if (!IsMailAddress(address) || !IsName(name)) return false;
  out.address = std::string(address);
  // Without a name, the address itself stands as the name.
  out.name = name.empty() ? out.address : std::string(name);
  return true;
}

bool ParseCheckedList(std::string_view list, std::vector<CMapi::CRecipient>& out, std::string& refused) {
  std::vector<CMapi::CRecipient> found;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const bool end = i == list.size();
    if (!end && list[i] == '"') quoted = !quoted;
    if (!end && (quoted || (list[i] != ',' && list[i] != ';'))) continue;
    const std::string_view piece = list.substr(start, i - start);
    start = i + 1;
    if (TrimBlanks(piece).empty()) continue;
    CMapi::CRecipient r;
    if (!ParseCheckedRecipient(piece, r)) {
      refused = std::string(TrimBlanks(piece));
      return false;
    }
    found.push_back(std::move(r));
  }
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

std::string Visible(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!IsControl(c)) {
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += "\\x";
      // High then low half of the byte: 0x1B is written as \x1B.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace tiskalo::mail
