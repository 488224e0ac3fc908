// number_format.cpp - decimal rounding and the STR()/VAL() text forms of numbers.
//
// Rounding works on the decimal digits of the value (15 significant digits,
// the precision a double holds faithfully), so 2.675 stored as
// 2.67499999... still rounds to 2.68, as a user who typed 2.675 expects.
#include "zolt/core/platform/values/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zolt::platform::numfmt {

namespace {

// std::to_chars with precision kSignificant - 1 gives one digit before the point and 14 after it,
// so 15 significant digits in all.
constexpr int kSignificant = 15;

// A number rounded half away from zero, as sign and decimal digit texts.
struct Decimal {
  // This is set only when a nonzero digit survives rounding.
  bool negative = false;
  std::string intDigits = "0";  // no leading zeros except a lone "0"
  std::string fracDigits;       // exactly max(decimals, 0) digits
};

// Works on the 15-digit decimal text rather than the binary value. Negative decimals round to
// tens, hundreds and so on. For example, 1234 with decimals -2 keeps "12", the next digit '3' does
// not round up, and two zeros are appended to give "1200".
Decimal toDecimal(double v, int decimals) {
  Decimal d;
  const int fracCount = decimals > 0 ? decimals : 0;
  d.fracDigits.assign(static_cast<std::size_t>(fracCount), '0');
  // Zero and non-finite values return "0" with an all-zero fraction.
  if (v == 0.0 || !std::isfinite(v)) return d;

  // Scientific text "d.dddddddddddddde+XX": 15 digits and an exponent.
  char buf[64];
  // 2.675, stored as 2.67499999999999982..., prints here as "2.67500000000000e+00". The rounding
  // below therefore sees a 5 in the third decimal place.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                                 kSignificant - 1);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  // The '+' is removed because std::from_chars does not accept a leading plus sign; a '-' in the
  // exponent is parsed as it stands.
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  // digits with the point after `intCount` of them.
  int intCount = exponent + 1;
  // A value below 1 gets leading zeros so that the point sits at position 0. For example, 0.005
  // has exponent -3, so intCount is -2 and two zeros are prepended.
  if (intCount < 0) {
    digits.insert(0, static_cast<std::size_t>(-intCount), '0');
    intCount = 0;
  }
  // Exponents beyond the 15 digits are padded with zeros; 1e20 has intCount 21.
  if (static_cast<int>(digits.size()) < intCount) digits.append(static_cast<std::size_t>(intCount) - digits.size(), '0');

  const int keep = intCount + decimals;
  // A negative keep means the value is below 10^(-decimals-1), so it rounds to zero. For example,
  // 600 with decimals -4 gives keep -1.
  if (keep < 0) return d;
  std::string kept = digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(keep), digits.size()));
  if (static_cast<int>(kept.size()) < keep) kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
  // Only the first dropped digit decides, and the sign is handled apart from the digits, which
  // makes the rounding half away from zero.
  const bool roundUp = static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
  if (roundUp) {
    // The carry runs left through the 9s. For 9.995 to 2 places, "999" becomes "000", a '1' is
    // inserted and intCount grows, giving "10.00".
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      // The same path covers keep == 0. 60 with decimals -2 has an empty kept, and the round-up
      // makes it "1", which is then padded to "100".
      kept.insert(0, 1, '1');
      ++intCount;
    }
  }

  std::string intPart;
  if (decimals >= 0) {
    intPart = kept.substr(0, static_cast<std::size_t>(intCount));
    d.fracDigits = kept.substr(static_cast<std::size_t>(intCount));
  } else {
    // With negative decimals, the kept digits are all integer digits, and the places below the
    // rounding position are filled with zeros.
    intPart = kept;
    intPart.append(static_cast<std::size_t>(intCount) - intPart.size(), '0');
  }
  const std::size_t firstNonZero = intPart.find_first_not_of('0');
  d.intDigits = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);

  const bool nonZero = d.intDigits != "0" || d.fracDigits.find_first_not_of('0') != std::string::npos;
  d.negative = v < 0 && nonZero;  // never "-0.00"
  return d;
}

// Returns the text without padding; both str and displayWidth measure its length.
std::string plainText(double v, int decimals) {
  const Decimal d = toDecimal(v, decimals);
  std::string out = d.negative ? "-" : "";
  out += d.intDigits;
  if (decimals > 0) out += '.' + d.fracDigits;
  return out;
}

bool isIntegral(double v) { return std::isfinite(v) && v == std::trunc(v); }

}  // namespace

// Rounds through the decimal text and parses it back, so the result is the double nearest the
// rounded decimal. NaN and the infinities are returned unchanged.
double round(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  const Decimal d = toDecimal(v, decimals);
  std::string text = d.intDigits;
  if (!d.fracDigits.empty()) text += '.' + d.fracDigits;
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return d.negative ? -out : out;
}

