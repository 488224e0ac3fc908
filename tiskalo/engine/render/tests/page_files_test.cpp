// page_files_test.cpp - per-page ".emf" and ".bmp" files and our metafile reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tiskalo/engine/render/page_files.h"
#include "tiskalo/engine/render/tests/render_harness.h"
#include "tiskalo/platform/freetype_fonts.h"

using tiskalo::test::Render;
namespace tp = tiskalo::platform;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The print file of the round trip: text, attributes, colour, a bit image, two pages.
const std::string kTwoPages =
    "\x1b@Naslov\r\n\x1b" "E\x1b-1Bold\x1b-0\x1b" "F \x1br1blue\x1br0\r\n"
    "\x1bK\x04\x00\x81\x42\x24\x18 end\f\x0f" "condensed \xDA\xC4\xBF\x12\r\n"s;

using Kind = tp::RecordedOp::Kind;

// Operations of a page; with `inkOnly` only those that put ink on the page
// (each carries the font, alignment, extra and colour it was drawn with).
std::vector<tp::RecordedOp> Drawing(const tp::RecordedPage& page, bool inkOnly) {
  std::vector<tp::RecordedOp> out;
  for (const auto& op : page.ops) {
    // Mode records set up the device and never draw, so they are always skipped.
    if (op.kind == Kind::Mode) continue;
    if (inkOnly && op.kind != Kind::Text && op.kind != Kind::Bitmap && op.kind != Kind::Rectangle &&
        op.kind != Kind::Line)
      continue;
    out.push_back(op);
  }
  return out;
}

// ASSERT on the sizes keeps the indexing below in range. For bitmaps, the raster op and every
// pixel are compared as well as the shared fields.
void ExpectSameOps(const tp::RecordedPage& a, const tp::RecordedPage& b, bool inkOnly = false) {
  auto x = Drawing(a, inkOnly), y = Drawing(b, inkOnly);
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(x[i].kind, y[i].kind);
    EXPECT_EQ(x[i].x, y[i].x);
    EXPECT_EQ(x[i].y, y[i].y);
    EXPECT_EQ(x[i].x2, y[i].x2);
    EXPECT_EQ(x[i].y2, y[i].y2);
    EXPECT_EQ(x[i].text, y[i].text);
    EXPECT_EQ(x[i].font, y[i].font);
    EXPECT_EQ(x[i].align, y[i].align);
    EXPECT_EQ(x[i].extra, y[i].extra);
    EXPECT_EQ(x[i].colour, y[i].colour);
    if (x[i].kind == tp::RecordedOp::Kind::Bitmap) {
      EXPECT_EQ(x[i].rop, y[i].rop);
      ASSERT_EQ(x[i].bitmap.width, y[i].bitmap.width);
      ASSERT_EQ(x[i].bitmap.height, y[i].bitmap.height);
      for (int py = 0; py < x[i].bitmap.height; ++py)
        for (int px = 0; px < x[i].bitmap.width; ++px)
          EXPECT_EQ(x[i].bitmap.pixelIsBlack(px, py), y[i].bitmap.pixelIsBlack(px, py));
    }
  }
}

// Wraps each argument in single quotes, runs the command through popen with stderr discarded, and
// returns stdout. An empty result signals that the tool is missing or printed nothing.
std::string Tool(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& a : argv) command += "'" + a + "' ";
  std::string out;
  if (FILE* pipe = popen((command + "2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

}  // namespace

TEST(PageFiles, EmfRoundTripGivesTheSameOperations) {
  Render printed;
  printed.Run(kTwoPages);
  ASSERT_EQ(printed.pages().size(), 2u);

  Render filed;
  filed.p.m_bToFile = 1;
  filed.Run(kTwoPages);
  // Writing to files starts no spool document and records no printer page.
  EXPECT_EQ(filed.printer.documentsStarted(), 0);
  EXPECT_TRUE(filed.printer.pages().empty());
  const auto& files = filed.renderer->PageFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], filed.input + "_1.emf");
  EXPECT_EQ(files[1], filed.input + "_2.emf");
  EXPECT_EQ(filed.p.m_bNoPages, 0);

  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    auto page = tiskalo::ReadPlaceableFile(files[i]);
    ASSERT_TRUE(page.has_value());
    // Only ink is compared against the printed page. The replay below must also match the non-ink
    // records.
    ExpectSameOps(printed.pages()[i], *page, true);
    // Played again on another device, the page draws the same.
    tp::RecordingDevice replay;
    replay.startPage();
    tiskalo::PlayMetafilePage(*page, replay);
    ExpectSameOps(*page, replay.pages()[0]);
  }
}

