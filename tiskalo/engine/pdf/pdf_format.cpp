// pdf_format.cpp - the C-locale formatter of PDF text.
#include "tiskalo/engine/pdf/pdf_format.h"

#include <charconv>
#include <cmath>

namespace tiskalo::pdf {

namespace {

// Zeros go in front until the digit count reaches width, so %010d of 1234 gives 0000001234. Hex
// digits come out lower case.
void AppendInt(std::string& out, long long v, int width, bool hex) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, hex ? 16 : 10);
  int len = static_cast<int>(r.ptr - buf);
  for (int k = len; k < width; ++k) out += '0';
  out.append(buf, r.ptr);
}

void AppendReal(std::string& out, double v, int precision) {
  // NaN and infinities print as 0, as does any value whose fixed form does not fit the 64-byte
  // buffer.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buf, r.ptr);
}

}  // namespace

void PdfAppend(std::string& out, std::string_view format, std::initializer_list<PdfArg> args) {
  const PdfArg* arg = args.begin();
  auto next = [&]() -> const PdfArg* { return arg != args.end() ? arg++ : nullptr; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // Plain characters, and a % at the very end of the format, are copied unchanged.
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    ++i;
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    // Width and precision are read as decimal digits. "%.f" gives precision 0, and without a dot,
    // %f keeps 6.
    int width = 0, precision = 6;
    bool hasPrecision = false;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = width * 10 + (format[i++] - '0');
    if (i < format.size() && format[i] == '.') {
      hasPrecision = true;
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    // A format that ends inside a conversion stops there without taking an argument.
    if (i >= format.size()) break;
    const PdfArg* a = next();
    // Once the arguments run out, each further conversion prints nothing. Surplus arguments are
    // never read.
    if (!a) continue;
    // Reals under %d are truncated toward zero, so 2.9 gives 2. %s of a number prints nothing,
    // because its view is empty.
    double real = a->kind == PdfArg::Kind::Real ? a->r : static_cast<double>(a->i);
    long long whole = a->kind == PdfArg::Kind::Real ? static_cast<long long>(a->r) : a->i;
    switch (format[i]) {
      case 'd': AppendInt(out, whole, width, false); break;
      case 'x': AppendInt(out, whole, width, true); break;
      case 'f': AppendReal(out, real, hasPrecision ? precision : 6); break;
      case 'c': out += static_cast<char>(whole); break;
      case 's': out += a->s; break;
      // An unknown conversion letter still uses up its argument.
      default: break;
    }
  }
}

std::string PdfFormat(std::string_view format, std::initializer_list<PdfArg> args) {
  std::string out;
  PdfAppend(out, format, args);
  return out;
}

std::string PdfName(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  for (unsigned char c : text) {
    if (c == 0) continue;  // a name cannot hold it, not even as #00
    // For example, "Courier New" becomes Courier#20New, because the space is below 33, and a # in
    // the text becomes #23.
    if (c > 32 && c < 127 && kDelimiters.find(static_cast<char>(c)) == std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void PdfAppendStringByte(std::string& out, unsigned char byte) {
  if (byte == '(' || byte == ')' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte < 32) {
    out += '\\';
    // Three octal digits are written, so carriage return (13) becomes \015. Bytes from 127 up pass
    // through raw.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace tiskalo::pdf