std::string str(double v, int width, int decimals) {
  // A width below 1 falls back to 10, and negative decimals to 0.
  if (width < 1) width = 10;
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(width), '*');
  std::string text = plainText(v, decimals);
  // With 2 decimals, -1234.56 is "-1234.56", which is 8 characters. It fits width 8 exactly, while
  // width 7 gives "*******".
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string str(double v, int width) { return str(v, width, 0); }

int displayDecimals(const Value& v) {
  if (!v.isNumber()) return 0;
  // A field value has a width of 0 or more and uses its own decimals, never fewer than 0.
  if (v.width() >= 0) return v.decimals() > 0 ? v.decimals() : 0;
  const RuntimeSettings& rs = runtimeSettings();
  // SET FIXED overrides whatever decimals a computed number carries.
  if (rs.fixed) return rs.decimals;
  if (v.decimals() >= 0) return v.decimals();
  // A computed number carrying no decimals shows 0 when whole and SET DECIMALS otherwise.
  return isIntegral(v.num()) ? 0 : rs.decimals;
}

// A field uses its own width. A computed number gets an integer part 10 wide, or 20 when its
// rounded integer text, minus sign included, is longer than 10. Then dec + 1 is added for the
// point and decimals, so -1234.56 with 2 decimals gets 13.
int displayWidth(const Value& v) {
  if (!v.isNumber()) return 0;
  if (v.width() >= 0) return v.width();
  const int dec = displayDecimals(v);
  // Integer part 10 wide; a computed number too large for that gets 20.
  const std::string text = plainText(v.num(), dec);
  const std::size_t intLength = dec > 0 ? text.size() - static_cast<std::size_t>(dec) - 1 : text.size();
  const int intWidth = intLength <= 10 ? 10 : 20;
  return intWidth + (dec > 0 ? dec + 1 : 0);
}

std::string str(const Value& v) {
  if (!v.isNumber()) return {};
  return str(v.num(), displayWidth(v), displayDecimals(v));
}

double val(std::string_view text, int* decimals) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < text.size() && isDigit(text[i])) number += text[i++];
  // `seen` counts every digit after the point, trailing zeros included, so "3.140" reports 3.
  int seen = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    number += '.';
    while (i < text.size() && isDigit(text[i])) {
      number += text[i++];
      ++seen;
    }
  }
  // The decimal count is reported even when the text yields 0, such as for ".".
  if (decimals) *decimals = seen;
  double out = 0.0;
  std::string_view body = number;
  if (!body.empty() && body.front() == '-') body.remove_prefix(1);
  // A text with no digits, such as "", "-", "abc" or ".", gives 0.
  if (body.empty() || body == ".") return 0.0;
  std::string parse(body);
  // When the text starts with the point, a leading 0 is added, so ".5" is parsed as "0.5".
  if (parse.front() == '.') parse.insert(0, 1, '0');
  std::from_chars(parse.data(), parse.data() + parse.size(), out);
  // The sign is applied after parsing, so "-.5" gives -0.5.
  return number.front() == '-' ? -out : out;
}

std::string toField(double v, int width, int decimals) { return str(v, width, decimals); }

// A value fits when its text, rounded to the field's decimals, is no longer than the width.
bool fitsField(double v, int width, int decimals) {
  if (!std::isfinite(v)) return false;
  const int d = std::max(decimals, 0);
  // Far below the field's limit it fits whatever the text: a sign, the whole
  // digits and the decimals (a hot path of every amount check).
  const int whole = width - (d > 0 ? d + 1 : 0) - 1;
  // `whole` counts the integer digits left after one place is reserved for a sign. Within the
  // table's range, a magnitude below 0.9 × 10^whole cannot gain an extra digit by rounding. For
  // N(8,2), whole is 4, so anything below 9000 fits without building the text, and 9999.99 falls
  // through to the text check, where "9999.99" (7 characters) fits.
  if (whole >= 1 && whole <= 15) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (std::fabs(v) < kPowers[whole] * 0.9) return true;
  }
  return static_cast<int>(plainText(v, d).size()) <= width;
}

std::string fieldLargest(int width, int decimals) {
  if (decimals <= 0) return std::string(static_cast<std::size_t>(std::max(width, 1)), '9');
  // For N(15,2) this gives 12 nines, the point and 2 nines. With no decimals, the result is the
  // whole width in nines, never fewer than one.
  const int whole = std::max(width - decimals - 1, 0);
  return std::string(static_cast<std::size_t>(whole), '9') + "." + std::string(static_cast<std::size_t>(decimals), '9');
}

}  // namespace zolt::platform::numfmt
