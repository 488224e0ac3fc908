// images.cpp - format choice, file reading and drawing of pictures.
#include "tiskalo/engine/images.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace tiskalo {
namespace {

// Reads in 64 KiB blocks and fails on a read error or when the total would exceed
// kMaxImageFileBytes. The check comes before each append, so `out` never grows past the limit. If
// the file cannot be opened, `out` is left untouched.
bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& out) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  out.clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (out.size() + n > kMaxImageFileBytes) {
      ok = false;
      break;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

}  // namespace

ImageFormat ImageFormatOf(const std::string& name) {
  if (name.empty()) return ImageFormat::None;
  // Only the last one or two letters count. "a.PNG" gives Png, "a.jpeg" gives Jpeg, "a.bmp" gives
  // Bmp, and any other final g, such as "a.svg", also gives Jpeg.
  char last = static_cast<char>(std::tolower(static_cast<unsigned char>(name.back())));
  if (last == 'g') {
    if (name.size() >= 2 &&
        std::tolower(static_cast<unsigned char>(name[name.size() - 2])) == 'n')
      return ImageFormat::Png;
    return ImageFormat::Jpeg;
  }
  if (last == 'p') return ImageFormat::Bmp;
  return ImageFormat::None;
}

void GetImageInfo(ImageInfo& info, const std::string& fileName) {
  ImageFormat format = ImageFormatOf(fileName);
  // For names that are not pictures, or files that cannot be read, `info` is left as the caller
  // set it.
  if (format == ImageFormat::None) return;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes)) return;
  switch (format) {
    case ImageFormat::Jpeg: GetJpegInfo(info, bytes); break;
    case ImageFormat::Png: GetPngInfo(info, bytes); break;
    case ImageFormat::Bmp: GetBmpInfo(info, bytes); break;
    case ImageFormat::None: break;
  }
}

bool LoadImageBitmap(const std::string& fileName, platform::Bitmap& out) {
  ImageFormat format = ImageFormatOf(fileName);
  if (format == ImageFormat::None) return false;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes)) return false;
  switch (format) {
    case ImageFormat::Jpeg: return DecodeJpeg(bytes, out);
    case ImageFormat::Png: return DecodePng(bytes, out);
    case ImageFormat::Bmp: return DecodeBmp(bytes, out);
    case ImageFormat::None: break;
  }
  return false;
}

int DrawImage(platform::Device& dc, const std::string& fileName, int x, int y, int dpi,
              int direction) {
  if (dpi <= 0) return 0;
  platform::Bitmap bitmap;
  if (!LoadImageBitmap(fileName, bitmap)) return 0;
  // The sizes are in thousandths of an inch, so 600 pixels at 300 dpi give 2000. The 64-bit
  // products keep height × 1000 × direction from overflowing int.
  const long long width = static_cast<long long>(bitmap.width) * 1000 / dpi;
  const long long height = static_cast<long long>(bitmap.height) * 1000 * direction / dpi;
  dc.stretchBitmap(x, y, static_cast<int>(width), static_cast<int>(height), bitmap,
                   platform::RasterOp::Copy);
  return 1;
}

}  // namespace tiskalo
