// raster_device.cpp - painting into RGB page images.
#include "tiskalo/platform/raster_device.h"

#include <algorithm>
#include <cmath>

#include "tiskalo/platform/png_writer.h"

namespace tiskalo::platform {

// Pixels outside the page read as white paper.
Rgb RasterPage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {255, 255, 255};
  std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool RasterPage::writePng(const std::string& path, int dpiX, int dpiY) const {
  return platform::writePng(path, width, height, rgb, dpiX, dpiY);
}

RasterDevice::RasterDevice(PrinterProfile profile, FontProvider& fonts)
    : caps_(capsOf(profile)), fonts_(fonts) {}

// Because the write comes first in the expression, every page is attempted even after an earlier
// one failed; page 1 goes to prefix + "1.png".
bool RasterDevice::writePngs(const std::string& prefix) const {
  bool ok = true;
  for (std::size_t i = 0; i < pages_.size(); ++i)
    ok = pages_[i].writePng(prefix + std::to_string(i + 1) + ".png", caps_.logPixelsX,
                            caps_.logPixelsY) && ok;
  return ok;
}

// There is nothing to prepare, so the job name is ignored and the start always succeeds.
bool RasterDevice::startDocument(std::string_view) { return true; }

// A page covers only the printable area (horzRes by vertRes), with every byte set to 255 for
// white.
void RasterDevice::startPage() {
  RasterPage p;
  p.width = caps_.horzRes;
  p.height = caps_.vertRes;
  p.rgb.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3, 255);
  pages_.push_back(std::move(p));
}

// Every painting method goes through this, so drawing with no page open creates one first.
RasterPage* RasterDevice::page() {
  if (pages_.empty()) startPage();  // drawing before a page paints a page of its own
  return &pages_.back();
}

void RasterDevice::selectFont(const LogFont& font) {
  font_ = font;
  instance_ = fonts_.createFont(font);
}

// Mixing rounds to nearest. With alpha 128, white under black gives (255*127 + 127)/255 = 127;
// alpha 255 yields the source exactly. Points off the page are skipped.
void RasterDevice::blend(int px, int py, std::uint8_t alpha, Rgb c) {
  RasterPage* p = page();
  if (alpha == 0 || px < 0 || py < 0 || px >= p->width || py >= p->height) return;
  std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(p->width) +
                   static_cast<std::size_t>(px)) * 3;
  auto mix = [alpha](std::uint8_t dst, std::uint8_t src) {
    return static_cast<std::uint8_t>((dst * (255 - alpha) + src * alpha + 127) / 255);
  };
  p->rgb[i] = mix(p->rgb[i], c.r);
  p->rgb[i + 1] = mix(p->rgb[i + 1], c.g);
  p->rgb[i + 2] = mix(p->rgb[i + 2], c.b);
}

// Clipping to the page may leave an empty box, and then nothing is painted.
void RasterDevice::fillPixels(int x0, int y0, int x1, int y1, Rgb colour) {
  RasterPage* p = page();
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, p->width);
  y1 = std::min(y1, p->height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) blend(x, y, 255, colour);
}

// Without a selected instance, the current LogFont (the default one if none was selected) is
// turned into one first.
TextSize RasterDevice::textExtent(std::string_view bytes) {
  if (!instance_) selectFont(font_);
  return textExtentOf(*instance_, bytes, extra_);
}

// Logical units are thousandths of an inch with y pointing up, so the baseline lies ascent units
// below y. Centred text starts half its extent to the left of x.
void RasterDevice::textOut(int x, int y, std::string_view bytes) {
  if (!instance_) selectFont(font_);
  double pen = x;
  if (align_ == TextAlign::Centre) pen -= textExtent(bytes).cx / 2.0;
  double baseline = y - instance_->ascent();
  // Pixels per logical unit, passed to the glyph renderer.
  double ppuX = caps_.logPixelsX / 1000.0, ppuY = caps_.logPixelsY / 1000.0;
  double start = pen;
  for (unsigned char b : bytes) {
    char32_t ch = instance_->mapByte(b);
    GlyphImage g = instance_->render(ch, ppuX, ppuY);
    // The glyph bitmap is placed left of the pen by g.left and top above the baseline; pixel rows
    // grow downward, which is why top is subtracted.
    int ox = static_cast<int>(std::lround(toPxX(pen))) + g.left;
    int oy = static_cast<int>(std::lround(toPxY(baseline))) - g.top;
    for (int gy = 0; gy < g.height; ++gy)
      for (int gx = 0; gx < g.width; ++gx)
        blend(ox + gx, oy + gy, g.coverage[static_cast<std::size_t>(gy * g.width + gx)], colour_);
    // The pen moves by the glyph's advance plus the extra spacing, per byte, in logical units.
    pen += instance_->abc(ch).advance() + extra_;
  }
  // Underline and strike-out run under the whole text.
  double thickness = std::max(1.0, (instance_->ascent() + instance_->descent()) / 20.0);
  // Each bar runs from the first glyph's pen position to the final one, and extends thickness
  // units below atY.
  auto bar = [&](double atY) {
    fillRectangle(static_cast<int>(start), static_cast<int>(atY), static_cast<int>(pen),
                  static_cast<int>(atY - thickness), colour_);
  };
  // The underline sits a third of the descent below the baseline, and the strike-out a third of
  // the ascent above it.
  if (font_.underline) bar(baseline - instance_->descent() / 3.0);
  if (font_.strikeOut) bar(baseline + instance_->ascent() / 3.0);
}

