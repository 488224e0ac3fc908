/*
 * Builds the eleven-line request text for the fiscal exchange, checks such text for form and
 * arithmetic, and reads and writes the fixed-position response. formatRequest emits one CR LF line
 * per field and turns cents into text with amountText. checkRequest splits the bytes on CR LF
 * again, checks every line in order, and finally compares the receipt total with the sum of the
 * group bases, the taxes and the packaging fee. parseResponse accepts a response only when its
 * first 36 bytes form a JIR, and formatResponse writes the codes back joined by ";".
 */
#include "zolt/retail/fiscal/request.h"

#include <algorithm>
#include <cstdio>

namespace zolt::retail::fiscal {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// "naknada ambalaže; " in Windows-1250 (ž is 0x9E).
constexpr std::string_view kFeeText = "naknada ambala\x9E" "e; ";

// Splits at each CR LF and leaves no empty entry after a final one, so "A\r\n\r\n" gives {"A", ""}
// and eleven terminated lines give exactly eleven entries.
std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    auto p = bytes.find(kCrLf);
    if (p == std::string_view::npos) {
      lines.push_back(bytes);  // unterminated tail, reported by the check
      break;
    }
    lines.push_back(bytes.substr(0, p));
    bytes.remove_prefix(p + 2);
  }
  return lines;
}

