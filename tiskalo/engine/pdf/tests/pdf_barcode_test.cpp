// pdf_barcode_test.cpp - barcodes in the PDF, rasterised and decoded by zbar.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tiskalo/engine/pdf/pdf_barcode.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"

namespace tiskalo::test {
namespace {

// ESC ( B with symbology k, module width m, height 100 dots, flags c.
std::string BarcodeCommand(int k, int m, int flags, const std::string& data) {
  std::string block;
  block += static_cast<char>(k);
  block += static_cast<char>(m);
  block += '\0';
  block += static_cast<char>(60);
  block += '\0';
  block += static_cast<char>(flags);
  block += data;
  std::string cmd = "\x1B(B";
  cmd += static_cast<char>(block.size());
  cmd += '\0';
  return cmd + block;
}

struct ZbarCase {
  int symbology;
  int flags;
  const char* data;
  const char* decoded;  // zbarimg's "TYPE:data"
};

// Decoded lines of zbarimg, sorted (its connection chatter left out).
std::vector<std::string> DecodedLines(const std::string& image) {
  std::vector<std::string> lines;
  std::string out = RunTool("zbarimg -q " + image);
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.rfind("Connection", 0) != 0) lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every symbology zbar reads, on one page: rasterised and decoded.
TEST(PdfBarcode, SymbolsDecodeToTheirData) {
  ZOLT_NEED_TOOL("zbarimg");
  ZOLT_NEED_TOOL("pdftoppm");
  const ZbarCase cases[] = {
      {0, 0, "590123412345", "EAN-13:5901234123457"},
      {1, 0, "9638507", "EAN-8:96385074"},
      {2, 1, "1234567", "I2/5:12345670"},
      {2, 0, "12345", "I2/5:012345"},               // odd count: a 0 in front
      {3, 0, "03600029145", "EAN-13:0036000291452"},  // UPC-A, read as EAN-13
      {4, 0, "01234565", "EAN-13:0012345000065"},     // UPC-E, read expanded
      {4, 1, "0654321", "EAN-13:0065100004327"},      // UPC-E with its check digit computed
      {5, 0, "CODE39", "CODE-39:CODE39"},
      {5, 1, "ABC-123", "CODE-39:ABC-123W"},          // with its check character
      {6, 0, "A12345", "CODE-128:A12345"},
      {6, 1, "Zolt (x) \\ 7", "CODE-128:Zolt (x) \\ 7"},
      {8, 1, "ZOLT-93", "CODE-93:ZOLT-93"},
      {8, 0, "93-ZOLT", "CODE-93:93-ZOLT"},           // C and K without the flag too
      {8, 1, "abc!", "CODE-93:abc!"},                 // full ASCII through shifts
      {9, 0, "A40156B", "Codabar:A40156B"},
  };
  std::string input;
  std::vector<std::string> expected;
  for (const ZbarCase& c : cases) {
    input += BarcodeCommand(c.symbology, 3, c.flags, c.data) + "\r\n\r\n\r\n\r\n";
    expected.push_back(c.decoded);
  }
  std::sort(expected.begin(), expected.end());
  CPrinting job;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, input);
  RunTool("pdftoppm -r 200 -gray -singlefile " + pdf + " " + dir.Path("page"));
  EXPECT_EQ(DecodedLines(dir.Path("page.pgm")), expected);
}

// Placement in whole points and the text centred under the bars, squeezed
// when it is wider than the symbol.
TEST(PdfBarcode, PictureAndTextOperators) {
  struct Case {
    int k, m, flags;
    std::string data;
    const char* ops;
  } cases[] = {
      // EAN-13: 95 modules of 2/180 inch = 75 pt, 60 dots = 23 pt; 13 digits squeezed.
      {0, 2, 0, "590123412345",
       ")Tj ET\nq 75 0 0 23 104 487 cm /I0 Do Q\nBT /F1 10 Tf 0.9615 0 0 1 104 479 Tm(5901234123457"},
      // Code 39 "*AB*": 64 modules of 3/180 inch = 76 pt; 4 characters centred.
      {5, 3, 0, "AB", ")Tj ET\nq 76 0 0 23 104 487 cm /I0 Do Q\nBT /F1 10 Tf 1.0000 0 0 1 130 479 Tm(*AB*"},
      // Flag bit 1: no text.
      {5, 3, 2, "AB", ")Tj ET\nq 76 0 0 23 104 487 cm /I0 Do Q\nBT("},
      // Code 128: start, 4 symbols, check, stop = 79 modules of 4/180 inch; delimiters escaped.
      {6, 4, 0, "(a)\\", ")Tj ET\nq 126 0 0 23 104 487 cm /I0 Do Q\nBT /F1 10 Tf 1.0000 0 0 1 155 479 Tm(\\(a\\)\\\\"},
      // POSTNET: fixed height, two rows, never text.
      {7, 1, 0, "12345", ")Tj ET\nq 25 0 0 8 104 502 cm /I0 Do Q\nBT("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    std::string block = {static_cast<char>(c.k), static_cast<char>(c.m), 0, 60, 0,
                         static_cast<char>(c.flags)};
    block += c.data;
    CBarcode code;
    ASSERT_EQ(code.Parse(block, 0), 1);
    pdf::CPDFDoc doc;
    pdf::StringSink sink;
    doc.Begin(sink);
    EXPECT_EQ(pdf::BarcodePdf(code, doc, 100, 500), c.ops);
    EXPECT_NE(sink.data.find(c.k == 7 ? "/Height 2 /BitsPerComponent 1" : "/Height 1 /BitsPerComponent 1"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tiskalo::test
