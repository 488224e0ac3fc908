// functions_text.cpp - built-in functions on texts: trimming, cutting,
// padding, searching, case, character codes and conversions to text.
// Positions are 1-based as in xBase; out-of-range positions and lengths are
// clamped, never an error.
#include <algorithm>
#include <cmath>
#include <string>

#include "zolt/core/platform/expr/fast_format_private.h"
#include "zolt/core/platform/expr/functions_private.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::expr {
namespace {

// kMaxText as a signed bound, so intArg can clamp positions and lengths to plus or minus kMaxLen
// and counts to 0..kMaxLen.
constexpr long long kMaxLen = static_cast<long long>(kMaxText);

// Every text result in this file is built through here as a Character value.
Value text(std::string s) { return Value::character(std::move(s)); }

// Both trims strip only the blank character, not tabs or line breaks, and an all-blank or empty
// text yields an empty view; for example, rtrim("ab  ") is "ab".
std::string_view rtrim(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}
std::string_view ltrim(std::string_view s) {
  const std::size_t start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// The table below maps both RTRIM() and TRIM() to this function.
Value fnTrim(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return text(std::string(rtrim(a.v[0].text())));
}
Value fnLtrim(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return text(std::string(ltrim(a.v[0].text())));
}
Value fnAlltrim(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return text(std::string(ltrim(rtrim(a.v[0].text()))));
}

// Case mapping is delegated to cp::upper852 and cp::lower852 rather than to the C locale.
Value fnUpper(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return text(cp::upper852(a.v[0].text()));
}
Value fnLower(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return text(cp::lower852(a.v[0].text()));
}

// SUBSTR(c, start[, len]): start 0 is 1, a negative start counts from the end.
Value fnSubstr(CallArgs& a) {
  long long start = 0;
  if (!a.v[0].isText() || !intArg(a, 1, -kMaxLen, kMaxLen, start)) return a.argError();
  const std::string& s = a.v[0].text();
  const long long n = static_cast<long long>(s.size());
  // Worked example: in SUBSTR("ABCDE", -2), n is 5, so start becomes max(1, 5 - 2 + 1) = 4 and the
  // default length of 2 gives "DE"; a start of -10 clamps to 1.
  if (start == 0) start = 1;
  if (start < 0) start = std::max(1LL, n + start + 1);
  // A start past the end gives an empty text, and so does a zero or negative length.
  if (start > n) return text("");
  // Without a length the rest of the text is taken; an explicit length that runs past the end is
  // cut short by substr.
  long long len = n - start + 1;
  if (a.has(2) && !intArg(a, 2, -kMaxLen, kMaxLen, len)) return a.argError();
  if (len <= 0) return text("");
  return text(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)));
}

Value fnLeft(CallArgs& a) {
  long long n = 0;
  // A count of 0 gives an empty text, and a count past the end returns the whole text.
  if (!a.v[0].isText() || !intArg(a, 1, 0, kMaxLen, n)) return a.argError();
  return text(a.v[0].text().substr(0, static_cast<std::size_t>(n)));
}
Value fnRight(CallArgs& a) {
  long long n = 0;
  if (!a.v[0].isText() || !intArg(a, 1, 0, kMaxLen, n)) return a.argError();
  const std::string& s = a.v[0].text();
  // k is capped at the size, so the offset s.size() - k never underflows.
  const std::size_t k = std::min(s.size(), static_cast<std::size_t>(n));
  return text(s.substr(s.size() - k));
}

// The text PADx() pads: numbers as STR() without leading blanks, dates as DTOC().
bool padSource(const Value& v, std::string& out) {
  // Logical and other values make this return false, which pad() reports as an argument error.
  if (v.isText()) out = v.text();
  else if (v.isNumber()) out = std::string(ltrim(numfmt::str(v)));
  else if (v.isDate()) out = dates::dtoc(v.day());
  else return false;
  return true;
}

enum class Side { Left, Right, Center };

