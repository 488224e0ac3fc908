// images_test.cpp - picture size and resolution, and drawing pictures on a device.
#include <gtest/gtest.h>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/tests/image_fixtures.h"
#include "tiskalo/platform/recording_device.h"

namespace tp = tiskalo::platform;
using tiskalo::ImageInfo;
using namespace tiskalo::test;

namespace {

// The suffix decides how the file is read; the temporary file is removed when `pic` leaves scope,
// after the info has been copied out.
ImageInfo InfoOf(const Bytes& bytes, const std::string& suffix) {
  TempPicture pic(bytes, suffix);
  ImageInfo info;
  tiskalo::GetImageInfo(info, pic.path());
  return info;
}

// The block holds a single tag 282 entry whose value is the rational dpi/1.
Bytes ExifWithXResolution(bool bigEndian, std::uint32_t dpi) {
  ExifBuilder b(bigEndian);
  b.add(282, 5, 1, b.rational(dpi, 1));
  return b.build();
}

// A drawn picture read back from the recording device.
const tp::RecordedOp* Drawn(tp::RecordingDevice& dc) {
  // The last bitmap is kept in a static, so the pointer stays valid after the device is gone but
  // is overwritten by the next call; it is null only when nothing at all was recorded outside
  // pages.
  auto bitmaps = dc.outsidePages();
  static tp::RecordedOp last;
  for (const auto& op : bitmaps)
    if (op.kind == tp::RecordedOp::Kind::Bitmap) last = op;
  return bitmaps.empty() ? nullptr : &last;
}

tp::Rgb PixelAt(const tp::Bitmap& bm, int x, int y) {
  // Each row is `stride` bytes with 3 bytes per pixel stored as B, G, R, and they are reordered
  // here into Rgb.
  const std::uint8_t* p = bm.pixels.data() + static_cast<std::size_t>(y * bm.stride + 3 * x);
  return {p[2], p[1], p[0]};
}

}  // namespace

TEST(GetImageInfo, JpegResolutionFromJfifOrExif) {
  struct Case {
    const char* what;
    bool jfif;
    int unit, xDensity;
    int exifDpi;  // 0: no EXIF block
    bool bigEndian;
    int dpi;
  };
  const Case cases[] = {
      {"dots per inch", true, 1, 300, 0, false, 300},
      {"dots per cm, 118 -> 299.72", true, 2, 118, 0, false, 300},
      {"unit 0 with EXIF (II)", true, 0, 1, 300, false, 300},
      {"unit 0 with EXIF (MM)", true, 0, 1, 240, true, 240},
      {"unit 0 without EXIF", true, 0, 1, 0, false, 0},
      {"no JFIF: EXIF decides", false, 0, 1, 180, true, 180},
      {"EXIF ignored when JFIF has inches", true, 1, 96, 300, false, 96},
      {"zero density", true, 1, 0, 0, false, -1},
  };
  for (const auto& c : cases) {
    JpegOptions o;
    o.jfif = c.jfif;
    o.unit = c.unit;
    o.xDensity = c.xDensity;
    // Y density stays at 72 in the zero case, so only the X density is zero.
    o.yDensity = c.xDensity == 0 ? 72 : c.xDensity;
    Bytes jpeg = MakeJpeg(o);
    // The APP1 segment is inserted after the JFIF APP0 when present, otherwise directly after SOI.
    if (c.exifDpi) jpeg = InsertSegment(jpeg, 0xE1, ExifWithXResolution(c.bigEndian, static_cast<std::uint32_t>(c.exifDpi)));
    ImageInfo info = InfoOf(jpeg, ".jpg");
    EXPECT_EQ(info.width, 4) << c.what;
    EXPECT_EQ(info.height, 2) << c.what;
    EXPECT_EQ(info.dpi, c.dpi) << c.what;
    EXPECT_EQ(info.grey + info.cmyk, 0) << c.what;
  }
}

TEST(GetImageInfo, TooManySectionsLoseTheExifResolution) {
  JpegOptions o;
  o.unit = 0;
  o.xDensity = o.yDensity = 1;
  Bytes jpeg = InsertSegment(MakeJpeg(o), 0xE1, ExifWithXResolution(false, 300));
  EXPECT_EQ(InfoOf(jpeg, ".jpg").dpi, 300);
  // Each APP2 is inserted right after APP0, so the EXIF APP1 ends up behind all 20 of them, and
  // its resolution is then no longer found.
  for (int i = 0; i < 20; ++i) jpeg = InsertSegment(jpeg, 0xE2, Bytes(4, 'x'));
  ImageInfo info = InfoOf(jpeg, ".jpg");
  EXPECT_EQ(info.width, 4);  // the picture itself is fine
  EXPECT_EQ(info.dpi, 0);
}

