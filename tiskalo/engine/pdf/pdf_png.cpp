// pdf_png.cpp - libpng reading for PDF image objects.
//
// libpng errors jump back into ReadPng; everything it fills lives in the
// caller's PngImage, so nothing in ReadPng's own frame changes after setjmp.
#include "tiskalo/engine/pdf/pdf_png.h"

#include <vector>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/png_memory_private.h"

namespace tiskalo::pdf {
namespace {

using png_memory::OnError;
using png_memory::OnWarning;
using png_memory::ReadFromMemory;
using png_memory::Reader;

// Everything libpng fills lives here or in the caller's PngImage, outside ReadPng's frame, so a
// longjmp back to setjmp leaves no stale locals.
struct Work {
  Reader reader;
  std::vector<png_bytep> rowPointers;
  PngImage* out;
};

bool ReadPng(Work* w) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Every later png_error, including the checks below, jumps back here; the structs are freed and
  // false is returned. info can be null only on the first pass.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &w->reader, ReadFromMemory);
  // The reader starts past the signature that ReadPngForPdf checked, so libpng is told those bytes
  // are already consumed.
  png_set_sig_bytes(png, static_cast<int>(png_memory::kSignatureBytes));
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxImagePixels)
    png_error(png, "picture too large");
  const int type = png_get_color_type(png, info);
  // Alpha is dropped, 16-bit samples become 8-bit, and interlaced images come out as full rows.
  // png_read_update_info applies these changes, so the row size, bit depth and channels below
  // describe the rows as delivered.
  png_set_strip_alpha(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  PngImage& out = *w->out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.bits = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count) || count <= 0) png_error(png, "no palette");
    out.colour = PngImage::Colour::Indexed;
    for (int i = 0; i < count; ++i) {
      out.palette += static_cast<char>(entries[i].red);
      out.palette += static_cast<char>(entries[i].green);
      out.palette += static_cast<char>(entries[i].blue);
    }
  } else {
    out.colour = (type & PNG_COLOR_MASK_COLOR) ? PngImage::Colour::Rgb : PngImage::Colour::Grey;
  }
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const png_byte channels = png_get_channels(png, info);
  const int expected = out.colour == PngImage::Colour::Rgb ? 3 : 1;
  // Palette and grey rows must have one channel and RGB rows three, matching the colour space the
  // PDF image gets.
  if (channels != expected) png_error(png, "unexpected row format");
  out.rows.assign(rowBytes * height, '\0');
  w->rowPointers.resize(height);
  // All rows point into the single buffer out.rows, rowBytes apart, so the pixels land there
  // contiguously.
  for (png_uint_32 y = 0; y < height; ++y)
    w->rowPointers[y] = reinterpret_cast<png_bytep>(out.rows.data()) + rowBytes * y;
  png_read_image(png, w->rowPointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool ReadPngForPdf(std::span<const std::uint8_t> file, PngImage& out) {
  if (!png_memory::HasSignature(file)) return false;
  Work w{{file.data(), file.size(), png_memory::kSignatureBytes}, {}, &out};
  return ReadPng(&w);
}

}  // namespace tiskalo::pdf
