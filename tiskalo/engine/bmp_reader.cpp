// bmp_reader.cpp - our own reader of Windows BMP files.
//
// File header (14 bytes, little-endian): 0 "BM", 2 file size, 6 reserved,
// 10 offset of the pixel rows. Information header at 14: 0 its size (40 or
// a later version), 4 width, 8 height (negative: rows top-down), 12 planes,
// 14 bits per pixel, 16 compression (0 none, 3 bit fields), 20 image size,
// 24 / 28 pixels per metre across / down, 32 colours used. Bit-field masks
// follow a 40-byte header (or lie inside a longer one), then the palette.
// Rows are padded to 4 bytes. Refused: height 0, pixel rows or palette
// beyond the end of the file, run-length compression, absurd sizes.
#include <bit>
#include <cmath>
#include <cstring>

#include "tiskalo/engine/images.h"

namespace tiskalo {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct BmpHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored
  int bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t xPelsPerMeter = 0;
  std::size_t offset = 0;
  std::size_t palette = 0;       // offset of the palette
  std::size_t paletteCount = 0;
  std::uint32_t masks[3] = {};   // red, green, blue for bit fields
  std::size_t rowBytes = 0;
};

bool ParseHeader(std::span<const std::uint8_t> f, BmpHeader& h) {
  if (f.size() < kFileHeader + kInfoHeader || f[0] != 'B' || f[1] != 'M') return false;
  const std::uint8_t* info = f.data() + kFileHeader;
  const std::uint32_t infoSize = U32(info);
  if (infoSize < kInfoHeader || infoSize > f.size() - kFileHeader) return false;
  h.width = static_cast<std::int32_t>(U32(info + 4));
  h.height = static_cast<std::int32_t>(U32(info + 8));
  h.bits = U16(info + 14);
  h.compression = U32(info + 16);
  h.xPelsPerMeter = U32(info + 24);
  const std::uint32_t coloursUsed = U32(info + 32);
  h.offset = U32(f.data() + 10);
  if (h.width <= 0 || h.height == 0 || h.width > 100000 || h.height < -100000 || h.height > 100000)
    return false;
  if (h.offset >= f.size()) return false;  // offset past the end
  std::size_t afterHeader = kFileHeader + infoSize;
  if (h.compression == 3) {  // bit fields: masks after a 40-byte header
    if (h.bits != 16 && h.bits != 32) return false;
    if (f.size() < kFileHeader + kInfoHeader + 12) return false;  // masks cut off
    if (infoSize == kInfoHeader) afterHeader += 12;
    for (int i = 0; i < 3; ++i) h.masks[i] = U32(f.data() + kFileHeader + kInfoHeader + 4 * i);
  } else if (h.compression != 0) {
    return false;
  }
  switch (h.bits) {
    case 1: case 4: case 8:
      h.paletteCount = coloursUsed ? coloursUsed : (1u << h.bits);
      break;
    case 16: case 24: case 32:
      h.paletteCount = 0;
      break;
    default:
      return false;
  }
  h.palette = afterHeader;
  if (h.paletteCount > (f.size() - std::min(f.size(), h.palette)) / 4) return false;  // palette larger than the file
  // Without bit fields: 5-5-5 and 8-8-8.
  static constexpr std::uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
  static constexpr std::uint32_t k888[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (h.compression == 0 && (h.bits == 16 || h.bits == 32))
    std::memcpy(h.masks, h.bits == 16 ? k555 : k888, sizeof h.masks);
  h.rowBytes = (static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.bits) + 31) / 32 * 4;
  return true;
}

std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  std::uint32_t max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

void GetBmpInfo(ImageInfo& info, std::span<const std::uint8_t> file) {
  BmpHeader h;
  if (!ParseHeader(file, h)) return;
  info.width = h.width;
  info.height = h.height;
  info.dpi = static_cast<int>(std::lround(h.xPelsPerMeter * 0.0254));
}

bool DecodeBmp(std::span<const std::uint8_t> f, platform::Bitmap& out) {
  BmpHeader h;
  if (!ParseHeader(f, h)) return false;
  const bool topDown = h.height < 0;
  const std::size_t height = static_cast<std::size_t>(topDown ? -static_cast<std::int64_t>(h.height) : h.height);
  if (std::uint64_t{static_cast<std::uint32_t>(h.width)} * height > kMaxImagePixels) return false;
  if (h.rowBytes * height > f.size() - h.offset) return false;  // rows beyond the end
  out = platform::Bitmap::bgr24(h.width, static_cast<int>(height));
  const std::uint8_t* palette = f.data() + h.palette;
  for (std::size_t row = 0; row < height; ++row) {
    const std::uint8_t* src = f.data() + h.offset + row * h.rowBytes;
    const std::size_t outRow = topDown ? row : height - 1 - row;
    std::uint8_t* dst = out.pixels.data() + outRow * static_cast<std::size_t>(out.stride);
    for (std::int32_t x = 0; x < h.width; ++x, dst += 3) {
      switch (h.bits) {
        case 1: case 4: case 8: {
          const std::size_t bitPos = static_cast<std::size_t>(x) * static_cast<std::size_t>(h.bits);
          const int shift = 8 - h.bits - static_cast<int>(bitPos % 8);
          const std::size_t index = (src[bitPos / 8] >> shift) & ((1u << h.bits) - 1);
          if (index < h.paletteCount) std::memcpy(dst, palette + 4 * index, 3);
          else dst[0] = dst[1] = dst[2] = 0;
          break;
        }
        case 24:
          std::memcpy(dst, src + 3 * static_cast<std::size_t>(x), 3);
          break;
        case 16: case 32: {
          const std::uint32_t pixel = h.bits == 16 ? U16(src + 2 * static_cast<std::size_t>(x))
                                                   : U32(src + 4 * static_cast<std::size_t>(x));
          dst[0] = Channel(pixel, h.masks[2]);
          dst[1] = Channel(pixel, h.masks[1]);
          dst[2] = Channel(pixel, h.masks[0]);
          break;
        }
        default: break;
      }
    }
  }
  return true;
}

}  // namespace tiskalo
