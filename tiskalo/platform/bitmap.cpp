// bitmap.cpp - construction and pixel access of the device bitmaps.
#include "tiskalo/platform/device.h"

namespace tiskalo::platform {

Bitmap Bitmap::mono(int width, int height) {
  Bitmap b;
  b.format = Format::Mono;
  b.width = width;
  b.height = height;
  b.stride = (width + 15) / 16 * 2;
  b.pixels.assign(static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(height), 0);
  return b;
}

Bitmap Bitmap::bgr24(int width, int height) {
  Bitmap b;
  b.format = Format::Bgr24;
  b.width = width;
  b.height = height;
  b.stride = (width * 3 + 3) / 4 * 4;
  b.pixels.assign(static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(height), 0);
  return b;
}

bool Bitmap::pixelIsBlack(int x, int y) const {
  if (format != Format::Mono || x < 0 || y < 0 || x >= width || y >= height) return false;
  return (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                 static_cast<std::size_t>(x / 8)] &
          (0x80 >> (x % 8))) != 0;
}

}  // namespace tiskalo::platform
