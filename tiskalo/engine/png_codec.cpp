// png_codec.cpp - PNG header reading and decoding with libpng.
//
// libpng errors jump back to the call; the read callback refuses to read
// past the buffer. 16-bit channels are stripped to 8, so the decoded rows
// are always 24-bit blue-green-red.
#include <vector>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/png_memory_private.h"

namespace tiskalo {
namespace {

using png_memory::HasSignature;
using png_memory::kSignatureBytes;
using png_memory::OnError;
using png_memory::OnWarning;
using png_memory::ReadFromMemory;
using MemoryReader = png_memory::Reader;

}  // namespace

// When the signature is missing or libpng cannot be set up, info is left as it was. An error while
// reading the header jumps back to the setjmp below before any field of info is set.
void GetPngInfo(ImageInfo& info, std::span<const std::uint8_t> file) {
  if (!HasSignature(file)) return;
  // Reading starts after the signature bytes that HasSignature already checked, which matches
  // png_set_sig_bytes below.
  MemoryReader reader{file.data(), file.size(), kSignatureBytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return;
  png_infop pngInfo = png_create_info_struct(png);
  // setjmp returns a second time, with a nonzero value, when OnError longjmps out of libpng. That
  // path frees whatever was created.
  if (!pngInfo || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, pngInfo ? &pngInfo : nullptr, nullptr);
    return;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
  png_read_info(png, pngInfo);
  info.width = static_cast<int>(png_get_image_width(png, pngInfo));
  info.height = static_cast<int>(png_get_image_height(png, pngInfo));
  png_uint_32 xPixels = 0, yPixels = 0;
  int unit = 0;
  if (png_get_pHYs(png, pngInfo, &xPixels, &yPixels, &unit)) {
    // With an unknown unit the pHYs value is kept as is, capped to fit an int. Per metre it is
    // converted to dots per inch and rounded: 3780 gives (3780*254+5000)/10000 = 96.
    if (unit == PNG_RESOLUTION_UNKNOWN)
      info.dpi = static_cast<int>(xPixels > 0x7FFFFFFFu ? 0x7FFFFFFFu : xPixels);
    else if (unit == PNG_RESOLUTION_METER)
      info.dpi = static_cast<int>((std::uint64_t{xPixels} * 254 + 5000) / 10000);
  }
  png_destroy_read_struct(&png, &pngInfo, nullptr);
}

bool DecodePng(std::span<const std::uint8_t> file, platform::Bitmap& out) {
  if (!HasSignature(file)) return false;
  MemoryReader reader{file.data(), file.size(), kSignatureBytes};
  std::vector<png_bytep> rows;  // set up before setjmp, only filled later
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop pngInfo = png_create_info_struct(png);
  if (!pngInfo || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, pngInfo ? &pngInfo : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
  png_read_info(png, pngInfo);
  const png_uint_32 width = png_get_image_width(png, pngInfo);
  const png_uint_32 height = png_get_image_height(png, pngInfo);
  // The product is taken in 64 bits so width times height cannot wrap. png_error jumps back to the
  // setjmp, so DecodePng returns false.
  if (std::uint64_t{width} * height > kMaxImagePixels) png_error(png, "picture too large");
  // These transforms turn gray, palette, alpha and 16-bit images into 8-bit three-channel rows
  // written blue first. png_read_update_info applies them, so the check below sees the final row
  // layout, and any image still left otherwise is rejected.
  png_set_bgr(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_gray_to_rgb(png);
  png_set_palette_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_strip_16(png);
  // Interlaced images are assembled by libpng because png_read_image reads every pass into the
  // full set of rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, pngInfo);
  if (png_get_channels(png, pngInfo) != 3 || png_get_bit_depth(png, pngInfo) != 8)
    png_error(png, "unexpected row format");
  out = platform::Bitmap::bgr24(static_cast<int>(width), static_cast<int>(height));
  rows.resize(height);
  // Each row pointer points into the bitmap at y times stride, computed in size_t, so libpng
  // writes the decoded rows straight into out.
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.stride);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &pngInfo, nullptr);
  return true;
}

}  // namespace tiskalo