Value pad(CallArgs& a, Side side) {
  std::string s;
  long long n = 0;
  // The width is clamped to 0..kMaxLen. A fill argument must be text; only its first byte is used,
  // and the fill is a blank when that text is empty.
  if (!padSource(a.v[0], s) || !intArg(a, 1, 0, kMaxLen, n)) return a.argError();
  if (a.has(2) && !a.v[2].isText()) return a.argError();
  const char fill = a.has(2) && !a.v[2].text().empty() ? a.v[2].text()[0] : ' ';
  const std::size_t width = static_cast<std::size_t>(n);
  if (s.size() >= width) {  // a longer text keeps its first characters
    s.resize(width);
    return text(std::move(s));
  }
  // Worked example for width 5 and "ab": extra is 3, so PADL puts 3 fill bytes before, PADC puts 3
  // / 2 = 1 before and the remaining 2 after (" ab  "), and PADR puts none before; resize adds the
  // rest at the end.
  const std::size_t extra = width - s.size();
  const std::size_t before = side == Side::Left ? extra : side == Side::Center ? extra / 2 : 0;
  std::string out(before, fill);
  out += s;
  out.resize(width, fill);
  return text(std::move(out));
}
Value fnPadl(CallArgs& a) { return pad(a, Side::Left); }
Value fnPadr(CallArgs& a) { return pad(a, Side::Right); }
Value fnPadc(CallArgs& a) { return pad(a, Side::Center); }

Value fnSpace(CallArgs& a) {
  long long n = 0;
  // The count is clamped, so a negative count gives an empty text.
  if (!intArg(a, 0, 0, kMaxLen, n)) return a.argError();
  return text(std::string(static_cast<std::size_t>(n), ' '));
}

Value fnReplicate(CallArgs& a) {
  long long n = 0;
  if (!a.v[0].isText() || !intArg(a, 1, 0, kMaxLen, n)) return a.argError();
  const std::string& s = a.v[0].text();
  // The total size is checked before any copying, so the loop never builds a text longer than
  // kMaxText.
  if (s.size() * static_cast<std::size_t>(n) > kMaxText) return a.cx.error("String overflow", a.span);
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (long long i = 0; i < n; ++i) out += s;
  return text(std::move(out));
}

// Appends STR(n[, width[, decimals]]); false when the arguments are wrong.
// STRZERO() shares it.
bool appendStr(CallArgs& a, std::string& dst) {
  const Value& v = a.v[0];
  if (!v.isNumber()) return false;
  // Without a width, the number's own width and decimals are used; a negative width means it has
  // none, and numfmt::str formats it instead.
  if (!a.has(1)) {
    // A field keeps its own width and decimals.
    if (v.width() < 0 || !appendFastStr(v.num(), v.width(), std::max(0, static_cast<int>(v.decimals())), dst))
      dst += numfmt::str(v);
    return true;
  }
  long long width = 0, decimals = 0;
  // An explicit width is clamped to 1..255 and decimals to 0..15. appendFastStr is tried first,
  // and numfmt::str formats whatever it returns false for.
  if (!intArg(a, 1, 1, 255, width)) return false;
  if (a.has(2) && !intArg(a, 2, 0, 15, decimals)) return false;
  const int w = static_cast<int>(width), d = static_cast<int>(decimals);
  if (!appendFastStr(v.num(), w, d, dst)) dst += numfmt::str(v.num(), w, d);
  return true;
}

// Call::appendText also runs this when appendStr refuses its arguments, which turns the refusal
// into an argument error.
Value fnStr(CallArgs& a) {
  std::string s;
  if (!appendStr(a, s)) return a.argError();
  return text(std::move(s));
}

// STRZERO(): STR() with leading zeros; the sign goes first ("-05").
Value fnStrzero(CallArgs& a) {
  std::string s;
  if (!appendStr(a, s)) return a.argError();
  // A result containing '*' is returned unchanged, without zero padding.
  if (s.find('*') != std::string::npos) return text(std::move(s));
  // Worked example: STR(-5, 3) is " -5". The minus becomes a blank, every blank then becomes '0'
  // to give "005", and the first byte is set back to '-' for "-05".
  const std::size_t minus = s.find('-');
  if (minus != std::string::npos) s[minus] = ' ';
  std::replace(s.begin(), s.end(), ' ', '0');
  if (minus != std::string::npos && !s.empty()) s[0] = '-';
  return text(std::move(s));
}

