// barcode_test.cpp - CBarcode: parsing, data rules, patterns and printer drawing.
#include "tiskalo/engine/barcode/barcode.h"

#include <gtest/gtest.h>

#include <string>

#include "tiskalo/platform/recording_device.h"

namespace tiskalo {
namespace {

std::string Block(int k, int m, int flags, const std::string& data, int v = 60, int vh = 0) {
  std::string b;
  b += static_cast<char>(k);
  b += static_cast<char>(m);
  b += '\0';
  b += static_cast<char>(v);
  b += static_cast<char>(vh);
  b += static_cast<char>(flags);
  return b + data;
}

CBarcode Parsed(const std::string& block, int ninePin = 0) {
  CBarcode code;
  EXPECT_EQ(code.Parse(block, ninePin), 1);
  return code;
}

std::string RowText(const std::vector<bool>& row) {
  std::string s;
  for (bool b : row) s += b ? '1' : '0';
  return s;
}

TEST(Barcode, ParseRejectsShortBlocksAndUnknownSymbologies) {
  struct Case {
    std::string block;
    int accepted;
  } cases[] = {
      {Block(0, 2, 0, ""), 0},              // 6 bytes: no data
      {Block(10, 2, 0, "1"), 0},            // symbology 10
      {Block('9', 2, 0, "A1B"), 1},         // the digit "9" is Codabar
      {Block(':', 2, 0, "1"), 0},           // ":" is 58, not a digit
  };
  for (const Case& c : cases) {
    CBarcode code;
    EXPECT_EQ(code.Parse(c.block, 0), c.accepted);
  }
}

TEST(Barcode, ModuleWidthAndHeightBytes) {
  CBarcode code = Parsed(Block(0, '9', 0, "123", 60, 26));  // "9" is 9, above 5: 5
  EXPECT_EQ(code.ModuleWidth(), 5);
  code.Prepare();
  EXPECT_EQ(code.Modules(), 95);
  EXPECT_EQ(code.HeightThousandths(), 333);   // vH 26 counts as 0: 60 dots
  EXPECT_EQ(code.WidthThousandths(), 5 * 95 * 1000 / 180);
  CBarcode nine = Parsed(Block(0, 2, 0, "123", 72), 1);  // nine pins: 1/120 and 1/72 inch
  nine.Prepare();
  EXPECT_EQ(nine.WidthThousandths(), 2 * 95 * 1000 / 120);
  EXPECT_EQ(nine.HeightThousandths(), 1000);
}

TEST(Barcode, DataRulesAndCheckCharacters) {
  struct Case {
    int k, flags;
    const char* data;
    const char* text;  // human-readable text after Prepare
    int modules;
  } cases[] = {
      {0, 0, "400638133393", "4006381333931", 95},  // EAN-13 check digit
      {0, 0, "12x", "1200000000003", 95},           // non-digits and missing digits are 0
      {3, 0, "03600029145", "0036000291452", 95},   // UPC-A: EAN-13 with a leading 0
      {1, 0, "5512345", "55123457", 67},            // EAN-8, weights 3 1 from the left
      {2, 0, "123", "0123", 4 * 9 + 9},             // I 2/5: a 0 makes the count even
      {2, 1, "123", "1236", 4 * 9 + 9},             // check 3*3 + 2 + 3*1 = 14 -> 6
      {4, 0, "71234565", "01234565", 51},           // UPC-E: system above 1 becomes 0
      {4, 0, "01234569", "01234569", 51},           // without flag bit 0 the data's check is kept
      {4, 1, "0123456", "01234565", 51},            // flag bit 0: the check of 012345 00006
      {4, 1, "06543219", "06543217", 51},           // last digit 0-2: 065 10000 432
      {4, 1, "0123453", "01234531", 51},            // 3: 0123 00000 45
      {4, 1, "0123454", "01234543", 51},            // 4: 01234 00000 5
      {8, 0, "TEST93", "*TEST93*", 9 * 10 + 1},     // Code 93: C and K always encoded
      {8, 1, "TEST93", "*TEST93+6*", 9 * 10 + 1},   // flag bit 0 shows them
      {8, 9, "4Z", "4Z($)V", 9 * 4 + 1},            // C is a shift: shown in brackets
      {5, 0, "abc", "*ABC*", 5 * 16},               // Code 39 upper-cased, stars added
      {5, 8, "AB", "AB", 2 * 16},                   // flag bit 3: no stars
      {5, 1, "*AB*", "*ABL*", 5 * 16},              // check A (10) + B (11) = 21 = "L"
      {9, 0, "a12xB", "A12B", 14 + 12 + 12 + 14},  // Codabar: "x" dropped; gaps counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    CBarcode code = Parsed(Block(c.k, 2, c.flags, c.data));
    EXPECT_EQ(code.Prepare(), c.modules);
    EXPECT_EQ(code.Text(), c.text);
  }
}

TEST(Barcode, Code128PairsDigitsFromTheEnd) {
  CBarcode code = Parsed(Block(6, 2, 0, "A12345"));
  EXPECT_EQ(code.Prepare(), 11 * 7 + 13);
  // Start B, "A", "1", to C, 23, 45, check.
  const int check = (104 + 1 * 33 + 2 * 17 + 3 * 99 + 4 * 23 + 5 * 45) % 103;
  EXPECT_EQ(code.Values(), (std::vector<int>{104, 33, 17, 99, 23, 45, check}));
  CBarcode digits = Parsed(Block(6, 2, 0, "1234"));
  digits.Prepare();
  EXPECT_EQ(digits.Values().front(), 105);  // start C
}

TEST(Barcode, PostnetRowsHoldTallBarsThenAllBars) {
  CBarcode code = Parsed(Block(7, 2, 0, "12345678"));  // 8 bytes: 9 digits
  EXPECT_EQ(code.Prepare(), 10 * 9 + 14);
  ASSERT_EQ(code.Rows().size(), 2u);
  // Digits 1 2 3 4 5 6 7 8 0, check (10 - 36 % 10) % 10 = 4, in frame bars.
  std::string tall = "1", all = "1";
  const char* patterns[] = {"00011", "00101", "00110", "01001", "01010",
                            "01100", "10001", "10010", "11000", "01001"};
  for (const char* p : patterns)
    for (int i = 0; i < 5; ++i) tall += p[i], all += '1';
  tall += '1';
  all += '1';
  auto spaced = [](const std::string& bars) {
    std::string s;
    for (char b : bars) s += std::string(1, b) + "0";
    return s;
  };
  EXPECT_EQ(RowText(code.Rows()[0]), spaced(tall));
  EXPECT_EQ(RowText(code.Rows()[1]), spaced(all));
  EXPECT_EQ(code.HeightThousandths(), 120);
}

TEST(Barcode, LongFullAsciiCode93DataCannotOverflow) {
  // 250 lower-case letters: each becomes a shift and a letter.
  CBarcode code = Parsed(Block(8, 1, 0, std::string(250, 'z')));
  const int modules = code.Prepare();
  EXPECT_EQ(code.Values().size(), 2u + 500u + 2u);  // stars, pairs, C and K
  EXPECT_EQ(modules, 504 * 9 + 1);
  EXPECT_EQ(code.Text().size(), 252u);
}

TEST(Barcode, EanGuardsAndParity) {
  CBarcode code = Parsed(Block(0, 2, 0, "590123412345"));
  code.Prepare();
  std::string row = RowText(code.Rows()[0]);
  EXPECT_EQ(row.substr(0, 3), "101");
  EXPECT_EQ(row.substr(45, 5), "01010");
  EXPECT_EQ(row.substr(92), "101");
  // First digit 5: parity LGGLLG; digit 9 in set L, digit 0 in set G.
  EXPECT_EQ(row.substr(3, 7), "0001011");
  EXPECT_EQ(row.substr(10, 7), "0100111");
}

TEST(Barcode, PrinterDrawingStretchesTheSymbolAndCentresTheText) {
  platform::RecordingDevice dc;
  dc.startDocument("t");
  dc.startPage();
  std::string block = Block(5, 2, 0, "AB");
  ASSERT_TRUE(DrawBarcodeOnDevice(dc, block, 0, 1000, -500));
  dc.endPage();
  dc.endDocument();
  const auto& page = dc.pages().at(0);
  auto bitmaps = page.of(platform::RecordedOp::Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0]->x, 1000);
  EXPECT_EQ(bitmaps[0]->x2, 2 * 64 * 1000 / 180);
  EXPECT_EQ(bitmaps[0]->y2, -333);
  EXPECT_EQ(bitmaps[0]->rop, platform::RasterOp::And);
  EXPECT_TRUE(bitmaps[0]->bitmap.pixelIsBlack(0, 0));  // a start bar
  auto texts = page.of(platform::RecordedOp::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "*AB*");
  EXPECT_EQ(texts[0]->x, 1000 + 2 * 64 * 1000 / 180 / 2);
  EXPECT_EQ(texts[0]->y, -500 - 333 - 60);  // (m + 1) x 20 below the bars
  // Text hidden with flag bit 1.
  platform::RecordingDevice quiet;
  quiet.startDocument("t");
  quiet.startPage();
  ASSERT_TRUE(DrawBarcodeOnDevice(quiet, Block(5, 2, 2, "AB"), 0, 0, 0));
  quiet.endPage();
  EXPECT_TRUE(quiet.pages().at(0).of(platform::RecordedOp::Kind::Text).empty());
}

}  // namespace
}  // namespace tiskalo
