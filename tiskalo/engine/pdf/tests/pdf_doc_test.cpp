// pdf_doc_test.cpp - CPDFDoc: empty documents, pages and copies, fonts,
// pictures written once, BMP padding, refused pictures, deflate room.
#include "tiskalo/engine/pdf/pdf_doc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <regex>

#include "tiskalo/engine/pdf/picture_path.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/pdf/zipper.h"
#include "tiskalo/engine/tests/image_fixtures.h"

namespace tiskalo::test {
namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search restarts one byte after the last hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A 24-bit BMP, every pixel red; rows padded to 4 bytes.
Bytes RedBmp(int width, int height) {
  // Rows round up to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16. BMP keeps pixels
  // as blue, green, red, which is why offset +2 is the red byte.
  const int stride = (width * 3 + 3) / 4 * 4;
  Bytes rows(static_cast<std::size_t>(stride * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rows[static_cast<std::size_t>(y * stride + 3 * x + 2)] = 255;
  return MakeBmp(width, height, 24, {}, rows);
}

// Messages the document showed.
struct Shown : UserInterface {
  // Messages are kept in the order shown, so the refusal test can compare them with the print
  // file's order.
  void Show(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Readers refuse a document of no pages: an empty report is one blank page.
TEST(PdfDoc, EmptyInputGivesOneBlankPage) {
  CPrinting job;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, "");
  std::string raw = ReadFile(pdf);
  EXPECT_NE(raw.find("/Count 1\n"), std::string::npos);
  EXPECT_NE(raw.find("2 0 obj\n<</Type/Catalog\n/Pages 1 0 R\n>>"), std::string::npos);
  EXPECT_NE(raw.find("/BaseFont/Courier#20New\n"), std::string::npos);  // blanks as #20
  // Exactly four font objects are written even when the input shows no text.
  EXPECT_EQ(Count(raw, "/Type/Font\n"), 4);
  EXPECT_EQ(job.m_bNoPages, 1);
}

TEST(PdfDoc, FormFeedsAndPageCounts) {
  ZOLT_NEED_TOOL("pdfinfo");
  struct Case {
    const char* input;
    int pages;
  } cases[] = {
      {"one\r\n\f", 1},         // a trailing FF leaves no blank page
      {"one\r\n\f\f", 1},       // an FF on an empty page is ignored
      {"one\f\r\ntwo\r\n", 2},  // CR LF after FF is skipped
      {"\f\r", 1},               // an empty list: one blank page, never none
      {"\r\n\r\n\f", 1},
  };
  // Each case gets a fresh job and folder, so no page state carries from one input to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    CPrinting job;
    PdfTempDir dir;
    EXPECT_EQ(PageCountOf(RenderPdf(job, dir, c.input)), c.pages);
  }
}

TEST(PdfDoc, CopiesArePageObjectsSharingOneContentStream) {
  CPrinting job;
  job.m_nCopies = 3;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, "page one\f");
  std::string raw = ReadFile(pdf);
  EXPECT_NE(raw.find("/Count 3\n"), std::string::npos);
  // Three page objects all name object 3 as their contents, so the page's stream is written once.
  EXPECT_EQ(Count(raw, "/Contents 3 0 R\n"), 3);
  // Two pages, two copies each: 1, 1, 2, 2.
  CPrinting two;
  two.m_nCopies = 2;
  PdfTempDir dir2;
  std::string pdf2 = RenderPdf(two, dir2, "first\fsecond\f");
  if (HasTool("pdftotext")) {
    std::string text = RunTool("pdftotext " + pdf2 + " -");
    // pdftotext ends each page with a form feed; the order shows that copies of one page stand
    // together before the next page.
    EXPECT_EQ(text, "first\n\n\f" "first\n\n\f" "second\n\n\f" "second\n\n\f");
  }
}

TEST(PdfDoc, LetterheadPictureIsWrittenOnceForManyPages) {
  CPrinting job;
  PdfTempDir dir;
  job.m_szWatermark = dir.Write("head.bmp", AsString(RedBmp(8, 4)));
  job.m_nWatermarkDpi = 72;
  std::string pdf = RenderPdf(job, dir, "1\f2\f3\f");
  // Three pages use the letterhead, yet only one image object exists.
  EXPECT_EQ(Count(ReadFile(pdf), "/Subtype/Image"), 1);
  if (HasTool("pdfimages")) {
    std::string list = RunTool("pdfimages -list " + pdf);
    // Each row of pdfimages -list is one use on a page: an 8 x 4 RGB image with 8 bits per
    // component. The object number is captured so the test can check that all three uses share one
    // object.
    std::regex row(R"re(\n\s+(\d)\s+\d+\s+image\s+8\s+4\s+rgb\s+3\s+8\s+image\s+no\s+(\d+)\s+0)re");
    std::set<std::string> objects;
    int pages = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it)
      ++pages, objects.insert((*it)[2].str());
    EXPECT_EQ(pages, 3) << list;
    EXPECT_EQ(objects.size(), 1u) << list;
  }
}

TEST(PdfDoc, OddWidthBmpGetsAWhiteColumnOverItsPadding) {
  CPrinting job;
  PdfTempDir dir;
  // Five 3-byte pixels fill 15 bytes of a 16-byte row, and the picture is written 6 pixels wide,
  // padding included.
  dir.Write("logo.bmp", AsString(RedBmp(5, 2)));  // rows of 16 bytes: 6 pixels
  std::string pdf = RenderPdf(job, dir, "\x1B\"logo.bmp,72\"X\r\n");
  std::string raw = ReadFile(pdf);
  EXPECT_NE(raw.find("/Width 6/Height 2/BitsPerComponent 8"), std::string::npos);
  EXPECT_NE(raw.find("/Width 16 /Height 1 /BitsPerComponent 1"), std::string::npos);
  ZOLT_NEED_TOOL("qpdf");
  std::string qdf = Uncompressed(pdf);
  // The picture 6 points wide at the left edge, the white picture over its last point.
  EXPECT_NE(qdf.find("q 6.00 0 0 2.00 1.00 "), std::string::npos);
  EXPECT_NE(qdf.find("q 1.00 0 0 2.00 6.00 "), std::string::npos);
  EXPECT_NE(qdf.find("/I1 Do Q"), std::string::npos);
}

TEST(PdfDoc, PicturesThatDoNotParseAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;  // "" when none
  } cases[] = {
      {"deep.bmp", MakeBmp(2, 2, 16, {}, Bytes(16, 0)), "16 bpp color depth not supported by BMP+PDF"},
      {"rle.bmp", [] { Bytes b = RedBmp(2, 2); Put32(b, 30, 1); return b; }(),
       "compressed BMP is not supported"},
      {"fake.png", RedBmp(2, 2), "invalid PNG file"},
      {"fake.jpg", RedBmp(2, 2), ""},
      {"short.bmp", [] { Bytes b = RedBmp(40, 40); b.resize(200); return b; }(), ""},
      {"huge.bmp", [] { Bytes b = RedBmp(2, 2); Put32(b, 18, 0x7FFFFFFF); return b; }(), ""},
  };
  // All of them in one print file; each refusal shows its message, if any.
  Shown shown;
  CPrinting job(nullptr, &shown);
  PdfTempDir dir;
  std::string input;
  std::vector<std::string> messages;
  for (const Case& c : cases) {
    dir.Write(c.name, AsString(c.bytes));
    input += std::string("\x1B\"") + c.name + ",72\"X\r\n";
    // An empty message means the picture is refused without a message, so nothing is expected for
    // it.
    if (*c.message) messages.push_back(c.message);
  }
  std::string pdf = RenderPdf(job, dir, input);
  // None of the six pictures becomes an image object, and the messages follow the print file's
  // order.
  EXPECT_EQ(Count(ReadFile(pdf), "/Subtype/Image"), 0);
  EXPECT_EQ(shown.texts, messages);
}

