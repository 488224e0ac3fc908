// images.h - picture files: size and resolution, and drawing on a device.
//
// The format is chosen by the file name's last letters: "ng" (any case) PNG,
// any other final "g" JPEG, final "p" BMP; other names are not pictures.
// Decoders never end the program: libjpeg and libpng errors jump back out,
// and a picture that cannot be read is reported as unusable.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tiskalo/platform/device.h"

namespace tiskalo {

struct ImageInfo {
  int width = -1;
  int height = -1;
  int dpi = -1;  // dots per inch
  int grey = 0;
  int cmyk = 0;
};

enum class ImageFormat { None, Jpeg, Png, Bmp };
ImageFormat ImageFormatOf(const std::string& fileName);

// Fills `info` from the file; fields stay -1 when it cannot be read.
void GetImageInfo(ImageInfo& info, const std::string& fileName);
void GetJpegInfo(ImageInfo& info, std::span<const std::uint8_t> file);
void GetPngInfo(ImageInfo& info, std::span<const std::uint8_t> file);
void GetBmpInfo(ImageInfo& info, std::span<const std::uint8_t> file);

// Decodes a picture into a 24-bit top-down bitmap; false when unusable.
bool LoadImageBitmap(const std::string& fileName, platform::Bitmap& out);
bool DecodeJpeg(std::span<const std::uint8_t> file, platform::Bitmap& out);
bool DecodePng(std::span<const std::uint8_t> file, platform::Bitmap& out);
bool DecodeBmp(std::span<const std::uint8_t> file, platform::Bitmap& out);

// Paints the picture with its top-left corner at (x, y), width x 1000 / dpi
// wide and height x 1000 x direction / dpi high (direction -1 draws down the
// y-up page). 1 when drawn, 0 otherwise (also for dpi <= 0).
int DrawImage(platform::Device& dc, const std::string& fileName, int x, int y, int dpi,
              int direction);

// Largest picture file read (bytes) and picture decoded (pixels).
inline constexpr std::size_t kMaxImageFileBytes = 256u << 20;
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;

}  // namespace tiskalo