Value fnVal(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  int decimals = 0;
  // numfmt::val reports how many decimals it read, and the result keeps them; number() clamps them
  // to 0..15 and turns a non-finite value into 0.
  const double v = numfmt::val(a.v[0].text(), &decimals);
  return number(v, decimals);
}

Value fnChr(CallArgs& a) {
  if (!a.v[0].isNumber()) return a.argError();
  const double n = a.v[0].num();
  // Codes wrap modulo 256 after truncation, and a non-finite number gives 0. CHR(300) is code 44;
  // for CHR(-1), fmod gives -1 and adding 256 gives code 255.
  const double d = std::isfinite(n) ? std::fmod(std::trunc(n), 256.0) : 0.0;
  const int code = static_cast<int>(d < 0 ? d + 256 : d);
  return text(std::string(1, static_cast<char>(code)));
}

Value fnAsc(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  const std::string& s = a.v[0].text();
  // The first byte is read as unsigned so that codes above 127 are not negative; an empty text
  // gives 0.
  return number(s.empty() ? 0 : static_cast<unsigned char>(s[0]), 0);
}

Value fnLen(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return number(static_cast<double>(a.v[0].text().size()), 0);
}

// AT(needle, haystack) / RAT(): 1-based position, 0 when absent or empty.
Value fnAt(CallArgs& a) {
  if (!a.v[0].isText() || !a.v[1].isText()) return a.argError();
  const std::string& needle = a.v[0].text();
  // An empty needle is treated as absent, so AT("", "abc") is 0.
  const std::size_t p = needle.empty() ? std::string::npos : a.v[1].text().find(needle);
  return number(p == std::string::npos ? 0 : static_cast<double>(p + 1), 0);
}
Value fnRat(CallArgs& a) {
  if (!a.v[0].isText() || !a.v[1].isText()) return a.argError();
  const std::string& needle = a.v[0].text();
  // rfind finds the last occurrence, but the position is still counted 1-based from the start.
  const std::size_t p = needle.empty() ? std::string::npos : a.v[1].text().rfind(needle);
  return number(p == std::string::npos ? 0 : static_cast<double>(p + 1), 0);
}

// STRTRAN(c, search[, replace[, first occurrence[, count]]]).
Value fnStrtran(CallArgs& a) {
  if (!a.v[0].isText() || !a.v[1].isText() || (a.has(2) && !a.v[2].isText())) return a.argError();
  // first counts occurrences from 1, and count caps how many are replaced; when both are omitted,
  // every occurrence is replaced.
  long long first = 1, count = kMaxLen;
  if (a.has(3) && !intArg(a, 3, 1, kMaxLen, first)) return a.argError();
  if (a.has(4) && !intArg(a, 4, 0, kMaxLen, count)) return a.argError();
  const std::string& s = a.v[0].text();
  const std::string& search = a.v[1].text();
  const std::string replace = a.has(2) ? a.v[2].text() : std::string();
  // An empty search text is not searched for; the text comes back unchanged.
  if (search.empty()) return text(s);
  std::string out;
  long long seen = 0, done = 0;
  std::size_t from = 0;
  while (done < count) {
    const std::size_t p = s.find(search, from);
    if (p == std::string::npos) break;
    ++seen;
    out.append(s, from, p - from);
    // Occurrences before first are copied back as found. For example, STRTRAN("a.b.c", ".", "-",
    // 2) keeps the first dot and gives "a.b-c"; a count of 0 never enters the loop and returns the
    // text unchanged.
    if (seen >= first) {
      out += replace;
      ++done;
    } else {
      out += search;
    }
    from = p + search.size();
    // The size is checked on every pass, so a large replacement stops the loop at the first step
    // past kMaxText.
    if (out.size() > kMaxText) return a.cx.error("String overflow", a.span);
  }
  out.append(s, from, std::string::npos);
  if (out.size() > kMaxText) return a.cx.error("String overflow", a.span);
  return text(std::move(out));
}