TEST(PdfDoc, JpegGoesInUnchangedAndPngDeflated) {
  CPrinting job;
  PdfTempDir dir;
  JpegOptions grey;
  grey.components = 1;
  grey.fill[0] = 128;
  Bytes jpeg = MakeJpeg(grey);
  dir.Write("photo.jpg", AsString(jpeg));
  PngOptions png;
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.bitDepth = 8;
  png.palette = {{0, 0, 255}, {255, 255, 0}};
  png.rows = {0, 1, 1, 0};
  dir.Write("pal.png", AsString(MakePng(png)));
  PngOptions bits;  // 1-bit grey stays 1-bit grey
  bits.colourType = PNG_COLOR_TYPE_GRAY;
  bits.bitDepth = 1;
  bits.width = 8;
  bits.rows = {0x0F, 0xF0};
  dir.Write("bits.png", AsString(MakePng(bits)));
  PngOptions rgba;  // alpha stripped
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.width = 1;
  rgba.height = 1;
  rgba.rows = {1, 2, 3, 4};
  dir.Write("rgba.png", AsString(MakePng(rgba)));
  std::string pdf = RenderPdf(job, dir, "\x1B\"photo.jpg,72\"\x1B\"pal.png,72\"\x1B\"bits.png,72\"\x1B\"rgba.png,72\"\r\n");
  std::string raw = ReadFile(pdf);
  // The JPEG goes in unchanged: its own byte count is the stream length, it uses DCTDecode, and
  // the next check finds its bytes word for word.
  EXPECT_NE(raw.find("/Width 4/Height 2/BitsPerComponent 8\n/ColorSpace/DeviceGray/Length " +
                     std::to_string(jpeg.size()) + "/Filter/DCTDecode"),
            std::string::npos);
  EXPECT_NE(raw.find(AsString(jpeg)), std::string::npos);
  // The palette PNG stays indexed: a palette stream of two entries.
  const std::string palette("<</Length 6>>stream\n\x00\x00\xFF\xFF\xFF\x00\nendstream", 36);
  EXPECT_NE(raw.find(palette), std::string::npos);
  // The highest index is 1, so the palette has two entries.
  EXPECT_NE(raw.find("/Width 2/Height 2/BitsPerComponent 8\n/ColorSpace[/Indexed /DeviceRGB 1 "),
            std::string::npos);
  EXPECT_NE(raw.find("/Width 8/Height 2/BitsPerComponent 1\n/ColorSpace/DeviceGray"), std::string::npos);
  EXPECT_NE(raw.find("/Width 1/Height 1/BitsPerComponent 8\n/ColorSpace/DeviceRGB"), std::string::npos);
  if (HasTool("pdfimages")) {
    std::string list = RunTool("pdfimages -list " + pdf);
    EXPECT_NE(list.find("index"), std::string::npos) << list;
    EXPECT_NE(list.find("gray    1   1"), std::string::npos) << list;
  }
}

