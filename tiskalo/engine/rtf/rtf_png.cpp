// rtf_png.cpp - a small PNG encoder on zlib (no filtering, one IDAT chunk).
#include "tiskalo/engine/rtf/rtf_png.h"

#include <zlib.h>

namespace tiskalo::rtf {

namespace {

// Writes big-endian, most significant byte first: 0x0102 becomes 00 00 01 02.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts only the data, while the CRC covers the type and the data.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string EncodePng(const platform::Bitmap& bitmap) {
  const bool mono = bitmap.format == platform::Bitmap::Format::Mono;
  const int w = bitmap.width, h = bitmap.height;
  if (w <= 0 || h <= 0) return {};
  // Mono packs 8 pixels per byte, so width 10 gives 2 bytes; colour takes 3 bytes per pixel.
  const std::size_t rowBytes = mono ? (static_cast<std::size_t>(w) + 7) / 8 : static_cast<std::size_t>(w) * 3;
  std::string raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // filter: none
    const std::uint8_t* row = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride;
    if (mono) {
      // A set bit is black in the bitmap and white in a grey PNG.
      for (std::size_t i = 0; i < rowBytes; ++i) raw += static_cast<char>(~row[i]);
    } else {
      for (int x = 0; x < w; ++x) {
        // Source pixels are blue first; PNG wants red, green, blue.
        raw += static_cast<char>(row[3 * x + 2]);
        raw += static_cast<char>(row[3 * x + 1]);
        raw += static_cast<char>(row[3 * x]);
      }
    }
  }
  // compressBound gives the worst case; the buffer is cut to the real size after a successful
  // compression, and any failure gives an empty result.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return {};
  packed.resize(size);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, static_cast<std::uint32_t>(w));
  Put32(header, static_cast<std::uint32_t>(h));
  header += static_cast<char>(mono ? 1 : 8);  // bit depth
  header += static_cast<char>(mono ? 0 : 2);  // grey or RGB
  // Compression, filter and interlace methods are all 0.
  header += std::string(3, '\0');
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", "");
  return out;
}

}  // namespace tiskalo::rtf
