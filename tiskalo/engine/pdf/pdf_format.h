// pdf_format.h - printf-like formatting of PDF text, always in the C locale.
//
// The writers build content streams and object bodies from format texts like
// ")Tj\n/F%d%c %d Tf(". Numbers go through std::to_chars, so a process locale
// with a decimal comma can never leak into a PDF. Supported conversions:
// %d, %0Nd (zero padded), %.Nf, %s, %c, %02x and %%.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tiskalo::pdf {

struct PdfArg {
  enum class Kind { Int, Real, Text, Char } kind;
  long long i = 0;
  double r = 0;
  std::string_view s;

  PdfArg(int v) : kind(Kind::Int), i(v) {}
  PdfArg(long v) : kind(Kind::Int), i(v) {}
  PdfArg(long long v) : kind(Kind::Int), i(v) {}
  PdfArg(unsigned v) : kind(Kind::Int), i(v) {}
  PdfArg(std::size_t v) : kind(Kind::Int), i(static_cast<long long>(v)) {}
  PdfArg(double v) : kind(Kind::Real), r(v) {}
  PdfArg(float v) : kind(Kind::Real), r(v) {}
  PdfArg(char v) : kind(Kind::Char), i(static_cast<unsigned char>(v)) {}
  PdfArg(const char* v) : kind(Kind::Text), s(v) {}
  PdfArg(std::string_view v) : kind(Kind::Text), s(v) {}
  PdfArg(const std::string& v) : kind(Kind::Text), s(v) {}
};

// Appends the formatted text to `out`; arguments are taken in order.
void PdfAppend(std::string& out, std::string_view format, std::initializer_list<PdfArg> args);
std::string PdfFormat(std::string_view format, std::initializer_list<PdfArg> args);

// A name object's characters (without the "/"): delimiters, "#" and every
// byte outside "!" to "~" written as #xx, so no text from a print file can
// end the name early; NUL bytes, which no name may hold, are left out.
std::string PdfName(std::string_view text);
// One byte inside a literal string: "(", ")" and "\" with a backslash in
// front, control bytes as \ooo (a raw CR would be read as LF).
void PdfAppendStringByte(std::string& out, unsigned char byte);

}  // namespace tiskalo::pdf