TEST(PageFiles, EveryRecordKindSurvivesTheRoundTrip) {
  tp::RecordingDevice dc;
  dc.startPage();
  tp::LogFont font;
  font.height = 180;
  font.width = 88;
  font.weight = 700;
  font.italic = font.underline = font.strikeOut = true;
  font.charset = 238;
  font.face = "Courier New";
  dc.selectFont(font);
  dc.setTextAlign(tp::TextAlign::Centre);
  dc.setCharacterExtra(-46);
  dc.setTextColour({255, 0, 255});
  dc.textOut(160, -333, "odd");
  // ops[5] is this call (font, align, extra, colour, "odd" come first). Its y of 40000 is expected
  // back as 32767.
  dc.textOut(-20, 40000, "even");  // beyond 16 bits: clamped
  font.face = "Arial";
  dc.selectFont(font);
  dc.textOut(0, 0, "\xC8\x8A");
  tp::Bitmap colour = tp::Bitmap::bgr24(3, 2);
  colour.pixels[0] = 0x12;
  colour.pixels[colour.stride + 8] = 0xEE;
  dc.stretchBitmap(10, -10, 300, -200, colour, tp::RasterOp::Copy);
  tp::Bitmap mono = tp::Bitmap::mono(17, 3);
  mono.pixels[2] = 0x80;
  dc.stretchBitmap(1, -2, 170, -30, mono, tp::RasterOp::And);
  dc.fillRectangle(100, -100, 500, -180, {0, 128, 0});
  dc.drawLine(0, -10, 8000, -10, 5, {1, 2, 3});

  tiskalo::PageMetafile metafile(dc.pages()[0], 21000, 29700);
  auto page = tiskalo::ReadPlaceable(metafile.PlaceableBytes());
  ASSERT_TRUE(page.has_value());
  tp::RecordedPage expected = dc.pages()[0];
  expected.ops[5].y = 32767;
  ExpectSameOps(expected, *page);
  auto bitmaps = page->of(Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 2u);
  EXPECT_EQ(bitmaps[0]->bitmap.pixels, colour.pixels);
  // Byte 2 of the first mono row holds bit 0x80, which is pixel x 2 × 8 = 16.
  EXPECT_TRUE(bitmaps[1]->bitmap.pixelIsBlack(16, 0));
}

// Placeable header: 210 mm is 210 / 25.4 × 1270 = 10500 and 297 mm is 14850. Word 20 is the XOR of
// the first ten words. The minimum of 22 + 18 + 6 bytes covers the placeable header, the metafile
// header and an end record.
TEST(PageFiles, PlaceableHeader) {
  tp::RecordedPage page;
  tiskalo::PageMetafile metafile(page, 21000, 29700);
  auto bytes = metafile.PlaceableBytes();
  ASSERT_GE(bytes.size(), 22u + 18u + 6u);
  auto word = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  EXPECT_EQ(word(0) | word(2) << 16, static_cast<int>(0x9AC6CDD7));
  EXPECT_EQ(word(10), 10500);  // 210 mm in 1/1270 inch
  EXPECT_EQ(word(12), 14850);
  EXPECT_EQ(word(14), 1270);
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= word(2 * static_cast<std::size_t>(i));
  EXPECT_EQ(word(20), sum);
  EXPECT_EQ(word(22), 1);  // metafile header: memory metafile
  EXPECT_EQ(word(24), 9);
}

TEST(PageFiles, ReaderRefusesDamagedFiles) {
  Render filed;
  filed.p.m_bToFile = 1;
  filed.Run(kTwoPages);
  std::ifstream in(filed.renderer->PageFiles()[0], std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(tiskalo::ReadPlaceable(bytes).has_value());
  // Each cut is rejected: an empty file, a partial header (21), a header with no records (40),
  // half a file, and a file missing only its last byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{21}, std::size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(tiskalo::ReadPlaceable(part).has_value()) << cut;
  }
  auto bad = bytes;
  bad[20] ^= 1;  // checksum
  EXPECT_FALSE(tiskalo::ReadPlaceable(bad).has_value());
}