TEST(GetImageInfo, JpegColourModels) {
  JpegOptions grey;
  grey.components = 1;
  ImageInfo g = InfoOf(MakeJpeg(grey), ".JPEG");
  EXPECT_EQ(g.grey, 1);
  EXPECT_EQ(g.cmyk, 0);
  JpegOptions cmyk;
  cmyk.components = 4;
  ImageInfo c = InfoOf(MakeJpeg(cmyk), ".jpg");
  EXPECT_EQ(c.cmyk, 1);
}

TEST(GetImageInfo, PngResolutionFromPhys) {
  struct Case { bool phys; int unit; std::uint32_t x; int dpi; };
  // The cases are: no pHYs gives -1; 11811 per metre × 0.0254 = 299.99 gives 300; 3780 gives
  // 96.01, which becomes 96; an unknown unit passes the raw 3 through.
  const Case cases[] = {{false, 0, 0, -1}, {true, PNG_RESOLUTION_METER, 11811, 300},
                        {true, PNG_RESOLUTION_METER, 3780, 96}, {true, PNG_RESOLUTION_UNKNOWN, 3, 3}};
  for (const auto& c : cases) {
    PngOptions o;
    o.phys = c.phys;
    o.physUnit = c.unit;
    o.physX = c.x;
    // 12 bytes make 2 rows of 2 RGB pixels at 8 bits.
    o.rows.assign(12, 0);
    ImageInfo info = InfoOf(MakePng(o), ".png");
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.dpi, c.dpi) << c.x;
  }
}

TEST(GetImageInfo, BmpSizeAndResolution) {
  Bytes rows = {0, 0, 255, 0, 255, 0, 0, 0};  // 2 x 1 at 24 bits, padded
  ImageInfo info = InfoOf(MakeBmp(2, 1, 24, {}, rows, 11811), ".bmp");
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(info.dpi, 300);
  // A negative height marks a top-down BMP; the info keeps the sign, while 3780 per metre gives 96
  // dpi.
  ImageInfo topDown = InfoOf(MakeBmp(2, -1, 24, {}, rows, 3780), ".BMP");
  EXPECT_EQ(topDown.height, -1);  // as stored
  EXPECT_EQ(topDown.dpi, 96);
}

TEST(GetImageInfo, FormatByTheLastLetters) {
  PngOptions o;
  o.rows.assign(12, 0);
  Bytes png = MakePng(o);
  EXPECT_EQ(InfoOf(png, ".PNG").width, 2);
  // PNG bytes under another suffix are parsed by that suffix's reader and fail, so the width stays
  // at -1.
  EXPECT_EQ(InfoOf(png, ".jpg").width, -1);  // read as JPEG: unusable
  EXPECT_EQ(InfoOf(png, ".gif").width, -1);
  EXPECT_EQ(InfoOf(png, ".tif").width, -1);
  // The extension match ignores letter case.
  EXPECT_EQ(tiskalo::ImageFormatOf("a.Png"), tiskalo::ImageFormat::Png);
  EXPECT_EQ(tiskalo::ImageFormatOf("a.jpeg"), tiskalo::ImageFormat::Jpeg);
  EXPECT_EQ(tiskalo::ImageFormatOf("a.jpg"), tiskalo::ImageFormat::Jpeg);
  EXPECT_EQ(tiskalo::ImageFormatOf("a.bmp"), tiskalo::ImageFormat::Bmp);
  EXPECT_EQ(tiskalo::ImageFormatOf("a.gif"), tiskalo::ImageFormat::None);
  ImageInfo missing;
  tiskalo::GetImageInfo(missing, "/nonexistent/picture.png");
  EXPECT_EQ(missing.width, -1);
  EXPECT_EQ(missing.dpi, -1);
}