// A number as the request writes it: optional "-", digits, ".", two digits.
bool isAmount(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  auto dot = s.find('.');
  // After the sign there must be at least one digit before the dot and exactly two after it, so
  // "12.30" passes while ".50", "12.3" and "12" fail.
  if (dot == 0 || dot == std::string_view::npos || s.size() - dot != 3) return false;
  // The dot count rejects a second dot among the decimals, as in "1.2.", which passes the length
  // test.
  return std::all_of(s.begin(), s.end(), [&](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
         std::count(s.begin(), s.end(), '.') == 1;
}

// Meant for text that isAmount accepted: the dot is skipped and the digits are read as cents, so
// "-12.30" gives -1230.
Cents amountValue(std::string_view s) {
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  Cents v = 0;
  for (char c : s)
    if (c != '.') v = v * 10 + (c - '0');
  return neg ? -v : v;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Stops at the first byte outside printable ASCII, then drops trailing blanks, so "AB C  "
// followed by a NUL gives "AB C".
std::string printableTrimmed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) break;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string amountText(Cents c) {
  char buf[32];
  // The sign is split off so the remainder is never negative: -5 gives 0 whole and 05 cents,
  // written as "-0.05".
  Cents a = c < 0 ? -c : c;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

std::string formatRequest(const RequestData& r) {
  std::string out;
  auto line = [&](std::string_view s) {
    out += s;
    out += kCrLf;
  };
  line(r.paper ? "P" : "R");
  char buf[64];
  // %02d pads day and month, so day 5 is written "05"; the time goes out exactly as stored.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %s", r.day, r.month, r.year, r.time.c_str());
  line(buf);
  line(std::to_string(r.sequence));
  // Rows in POREZ2's index order: the packaging-fee row takes the place of
  // its fee among the rates, and a group is followed by "; " when any row
  // comes after it.
  bool feeRow = r.packaging != 0;
  std::string groups;
  for (std::size_t i = 0; i < r.groups.size(); ++i) {
    const auto& g = r.groups[i];
    groups += amountText(g.rate) + "; " + amountText(g.base) + "; " + amountText(g.vat);
    // For every group except the last, more is always true. For the last group it depends on the
    // fee row sorting after it: a last rate of 0 with packagingRate 50 ends in "; ", while a last
    // rate of 2500 does not.
    bool more = i + 1 < r.groups.size() || (feeRow && r.packagingRate > g.rate);
    if (more) groups += "; ";
  }
  line(groups);
  line(amountText(r.total));
  line(std::string(1, r.payment));
  line(r.oib);
  line("");
  line(feeRow ? std::string(kFeeText) + amountText(r.packaging) : std::string());
  bool paragon = r.paragon.find_first_not_of(' ') != std::string::npos;
  line(paragon ? r.paragon : std::string());
  line("");
  return out;
}

std::optional<std::string> checkRequest(std::string_view bytes) {
  // Checked first so that splitLines sees only terminated lines and returns no unterminated tail.
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != kCrLf) return "not ended by CR LF";
  auto lines = splitLines(bytes);
  if (lines.size() != 11) return "has " + std::to_string(lines.size()) + " lines, not 11";
  // splitLines leaves a lone CR or LF inside a line, so it is caught here.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find_first_of("\r\n") != std::string_view::npos)
      return "line " + std::to_string(i + 1) + ": stray CR or LF";
  if (lines[0] != "P" && lines[0] != "R") return "line 1: neither P nor R";
  auto d = lines[1];
  if (d.size() != 19 || d[2] != '/' || d[5] != '/' || d[10] != ' ' || d[13] != ':' || d[16] != ':' ||
      !allDigits(d.substr(0, 2)) || !allDigits(d.substr(3, 2)) || !allDigits(d.substr(6, 4)) ||
      !allDigits(d.substr(11, 2)) || !allDigits(d.substr(14, 2)) || !allDigits(d.substr(17, 2)))
    return "line 2: not dd/mm/yyyy hh:mm:ss";
  int day = std::stoi(std::string(d.substr(0, 2))), month = std::stoi(std::string(d.substr(3, 2)));
  // Day and month are range-checked only each on its own; the time digits and the year are checked
  // for form only.
  if (day < 1 || day > 31 || month < 1 || month > 12) return "line 2: no such date";
  // allDigits rejects an empty line, which keeps lines[2][0] in range; "0" and "007" fail.
  if (!allDigits(lines[2]) || lines[2][0] == '0') return "line 3: not a sequence number";
  Cents sum = 0;
  std::string_view g = lines[3];
  if (!g.empty()) {
    std::size_t fields = 0;
    while (!g.empty()) {
      auto p = g.find("; ");
      auto f = g.substr(0, p);
      if (!isAmount(f)) return "line 4: field " + std::to_string(fields + 1) + " is not an amount";
      // Every third field, starting with the first, is a rate and stays out of the sum, so "25.00;
      // 100.00; 25.00" adds 10000 + 2500 = 12500 cents.
      if (fields % 3 != 0) sum += amountValue(f);
      ++fields;
      // A trailing "; " empties g after the last group and ends the loop without an extra field;
      // trailing records it below.
      if (p == std::string_view::npos) break;
      g.remove_prefix(p + 2);
    }
    if (fields % 3 != 0) return "line 4: groups of three expected";
  }
  bool trailing = lines[3].size() >= 2 && lines[3].substr(lines[3].size() - 2) == "; ";
  if (!isAmount(lines[4])) return "line 5: not an amount";
  if (lines[5].size() != 1 || std::string_view("GKCTO").find(lines[5][0]) == std::string_view::npos)
    return "line 6: not a payment kind";
  if (!lines[6].empty()) {
    // Blanks after the digits are allowed within the 11 characters. A line of blanks only gives an
    // empty digits view and fails.
    auto digits = lines[6].substr(0, lines[6].find_last_not_of(' ') + 1);
    if (lines[6].size() != 11 || !allDigits(digits)) return "line 7: not a tax number of 11 characters";
  }
  if (!lines[7].empty()) return "line 8: not empty";
  if (!lines[8].empty()) {
    if (lines[8].substr(0, kFeeText.size()) != kFeeText || !isAmount(lines[8].substr(kFeeText.size())))
      return "line 9: not the packaging fee";
    sum += amountValue(lines[8].substr(kFeeText.size()));
  }
  if (trailing && lines[8].empty()) return "line 4: ends with a separator but no fee follows";
  if (!lines[9].empty()) {
    if (lines[9].size() != 20) return "line 10: paper-receipt number not 20 characters";
    if (lines[0] != "P") return "line 1: a paper-receipt number needs P";
  }
  if (!lines[10].empty()) return "line 11: not empty";
  if (!lines[3].empty() && sum != amountValue(lines[4]))
    return "line 5: total " + std::string(lines[4]) + " is not the groups and fee " + amountText(sum);
  return std::nullopt;
}

bool isJir(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Dashes at 8, 13, 18 and 23 give the 8-4-4-4-12 form; the hex digits may be in either case.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s[i])) return false;
  }
  return true;
}

std::optional<Codes> parseResponse(std::string_view bytes) {
  // Bytes past kResponseBytes are dropped first, so nothing beyond them counts.
  bytes = bytes.substr(0, kResponseBytes);
  if (bytes.size() < 36 || !isJir(bytes.substr(0, 36))) return std::nullopt;
  Codes c;
  c.jir = std::string(bytes.substr(0, 36));
  // Byte 36 is a separator. The UUID is read from 37 and the ZKI from 74, each cut short when the
  // response is shorter.
  if (bytes.size() > 37) c.uuid = printableTrimmed(bytes.substr(37, 36));
  if (bytes.size() > 74) c.zki = printableTrimmed(bytes.substr(74, 32));
  return c;
}

// With a 36-character UUID and a 32-character ZKI, the fields land at the offsets parseResponse
// reads.
std::string formatResponse(const Codes& c) { return c.jir + ";" + c.uuid + ";" + c.zki + "\r\n"; }

}  // namespace zolt::retail::fiscal
