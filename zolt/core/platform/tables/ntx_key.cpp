// ntx_key.cpp - index keys from values and back, and the key list of a bulk build.
#include <algorithm>

#include "zolt/core/platform/tables/ntx.h"
#include "zolt/core/platform/tables/number_text.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::tables {

namespace ntx {

namespace {

// Cuts or pads with blanks to exactly keyLength bytes; a negative length gives an empty string.
std::string fitted(std::string s, int keyLength) {
  s.resize(std::size_t(std::max(keyLength, 0)), ' ');
  return s;
}

// STR() text made sortable: leading blanks as '0'; a negative number's sign
// as '0' and every digit d as 0x2C - d, so negatives sort first, larger
// magnitudes before smaller ones.
std::string numericKey(double v, int keyLength, int keyDecimals) {
  // Starts as keyLength blanks for wholeNumberText to fill; when it declines, the text comes from
  // numfmt::str instead.
  std::string s(std::size_t(std::max(keyLength, 0)), ' ');
  if (!wholeNumberText(v, keyLength, keyDecimals, s.data())) s = numfmt::str(v, keyLength, keyDecimals);
  bool negative = false;
  for (char& c : s) {
    if (c == ' ') {
      c = '0';
    } else if (c == '-') {
      c = '0';
      negative = true;
    } else {
      break;
    }
  }
  // Example: -12 in width 4 is " -12", then "0012" after the blank and sign pass, then ",,+*" here
  // ('0' becomes ',', '1' '+', '2' '*'); a '.' lies outside the digit range and is kept.
  if (negative)
    for (char& c : s)
      if (c >= '0' && c <= '9') c = char(0x2C - (c - '0'));
  return fitted(std::move(s), keyLength);
}

}  // namespace

std::string encodeKey(const Value& v, int keyLength, int keyDecimals) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      return fitted(v.text(), keyLength);
    case ValueType::Number:
      return numericKey(v.num(), keyLength, keyDecimals);
    case ValueType::Date:
      return fitted(dates::dtos(v.day()), keyLength);
    case ValueType::Logical:
      return fitted(v.flag() ? "T" : "F", keyLength);
    // Any other type gives an all-blank key.
    default:
      return fitted({}, keyLength);
  }
}

Value decodeKey(std::string_view key, char keyType, int keyDecimals) {
  switch (keyType) {
    case 'N': {
      std::string s(key);
      // A leading ',' can only come from an encoded blank or sign of a negative; the mapping
      // undoes 0x2C - d, so ",,+*" reads back as "0012", then 12, negated to -12.
      bool negative = !s.empty() && s[0] == ',';
      if (negative)
        for (char& c : s)
          if (c >= '#' && c <= ',') c = char('0' + (0x2C - c));
      double v = numfmt::val(s);
      return Value::number(negative ? -v : v, int(key.size()), keyDecimals);
    }
    case 'D':
      return Value::date(dates::stod(key));
    case 'L':
      return Value::logical(!key.empty() && key[0] == 'T');
    default:
      return Value::character(std::string(key));
  }
}

}  // namespace ntx

void NtxKeyList::reserve(std::size_t n) {
  keys_.reserve(n * std::size_t(keyLength_));
  recnos_.reserve(n);
}

// Keys are stored back to back, each cut or blank-padded to keyLength, so key i starts at i *
// keyLength.
void NtxKeyList::add(std::string_view key, std::uint32_t recno) {
  std::size_t n = std::min(key.size(), std::size_t(keyLength_));
  keys_.append(key.data(), n);
  keys_.append(std::size_t(keyLength_) - n, ' ');
  recnos_.push_back(recno);
}

}  // namespace zolt::platform::tables
