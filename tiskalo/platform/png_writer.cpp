// png_writer.cpp - libpng writer whose errors return instead of ending the program.
#include "tiskalo/platform/png_writer.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>

namespace tiskalo::platform {
namespace {

// libpng calls this on a fatal error and expects it not to return, so it jumps back to the setjmp
// in writePng, which frees the libpng structs and returns false.
void onError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
// Warnings are dropped so that they neither print nor stop the write.
void onWarning(png_structp, png_const_charp) {}

// Closes the file on every return from writePng, including the one after a longjmp, because that
// return still leaves the function normally.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb, int dpiX, int dpiY) {
  // The buffer must hold width*height*3 bytes (a 2x2 image needs 12); extra bytes are ignored.
  if (width <= 0 || height <= 0 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    return false;
  FileCloser file{std::fopen(path.c_str(), "wb")};
  if (!file.f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns nonzero only when onError jumps back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // pHYs stores pixels per metre: 600 dpi / 0.0254 = 23622.05, written as 23622.
  if (dpiX > 0 && dpiY > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(dpiX / 0.0254)),
                 static_cast<png_uint_32>(std::lround(dpiY / 0.0254)), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Flushing reports whether buffered bytes reached the file; FileCloser closes it after this
  // return.
  return std::fflush(file.f) == 0;
}

}  // namespace tiskalo::platform
