// transform.cpp - TRANSFORM() pictures for texts, numbers, dates and logicals.
#include "zolt/core/platform/expr/transform.h"

#include <cmath>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::expr {
namespace {

// tmpl views into the picture passed to parsePicture(), so it is valid only while that text lives.
struct Picture {
  bool upper = false, zeroBlank = false, european = false, left = false;
  bool insertLiterals = false;  // @R: a text's literals are put between its characters
  std::string_view tmpl;
};

// Function letters run from '@' to the first blank, and the template is what follows the blank.
// "@Z 999.99" sets zeroBlank with template 999.99. "@!" with no blank has no template, and a
// picture without '@' is all template.
Picture parsePicture(std::string_view pic) {
  Picture p;
  if (!pic.empty() && pic[0] == '@') {
    const std::size_t end = pic.find(' ');
    const std::string_view fns = pic.substr(1, end == std::string_view::npos ? pic.npos : end - 1);
    for (char c : fns) {
      switch (c) {
        case '!': p.upper = true; break;
        case 'Z': case 'z': p.zeroBlank = true; break;
        case 'E': case 'e': p.european = true; break;
        case 'B': case 'b': p.left = true; break;
        case 'R': case 'r': p.insertLiterals = true; break;
        default: break;  // D, K, S... change nothing here
      }
    }
    p.tmpl = end == std::string_view::npos ? std::string_view() : pic.substr(end + 1);
  } else {
    p.tmpl = pic;
  }
  return p;
}

bool isDigitPlace(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }

// Moves leading blanks to the end, keeping the length. An all-blank text is returned as it is.
std::string leftJustify(std::string s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return s;
  const std::size_t n = s.size();
  s.erase(0, first);
  s.resize(n, ' ');
  return s;
}

void swapSeparators(std::string& s) {
  for (char& c : s) {
    if (c == '.') c = ',';
    else if (c == ',') c = '.';
  }
}

// Counts digit places before and after the point and formats |v| to that width. For 999,999.99:
// 6+2+1 = 9, so 1234.5 gives "  1234.50". Integer digits are placed from the right, and a comma
// shows only while a digit remains to its left, giving "  1,234.50".
std::string numberWithTemplate(double v, std::string_view t) {
  const std::size_t point = t.find('.');
  const std::string_view intPart = t.substr(0, point);
  int intDigits = 0, decimals = 0;
  for (char c : intPart) intDigits += isDigitPlace(c);
  if (point != std::string_view::npos)
    for (char c : t.substr(point + 1)) decimals += isDigitPlace(c);

  const int width = intDigits + (decimals > 0 ? decimals + 1 : 0);
  // The sign is judged on the rounded value, so a value that rounds to zero gets no minus sign.
  const bool negative = numfmt::round(v, decimals) < 0;
  const std::string digits = width > 0 ? numfmt::str(std::fabs(v), width, decimals) : std::string();
  std::string out(t);
  // An asterisk from numfmt::str() means the value overflowed the width. Every digit place and
  // comma then becomes '*'.
  if (digits.find('*') != std::string::npos) {  // too big: asterisks, the point kept
    for (char& c : out) if (isDigitPlace(c) || c == ',') c = '*';
    return out;
  }
  // Integer places, right to left, take the digits of the integer part.
  const std::string intText = digits.substr(0, static_cast<std::size_t>(intDigits));
  int next = intDigits - 1;  // next digit of intText to place
  auto moreDigits = [&]() { return next >= 0 && intText[static_cast<std::size_t>(next)] != ' '; };
  for (std::size_t i = intPart.size(); i-- > 0;) {
    const char c = intPart[i];
    if (isDigitPlace(c)) {
      out[i] = next >= 0 ? intText[static_cast<std::size_t>(next)] : ' ';
      --next;
    } else if (c == ',') {
      out[i] = moreDigits() ? ',' : ' ';
    }
  }
  if (point != std::string_view::npos && decimals > 0) {
    // Decimal digits start after the integer digits and the point in digits.
    std::size_t d = static_cast<std::size_t>(intDigits) + 1;
    for (std::size_t i = point + 1; i < t.size(); ++i)
      if (isDigitPlace(t[i])) out[i] = digits[d++];
  } else if (point != std::string_view::npos) {
    out[point] = '.';
  }
  // If no blank precedes the first digit, there is no room for the sign and the field is filled
  // with asterisks: template 999 with -123 gives ***.
  if (negative) {
    // The sign takes the blank place just before the first digit.
    const std::size_t first = out.find_first_of("0123456789");
    if (first == std::string::npos || first == 0 || out[first - 1] != ' ') {
      for (std::size_t i = 0; i < out.size(); ++i)
        if (i != point && (isDigitPlace(t[i]) || t[i] == ',')) out[i] = '*';
      return out;
    }
    out[first - 1] = '-';
  }
  return out;
}

// A literal of the template stands in the place of the text's character
// there (the character is not shown), or with @R between the characters.
std::string textWithTemplate(std::string_view s, std::string_view t, bool upperAll, bool insertLiterals) {
  std::string out;
  out.reserve(t.size());
  std::size_t next = 0;
  for (char c : t) {
    switch (c) {
      // Each placeholder takes the text's next character, or a blank past its end. '!' or the @!
      // function raises it through the code page 852 table.
      case '!': case 'A': case 'N': case 'X': case '9': case '#': case 'L': case 'Y': case 'a': case 'n': case 'x': {
        const unsigned char ch = next < s.size() ? static_cast<unsigned char>(s[next]) : ' ';
        ++next;
        out += static_cast<char>(c == '!' || upperAll ? cp::upper852(ch) : ch);
        break;
      }
      default:
        out += c;
        // Without @R a literal replaces the character in its position, so that character is
        // skipped.
        if (!insertLiterals) ++next;
    }
  }
  return out;
}

}  // namespace

// Dates ignore the template and use DTOC(). A logical shows T/F, or Y/N when the template starts
// with Y. @Z blanks a zero number at full width. Types not handled give an empty text. @B applies
// last, to every type.
std::string transform(const Value& v, std::string_view picture) {
  const Picture p = parsePicture(picture);
  std::string out;
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      if (p.tmpl.empty()) out = p.upper ? cp::upper852(v.text()) : v.text();
      else out = textWithTemplate(v.text(), p.tmpl, p.upper, p.insertLiterals);
      break;
    case ValueType::Number: {
      out = p.tmpl.empty() ? numfmt::str(v) : numberWithTemplate(v.num(), p.tmpl);
      if (p.european) swapSeparators(out);
      // Blanking after the separator swap keeps the width of the formatted number.
      if (p.zeroBlank && v.num() == 0) out.assign(out.size(), ' ');
      break;
    }
    case ValueType::Date:
      out = dates::dtoc(v.day());
      break;
    case ValueType::Logical: {
      const bool yn = !p.tmpl.empty() && (p.tmpl[0] == 'Y' || p.tmpl[0] == 'y');
      out.assign(1, v.flag() ? (yn ? 'Y' : 'T') : (yn ? 'N' : 'F'));
      break;
    }
    default:
      break;
  }
  if (p.left) out = leftJustify(std::move(out));
  return out;
}

}  // namespace zolt::platform::expr
