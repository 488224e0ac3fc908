// printer_profile.cpp - device capabilities from a printer profile.
#include "tiskalo/platform/printer_profile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tiskalo::platform {
namespace {
// There are 254 tenths of a millimetre to the inch, so 2100 tenths at 600 dpi gives 2100*600/254 =
// 4960.6, rounded to 4961.
int tenthsMmToPixels(int tenths, int dpi) {
  return static_cast<int>(std::lround(tenths * static_cast<double>(dpi) / 254.0));
}
}  // namespace

DeviceCaps capsOf(const PrinterProfile& p) {
  int width = p.paperWidth, height = p.paperHeight;
  int left = p.marginLeft, top = p.marginTop, right = p.marginRight, bottom = p.marginBottom;
  // Each margin moves with its edge, so a 100 left margin becomes a 100 bottom margin in
  // landscape.
  if (p.landscape) {
    std::swap(width, height);
    // The paper turns left: its left edge becomes the bottom.
    int oldLeft = left, oldTop = top, oldRight = right, oldBottom = bottom;
    left = oldTop;
    top = oldRight;
    right = oldBottom;
    bottom = oldLeft;
  }
  DeviceCaps c;
  c.logPixelsX = p.dpiX;
  c.logPixelsY = p.dpiY;
  c.physicalWidth = tenthsMmToPixels(width, p.dpiX);
  c.physicalHeight = tenthsMmToPixels(height, p.dpiY);
  c.physicalOffsetX = tenthsMmToPixels(left, p.dpiX);
  c.physicalOffsetY = tenthsMmToPixels(top, p.dpiY);
  // This is the printable width: the physical width less both margins, never below zero. Default
  // A4 at 600 dpi gives 4961 - 99 - 99 = 4763.
  c.horzRes = std::max(0, c.physicalWidth - c.physicalOffsetX - tenthsMmToPixels(right, p.dpiX));
  c.vertRes = std::max(0, c.physicalHeight - c.physicalOffsetY - tenthsMmToPixels(bottom, p.dpiY));
  // Integer division truncates to whole millimetres, so (2100 - 84) / 10 = 201.
  c.horzSizeMm = std::max(0, (width - left - right) / 10);
  c.vertSizeMm = std::max(0, (height - top - bottom) / 10);
  return c;
}

}  // namespace tiskalo::platform
