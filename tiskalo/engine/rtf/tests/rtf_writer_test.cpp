// rtf_writer_test.cpp - the RTF text the writer produces.
#include <gtest/gtest.h>

#include <regex>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/images.h"
#include "tiskalo/engine/rtf/rtf_png.h"
#include "tiskalo/engine/rtf/tests/rtf_tools.h"
#include "tiskalo/engine/tests/image_fixtures.h"

namespace tiskalo::test {
namespace {

// Counts every start position of `what`, overlapping ones included, because the next search begins
// one byte after the last hit rather than after its end.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The body: what follows the head's size control.
std::string Body(const std::string& rtf) {
  // Cuts at the first "\deftab", so searches in the body skip the font table, whose face names
  // would otherwise match text in the runs. Without that control the whole document is searched.
  auto at = rtf.find("\\deftab");
  return at == std::string::npos ? rtf : rtf.substr(at);
}

// A file holding only ESC @ still gives the full head (colour table, Letter paper in twips,
// default paragraph and font) and a closing brace. The job also records that no page was printed.
TEST(RtfWriter, FileWithoutTextIsACompleteDocument) {
  CPrinting job;
  PdfTempDir dir;
  std::string rtf = RenderRtf(job, dir, "\x1b@");
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
  EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue255;"), std::string::npos);
  EXPECT_NE(rtf.find("\\paperw12240\\paperh15840"), std::string::npos);  // Letter
  EXPECT_NE(rtf.find("\\sl-240\\slmult0 \\charscalex100 \\deftab1152\\f2\\fs24 "), std::string::npos);
  EXPECT_EQ(rtf.back(), '}');
  EXPECT_TRUE(BracesBalanced(rtf));
  EXPECT_EQ(job.m_bNoPages, 1);
}

// National set 99 adds a second Courier New entry in charset 238 (the set MapNationalChar uses for
// 99) next to the line font f91.
TEST(RtfWriter, FontTableHoldsEveryFaceTheFileSelects) {
  CPrinting job;
  job.m_nNationalSet = 99;
  PdfTempDir dir;
  std::string rtf = RenderRtf(job, dir, "A\r\n");
  EXPECT_NE(rtf.find("{\\fonttbl{\\f2\\fcharset255\\fprq0 Courier New;}{\\f3\\fcharset238\\fprq0 Courier New;}"
                     "{\\f91\\fcharset255\\fprq0 Courier New;}}"),
            std::string::npos);

  // Seventeen faces, many times over: far more than any fixed room would hold.
  CPrinting many;
  // Seventeen faces repeated over twenty rounds, 340 lines in all, which grows the font table
  // after body text has already been produced.
  std::string input;
  for (int round = 0; round < 20; ++round)
    for (int k = 0; k <= 16; ++k) input += "\x1bk" + std::string(1, static_cast<char>(k)) + "Red " + std::to_string(k) + "\r\n";
  rtf = RenderRtf(many, dir, input);
  EXPECT_TRUE(BracesBalanced(rtf));
  const auto table = rtf.find("{\\fonttbl"), colours = rtf.find("{\\colortbl");
  ASSERT_NE(colours, std::string::npos);
  EXPECT_LT(table, colours);
  // One colour table shows that the widened table was written in place, not as a second head;
  // every face must still appear before it.
  EXPECT_EQ(Count(rtf, "{\\colortbl"), 1u);
  for (int k = 0; k <= 16; ++k) {
    const std::string face = GetTypefaceName(k);
    EXPECT_LT(rtf.find(" " + face + ";}"), colours) << face;
  }
  // Counted in the body, so the table entry for the face cannot add a match: one per round, 20.
  EXPECT_EQ(Count(Body(rtf), "Red 16\\par"), 20u);
  EXPECT_NE(rtf.find("\\f34 Red 16"), std::string::npos);  // the 17th face: 2 x 17
}

// One input and a fragment that must appear somewhere in the body, not the whole body.
struct RunCase {
  const char* name;
  std::string input;
  std::string expected;  // in the body
};

TEST(RtfWriter, CharacterFormattingInItsRuns) {
  const RunCase cases[] = {
      {"bold", "\x1b" "EBold\x1b" "Fplain", "\\b Bold\\b0 plain"},
      {"underline", "\x1b-1Under\x1b-0x", "\\ul Under\\ul0 x"},
      {"italic", "\x1b" "4It\x1b" "5", "\\i It\\i0 "},
      {"double width by SO ends with the line", "\x0eWide\r\nN", "\\fs24\\charscalex200 Wide\\fs24\\charscalex100 \\par N"},
      {"double width by DC4", "\x0eW\x14n", "\\fs24\\charscalex200 W\\fs24\\charscalex100 n"},
      {"double height", "\x1bw1Tall\x1bw0", "\\fs32\\charscalex75 Tall\\fs24\\charscalex100 "},
      {"double height survives a pitch change", "\x1bw1\x1bMx", "\\fs32 x"},
      {"condensed", "\x0f" "c\x12", "\\fs14 c\\fs24 "},
      {"colour", "\x1br1blue", "\\cf1 blue"},
      {"superscript", "\x1bS0u\x1bT", "\\super\\charscalex132 u\\nosupersub\\charscalex100 "},
      {"RTF characters escaped", "{a}\\b", "\\{a\\}\\\\b"},
      {"Croatian letters of code page 852", "\xAC\x8F\xD1\xE6\xA6\x9F\x86\xD0\xE7\xA7",
       "\\u268?\\u262?\\u272?\\u352?\\u381?\\u269?\\u263?\\u273?\\u353?\\u382?"},
      {"box drawing in the line font", "\xC9\xCD", "\\f91 \\u9556?\\f2 \\f91 \\u9552?\\f2 "},
      {"box drawing in condensed print stretched to the line",
       "\x0f\xB3", "\\f91\\fs28\\charscalex50 \\u9474?\\f2\\charscalex100 \\fs14 "},
      {"tab", "a\tb", "a\\tab b"},
      {"the parameter of ESC ( P is no text", "A\x1b(P1B", "AB"},
      {"ESC f of another m reads no count", "A\x1b" "f\x07" "B", "AB"},
      {"left margin in columns", "\x1bl\x05x", "\\li720 x"},
      {"fine feed as a paragraph of its height", "A\x1bJ\x12" "B\r\n",
       "A\\par\\sl-144\\slmult0\\dn-3 B\\par \\sl-240\\slmult0\\dn0 "},
  };
  // Each case gets its own job and folder, so formatting left over from one case cannot reach the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPrinting job;
    PdfTempDir dir;
    std::string rtf = RenderRtf(job, dir, c.input);
    EXPECT_NE(Body(rtf).find(c.expected), std::string::npos) << Body(rtf);
    EXPECT_TRUE(BracesBalanced(rtf));
  }
}

// Form feeds with nothing printed after them add no break. Of the two form feeds only the one
// before "Two" gives a \page, and the job then counts as having pages.
TEST(RtfWriter, FormFeedBreaksBeforeTheNextLineOnly) {
  CPrinting job;
  PdfTempDir dir;
  std::string rtf = RenderRtf(job, dir, "One\r\n\x0c\rTwo\r\n\x0c\r");
  EXPECT_EQ(Count(rtf, "\\page"), 1u);
  EXPECT_NE(rtf.find("\\page Two\\par "), std::string::npos) << Body(rtf);
  EXPECT_EQ(job.m_bNoPages, 0);
}

// The input overprints twice: a bare CR lets B float over the line after A, and a backspace sets
// the underscore over C.
TEST(RtfWriter, OverprintingGoesIntoTextBoxes) {
  CPrinting job;
  PdfTempDir dir;
  std::string rtf = RenderRtf(job, dir, "A\rB\r\nC\x08_\r\n");
  // CR alone: the rest of the line floats in a box over the whole line.
  EXPECT_NE(rtf.find("A{\\shp{\\*\\shpinst\\shpleft0\\shpright12218\\shpbottom333\\shpfhdr0\\shpbxmargin"),
            std::string::npos)
      << Body(rtf);
  // The shape's result group closes right after the boxed text, keeping braces balanced inside the
  // paragraph.
  EXPECT_NE(rtf.find("B}}{\\shprslt{\\shptxt}}}"), std::string::npos);
  // BS: the next character in a box one character to the left.
  EXPECT_NE(rtf.find("C{\\shp{\\*\\shpinst\\shpleft-144\\shpright180\\shpbottom300"), std::string::npos);
  // A shift of -144 twips is one character at 10 per inch (1440 / 10), so the underscore lands on
  // C.
  EXPECT_NE(rtf.find("_}}{\\shprslt{\\shptxt}}}"), std::string::npos);
  EXPECT_TRUE(BracesBalanced(rtf));
}

// The device works at 1440 dpi, so its pixels are twips and horzRes is the printable width plus
// 20. Courier New keeps 100 at 8640 and at 12000 but falls to 86 at 10000, about 8640 / 10000.
TEST(RtfWriter, ScaleFollowsThePrintableWidth) {
  struct Case {
    int twips;  // printable width
    const char* face;
    int scale;
  } cases[] = {{8640, "Courier New", 100}, {8640, "Letter Gothic", 118}, {8640, "Lucida Console", 98},
               {10000, "Courier New", 86},  {6000, "Courier New", 68},     {12000, "Courier New", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.twips) + " " + c.face);
    platform::DeviceCaps caps = LetterCaps();
    caps.logPixelsX = caps.logPixelsY = 1440;
    caps.physicalWidth = 12240;
    caps.physicalHeight = 15840;
    caps.physicalOffsetX = caps.physicalOffsetY = 0;
    caps.horzRes = c.twips + 20;
    caps.vertRes = 15000;
    CPrinting job;
    job.m_szFont = c.face;
    PdfTempDir dir;
    std::string rtf = RenderRtf(job, dir, "x", "job", {}, caps);
    EXPECT_EQ(job.m_nRtfScale, c.scale);
  }
}

