// pdf_barcode.cpp - barcode pictures and their text in the page content.
#include "tiskalo/engine/pdf/pdf_barcode.h"

#include "tiskalo/engine/pdf/pdf_format.h"

namespace tiskalo::pdf {

std::string EscapePdfString(std::string_view text) {
  std::string s;
  for (char c : text) {
    // Only parentheses and backslashes are escaped; every other byte is copied unchanged.
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

std::string BarcodePdf(CBarcode& code, CPDFDoc& doc, int x, int y) {
  const int modules = code.Prepare();
  if (modules <= 0) return {};
  // Rows of whole bytes, 1 bits white.
  const platform::Bitmap picture = code.Picture();
  // Rounds up to whole bytes; for example, 95 modules take 12 bytes per row. Only these bytes of
  // each stride are copied.
  const std::size_t rowBytes = (static_cast<std::size_t>(modules) + 7) / 8;
  std::string bits;
  for (int r = 0; r < picture.height; ++r)
    for (std::size_t i = 0; i < rowBytes; ++i)
      bits += static_cast<char>(~picture.pixels[static_cast<std::size_t>(r * picture.stride) + i]);
  const int index = doc.WriteMonoImage(modules, picture.height, bits);
  // Converts thousandths of an inch to points; for example, 1500 gives 108.
  const int w = code.WidthThousandths() * 72 / 1000;
  const int h = code.HeightThousandths() * 72 / 1000;
  // The leading ")Tj ET" closes the caller's open string and text object. The image is then drawn
  // inside q/Q, and a new text object is opened.
  std::string s =
      PdfFormat(")Tj ET\nq %d 0 0 %d %d %d cm /I%d Do Q\nBT", {w, h, x + 4, y - h + 10, index});
  const std::string& text = code.Text();
  if (code.ShowsText() && !text.empty() && code.Kind() != Symbology::Postnet) {
    const int len = static_cast<int>(text.size());
    double factor = 1;
    int tx = x + 4;
    // Text is estimated at 6 points per character. With w=108 and 12 characters it is centred 18
    // points in; with w=60 it is squeezed by 0.8333 instead.
    if (w >= 6 * len)
      tx = x + 4 + (w - 6 * len) / 2;
    else
      factor = static_cast<double>(w) / len / 6;
    PdfAppend(s, " /F1 10 Tf %.4f 0 0 1 %d %d Tm(", {factor, tx, y - h + 2});
    s += EscapePdfString(text);
  } else {
    s += '(';
  }
  return s;
}

}  // namespace tiskalo::pdf
