// fonts_test.cpp - font check, font selection geometry and national sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/tests/fake_fonts.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/recording_device.h"

namespace tp = tiskalo::platform;
using tiskalo::CPrinting;

namespace {

// Keeps every message CheckFont shows, so tests can count them and compare their text.
class Messages : public tiskalo::UserInterface {
 public:
  void Show(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// Members are set up in declaration order, so the fonts and the UI exist before the job that
// points at them. The constructor leaves a page open and the default face checked.
struct Fixture {
  tiskalo::test::FakeFontProvider fonts;
  Messages ui;
  CPrinting p{&fonts, &ui};
  tp::RecordingDevice dc;

  Fixture() {
    dc.startPage();
    p.FinishSwitchParse();
    p.CheckFont(dc, 0);
  }
  // The last font selection on the last page; a test must have selected a font first.
  const tp::LogFont& lastFont() const {
    auto selected = dc.pages().back().of(tp::RecordedOp::Kind::Font);
    return selected.back()->font;
  }
};

}  // namespace

// 88 is the 10-pitch width and 110 the measured "C", so the factor is 110 / 88 = 1.25.
TEST(CheckFont, StoresTheSystemsNameOfTheFace) {
  Fixture f;
  f.p.m_szFont = "courier NEW";
  f.p.CheckFont(f.dc, 0);
  EXPECT_EQ(f.p.m_szFont, "Courier New");
  EXPECT_FLOAT_EQ(f.p.m_fFaceWidthFactor, 1.25f);
  EXPECT_EQ(f.p.m_bVariablePitch, 0);
  EXPECT_TRUE(f.ui.shown.empty());
}

TEST(CheckFont, AlignmentFollowsPitch) {
  Fixture f;
  // CheckFont ends with an alignment operation and then a character-extra operation, so the last
  // two operations hold both.
  auto lastOps = [&] {
    const auto& ops = f.dc.pages().back().ops;
    return std::make_pair(ops[ops.size() - 2], ops[ops.size() - 1]);
  };
  auto [align, extra] = lastOps();
  EXPECT_EQ(align.align, tp::TextAlign::Centre);
  EXPECT_EQ(extra.extra, 46);
  f.p.m_szFont = "Arial";
  f.p.CheckFont(f.dc, 0);
  EXPECT_EQ(f.p.m_bVariablePitch, 1);
  std::tie(align, extra) = lastOps();
  EXPECT_EQ(align.align, tp::TextAlign::Left);
  EXPECT_EQ(extra.extra, 14);
  f.p.m_szFont = "Courier New";
  // Proportional spacing on a fixed face still aligns left.
  f.p.m_bProportional = 1;
  f.p.CheckFont(f.dc, 0);
  std::tie(align, extra) = lastOps();
  EXPECT_EQ(align.align, tp::TextAlign::Left);
}

// The second argument does not hide a missing face; only silent mode does.
TEST(CheckFont, MissingFaceIsReportedUnlessSilent) {
  Fixture f;
  f.p.m_szFont = "Letter Gothic";
  f.p.CheckFont(f.dc, 1);
  ASSERT_EQ(f.ui.shown.size(), 1u);
  EXPECT_EQ(f.ui.shown[0], "Letter Gothic font does not exist");
  f.p.m_bSilent = 1;
  f.p.CheckFont(f.dc, 0);
  EXPECT_EQ(f.ui.shown.size(), 1u);
}

// Charset 255 is shown as code page 852, as CharsetToCodePage gives. Courier New, which also has
// 255, is not listed.
TEST(CheckFont, FaceWithoutTheCharsetFallsBackToWestern) {
  Fixture f;
  f.fonts.add("Old Mono", {{0}, true});
  f.fonts.add("Zed Sans", {{0, 255}, false});
  f.p.m_szFont = "Old Mono";
  f.p.m_nCharset = 255;
  f.p.CheckFont(f.dc, 0);
  ASSERT_EQ(f.ui.shown.size(), 1u);
  EXPECT_EQ(f.ui.shown[0],
            "Old Mono font does not support the code page 852. These do:\n"
            "Arial, Zed Sans, \n\nTo hide this dialog, set silent mode (/S).");
  EXPECT_EQ(f.p.m_nCharset, 0);
  EXPECT_EQ(f.p.m_nCharsetUsed, 0);
  // Quiet checks (ESC k, ESC x, ESC p) change the set without a box.
  f.p.m_nCharset = 238;
  f.p.m_szFont = "Old Mono";
  f.p.CheckFont(f.dc, 1);
  EXPECT_EQ(f.ui.shown.size(), 1u);
  EXPECT_EQ(f.p.m_nCharset, 0);
}

// Only %s takes arguments. Other conversions stay literal, %% becomes %, and a %s with no argument
// becomes empty.
TEST(CheckFont, TranslatedPatternsAreNotFormatStrings) {
  EXPECT_EQ(tiskalo::FormatText("%s ne postoji %n %x %%", {"Arial"}), "Arial ne postoji %n %x %");
  EXPECT_EQ(tiskalo::FormatText("%s %d %s", {"a"}), "a  ");
}

// Geometry of every pitch and mode, read back from the device.
TEST(SelectFont, HeightWidthAndShiftTable) {
  // Line spacing and character width are in thousandths of an inch: 1/6 inch is 166.67 and 10 per
  // inch is 100. The pitch -20 pairs with 10 pt and -24 with 12 pt.
  struct Case {
    const char* what;
    int pitch, condensed, doubleWidth, doubleHeight, modern, escZ, escXPitch;
    int linesPerPage;
    float lineSpacing;
    int height, width, shift;
    float charWidth;
  };
  // 12 pitch gives a character width of 1000/12, written 8000/96. Condensed 10 gives 8000/137,
  // about 58.4. At 90 lines the tighter spacing lowers the 10-pitch height from 180 to 140 while
  // 12 pitch keeps 150.
  const Case cases[] = {
      {"10 plain", 10, 0, 0, 0, 1, 0, 0, 0, 166.66667f, 180, 88, 0, 100},
      {"10 condensed double", 10, 1, 1, 0, 1, 0, 0, 0, 166.66667f, 200, 112, 0, 8000.f / 68},
      {"10 condensed modern", 10, 1, 0, 0, 1, 0, 0, 0, 166.66667f, 180, 48, 0, 8000.f / 137},
      {"10 condensed old", 10, 1, 0, 0, 0, 0, 0, 0, 166.66667f, 100, 56, 5, 8000.f / 137},
      {"10 double width", 10, 0, 1, 0, 1, 0, 0, 0, 166.66667f, 200, 176, 0, 200},
      {"12 condensed double", 12, 1, 1, 0, 1, 0, 0, 0, 166.66667f, 120, 88, 0, 100},
      {"12 condensed modern", 12, 1, 0, 0, 1, 0, 0, 0, 166.66667f, 160, 40, 0, 50},
      {"12 condensed old", 12, 1, 0, 0, 0, 0, 0, 0, 166.66667f, 90, 48, 60, 50},
      {"12 double width", 12, 0, 1, 0, 1, 0, 0, 0, 166.66667f, 200, 136, 0, 8000.f / 48},
      {"12 plain", 12, 0, 0, 0, 1, 0, 0, 0, 166.66667f, 150, 72, 20, 8000.f / 96},
      {"15 double width", 15, 0, 1, 0, 1, 0, 0, 0, 166.66667f, 180, 112, 0, 8000.f / 60},
      {"15 plain", 15, 0, 0, 0, 1, 0, 0, 0, 166.66667f, 130, 64, 30, 8000.f / 120},
      {"15 condensed is 15", 15, 1, 0, 0, 0, 0, 0, 0, 166.66667f, 130, 64, 30, 8000.f / 120},
      {"ESC z 15", 10, 0, 0, 0, 1, 15, 0, 0, 166.66667f, 240, 108, 0, 125},
      {"ESC z 10", 10, 1, 1, 0, 1, 10, 0, 0, 166.66667f, 180, 72, 0, 8000.f / 96},
      {"ESC X 10pt at 10cpi", -20, 0, 0, 0, 1, 0, 10, 0, 166.66667f, 180, 88, 44, 100},
      {"ESC X 12pt no pitch", -24, 0, 0, 0, 1, 0, 0, 0, 166.66667f, 216, 0, -54, 8000.f / 66},
      {"unknown pitch", 17, 0, 0, 0, 1, 0, 0, 0, 166.66667f, 180, 0, 0, 100},
      {"double height", 10, 0, 0, 1, 1, 0, 0, 0, 166.66667f, 324, 88, -72, 100},
      {"90 lines", 10, 0, 0, 0, 1, 0, 0, 90, 120.9f, 140, 88, 20, 100},
      {"90 lines, 12 fits", 12, 0, 0, 0, 1, 0, 0, 90, 120.9f, 150, 72, 20, 8000.f / 96},
      {"90 lines, double height", 10, 0, 0, 1, 1, 0, 0, 90, 120.9f, 324, 88, -72, 100},
  };
  // A fresh fixture per case, so the font cache cannot skip a selection; the third argument forces
  // one anyway.
  for (const auto& c : cases) {
    Fixture f;
    f.p.m_nPitch = c.pitch;
    f.p.m_bCondensed = c.condensed;
    f.p.m_nDoubleWidth = c.doubleWidth;
    f.p.m_bDoubleHeight = c.doubleHeight;
    f.p.m_bModernFont = c.modern;
    f.p.m_nCharWidth120 = c.escZ;
    f.p.m_nEscXPitch = static_cast<std::uint8_t>(c.escXPitch);
    f.p.m_nLinesPerPage = c.linesPerPage;
    f.p.m_fLineSpacing = c.lineSpacing;
    f.p.SelectFont(f.dc, 0, 1);
    const tp::LogFont& lf = f.lastFont();
    EXPECT_EQ(lf.height, c.height) << c.what;
    EXPECT_EQ(lf.width, c.width) << c.what;
    EXPECT_EQ(f.p.m_nBaselineShift, c.shift) << c.what;
    EXPECT_NEAR(f.p.m_fCharWidth, c.charWidth, 0.01) << c.what;
    EXPECT_EQ(lf.face, "Courier New") << c.what;
    EXPECT_EQ(lf.charset, 255) << c.what;
  }
}

// Script mode 1 halves the plain height of 180 to 90. Mode 2 keeps that height but shifts nothing.
TEST(SelectFont, ScriptAttributesAndScale) {
  Fixture f;
  f.p.m_nScript = 1;
  f.p.m_bBold = 1;
  f.p.m_bItalic = 1;
  f.p.m_bUnderline = 1;
  f.p.m_fScale = 0.8f;
  f.p.SelectFont(f.dc, 0, 0);
  tp::LogFont lf = f.lastFont();
  EXPECT_EQ(lf.height, 90);
  EXPECT_EQ(f.p.m_nBaselineShift, 83);  // half the line spacing down
  EXPECT_EQ(lf.width, 70);              // int(88 + 0.5) / 1.25
  EXPECT_EQ(lf.weight, 700);
  EXPECT_TRUE(lf.italic && lf.underline && !lf.strikeOut);
  f.p.m_nScript = 2;
  f.p.SelectFont(f.dc, 0, 0);
  EXPECT_EQ(f.lastFont().height, 90);
  EXPECT_EQ(f.p.m_nBaselineShift, 0);
}

// Only a forced call or a changed attribute adds a font selection; repeating the same state adds
// none.
TEST(SelectFont, CacheSkipsUnchangedFontsUnlessForced) {
  Fixture f;
  auto count = [&] { return f.dc.pages().back().of(tp::RecordedOp::Kind::Font).size(); };
  f.p.SelectFont(f.dc, 0, 0);
  std::size_t n = count();
  f.p.SelectFont(f.dc, 0, 0);
  EXPECT_EQ(count(), n);
  f.p.SelectFont(f.dc, 0, 1);
  EXPECT_EQ(count(), n + 1);
  f.p.m_bBold = 1;
  f.p.SelectFont(f.dc, 0, 0);
  EXPECT_EQ(count(), n + 2);
  EXPECT_EQ(f.p.m_font.weight, 700);
}

// 0xB3 is inside the 176 to 223 range that MapNationalChar reports as box characters, so each case
// draws a box glyph.
TEST(SelectFont, BoxDrawingCharacters) {
  struct Case {
    const char* what;
    int graphics;
    const char* jobFace;
    std::uint8_t charsetUsed;
    bool faceHasOem;
    const char* face;
    int charset;
    int height, width;
  };
  // Line spacing 1/6 inch: box height 166 + 24; box width 110 + 8.
  const Case cases[] = {
      {"line-draw face", 1, "MS LineDraw", 255, true, "MS LineDraw", 1, 190, 118},
      {"graphics, OEM face", 1, "Courier New", 0, true, "Courier New", 255, 190, 118},
      {"OEM text set", 0, "Courier New", 255, true, "Courier New", 255, 190, 118},
      {"face without OEM", 0, "Old Mono", 255, false, "Courier New", 255, 190, 118},
      {"Western set: no box", 0, "Courier New", 0, true, "Courier New", 0, 180, 88},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Old Mono has only charset 0, so the box falls back to Courier New in 255.
    if (!c.faceHasOem) {
      f.fonts.add("Old Mono", {{0}, true});
      f.p.m_szFont = "Old Mono";
    }
    f.p.m_nGraphicsChars = c.graphics;
    f.p.m_pszFace = c.jobFace;
    f.p.m_nCharset = c.charsetUsed;
    f.p.m_nCharsetUsed = c.charsetUsed;
    f.p.SelectFont(f.dc, 0xB3, 0);
    const tp::LogFont& lf = f.lastFont();
    EXPECT_EQ(lf.face, c.face) << c.what;
    EXPECT_EQ(lf.charset, c.charset) << c.what;
    EXPECT_EQ(lf.height, c.height) << c.what;
    EXPECT_EQ(lf.width, c.width) << c.what;
    // Whatever the box used, the job's own charset comes back afterwards.
    EXPECT_EQ(f.p.m_nCharsetUsed, c.charsetUsed) << c.what;  // back to the job's set
  }
}

// Depends on Courier New being installed where FreeType can find it.
TEST(SelectFont, WithRealFontsCourierMeasuresLikeWindows) {
  tp::FreeTypeFontProvider fonts;
  Messages ui;
  CPrinting p(&fonts, &ui);
  tp::RecordingDevice dc({}, &fonts);
  p.m_szFont = "COURIER NEW";
  p.FinishSwitchParse();
  p.CheckFont(dc, 0);
  EXPECT_EQ(p.m_szFont, "Courier New");
  EXPECT_FLOAT_EQ(p.m_fFaceWidthFactor, 1.25f);
  EXPECT_TRUE(ui.shown.empty());
  p.SelectFont(dc, 0, 1);
  EXPECT_EQ(dc.currentFont().width, 88);
  // The extent of "AB" is two advances of 88 plus the character extra of 46 set by CheckFont: 2 x
  // 134 = 268.
  EXPECT_EQ(dc.textExtent("AB").cx, 2 * (88 + 46));
}

// Every national set, byte by byte: the ten positions @ [ \ ] ^ ` { | } ~.
TEST(MapNationalChar, EscRSetsAndSet99) {
  // Each row lists the expected byte at the ten positions; "--" means the byte stays as it is.
  const std::pair<int, const char*> sets[] = {
      {1, "E0 B0 E7 A7 -- -- E9 F9 E8 A8"},  {2, "A7 C4 D6 DC -- -- E4 F6 FC DF"},
      {3, "-- -- -- -- -- -- -- -- -- --"},  {4, "-- C6 D8 C5 -- -- E6 F8 E5 --"},
      {5, "C9 C4 D6 C5 DC E9 E4 F6 E5 FC"},  {6, "-- B0 -- E9 -- F9 E0 F2 E8 EC"},
      {7, "-- A1 D1 BF -- -- A8 F1 -- --"},  {8, "-- -- A5 -- -- -- -- -- -- --"},
      {10, "C9 C6 D8 C5 DC E9 E6 F8 E5 FC"}, {11, "E0 A1 D1 BF E9 -- ED F1 F3 FA"},
      {12, "E0 A1 D1 BF E9 FC ED F1 F3 FA"}, {64, "A7 B0 B4 94 B6 -- A9 AE 86 99"},
      {99, "8E 8A D0 C6 C8 9E 9A F0 E6 E8"},
  };
  const std::uint8_t positions[] = {'@', '[', '\\', ']', '^', '`', '{', '|', '}', '~'};
  for (auto [set, row] : sets) {
    Fixture f;
    f.p.m_nNationalSet = static_cast<std::uint8_t>(set);
    std::istringstream in(row);
    for (std::uint8_t pos : positions) {
      std::string expected;
      in >> expected;
      std::uint8_t b = pos;
      // 77 is no value the call returns, so every check shows that each call sets the charset
      // itself: 255 for bytes left alone, 0 or 238 for replaced ones.
      f.p.m_nCharsetUsed = 77;
      int kind = f.p.MapNationalChar(&b);
      if (expected == "--") {
        EXPECT_EQ(kind, 0) << set << " " << pos;
        EXPECT_EQ(b, pos) << set << " " << pos;
        EXPECT_EQ(f.p.m_nCharsetUsed, 255) << set << " " << pos;
      } else {
        EXPECT_EQ(kind, 2) << set << " " << pos;
        EXPECT_EQ(b, std::stoi(expected, nullptr, 16)) << set << " " << pos;
        EXPECT_EQ(f.p.m_nCharsetUsed, set == 99 ? 238 : 0) << set << " " << pos;
      }
    }
    // Letters and digits are never national characters.
    std::uint8_t a = 'A';
    // 'A' is outside the ten positions, so it comes back unchanged with kind 0.
    EXPECT_EQ(f.p.MapNationalChar(&a), 0);
    EXPECT_EQ(a, 'A');
  }
}

TEST(MapNationalChar, Set100ShowsCodePage860WithWindows1252) {
  const char* table =
      "80C7 81FC 82E9 83E2 84E3 85E0 86C1 87E7 88EA 89CA 8AE8 8BCD 8CD4 8DEC 8EC3 8FC2 "
      "90C9 91C0 92C8 93F4 94F5 95F2 96DA 97F9 98CC 99D5 9ADC 9BA2 9CA3 9DD9 9FD3 A0E1 "
      "A1ED A2F3 A3FA A4F1 A5D1 A6AA A7B0 A8BF A9D2 AAAC ABBD ACBC ADA1 AEAB AFBB E0DE "
      "E6B5 E8D8 EDD8 EE80 FDB2";
  // An entry of 0 means "not replaced", which holds because no target byte in the table is 0.
  int replaced[256] = {};
  std::istringstream in(table);
  std::string pair;
  int entries = 0;
  while (in >> pair) {
    replaced[std::stoi(pair.substr(0, 2), nullptr, 16)] = std::stoi(pair.substr(2), nullptr, 16);
    ++entries;
  }
  EXPECT_EQ(entries, 53);
  Fixture f;
  f.p.m_nNationalSet = 100;
  // Bytes from 33 upward are tested, which keeps the blanks and control codes below them out of
  // the results.
  for (int byte = 33; byte < 256; ++byte) {
    std::uint8_t b = static_cast<std::uint8_t>(byte);
    int kind = f.p.MapNationalChar(&b);
    if (replaced[byte]) {
      EXPECT_EQ(kind, 2) << byte;
      EXPECT_EQ(b, replaced[byte]) << byte;
      EXPECT_EQ(f.p.m_nCharsetUsed, 0);
    } else {
      EXPECT_EQ(b, byte) << byte;
      // Bytes not in the table keep their value; those from 176 to 223 still report kind 1, the
      // box range.
      EXPECT_EQ(kind, byte >= 176 && byte <= 223 ? 1 : 0) << byte;
    }
  }
}

TEST(MapNationalChar, BlanksEuroAndBoxCharacters) {
  Fixture f;
  // A space and byte 7 both report kind 3 while nothing is underlined.
  std::uint8_t b = ' ';
  EXPECT_EQ(f.p.MapNationalChar(&b), 3);
  b = 7;
  EXPECT_EQ(f.p.MapNationalChar(&b), 3);
  f.p.m_bUnderline = 1;  // an underlined blank is drawn
  b = 7;
  EXPECT_EQ(f.p.MapNationalChar(&b), 0);
  EXPECT_EQ(b, ' ');
  f.p.m_bUnderline = 0;
  // The byte chosen as euro code becomes 128 in charset 0.
  f.p.m_nEuroCode = 0xD5;
  b = 0xD5;
  EXPECT_EQ(f.p.MapNationalChar(&b), 2);
  EXPECT_EQ(b, 128);
  EXPECT_EQ(f.p.m_nCharsetUsed, 0);
  // The box range is 176 to 223 inclusive; 175 and 224 just outside it give kind 0.
  for (int byte : {176, 179, 200, 223}) {
    b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(f.p.MapNationalChar(&b), 1) << byte;
  }
  for (int byte : {175, 224, 65}) {
    b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(f.p.MapNationalChar(&b), 0) << byte;
  }
  f.p.m_nNationalSet = 2;  // ESC R 2 then "[" prints A-umlaut
  b = '[';
  EXPECT_EQ(f.p.MapNationalChar(&b), 2);
  EXPECT_EQ(b, 0xC4);
}

// Indices 0 to 16 name the ESC k faces, and anything outside gives nullptr. Charset 3 maps to code
// page 437.
TEST(EscKTypefaces, EscKNamesAndCodePages) {
  const char* names[] = {"Courier New", "Lucida Console", "Andale Mono", "Letter Gothic",
                         "Monotype Corsiva", "Arial", "Impact", "Comic Sans MS",
                         "Bookman Old Style", "Script", "Times New Roman", "Century Gothic",
                         "Monofur", "Haettenschweiler", "Garamond", "Verdana", "Tahoma"};
  for (int n = 0; n <= 16; ++n) EXPECT_STREQ(tiskalo::GetTypefaceName(n), names[n]) << n;
  EXPECT_EQ(tiskalo::GetTypefaceName(17), nullptr);
  EXPECT_EQ(tiskalo::GetTypefaceName(-1), nullptr);
  EXPECT_EQ(tiskalo::CharsetToCodePage(238), 1250);
  EXPECT_EQ(tiskalo::CharsetToCodePage(255), 852);
  EXPECT_EQ(tiskalo::CharsetToCodePage(3), 437);
}
