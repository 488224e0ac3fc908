// pdf_barcode.cpp - barcode pictures and their text in the page content.
#include "tiskalo/engine/pdf/pdf_barcode.h"

#include "tiskalo/engine/pdf/pdf_format.h"

namespace tiskalo::pdf {

std::string EscapePdfString(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

std::string BarcodePdf(CBarcode& code, CPDFDoc& doc, int x, int y) {
  const int modules = code.Prepare();
  if (modules <= 0) return {};
  const auto& rows = code.Rows();
  const std::size_t rowBytes = (static_cast<std::size_t>(modules) + 7) / 8;
  std::string bits(rowBytes * rows.size(), '\xFF');  // 1 bits are white
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int m = 0; m < modules; ++m)
      if (rows[r][static_cast<std::size_t>(m)])
        bits[r * rowBytes + static_cast<std::size_t>(m / 8)] &=
            static_cast<char>(~(0x80 >> (m % 8)));
  const int index = doc.WriteMonoImage(modules, static_cast<int>(rows.size()), bits);
  const int w = code.WidthThousandths() * 72 / 1000;
  const int h = code.HeightThousandths() * 72 / 1000;
  std::string s =
      PdfFormat(")Tj ET\nq %d 0 0 %d %d %d cm /I%d Do Q\nBT", {w, h, x + 4, y - h + 10, index});
  const std::string& text = code.Text();
  if (code.ShowsText() && !text.empty() && code.Kind() != Symbology::Postnet) {
    const int len = static_cast<int>(text.size());
    double factor = 1;
    int tx = x + 4;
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
