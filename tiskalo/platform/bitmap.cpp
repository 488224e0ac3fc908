// bitmap.cpp - construction and pixel access of the device bitmaps.
#include "tiskalo/platform/device.h"

namespace tiskalo::platform {

namespace {

// All pixel bytes 0: white in mono, black in colour.
Bitmap Zeroed(Bitmap::Format format, int width, int height, int stride) {
  return {format, width, height, stride,
          std::vector<std::uint8_t>(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height))};
}

}  // namespace

Bitmap Bitmap::mono(int width, int height) {
  return Zeroed(Format::Mono, width, height, (width + 15) / 16 * 2);
}

Bitmap Bitmap::bgr24(int width, int height) {
  return Zeroed(Format::Bgr24, width, height, (width * 3 + 3) / 4 * 4);
}

bool Bitmap::pixelIsBlack(int x, int y) const {
  if (format != Format::Mono || x < 0 || y < 0 || x >= width || y >= height) return false;
  return (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                 static_cast<std::size_t>(x / 8)] &
          (0x80 >> (x % 8))) != 0;
}

}  // namespace tiskalo::platform
