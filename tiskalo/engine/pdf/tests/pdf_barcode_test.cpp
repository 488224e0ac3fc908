// pdf_barcode_test.cpp - barcodes in the PDF, rasterised and decoded by zbar.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
      {5, 0, "CODE39", "CODE-39:CODE39"},
      {5, 1, "ABC-123", "CODE-39:ABC-123W"},          // with its check character
      {6, 0, "A12345", "CODE-128:A12345"},
      {6, 1, "Zolt (x) \\ 7", "CODE-128:Zolt (x) \\ 7"},
      {8, 1, "ZOLT-93", "CODE-93:ZOLT-93"},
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
  ExpectValidPdf(pdf);
  RunTool("pdftoppm -r 200 -gray -singlefile " + pdf + " " + dir.Path("page"));
  EXPECT_EQ(DecodedLines(dir.Path("page.pgm")), expected);
}

}  // namespace
}  // namespace tiskalo::test
