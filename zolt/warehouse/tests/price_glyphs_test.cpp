// price_glyphs_test.cpp - the three-row price glyphs, drawn with readable
// blocks: "#" full, "^" upper half, "_" lower half.
#include <gtest/gtest.h>

#include "zolt/warehouse/price_glyphs.h"

namespace zolt::warehouse {
namespace {

const GlyphBlocks kBlocks{'#', '^', '_'};

TEST(PriceGlyphs, PricesAreDrawnThreeRowsHighOrWrittenWhenTheyDoNotFit) {
  struct Case {
    double price;
    GlyphRows rows;
  };
  const Case cases[] = {
      // 1, 2, point, 5, 0: the 1 two cells wide, the point two cells with no blank after it.
      {12.50, {"_# ^^#   #^^ #^# ", " # #^^   ^^# # # ", " # #__ _ __# #_# "}},
      {0.05, {"#^#   #^# #^^ ", "# #   # # ^^# ", "#_# _ #_# __# "}},
      {99999.99, {"#^# #^# #^# #^# #^#   #^# #^# ", "^^# ^^# ^^# ^^# ^^#   ^^# ^^# ",
                  "#_# #_# #_# #_# #_# _ #_# #_# "}},
      {34.678, {"^^# # #   #^^ #^# ", "^^# ^^#   #^# #^# ", "__#   # _ #_# #_# "}},  // 34.68
      // Above 99999.99 the figure itself on the first row.
      {123456.7, {"  123456.70", "", ""}},
      // A negative price keeps its sign.
      {-2.5, {"      -2.50", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    EXPECT_EQ(priceGlyphs(c.price, kBlocks), c.rows);
  }
}

TEST(PriceGlyphs, EveryDigitHasItsCells) {
  const GlyphRows all = drawGlyphs("1234567890", kBlocks);
  EXPECT_EQ(all[0], "_# ^^# ^^# # # #^^ #^^ #^# #^# #^# #^# ");
  EXPECT_EQ(all[1], " # #^^ ^^# ^^# ^^# #^#   # #^# ^^# # # ");
  EXPECT_EQ(all[2], " # #__ __#   # __# #_#   # #_# #_# #_# ");
  // The default blocks are the code page's full, upper and lower half blocks.
  EXPECT_EQ(drawGlyphs("8", GlyphBlocks{})[2], "\xDB\xDC\xDB ");
}

}  // namespace
}  // namespace zolt::warehouse