// STUFF(c, start, delete, insert).
Value fnStuff(CallArgs& a) {
  long long start = 0, del = 0;
  if (!a.v[0].isText() || !intArg(a, 1, 1, kMaxLen, start) || !intArg(a, 2, 0, kMaxLen, del) || !a.v[3].isText())
    return a.argError();
  std::string s = a.v[0].text();
  // start is at least 1. A start past the end clamps to the size, so the insert text is appended,
  // and std::string::replace shortens a delete count that runs past the end. For example,
  // STUFF("ABCDE", 2, 3, "x") gives "AxE".
  const std::size_t at = std::min(s.size(), static_cast<std::size_t>(start - 1));
  s.replace(at, static_cast<std::size_t>(del), a.v[3].text());
  if (s.size() > kMaxText) return a.cx.error("String overflow", a.span);
  return text(std::move(s));
}

Value firstCharTest(CallArgs& a, bool (*test)(unsigned char)) {
  if (!a.v[0].isText()) return a.argError();
  const std::string& s = a.v[0].text();
  // Only the first byte is tested, and an empty text always gives false.
  return Value::logical(!s.empty() && test(static_cast<unsigned char>(s[0])));
}
Value fnIsdigit(CallArgs& a) {
  return firstCharTest(a, [](unsigned char c) { return c >= '0' && c <= '9'; });
}
Value fnIsalpha(CallArgs& a) {
  return firstCharTest(a, [](unsigned char c) { return cp::isAlpha852(c); });
}
Value fnIsupper(CallArgs& a) {
  // A letter counts as upper case when lowering changes it, and as lower case when raising changes
  // it; letters that neither mapping changes are neither.
  return firstCharTest(a, [](unsigned char c) { return cp::isAlpha852(c) && cp::lower852(c) != c; });
}
Value fnIslower(CallArgs& a) {
  return firstCharTest(a, [](unsigned char c) { return cp::isAlpha852(c) && cp::upper852(c) != c; });
}

Value fnTransform(CallArgs& a) {
  if (!a.v[1].isText()) return a.argError();
  const Value& v = a.v[0];
  // Only text, number, date and logical values are formatted, and the picture must be text.
  if (!v.isText() && !v.isNumber() && !v.isDate() && !v.isLogical()) return a.argError();
  return text(transform(v, a.v[1].text()));
}

// Each entry gives the name, the minimum and maximum argument counts and the function. STR alone
// also names an append function, which lets Call::appendText write into an existing text.
constexpr Builtin kText[] = {
    {"ALLTRIM", 1, 1, fnAlltrim},  {"ASC", 1, 1, fnAsc},           {"AT", 2, 2, fnAt},
    {"CHR", 1, 1, fnChr},          {"ISALPHA", 1, 1, fnIsalpha},   {"ISDIGIT", 1, 1, fnIsdigit},
    {"ISLOWER", 1, 1, fnIslower},  {"ISUPPER", 1, 1, fnIsupper},   {"LEFT", 2, 2, fnLeft},
    {"LEN", 1, 1, fnLen},          {"LOWER", 1, 1, fnLower},       {"LTRIM", 1, 1, fnLtrim},
    {"PADC", 2, 3, fnPadc},        {"PADL", 2, 3, fnPadl},         {"PADR", 2, 3, fnPadr},
    {"RAT", 2, 2, fnRat},          {"REPLICATE", 2, 2, fnReplicate}, {"RIGHT", 2, 2, fnRight},
    {"RTRIM", 1, 1, fnTrim},       {"SPACE", 1, 1, fnSpace},       {"STR", 1, 3, fnStr, appendStr},
    {"STRTRAN", 2, 5, fnStrtran},  {"STRZERO", 1, 3, fnStrzero},   {"STUFF", 4, 4, fnStuff},
    {"SUBSTR", 2, 3, fnSubstr},    {"TRANSFORM", 2, 2, fnTransform}, {"TRIM", 1, 1, fnTrim},
    {"UPPER", 1, 1, fnUpper},      {"VAL", 1, 1, fnVal},
};

}  // namespace

// The table is a namespace-scope constant, so the returned span stays valid for the rest of the
// program.
std::span<const Builtin> textBuiltins() { return kText; }

}  // namespace zolt::platform::expr