// ESC X and ESC z sizes that would round down to nothing must still give a nonzero \fs, and the
// text must still appear.
TEST(RtfWriter, TinyEscXSizesStayUsable) {
  for (std::string input : {std::string("\x1bX\x05\x01\x00" "a", 6), std::string("\x1bX\x00\x00\x00" "a", 6),
                            std::string("\x1bX\xff\x01\x00" "a", 6), std::string("\x1bz\x00" "a", 4)}) {
    CPrinting job;
    PdfTempDir dir;
    std::string rtf = RenderRtf(job, dir, input);
    EXPECT_TRUE(BracesBalanced(rtf));
    EXPECT_EQ(Body(rtf).find("\\fs0"), std::string::npos);
    EXPECT_NE(Body(rtf).find("a"), std::string::npos);
  }
}

// Landscape on the first page turns the document's own paper to 15840 x 12240 with no section. On
// a later page it opens a section with turned sizes.
TEST(RtfWriter, LandscapeForTheDocumentAndForALaterPage) {
  CPrinting first;
  PdfTempDir dir;
  std::string rtf = RenderRtf(first, dir, "\x1boLWide page\r\n");
  EXPECT_NE(rtf.find("\\paperw15840\\paperh12240"), std::string::npos);
  EXPECT_NE(rtf.find("\\lndscpsxn"), std::string::npos);
  EXPECT_EQ(rtf.find("\\sect\\sectd\\pgw"), std::string::npos);

  // The section break itself starts the page, so the form feed before it adds no \page.
  CPrinting later;
  rtf = RenderRtf(later, dir, "Upright\r\n\x0c\r\x1boLTurned\r\n");
  EXPECT_NE(rtf.find("\\sect\\sectd\\pgwsxn15840\\pghsxn12240"), std::string::npos);
  EXPECT_LT(rtf.find("\\sect\\sectd"), rtf.find("Turned"));
  EXPECT_EQ(Count(rtf, "\\page "), 0u);  // the section starts the new page
}

