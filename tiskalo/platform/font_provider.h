// font_provider.h - faces and sized fonts with Windows font semantics.
//
// The engine asks which faces exist (optionally for a character set, as a
// Windows face enumeration does), whether a face is of fixed pitch, and
// realises a LogFont as a FontInstance whose metrics are in logical units
// (1/1000 inch). Devices use the instance to measure and draw text.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiskalo/platform/device.h"

namespace tiskalo::platform {

// Windows ABC widths of one character: a = left bearing, b = inked width,
// c = right bearing; a + b + c is the advance.
struct AbcWidths {
  double a = 0, b = 0, c = 0;
  double advance() const { return a + b + c; }
};

// A glyph as 8-bit coverage; left/top place its top-left pixel relative to
// the pen position on the baseline (top grows upwards, as in FreeType).
struct GlyphImage {
  int width = 0, height = 0;
  int left = 0, top = 0;
  std::vector<std::uint8_t> coverage;  // width * height, row by row
};

// Where a device that embeds fonts finds an instance's outlines: the font
// file and face index, the em size in logical units, and the styles the
// face lacks and the instance synthesises. An empty file: no outlines.
struct FontOutline {
  std::string file;
  int index = 0;
  double emWidth = 0, emHeight = 0;
  bool syntheticBold = false, syntheticItalic = false;
};

class FontInstance {
 public:
  virtual ~FontInstance() = default;
  virtual const LogFont& logFont() const = 0;
  virtual double ascent() const = 0;   // above the baseline
  virtual double descent() const = 0;  // below the baseline (positive)
  virtual double averageWidth() const = 0;
  virtual AbcWidths abc(char32_t ch) const = 0;
  virtual bool hasGlyph(char32_t ch) const = 0;
  // Unicode character a byte of text stands for in this font.
  virtual char32_t mapByte(std::uint8_t byte) const = 0;
  // Coverage at the given device resolution (pixels per logical unit).
  virtual GlyphImage render(char32_t ch, double pixelsPerUnitX, double pixelsPerUnitY) const = 0;
  virtual FontOutline outline() const { return {}; }
  // The inked rows of a character's glyph, above the baseline (bottom may be
  // negative); false when the glyph has no outline.
  virtual bool inkRows(char32_t, double& /*bottom*/, double& /*top*/) const { return false; }
  // The outline font's glyph of a character; 0 (the missing glyph) when none.
  virtual unsigned glyphIndex(char32_t) const { return 0; }
};

// Advance width and cell height of bytes in a font, `extra` added after
// every character (as a Windows context's character extra).
inline TextSize textExtentOf(const FontInstance& font, std::string_view bytes, int extra) {
  double width = 0;
  for (unsigned char b : bytes) width += font.abc(font.mapByte(b)).advance() + extra;
  return {static_cast<int>(std::lround(width)),
          static_cast<int>(std::lround(font.ascent() + font.descent()))};
}

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Face names that offer the character set (1 = any), in a stable order.
  virtual std::vector<std::string> faces(std::uint8_t charset) = 0;
  // The exact name of a face (case-insensitive match) when it offers the set.
  virtual std::optional<std::string> findFace(std::string_view face, std::uint8_t charset) = 0;
  // Fixed pitch of an existing face; nullopt for an unknown face.
  virtual std::optional<bool> isFixedPitch(std::string_view face) = 0;
  // Never null: an unknown face is substituted as Windows does.
  virtual std::unique_ptr<FontInstance> createFont(const LogFont& font) = 0;
};

}  // namespace tiskalo::platform