void RasterDevice::stretchBitmap(int x, int y, int width, int height, const Bitmap& bm,
                                 RasterOp op) {
  // Nothing is drawn for an empty bitmap or a zero-size target. A negative width or height
  // reverses the mapping below, which mirrors the bitmap.
  if (bm.width <= 0 || bm.height <= 0 || width == 0 || height == 0) return;
  double px0 = toPxX(x), px1 = toPxX(static_cast<double>(x) + width);
  double py0 = toPxY(y), py1 = toPxY(static_cast<double>(y) + height);
  int left = static_cast<int>(std::floor(std::min(px0, px1)));
  int right = static_cast<int>(std::ceil(std::max(px0, px1)));
  int top = static_cast<int>(std::floor(std::min(py0, py1)));
  int bottom = static_cast<int>(std::ceil(std::max(py0, py1)));
  RasterPage* p = page();
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, p->width);
  bottom = std::min(bottom, p->height);
  for (int dy = top; dy < bottom; ++dy) {
    // Each page pixel samples the source at its centre; the fraction from the py0 edge picks the
    // bitmap row, and values outside [0, 1) fall outside the target.
    double fy = (dy + 0.5 - py0) / (py1 - py0);
    if (fy < 0 || fy >= 1) continue;
    int sy = static_cast<int>(fy * bm.height);
    for (int dx = left; dx < right; ++dx) {
      double fx = (dx + 0.5 - px0) / (px1 - px0);
      if (fx < 0 || fx >= 1) continue;
      int sx = static_cast<int>(fx * bm.width);
      Rgb src;
      if (bm.format == Bitmap::Format::Mono) {
        std::uint8_t v = bm.pixelIsBlack(sx, sy) ? 0 : 255;
        src = {v, v, v};
      } else {
        const std::uint8_t* s = bm.pixels.data() + static_cast<std::size_t>(sy) * bm.stride +
                                static_cast<std::size_t>(sx) * 3;
        // Colour bitmaps are read as 3 bytes per pixel in blue, green, red order, with rows stride
        // bytes apart.
        src = {s[2], s[1], s[0]};
      }
      std::size_t i = (static_cast<std::size_t>(dy) * static_cast<std::size_t>(p->width) +
                       static_cast<std::size_t>(dx)) * 3;
      // With AND, black source pixels darken the page, while white ones leave it unchanged.
      if (op == RasterOp::And) {
        p->rgb[i] &= src.r;
        p->rgb[i + 1] &= src.g;
        p->rgb[i + 2] &= src.b;
      } else {
        p->rgb[i] = src.r;
        p->rgb[i + 1] = src.g;
        p->rgb[i + 2] = src.b;
      }
    }
  }
}

// Logical y grows upward, so the larger y maps to the top pixel row. The box is at least one pixel
// each way, so x1 == x2 still paints a one-pixel column.
void RasterDevice::fillRectangle(int x1, int y1, int x2, int y2, Rgb colour) {
  double a = toPxX(std::min(x1, x2)), b = toPxX(std::max(x1, x2));
  double c = toPxY(std::max(y1, y2)), d = toPxY(std::min(y1, y2));
  fillPixels(static_cast<int>(std::lround(a)), static_cast<int>(std::lround(c)),
             std::max(static_cast<int>(std::lround(b)), static_cast<int>(std::lround(a)) + 1),
             std::max(static_cast<int>(std::lround(d)), static_cast<int>(std::lround(c)) + 1),
             colour);
}

// The line is stamped as a square pen once per pixel along its longer axis, ends included: 10
// pixels long gives 11 stamps. Pen width uses the x resolution for both sides, and a 3-pixel pen
// is centred by shifting it back 1.
void RasterDevice::drawLine(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) {
  double ax = toPxX(x1), ay = toPxY(y1), bx = toPxX(x2), by = toPxY(y2);
  int pen = std::max(1, static_cast<int>(std::lround(toPxX(penWidth))));
  double length = std::max(std::abs(bx - ax), std::abs(by - ay));
  int steps = std::max(1, static_cast<int>(std::ceil(length)));
  for (int i = 0; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    int cx = static_cast<int>(std::lround(ax + (bx - ax) * t)) - pen / 2;
    int cy = static_cast<int>(std::lround(ay + (by - ay) * t)) - pen / 2;
    fillPixels(cx, cy, cx + pen, cy + pen, colour);
  }
}

}  // namespace tiskalo::platform
