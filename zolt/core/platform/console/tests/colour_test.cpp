// Colour strings to attribute bytes, and the colour set's keep/default rules.
#include "zolt/core/platform/console/colour.h"

#include <gtest/gtest.h>

namespace zolt::platform::console {
namespace {

// The high nibble of the expected byte is the background and the low nibble the foreground. For
// example, "GR+/B" gives foreground 14 and background 1, so 0x1E.
TEST(Colour, PairsParse) {
  struct Row { const char* pair; int attr; };
  const Row rows[] = {
      {"W/N", 0x07},   {"W+/N", 0x0F},  {"N/W", 0x70},   {"GR+/B", 0x1E},  {"+GR/B", 0x1E},
      {"N*/W+", 0xF0}, {"W*/R", 0xC7},  {"BG/N", 0x03},  {"RB/G", 0x25},   {"BR/N", 0x05},
      {"N+/N", 0x08},  {"b+/n", 0x09},  {"r+/bg", 0x3C}, {"n/g", 0x20},    {"X", 0x00},
      {"W/B,X", 0x17}, {"U/N", 0x01},   {"I", 0x70},     {"15/1", 0x1F},   {"W", 0x07},
      {"/B", 0x10},    {"w+/n ", 0x0F}, {"W/X", 0x00},
  };
  for (const Row& r : rows) {
    std::string_view p = r.pair;
    // Text from the first comma on is cut off, so "W/B,X" is parsed as "W/B" and gives 0x17.
    p = p.substr(0, p.find(','));
    auto a = parseColourPair(p);
    ASSERT_TRUE(a.has_value()) << r.pair;
    EXPECT_EQ(*a, r.attr) << r.pair;
  }
  // An unknown letter, a number over 15 or an unknown combination must be rejected.
  for (const char* bad : {"Q/N", "W/Z", "16/0", "NW/B", "7B/N"}) EXPECT_FALSE(parseColourPair(bad)) << bad;
}

TEST(Colour, SetKeepsOmittedPairsAndResetsOnEmpty) {
  ColourSet s;
  EXPECT_EQ(s.text(), "W/N,N/W,N/N,N/N,N/W");
  s.set("W+/N,X");  // the hidden-entry colour
  EXPECT_EQ(s.standard(), 0x0F);
  EXPECT_EQ(s.enhanced(), 0x00);
  s.set(",GR+/B");  // only the enhanced pair changes
  EXPECT_EQ(s.standard(), 0x0F);
  EXPECT_EQ(s.enhanced(), 0x1E);
  // An empty string brings back the defaults.
  s.set("");
  EXPECT_EQ(s, ColourSet());
}

TEST(Colour, BadStringFallsBackToDefault) {
  ColourSet s;
  s.set("GR+/B,W+/R");
  // After an invalid pair, both pairs are expected to fall back to the defaults rather than keep
  // GR+/B and W+/R.
  s.set("purple/green,W+/Q");
  EXPECT_EQ(s.standard(), 0x07);
  EXPECT_EQ(s.enhanced(), 0x70);
  s.set(std::string(1000, ','));
  EXPECT_EQ(s.standard(), 0x07);
}

// text() has to produce a string that set() reads back to an equal ColourSet.
TEST(Colour, TextRoundTrips) {
  ColourSet s;
  s.set("GR+/B,N*/W+,R/G,B/N,W+/BG");
  ColourSet t;
  t.set(s.text());
  EXPECT_EQ(s, t);
}

}  // namespace
}  // namespace zolt::platform::console