// Pictures in the job's folder are embedded. The same PNG reached through "../" or through an
// absolute path into another folder is not read, which is why only four \pngblip groups appear.
TEST(RtfWriter, PicturesBarcodesAndBitImagesAreEmbedded) {
  PdfTempDir dir;
  PngOptions po;
  po.rows = Bytes(12, 0x80);
  const Bytes png = MakePng(po);
  dir.Write("logo.png", std::string(png.begin(), png.end()));
  const Bytes jpeg = MakeJpeg(JpegOptions{});
  dir.Write("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  const Bytes bmp = MakeBmp(2, 2, 24, {}, Bytes(16, 0x80));
  dir.Write("mark.bmp", std::string(bmp.begin(), bmp.end()));
  PdfTempDir outside;
  outside.Write("secret.png", std::string(png.begin(), png.end()));

  // Barcode block for ESC ( B. Its length goes in the two bytes after the command, low byte first.
  std::string block = std::string("\x02\x02\x00\x3c\x00\x00", 6) + "1234567";  // EAN-8, text shown
  std::string input = "\x1b\"logo.png,100\"\x1b\"photo.jpg\"\x1b\"mark.bmp\"\x1b\"../secret.png\"\x1b\"" +
                      outside.Path("secret.png") + "\"" + "\x1b(B" + static_cast<char>(block.size()) +
                      '\0' + block + std::string("\x1bK\x02\x00\xff\x81", 6) + "\r\n";
  CPrinting job;
  std::string rtf = RenderRtf(job, dir, input);
  EXPECT_TRUE(BracesBalanced(rtf));
  std::string pngHex;
  // Lower-case hex of the PNG, as the writer puts it into \pict; the first 32 bytes are enough to
  // find it.
  for (unsigned char b : png) pngHex += "0123456789abcdef"[b >> 4], pngHex += "0123456789abcdef"[b & 15];
  EXPECT_NE(rtf.find(pngHex.substr(0, 64)), std::string::npos);
  // 2 pixels at 100 dpi are 2/100 inch, 28.8 twips, written as 28.
  EXPECT_NE(rtf.find("\\picw2\\pich2\\picwgoal28\\pichgoal28\\pngblip"), std::string::npos);  // 100 dpi
  EXPECT_EQ(Count(rtf, "\\jpegblip"), 1u);
  // PNG, BMP as PNG, barcode, bit image; the two pictures from outside are not read.
  EXPECT_EQ(Count(rtf, "\\pngblip"), 4u);
  // The ESC K bit image of 2 columns becomes a picture 2 wide and 8 high.
  EXPECT_NE(rtf.find("{\\dn4\\pict\\picw2\\pich8"), std::string::npos);
  EXPECT_NE(rtf.find("1234567}}{\\shprslt"), std::string::npos);  // the human-readable text under the bars  // the barcode's text with its check digit
}

// Whatever the print file holds, every group the writer opens is closed.
TEST(RtfWriter, ArbitraryFilesGiveBalancedDocuments) {
  // The generator is a fixed linear congruential one, so every run builds the same 200 inputs and
  // a failing round can be repeated.
  PdfTempDir dir;
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>((seed >> 16) & 0xFF);
  };
  // Mostly commands and control codes, so that boxes, pictures and breaks mix.
  const std::string alphabet = "\x1b\r\n\x08\x0c\x0e\x14\x0f\x12\x0b\t(B!WwXJ\"-kloz@A{}\\\xb3\xc4";
  // About half the bytes come from the alphabet (odd draws) and the rest are any byte, NULs and
  // high bytes included.
  for (int round = 0; round < 200; ++round) {
    std::string input;
    for (int i = 0; i < 400; ++i) {
      const char c = next();
      input += (c & 1) ? alphabet[static_cast<unsigned char>(c) % alphabet.size()] : next();
    }
    CPrinting job;
    const std::string rtf = RenderRtf(job, dir, input);
    // ASSERT stops at the first unbalanced round, and its number is reported.
    ASSERT_TRUE(BracesBalanced(rtf)) << "round " << round;
  }
}

// A mono bitmap 3 pixels wide with one byte per row. The high bits of 0xA0, 1 0 1, must decode as
// black, white, black.
TEST(RtfPng, EncodesBlackBitsAsDarkPixels) {
  platform::Bitmap bits = platform::Bitmap::mono(3, 1);
  bits.pixels[0] = 0xA0;  // black, white, black
  const std::string png = rtf::EncodePng(bits);
  platform::Bitmap back;
  ASSERT_TRUE(DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, back));
  ASSERT_EQ(back.width, 3);
  // The decoded bitmap is read as 3 bytes per pixel; only the first channel of each pixel is
  // checked.
  auto grey = [&](int x) { return back.pixels[static_cast<std::size_t>(3 * x)]; };
  EXPECT_EQ(grey(0), 0);
  EXPECT_EQ(grey(1), 255);
  EXPECT_EQ(grey(2), 0);
}

}  // namespace
}  // namespace tiskalo::test
