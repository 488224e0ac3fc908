// pdf_png.h - PNG pictures as PDF image data: palette and grey kept as they
// are, alpha stripped, 16-bit samples reduced to 8 (PDF 1.4 has no 16).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tiskalo::pdf {

struct PngImage {
  enum class Colour { Grey, Rgb, Indexed } colour = Colour::Rgb;
  int width = 0;
  int height = 0;
  int bits = 8;         // per component (per index for Indexed)
  std::string palette;  // Indexed: 3 bytes per entry
  std::string rows;     // packed rows, top first
};

// False when the file is not a PNG libpng can read (never ends the program).
bool ReadPngForPdf(std::span<const std::uint8_t> file, PngImage& out);

}  // namespace tiskalo::pdf
