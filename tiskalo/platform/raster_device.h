// raster_device.h - a device that paints pages into RGB images.
//
// Our own renderer for per-page pictures and previews: the printable area of
// the profile at its resolution, white paper, glyphs from the font provider
// blended in the text colour, bitmaps stretched nearest-neighbour with copy
// or AND. Pages can be written as PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiskalo/platform/device.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/printer_profile.h"

namespace tiskalo::platform {

struct RasterPage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top-down, 3 bytes per pixel

  Rgb pixel(int x, int y) const;
  bool writePng(const std::string& path, int dpiX = 0, int dpiY = 0) const;
};

class RasterDevice : public Device {
 public:
  RasterDevice(PrinterProfile profile, FontProvider& fonts);

  const std::vector<RasterPage>& pages() const { return pages_; }
  // Writes page n (1-based) as prefix + n + ".png"; false when any write failed.
  bool writePngs(const std::string& prefix) const;

  DeviceCaps caps() const override { return caps_; }
  bool startDocument(std::string_view jobName) override;
  void endDocument() override {}
  void startPage() override;
  void endPage() override {}
  void selectFont(const LogFont& font) override;
  const LogFont& currentFont() const override { return font_; }
  void setTextAlign(TextAlign align) override { align_ = align; }
  void setCharacterExtra(int extra) override { extra_ = extra; }
  void setTextColour(Rgb colour) override { colour_ = colour; }
  void textOut(int x, int y, std::string_view bytes) override;
  TextSize textExtent(std::string_view bytes) override;
  void stretchBitmap(int x, int y, int width, int height, const Bitmap& bitmap,
                     RasterOp op) override;
  void fillRectangle(int x1, int y1, int x2, int y2, Rgb colour) override;
  void drawLine(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) override;

 private:
  RasterPage* page();
  double toPxX(double x) const { return x * caps_.logPixelsX / 1000.0; }
  double toPxY(double y) const { return -y * caps_.logPixelsY / 1000.0; }
  void fillPixels(int x0, int y0, int x1, int y1, Rgb colour);  // half-open pixel box
  void blend(int px, int py, std::uint8_t alpha, Rgb colour);

  DeviceCaps caps_;
  FontProvider& fonts_;
  std::unique_ptr<FontInstance> instance_;
  std::vector<RasterPage> pages_;
  LogFont font_;
  TextAlign align_ = TextAlign::Left;
  int extra_ = 0;
  Rgb colour_;
};

}  // namespace tiskalo::platform
