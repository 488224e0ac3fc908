// mapi.cpp - recipient lists.
#include "tiskalo/shell/mail/mapi.h"

namespace tiskalo::mail {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

CMapi::CRecipient CMapi::CRecipient::Parse(std::string_view text) {
  text = TrimBlanks(text);
  // Returns the positions of `open` and the first `close` after it. Any found pair has b > a + 1
  // >= 1, so a returned b of 0 marks "no usable pair" to the callers below.
  const auto between = [&](char open, char close) -> std::pair<std::size_t, std::size_t> {
    const auto a = text.find(open);
    if (a == std::string_view::npos) return {0, 0};
    const auto b = text.find(close, a + 1);
    // An empty pair such as "<>" counts as no pair, so the text falls through to the next form.
    if (b == std::string_view::npos || b <= a + 1) return {0, 0};
    return {a, b};
  };
  if (auto [a, b] = between('<', '>'); b) {
    std::string name(TrimBlanks(text.substr(0, a)));
    // A quoted display name keeps its text without the quotes.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return {std::string(TrimBlanks(text.substr(a + 1, b - a - 1))), name};
  }
  if (auto [a, b] = between('(', ')'); b)
    return {std::string(TrimBlanks(text.substr(0, a))), std::string(TrimBlanks(text.substr(a + 1, b - a - 1)))};
  // A bare text is both address and name; an empty piece yields an empty address, which
  // ParseRecipientList drops.
  return {std::string(text), std::string(text)};
}

void CMapi::ParseRecipientList(std::string_view text, std::vector<CRecipient>& out) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && text[i] == '"') quoted = !quoted;
    if (end || (!quoted && (text[i] == ',' || text[i] == ';'))) {
      CRecipient r = CRecipient::Parse(text.substr(start, i - start));
      if (!r.address.empty()) out.push_back(std::move(r));
      start = i + 1;
    }
  }
}

void CMapi::CMessage::AddRecipients(std::string_view list, int recipientClass) {
  // Any class other than kCc or kBcc, including 0 or 1, fills To.
  ParseRecipientList(list, recipientClass == kCc ? cc : recipientClass == kBcc ? bcc : to);
}

}  // namespace tiskalo::mail
