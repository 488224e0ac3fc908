// price_glyphs.h - a price drawn three rows high from three block characters,
// for shelf labels (the goods receipts' labels and the stock lists' labels).
//
// Per row a digit is three characters and one blank (the 1 two characters
// and one blank); the decimal point is two characters with no blank after it.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace zolt::warehouse {

// The block characters (code page 852 bytes): full, upper half, lower half.
struct GlyphBlocks {
  char full = '\xDB', upper = '\xDF', lower = '\xDC';
};

// PUNI_ZN, GORNJI_ZN, DONJI_ZN of the station's settings record; a code
// that is 0 or unreadable keeps its default block.
GlyphBlocks glyphBlocksFromSettings();

using GlyphRows = std::array<std::string, 3>;

// The three rows of a price text of digits and points ("12.50"); any other
// character draws nothing.
GlyphRows drawGlyphs(std::string_view text, const GlyphBlocks& blocks);

// A label's price: formatted "99999.99", trimmed and drawn. A price that
// does not fit that picture (above 99999.99, or below 0, whose sign the
// glyphs cannot show) is written as "99999999.99" on the first row instead.
GlyphRows priceGlyphs(double price, const GlyphBlocks& blocks);

// The control sequences of a shelf label in print mode "W": before the name
// line, before the price, after the price and before the code line. One
// place, so a build that drives its labels otherwise (proportional print,
// the sizes F1 and F3) swaps them here.
struct LabelCodes {
  std::string beforeName, beforePrice, afterPrice, codeLine;
};
// The codes of the labels of `routine` (KLK_ISPS2, SKL_LSNP): ESC "P"; ESC
// "z" with F2; ESC "P"; ESC "P". Its second-build form: ESC "z" with F1;
// ESC "p1" ESC "z" with F2; ESC "p0" ESC "z" with F3; nothing.
LabelCodes labelCodes(std::string_view routine, int f1, int f2, int f3);

}  // namespace zolt::warehouse