TEST(PdfDoc, PicturePathsStayInsideTheAllowedFolders) {
  PdfTempDir dir, pictures;
  dir.Write("in.bmp", "x");
  pictures.Write("logo.bmp", "x");
  std::filesystem::create_directory(dir.Path("sub"));
  dir.Write("sub/a.bmp", "x");
  // The link sits in the input folder but leads into the picture folder. It is refused even though
  // its target is allowed elsewhere, because it leaves the folder it was named from.
  std::filesystem::create_symlink(pictures.Path("logo.bmp"), dir.Path("link.bmp"));
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"in.bmp", true},
      {"sub\\a.bmp", true},            // backslashes are folders
      {"logo.bmp", true},              // from the configured folder
      {"../" + std::filesystem::path(pictures.Folder()).filename().string() + "/logo.bmp", false},
      {pictures.Path("logo.bmp"), false},  // absolute
      {"C:\\logo.bmp", false},         // drive letter
      {"sub/../in.bmp", false},
      {"missing.bmp", false},
      {"link.bmp", false},             // a link leading out of the input folder
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdf::ResolvePicturePath(c.name, dir.Folder(), pictures.Folder()).has_value(), c.found)
        << c.name;
}

TEST(PdfDoc, DeflateRoomComesFromTheBound) {
  // With a fixed seed the noise is the same on every run, and random bytes are incompressible.
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string packed;
  ASSERT_TRUE(zlib::DeflateBuffer(noise, packed));
  // The deflated output grows past the input, so its buffer must be sized from zlib's bound and
  // not from the input size.
  EXPECT_GT(packed.size(), noise.size());  // incompressible: larger than the input
  std::string back(noise.size(), '\0');
  uLongf length = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
            Z_OK);
  EXPECT_EQ(back, noise);
  // A buffer without room reports 0 instead of a truncated stream.
  std::vector<std::uint8_t> small(noise.size() / 2);
  // Half the input size is too little room, and Compress reports 0 rather than a cut-off stream.
  EXPECT_EQ(zlib::CZipperBasic().Compress(noise, small.data(), small.size()), 0u);
}

TEST(PdfDoc, EncodingListsOnlyTheCodesUsed) {
  pdf::CPDFDoc doc;
  doc.SetUnicode(0xC4, 0x2500);
  doc.SetUnicode(0xC5, 0x253C);
  doc.SetUnicode(0xE6, 0x0160);
  // Only the three codes set appear. 196 and 197 (0xC4, 0xC5) are consecutive and share one run;
  // 230 (0xE6) starts a new run.
  EXPECT_EQ(doc.EncodingDictionary(),
            "<</Type/Encoding/BaseEncoding/WinAnsiEncoding/Differences[\n196/SF100000/SF050000"
            "\n230/Scaron]>>");
}

}  // namespace
}  // namespace tiskalo::test