// Damaged files never end the program and are never half-read.
TEST(GetImageInfo, DamagedFilesAreUnusable) {
  Bytes jpeg = MakeJpeg({});
  Bytes rows = {0, 0, 255, 0, 255, 0, 0, 0};
  Bytes heightZero = MakeBmp(2, 0, 24, {}, rows);
  Bytes offsetPastEnd = MakeBmp(2, 1, 24, {}, rows);
  // The pixel-data offset is moved to 10000, beyond the end of the file.
  Put32(offsetPastEnd, 10, 10000);
  Bytes hugePalette = MakeBmp(2, 1, 8, Bytes(8, 0), Bytes(4, 0));
  // The colour count claims a million entries while only 8 palette bytes exist.
  Put32(hugePalette, 46, 1000000);
  // The header says 200 × 200 at 24 bits but only 8 row bytes follow; the header can still be
  // read, yet drawing must fail.
  Bytes truncatedRows = MakeBmp(200, 200, 24, {}, rows);
  // Bit fields announced by a 41-byte header in a file that ends before the masks.
  Bytes masksCut = MakeBmp(2, 1, 16, {}, {});
  // A 41-byte header with compression 3 expects masks after it, but resizing to 56 leaves only 2
  // bytes past the 54-byte header.
  Put32(masksCut, 14, 41);
  Put32(masksCut, 30, 3);
  masksCut.resize(56);
  struct Case { const char* what; Bytes bytes; const char* suffix; bool infoUsable; };
  const Case cases[] = {
      {"JPEG cut after the header", Bytes(jpeg.begin(), jpeg.begin() + 20), ".jpg", false},
      {"JPEG of garbage", Bytes(100, 0x55), ".jpg", false},
      {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ".png", false},
      {"BMP height 0", heightZero, ".bmp", false},
      {"BMP offset past the end", offsetPastEnd, ".bmp", false},
      {"BMP palette larger than the file", hugePalette, ".bmp", false},
      {"BMP rows missing", truncatedRows, ".bmp", true},
      {"BMP bit-field masks cut off", masksCut, ".bmp", false},
      {"BMP shorter than its headers", Bytes(jpeg.begin(), jpeg.begin() + 30), ".bmp", false},
  };
  for (const auto& c : cases) {
    TempPicture pic(c.bytes, c.suffix);
    ImageInfo info;
    tiskalo::GetImageInfo(info, pic.path());
    EXPECT_EQ(info.width != -1, c.infoUsable) << c.what;
    tp::RecordingDevice dc;
    // In every damaged case DrawImage returns 0 and records nothing.
    EXPECT_EQ(tiskalo::DrawImage(dc, pic.path(), 0, 0, 100, -1), 0) << c.what;
    EXPECT_TRUE(dc.outsidePages().empty()) << c.what;
  }
}

TEST(DrawImage, StretchesToTheResolutionDownwards) {
  JpegOptions o;
  o.width = 16;
  o.height = 8;
  o.fill[0] = 255;  // red
  TempPicture pic(MakeJpeg(o), ".jpg");
  tp::RecordingDevice dc;
  ASSERT_EQ(tiskalo::DrawImage(dc, pic.path(), 500, -300, 200, -1), 1);
  const tp::RecordedOp* op = Drawn(dc);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->x, 500);
  EXPECT_EQ(op->y, -300);
  // With direction -1 the height comes out negative: 8 × 1000 / 200 = 40, so -40.
  EXPECT_EQ(op->x2, 80);   // 16 x 1000 / 200
  EXPECT_EQ(op->y2, -40);  // 8 x 1000 x -1 / 200
  EXPECT_EQ(op->rop, tp::RasterOp::Copy);
  tp::Rgb px = PixelAt(op->bitmap, 3, 3);
  EXPECT_GT(px.r, 240);
  EXPECT_LT(px.b, 15);
  // A resolution of 0 makes DrawImage return 0 before any scaling.
  EXPECT_EQ(tiskalo::DrawImage(dc, pic.path(), 0, 0, 0, -1), 0);  // no resolution, no division
}

TEST(DrawImage, JpegGreyAndInvertedCmyk) {
  JpegOptions grey;
  grey.components = 1;
  grey.fill[0] = 100;
  TempPicture g(MakeJpeg(grey), ".jpg");
  tp::RecordingDevice dc;
  ASSERT_EQ(tiskalo::DrawImage(dc, g.path(), 0, 0, 100, -1), 1);
  // A grey value of 100 must come back within 2 after compression, with all three channels equal.
  tp::Rgb px = PixelAt(Drawn(dc)->bitmap, 1, 1);
  EXPECT_NEAR(px.r, 100, 2);
  EXPECT_EQ(px.r, px.g);
  EXPECT_EQ(px.g, px.b);
  JpegOptions cmyk;
  cmyk.components = 4;
  // Adobe CMYK is stored inverted: C=255, M=0, Y=255 with K=255 gives red.
  cmyk.fill[0] = 255;
  cmyk.fill[1] = 0;
  cmyk.fill[2] = 255;
  cmyk.fill[3] = 255;
  TempPicture c(MakeJpeg(cmyk), ".jpg");
  // The same device is reused; Drawn returns its newest bitmap, which is the CMYK one.
  ASSERT_EQ(tiskalo::DrawImage(dc, c.path(), 0, 0, 100, -1), 1);
  // A stored 255 means no ink, so C, Y and K are empty while M is full; red and blue stay high and
  // green falls.
  px = PixelAt(Drawn(dc)->bitmap, 1, 1);
  EXPECT_GT(px.r, 240);
  EXPECT_LT(px.g, 15);
  EXPECT_GT(px.b, 240);
}

