// price_glyphs.cpp - the three-row price glyphs of shelf labels.
#include "zolt/warehouse/price_glyphs.h"

#include "zolt/core/build_variant.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"

namespace zolt::warehouse {

namespace {

// Rows of each glyph: P full, G upper half, D lower half, '.' a blank.
struct Glyph {
  const char* rows[3];
};

// Indexes the table by c - '0', so c must be a digit from '0' to '9', and drawGlyphs passes
// nothing else. The 1 is two cells wide on each row and every other digit is three.
const Glyph& glyphOf(char c) {
  static const Glyph digits[10] = {
      {{"PGP", "P.P", "PDP"}},  // 0
      {{"DP", ".P", ".P"}},     // 1
      {{"GGP", "PGG", "PDD"}},  // 2
      {{"GGP", "GGP", "DDP"}},  // 3
      {{"P.P", "GGP", "..P"}},  // 4
      {{"PGG", "GGP", "DDP"}},  // 5
      {{"PGG", "PGP", "PDP"}},  // 6
      {{"PGP", "..P", "..P"}},  // 7
      {{"PGP", "PGP", "PDP"}},  // 8
      {{"PGP", "GGP", "PDP"}},  // 9
  };
  return digits[c - '0'];
}

// Turns one cell letter into the configured byte. A '.' or any other letter becomes a space.
char block(char cell, const GlyphBlocks& b) {
  switch (cell) {
    case 'P': return b.full;
    case 'G': return b.upper;
    case 'D': return b.lower;
    default: return ' ';
  }
}

// A numeric setting from 1 to 255 becomes that byte, with any fraction cut off, so 219.7 gives
// 219. Zero, a value above 255 or a value that is not a number keeps the fallback.
char settingBlock(std::string_view field, char fallback) {
  const platform::Value v = core::stationSettingValue(field);
  const double code = v.isNumber() ? v.num() : 0;
  return code >= 1 && code <= 255 ? static_cast<char>(static_cast<unsigned char>(code)) : fallback;
}

}  // namespace

GlyphBlocks glyphBlocksFromSettings() {
  const GlyphBlocks d;
  return {settingBlock("PUNI_ZN", d.full), settingBlock("GORNJI_ZN", d.upper), settingBlock("DONJI_ZN", d.lower)};
}

// Each digit adds its cells and one space to all three rows. A '.' adds two spaces to the top two
// rows and the lower block plus a space to the bottom row, so the point sits on the baseline. For
// "1.5" the glyphs are 3, 2 and 4 characters wide, so every row is 9 characters long.
GlyphRows drawGlyphs(std::string_view text, const GlyphBlocks& blocks) {
  GlyphRows out;
  for (char c : text) {
    if (c == '.') {
      out[0] += "  ";
      out[1] += "  ";
      out[2] += std::string{blocks.lower, ' '};
      continue;
    }
    if (c < '0' || c > '9') continue;
    const Glyph& g = glyphOf(c);
    for (std::size_t r = 0; r < 3; ++r) {
      for (const char* cell = g.rows[r]; *cell; ++cell) out[r] += block(*cell, blocks);
      out[r] += ' ';
    }
  }
  return out;
}

GlyphRows priceGlyphs(double price, const GlyphBlocks& blocks) {
  using platform::Value;
  using platform::expr::transform;
  // Out of range, the wider picture keeps the number readable on the top row, and the two lower
  // rows stay empty.
  if (price < 0 || price > 99999.99) return {transform(Value::number(price), "99999999.99"), "", ""};
  return drawGlyphs(core::trim(transform(Value::number(price), "99999.99")), blocks);
}

LabelCodes labelCodes(std::string_view routine, int f1, int f2, int f3) {
  constexpr char kEsc = '\x1B';
  // Builds ESC 'z' followed by the size as one byte.
  const auto width = [](int f) { return std::string{kEsc, 'z', char(static_cast<unsigned char>(f))}; };
  // In the ordinary form the name, the end of the price and the code line each get ESC 'P', and
  // only the price gets a size (F2), so F1 and F3 are ignored.
  if (core::secondBuildForm(routine)) {
    // Proportional print around the price, the name and code lines at F1 and F3.
    return {width(f1), std::string{kEsc, 'p', '1'} + width(f2), std::string{kEsc, 'p', '0'} + width(f3), ""};
  }
  const std::string p{kEsc, 'P'};
  return {p, width(f2), p, p};
}

}  // namespace zolt::warehouse
