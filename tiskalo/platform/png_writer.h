// png_writer.h - writes an RGB image as a PNG file with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiskalo::platform {

// 8-bit RGB, rows top-down without padding. False on any error (libpng
// errors are caught; the program goes on). dpi goes into the pHYs chunk.
bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb, int dpiX = 0, int dpiY = 0);

}  // namespace tiskalo::platform
