// devices_test.cpp - printer profiles, the recording device and the raster device.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/raster_device.h"
#include "tiskalo/platform/recording_device.h"

namespace tp = tiskalo::platform;

// 210 mm at 600 dpi is 4960.6 pixels, expected as 4961. A horzRes of 4763 pixels is 201.6 mm,
// expected as the whole 201.
TEST(PrinterProfile, CapsOfA4At600Dpi) {
  tp::PrinterProfile a4;
  tp::DeviceCaps c = tp::capsOf(a4);
  EXPECT_EQ(c.physicalWidth, 4961);
  EXPECT_EQ(c.physicalHeight, 7016);
  EXPECT_EQ(c.physicalOffsetX, 99);
  EXPECT_EQ(c.horzRes, 4961 - 2 * 99);
  EXPECT_EQ(c.logPixelsY, 600);
  EXPECT_EQ(c.horzSizeMm, 201);
  // In landscape the paper's sides swap and the horizontal offset comes from the top margin, so
  // the new left margin of 50 leaves it at 99.
  a4.landscape = true;
  a4.marginLeft = 50;
  c = tp::capsOf(a4);
  EXPECT_EQ(c.physicalWidth, 7016);
  EXPECT_EQ(c.physicalOffsetX, 99);  // the old top margin
}

TEST(RecordingDevice, KeepsOperationsPerPage) {
  tp::RecordingDevice dev;
  ASSERT_TRUE(dev.startDocument("Tiskalo"));
  dev.startPage();
  tp::LogFont f;
  f.height = 180;
  f.width = 88;
  f.face = "Courier New";
  dev.selectFont(f);
  dev.setTextAlign(tp::TextAlign::Centre);
  dev.setCharacterExtra(46);
  dev.textOut(60, -100, "AB");
  // Without a font provider the extent is the font width plus the character extra for each byte: 2
  // * (88 + 46) = 268.
  EXPECT_EQ(dev.textExtent("AB").cx, 2 * (88 + 46));
  dev.endPage();
  dev.startPage();
  // Vertical coordinates grow upward, so this rectangle reaches 10 units below its start.
  dev.fillRectangle(0, 0, 10, -10, {});
  dev.endPage();
  dev.endDocument();
  ASSERT_EQ(dev.pages().size(), 2u);
  auto texts = dev.pages()[0].of(tp::RecordedOp::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "AB");
  EXPECT_EQ(texts[0]->font.width, 88);
  EXPECT_EQ(texts[0]->align, tp::TextAlign::Centre);
  EXPECT_EQ(texts[0]->extra, 46);
  EXPECT_EQ(dev.pages()[1].of(tp::RecordedOp::Kind::Rectangle).size(), 1u);
  EXPECT_EQ(dev.documentNames(), std::vector<std::string>{"Tiskalo"});
  dev.failStartDocument(true);
  EXPECT_FALSE(dev.startDocument("x"));
}

namespace {
tp::PrinterProfile smallProfile() {
  tp::PrinterProfile p;
  p.dpiX = p.dpiY = 100;
  // Paper sizes are in tenths of a millimetre: 4 inches is 4 * 25.4 * 10 = 1016, which is 400
  // pixels at 100 dpi.
  p.paperWidth = 1016;  // 4 x 2 inches, no margins
  p.paperHeight = 508;
  p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = 0;
  return p;
}
// Counts pixels in the half-open box [x0, x1) by [y0, y1) whose red channel is below 128. Black
// and blue pixels count, red and white ones do not.
int darkPixels(const tp::RasterPage& page, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (page.pixel(x, y).r < 128) ++n;
  return n;
}
}  // namespace

TEST(RasterDevice, TextLandsBelowTheTopOfItsCell) {
  tp::FreeTypeFontProvider fonts;
  tp::RasterDevice dev(smallProfile(), fonts);
  dev.startPage();
  tp::LogFont f;
  f.height = 500;
  f.face = "Courier New";
  dev.selectFont(f);
  // Coordinates are thousandths of an inch with y negative downward. At 100 dpi the cell starts at
  // pixel (100, 50) and is 50 pixels high, so nothing may be drawn above row 50.
  dev.textOut(1000, -500, "H");  // cell from 0.5 to 1.0 inch down
  const tp::RasterPage& page = dev.pages()[0];
  EXPECT_EQ(page.width, 400);
  EXPECT_EQ(darkPixels(page, 0, 0, 400, 50), 0);
  EXPECT_GT(darkPixels(page, 100, 50, 160, 100), 100);
}

