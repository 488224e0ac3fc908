// jpeg_codec.cpp - JPEG header reading and decoding with libjpeg.
//
// libjpeg's error_exit would end the process; ours jumps back to the call,
// which destroys the decompressor and reports the picture as unusable.
// Nothing with a destructor lives in these frames between setjmp and longjmp.
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/jpeg_sections.h"

namespace tiskalo {
namespace {

// pub must stay the first member: libjpeg holds a pointer to it, and OnError casts that pointer
// back to the whole JpegError to reach jump.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Never returns: it jumps back to the setjmp in the decoding call with value 1, where the
// decompressor is destroyed.
void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Replacing output_message keeps libjpeg from writing warnings to stderr.
void OnMessage(j_common_ptr) {}  // warnings are not shown

// Must run before jpeg_create_decompress, because creating the decompressor can already raise an
// error.
void Prepare(jpeg_decompress_struct& cinfo, JpegError& err) {
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.output_message = OnMessage;
}

// Used when the JFIF density has no unit. It takes the EXIF x resolution, and returns 0 when there
// is no EXIF block or the value is negative or does not fit an int.
int ExifResolution(std::span<const std::uint8_t> file) {
  JpegReader reader;
  if (!ReadJpegSections(reader, file) || !reader.info.hasExif) return 0;
  double x = reader.info.xResolution;
  return x >= 0 && x < 2147483647.0 ? static_cast<int>(x) : 0;
}

}  // namespace

void GetJpegInfo(ImageInfo& info, std::span<const std::uint8_t> file) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  Prepare(cinfo, err);
  // setjmp returns 0 on the first call and nonzero after an error; fields already filled in info
  // stay as set.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  // TRUE rejects a stream that holds only tables, through the error handler.
  jpeg_read_header(&cinfo, TRUE);
  jpeg_calc_output_dimensions(&cinfo);
  info.width = static_cast<int>(cinfo.output_width);
  info.height = static_cast<int>(cinfo.output_height);
  if (cinfo.X_density != 0 && cinfo.Y_density != 0) {
    switch (cinfo.density_unit) {
      // Unit 2 is dots per centimetre: 118 gives 118 * 2.54 = 299.72, rounded to 300.
      case 2: info.dpi = static_cast<int>(std::lround(cinfo.X_density * 2.54)); break;
      case 1: info.dpi = cinfo.X_density; break;
      case 0: info.dpi = ExifResolution(file); break;
      default: break;
    }
  }
  // Sets the flags only; it never clears them.
  if (cinfo.out_color_space == JCS_GRAYSCALE) info.grey = 1;
  if (cinfo.out_color_space == JCS_CMYK) info.cmyk = 1;
  jpeg_destroy_decompress(&cinfo);
}

bool DecodeJpeg(std::span<const std::uint8_t> file, platform::Bitmap& out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  Prepare(cinfo, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Three-component images that are not grey are decoded to RGB; four-component data stays as it
  // is.
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.num_components == 3)
    cinfo.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  // The 64-bit product cannot overflow the way two 32-bit dimensions multiplied together could, so
  // the limit check holds before any allocation.
  const std::uint64_t pixels = std::uint64_t{cinfo.output_width} * cinfo.output_height;
  const int components = cinfo.output_components;
  if (pixels == 0 || pixels > kMaxImagePixels || (components != 1 && components != 3 && components != 4)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out = platform::Bitmap::bgr24(static_cast<int>(cinfo.output_width),
                                static_cast<int>(cinfo.output_height));
  jpeg_start_decompress(&cinfo);
  // A one-row buffer from the image pool, freed by libjpeg with the decompressor.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * static_cast<unsigned>(components), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The destination row is computed from output_scanline before jpeg_read_scanlines advances it.
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) *
                                                static_cast<std::size_t>(out.stride);
    jpeg_read_scanlines(&cinfo, row, 1);
    const JSAMPLE* src = row[0];
    for (unsigned x = 0; x < cinfo.output_width; ++x, dst += 3) {
      if (components == 1) {
        dst[0] = dst[1] = dst[2] = src[x];
      } else if (components == 3) {  // RGB to blue, green, red
        dst[0] = src[3 * x + 2];
        dst[1] = src[3 * x + 1];
        dst[2] = src[3 * x];
      } else {  // inverted (Adobe) CMYK
        const unsigned c = src[4 * x], m = src[4 * x + 1], y = src[4 * x + 2], k = src[4 * x + 3];
        // Each channel is multiplied by k and divided by 255; for example c=200 and k=128 give red
        // 200*128/255 = 100.
        dst[0] = static_cast<std::uint8_t>(y * k / 255);
        dst[1] = static_cast<std::uint8_t>(m * k / 255);
        dst[2] = static_cast<std::uint8_t>(c * k / 255);
      }
    }
  }
  // Finishing before destroying completes the decompression cycle that was started.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace tiskalo