// Mail mode 2 names the files with the '#' separator. The leading form feed still writes its own
// page file, with no text, so there are two files.
TEST(PageFiles, EmailPagesUseTheHashSeparatorAndFormFeedsMakeEmptyPages) {
  Render r;
  r.p.m_nJobMailMode = 2;
  tiskalo::RenderOptions options;
  options.separator = '#';
  r.Run("\fA", options);
  const auto& files = r.renderer->PageFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], r.input + "#1.emf");
  auto empty = tiskalo::ReadPlaceableFile(files[0]);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->of(tp::RecordedOp::Kind::Text).empty());
}

TEST(PageFiles, BitmapPagesAre24BitAt80Dpi) {
  if (Tool({"identify", "-version"}).empty()) GTEST_SKIP() << "identify is not installed";
  tp::FreeTypeFontProvider fonts;
  tiskalo::CPrinting p(&fonts);
  // A4 with 4.2 mm unprintable edges: 201 x 288 mm printable.
  tp::PrinterProfile a4;
  a4.dpiX = a4.dpiY = 300;
  tp::RecordingDevice printer(a4, &fonts);
  tiskalo::test::TempDir dir;
  std::string input = dir.file("77.dok", "Zaglavlje \x9F\xE7\xA6\x86\xAC\r\n\xC9\xCD\xBB\f");
  p.m_bToFile = 1;
  p.m_bBitmapFiles = 1;
  p.m_bSilent = 1;
  p.FinishSwitchParse();
  ASSERT_TRUE(p.m_fileIn.OpenRead(input, true));
  tiskalo::RenderOptions options;
  options.inputName = input;
  tiskalo::PageRenderer renderer(p, printer, options);
  renderer.PageSetup();
  // The order is FinishSwitchParse, OpenRead, PageSetup, CheckFont, then RunPageLoop.
  p.CheckFont(renderer.Target(), 0);
  renderer.RunPageLoop();
  ASSERT_EQ(renderer.PageFiles().size(), 1u);
  const std::string bmp = input + "_1.bmp";
  EXPECT_EQ(renderer.PageFiles()[0], bmp);
  // 20100 and 28800 hundredths of a millimetre at 80 dots per inch.
  std::string info = Tool({"identify", "-units", "PixelsPerInch", "-format", "%w %h %[type] %z %x", bmp});
  EXPECT_EQ(info.substr(0, 8), "633 907 ");
  EXPECT_NE(info.find(" 8 "), std::string::npos) << info;  // 8 bits per channel
  double dpi = std::stod(info.substr(info.rfind(' ') + 1));
  EXPECT_NEAR(dpi, 80.0, 0.1);
  // A 54-byte header plus 907 rows; each row of 633 × 3 = 1899 bytes is padded to 1900.
  EXPECT_EQ(fs::file_size(bmp), 54u + static_cast<std::uintmax_t>((633 * 3 + 3) / 4 * 4) * 907u);
  // Some ink, mostly white paper.
  std::string mean = Tool({"identify", "-format", "%[fx:mean]", bmp});
  double m = std::stod(mean);
  EXPECT_GT(m, 0.97);
  EXPECT_LT(m, 0.9999);
}

TEST(PageFiles, AnUnwritablePageFileIsSkippedQuietly) {
  Render r;
  r.p.m_bToFile = 1;
  tiskalo::RenderOptions options;
  r.input = r.dir.file("123.dok", "one\ftwo");
  ASSERT_TRUE(r.p.m_fileIn.OpenRead(r.input, true));
  // Output goes to a folder that does not exist. The run still returns Done, each page's file name
  // is left empty, the page count stays 2, and no message is shown.
  options.inputName = (r.dir.path / "no-such-folder" / "123.dok").string();
  tiskalo::PageRenderer renderer(r.p, r.printer, options);
  renderer.PageSetup();
  r.p.CheckFont(renderer.Target(), 0);
  EXPECT_EQ(renderer.RunPageLoop(), tiskalo::RenderResult::Done);
  EXPECT_EQ(renderer.PageFiles(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(renderer.PageCount(), 2);
  EXPECT_TRUE(r.ui.shown.empty());
}
