// pdf_png.cpp - libpng reading for PDF image objects.
//
// libpng errors jump back into ReadPng; everything it fills lives in the
// caller's PngImage, so nothing in ReadPng's own frame changes after setjmp.
#include "tiskalo/engine/pdf/pdf_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "tiskalo/engine/images.h"

namespace tiskalo::pdf {
namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->size - r->pos < count) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->pos, count);
  r->pos += count;
}

void OnError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void OnWarning(png_structp, png_const_charp) {}

struct Work {
  Reader reader;
  std::vector<png_bytep> rowPointers;
  PngImage* out;
};

bool ReadPng(Work* w) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &w->reader, ReadFromMemory);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxImagePixels)
    png_error(png, "picture too large");
  const int type = png_get_color_type(png, info);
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
  if (channels != expected) png_error(png, "unexpected row format");
  out.rows.assign(rowBytes * height, '\0');
  w->rowPointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    w->rowPointers[y] = reinterpret_cast<png_bytep>(out.rows.data()) + rowBytes * y;
  png_read_image(png, w->rowPointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool ReadPngForPdf(std::span<const std::uint8_t> file, PngImage& out) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return false;
  Work w{{file.data(), file.size(), 8}, {}, &out};
  return ReadPng(&w);
}

}  // namespace tiskalo::pdf
