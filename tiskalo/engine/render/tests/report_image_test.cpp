// report_image_test.cpp - a realistic report rendered to page images, against approved images.
//
// Set ZOLT_UPDATE_GOLDEN=1 to write the approved images anew (look at them first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/render/tests/render_harness.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/raster_device.h"

namespace tp = tiskalo::platform;

namespace {

// ZOLT_SOURCE_DIR comes from the build as a string literal and is joined to the path by literal
// concatenation.
const std::string kGoldenDir = ZOLT_SOURCE_DIR "/tiskalo/engine/render/tests/golden/";

// Share of pixels that differ clearly (any channel by more than 96).
double DifferentShare(const tp::RasterPage& page, const tp::Bitmap& golden) {
  // Pages of different sizes count as entirely different.
  if (golden.width != page.width || golden.height != page.height) return 1.0;
  long differ = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      tp::Rgb a = page.pixel(x, y);
      // The approved bitmap stores 3 bytes per pixel in blue, green, red order, with rows `stride`
      // bytes apart.
      const std::uint8_t* g = golden.pixels.data() + static_cast<std::size_t>(y) * golden.stride + 3 * x;
      if (std::abs(a.b - g[0]) > 96 || std::abs(a.g - g[1]) > 96 || std::abs(a.r - g[2]) > 96) ++differ;
    }
  return static_cast<double>(differ) / (static_cast<double>(page.width) * page.height);
}

}  // namespace

// The two-page sample report is rendered with real FreeType fonts to 100-dpi raster pages. The
// margins are in the interpreter's thousandths of an inch (0.4 in left, 0.3 in top).
TEST(ReportImages, PagesMatchTheApprovedImages) {
  tp::FreeTypeFontProvider fonts;
  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(&fonts, &ui);
  p.m_nLeftMargin = 400;
  p.m_nTopMargin = 300;
  p.FinishSwitchParse();
  tp::PrinterProfile a4;
  a4.dpiX = a4.dpiY = 100;
  tp::RasterDevice printer(a4, fonts);
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("1234.dok", tiskalo::test::SampleReport(2)), true));
  tiskalo::PageRenderer renderer(p, printer);
  renderer.PageSetup();
  p.CheckFont(renderer.Target(), 0);
  ASSERT_EQ(renderer.RunPageLoop(), tiskalo::RenderResult::Done);
  // ui.shown.front() is evaluated only when the expectation fails, which is when the list is not
  // empty.
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front();
  ASSERT_EQ(printer.pages().size(), 2u);

  const bool update = std::getenv("ZOLT_UPDATE_GOLDEN") != nullptr;
  for (std::size_t i = 0; i < printer.pages().size(); ++i) {
    const std::string golden = kGoldenDir + "report_page" + std::to_string(i + 1) + ".png";
    if (update) {
      ASSERT_TRUE(printer.pages()[i].writePng(golden, 100, 100));
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tp::Bitmap approved;
    ASSERT_TRUE(tiskalo::DecodePng(bytes, approved));
    double share = DifferentShare(printer.pages()[i], approved);
    // A page passes when fewer than 0.2% of its pixels differ clearly.
    EXPECT_LT(share, 0.002) << golden;
    // The failing page is written to the parent of the temporary folder, so it survives TempDir's
    // removal and can be inspected.
    if (share >= 0.002) printer.pages()[i].writePng(dir.path.string() + "/../zolt-report-page" + std::to_string(i + 1) + ".png");
  }
}