TEST(DrawImage, PngTransformations) {
  struct Case {
    const char* what;
    int colourType, bitDepth;
    Bytes rows;  // one row, width 2
    tp::Rgb first, second;
  };
  const Case cases[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {10, 20, 30}, {40, 50, 60}},
      {"16-bit RGB stripped to 8", PNG_COLOR_TYPE_RGB, 16,
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0xFF, 0xFF, 0, 1}, {0x12, 0x56, 0x9A}, {0, 0xFF, 0}},
      {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 0, 200, 255}, {77, 77, 77}, {200, 200, 200}},
      {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {0, 0, 0}, {255, 255, 255}},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 0, 4, 5, 6, 9}, {1, 2, 3}, {4, 5, 6}},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {0, 0, 255}, {255, 0, 0}},
  };
  for (const auto& c : cases) {
    PngOptions o;
    o.width = 2;
    o.height = 1;
    o.colourType = c.colourType;
    o.bitDepth = c.bitDepth;
    o.rows = c.rows;
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) o.palette = {{255, 0, 0}, {0, 0, 255}};
    TempPicture pic(MakePng(o), ".png");
    tp::RecordingDevice dc;
    ASSERT_EQ(tiskalo::DrawImage(dc, pic.path(), 0, 0, 100, 1), 1) << c.what;
    const tp::RecordedOp* op = Drawn(dc);
    // The height is 1 × 1000 / 100 = 10, positive because the direction is 1.
    EXPECT_EQ(op->y2, 10) << c.what;  // direction 1 keeps the height positive
    EXPECT_EQ(PixelAt(op->bitmap, 0, 0), c.first) << c.what;
    EXPECT_EQ(PixelAt(op->bitmap, 1, 0), c.second) << c.what;
  }
}

TEST(DrawImage, BmpDepthsAndRowOrder) {
  // 2 x 2 pictures: bottom row first unless the height is negative.
  Bytes rows24 = {255, 0, 0, 0, 255, 0, 0, 0,    // bottom: blue, green
                  0, 0, 255, 255, 255, 255, 0, 0};  // top: red, white
  // Entry 1 is B=0, G=255, R=255, which is yellow.
  Bytes palette = {0, 0, 0, 0, 0, 255, 255, 0};     // 0 black, 1 yellow (BGR0)
  // Each 1-bit row is padded to 4 bytes; 0x80 sets the first pixel and 0x40 the second.
  Bytes rows1 = {0x80, 0, 0, 0, 0x40, 0, 0, 0};     // bottom: yellow black; top: black yellow
  Bytes rows8 = {1, 0, 0, 0, 0, 1, 0, 0};
  // In the 32-bit case the top row is the second stored row, so the top-left pixel (7, 8, 9) reads
  // back as RGB 9, 8, 7.
  Bytes rows32 = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  struct Case {
    const char* what;
    int height, bits;
    Bytes palette, rows;
    tp::Rgb topLeft, bottomLeft;
  };
  const Case cases[] = {
      {"24-bit bottom-up", 2, 24, {}, rows24, {255, 0, 0}, {0, 0, 255}},
      {"24-bit top-down", -2, 24, {}, rows24, {0, 0, 255}, {255, 0, 0}},
      {"1-bit palette", 2, 1, palette, rows1, {0, 0, 0}, {255, 255, 0}},
      {"8-bit palette", 2, 8, palette, rows8, {0, 0, 0}, {255, 255, 0}},
      {"32-bit", 2, 32, {}, rows32, {9, 8, 7}, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    // Passing the palette also sets the colour count to 2 (8 bytes / 4).
    TempPicture pic(MakeBmp(2, c.height, c.bits, c.palette, c.rows), ".bmp");
    tp::RecordingDevice dc;
    // Pixel (0,0) is the top-left of the drawn bitmap and (0,1) is the row below it.
    ASSERT_EQ(tiskalo::DrawImage(dc, pic.path(), 0, 0, 300, -1), 1) << c.what;
    const tp::Bitmap& bm = Drawn(dc)->bitmap;
    EXPECT_EQ(bm.width, 2);
    EXPECT_EQ(bm.height, 2);
    EXPECT_EQ(PixelAt(bm, 0, 0), c.topLeft) << c.what;
    EXPECT_EQ(PixelAt(bm, 0, 1), c.bottomLeft) << c.what;
  }
}