TEST(RasterDevice, CentredTextSitsAroundX) {
  tp::FreeTypeFontProvider fonts;
  tp::RasterDevice dev(smallProfile(), fonts);
  tp::LogFont f;
  f.height = 500;
  f.width = 300;
  f.face = "Courier New";
  dev.selectFont(f);
  dev.setTextAlign(tp::TextAlign::Centre);
  // The 300-unit width is 30 pixels centred on pixel 200, so the glyph belongs in columns 185 to
  // 215. The checks allow two more pixels on each side.
  dev.textOut(2000, 0, "M");  // 0.3 inch wide cell centred at 2 inches
  const tp::RasterPage& page = dev.pages()[0];
  EXPECT_EQ(darkPixels(page, 0, 0, 183, 50), 0);
  EXPECT_EQ(darkPixels(page, 217, 0, 400, 50), 0);
  EXPECT_GT(darkPixels(page, 183, 0, 217, 50), 50);
}

TEST(RasterDevice, MonoBitmapAndKeepsWhatIsBelow) {
  tp::FreeTypeFontProvider fonts;
  tp::RasterDevice dev(smallProfile(), fonts);
  dev.startPage();
  dev.fillRectangle(0, 0, 1000, -1000, {255, 0, 0});  // red square
  tp::Bitmap bm = tp::Bitmap::mono(2, 1);
  // Bit 0x80 is the row's first pixel, and the test expects it to paint black.
  bm.pixels[0] = 0x80;  // left pixel black, right white
  // The 2 by 1 bitmap is stretched to 200 by 100 pixels. Each source pixel covers 100 columns, so
  // only the left one overlaps the red square.
  dev.stretchBitmap(0, 0, 2000, -1000, bm, tp::RasterOp::And);
  const tp::RasterPage& page = dev.pages()[0];
  EXPECT_EQ(page.pixel(50, 50), (tp::Rgb{0, 0, 0}));      // black AND red
  EXPECT_EQ(page.pixel(150, 50), (tp::Rgb{255, 255, 255}));  // white AND white
  tp::Bitmap colour = tp::Bitmap::bgr24(1, 1);
  // A 24-bit bitmap stores blue first, so byte 0 alone gives pure blue, stretched over pixels 300
  // to 400.
  colour.pixels[0] = 255;  // blue
  dev.stretchBitmap(3000, 0, 1000, -1000, colour, tp::RasterOp::Copy);
  EXPECT_EQ(page.pixel(350, 50), (tp::Rgb{0, 0, 255}));
}

TEST(RasterDevice, WritesPngPages) {
  tp::FreeTypeFontProvider fonts;
  tp::RasterDevice dev(smallProfile(), fonts);
  dev.startPage();
  // At 100 dpi the line runs across the page at pixel row 10 with a 2-pixel pen.
  dev.drawLine(0, -100, 4000, -100, 20, {});
  auto prefix = (std::filesystem::temp_directory_path() / "tiskalo_raster_").string();
  ASSERT_TRUE(dev.writePngs(prefix));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // writePngs numbers pages from one, appending "1.png" to the prefix for the first page.
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (prefix + "1.png").c_str()));
  EXPECT_EQ(image.width, 400u);
  EXPECT_EQ(image.height, 200u);
  png_image_free(&image);
  std::filesystem::remove(prefix + "1.png");
  EXPECT_FALSE(dev.pages()[0].writePng("/nonexistent-dir/x.png"));
}

TEST(RecordingDevice, RecordedPagePlaysOntoARaster) {
  tp::FreeTypeFontProvider fonts;
  tp::RecordingDevice rec(smallProfile(), &fonts);
  rec.startPage();
  // Below, only two fields of this mode are checked: orientation on the recording device and
  // duplex on the raster device after the replay.
  rec.resetDeviceMode({2, 9, 0, 1, 1});
  tp::LogFont f;
  f.height = 500;
  f.face = "Courier New";
  rec.selectFont(f);
  rec.setTextColour({0, 0, 255});
  rec.textOut(1000, -500, "H");
  rec.fillRectangle(3000, 0, 3500, -500, {255, 0, 0});
  rec.endPage();
  EXPECT_EQ(rec.deviceMode().orientation, 2);
  tp::RasterDevice raster(smallProfile(), fonts);
  raster.startPage();
  tp::playPage(rec.pages()[0], raster);
  const tp::RasterPage& page = raster.pages()[0];
  // The rectangle covers pixels 300 to 350 across and 0 to 50 down. The blue text cell starts at
  // column 100 and row 50, where blue pixels are counted.
  EXPECT_EQ(page.pixel(320, 20), (tp::Rgb{255, 0, 0}));
  int blue = 0;
  for (int y = 50; y < 100; ++y)
    for (int x = 100; x < 160; ++x)
      if (page.pixel(x, y).b > 200 && page.pixel(x, y).r < 100) ++blue;
  EXPECT_GT(blue, 100);
  // playPage also replays the recorded Mode operation, so the raster device takes on the duplex
  // setting.
  EXPECT_EQ(raster.deviceMode().duplex, 1);
}
