// fonts_test.cpp - the FreeType provider against the installed Liberation and DejaVu faces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tiskalo/platform/font_cache.h"
#include "tiskalo/platform/freetype_fonts.h"

namespace tp = tiskalo::platform;

namespace {
// Every test here shares one provider, built on first use, so the installed fonts are scanned
// once.
tp::FreeTypeFontProvider& provider() {
  static tp::FreeTypeFontProvider p;
  return p;
}
tp::LogFont font(const char* face, int height, int width = 0) {
  tp::LogFont f;
  f.face = face;
  f.height = height;
  f.width = width;
  return f;
}
}  // namespace

// findFace matches names without regard to case and returns the face's own spelling. A name with
// neither an alias nor an installed family gives an empty result.
TEST(FreeTypeFonts, AliasesAreFoundUnderTheirWindowsNames) {
  EXPECT_EQ(provider().findFace("courier new", 1), "Courier New");
  EXPECT_EQ(provider().findFace("ARIAL", 1), "Arial");
  EXPECT_EQ(provider().findFace("Times New Roman", 1), "Times New Roman");
  EXPECT_EQ(provider().findFace("lucida console", 1), "Lucida Console");
  EXPECT_EQ(provider().findFace("liberation mono", 1), "Liberation Mono");
  EXPECT_FALSE(provider().findFace("Comic Sans MS", 1));  // no fontconfig substitute
}

TEST(FreeTypeFonts, FacesListsAliasesAndFamiliesExactly) {
  // With charset 1 every face is listed. Charset 238 leaves out MS LineDraw, which findFace also
  // refuses for charset 255.
  auto any = provider().faces(1);
  for (const char* name : {"Courier New", "Arial", "MS LineDraw", "Liberation Sans", "DejaVu Sans"})
    EXPECT_NE(std::find(any.begin(), any.end(), name), any.end()) << name;
  auto latin2 = provider().faces(238);
  EXPECT_NE(std::find(latin2.begin(), latin2.end(), "Courier New"), latin2.end());
  EXPECT_EQ(std::find(latin2.begin(), latin2.end(), "MS LineDraw"), latin2.end());
}

TEST(FreeTypeFonts, CharsetCoverage) {
  // The second argument is the charset, and findFace fails when the face does not cover it.
  EXPECT_TRUE(provider().findFace("Courier New", 0));
  EXPECT_TRUE(provider().findFace("Courier New", 238));
  EXPECT_TRUE(provider().findFace("Lucida Console", 255));  // CP852 with box drawing
  EXPECT_FALSE(provider().findFace("MS LineDraw", 255));    // a symbol face
  EXPECT_TRUE(provider().findFace("MS LineDraw", 2));
}

TEST(FreeTypeFonts, FixedPitch) {
  EXPECT_EQ(provider().isFixedPitch("Courier New"), true);
  EXPECT_EQ(provider().isFixedPitch("Arial"), false);
  EXPECT_EQ(provider().isFixedPitch("No Such Face"), std::nullopt);
}

TEST(FreeTypeFonts, PositiveHeightIsTheCellNegativeTheEm) {
  // A height of 180 makes ascent plus descent exactly 180. With -180 the em is 180, so the cell is
  // about 203.9.
  auto cell = provider().createFont(font("Courier New", 180));
  EXPECT_NEAR(cell->ascent() + cell->descent(), 180.0, 0.01);
  auto em = provider().createFont(font("Courier New", -180));
  // Courier metrics: cell = 2320/2048 em, so the em font is taller.
  EXPECT_NEAR(em->ascent() + em->descent(), 180.0 * 2320 / 2048, 0.5);
}

TEST(FreeTypeFonts, WidthIsTheAverageCharacterWidth) {
  // A nonzero width sets the average character width, and in this fixed-pitch face every advance
  // equals it.
  auto f = provider().createFont(font("Courier New", 180, 110));
  EXPECT_NEAR(f->averageWidth(), 110.0, 0.01);
  EXPECT_NEAR(f->abc(U'C').advance(), 110.0, 0.01);  // fixed pitch: every advance
  EXPECT_NEAR(f->abc(U'i').advance(), 110.0, 0.01);
  tp::AbcWidths w = f->abc(U'W');
  // W's left bearing a stays under 20 of its 110-unit advance, and its black part b is positive.
  EXPECT_GT(w.b, 0);
  EXPECT_LT(w.a, 20);
  auto prop = provider().createFont(font("Arial", 180));
  EXPECT_LT(prop->abc(U'i').advance(), prop->abc(U'W').advance());
}

TEST(FreeTypeFonts, BytesFollowTheFontsCharacterSet) {
  auto ansi = provider().createFont(font("Courier New", 180));
  EXPECT_EQ(ansi->mapByte(0x8A), U'\u0160');  // charset 0 is Windows-1252
  tp::LogFont oem = font("Courier New", 180);
  oem.charset = 255;
  EXPECT_EQ(provider().createFont(oem)->mapByte(0xB3), U'\u2502');
  auto lineDraw = provider().createFont(font("MS LineDraw", 180));
  EXPECT_EQ(lineDraw->mapByte(0xB5), U'\u2561');  // code page 437 positions
  EXPECT_TRUE(lineDraw->hasGlyph(U'\u2561'));
}

// A face nobody has becomes a monospaced one: print files lay text out in
// fixed cells. Hostile names are taken as names, not as pattern syntax.
TEST(FreeTypeFonts, UnknownFaceIsSubstitutedByAMonospacedFace) {
  // Each name, including the two written in fontconfig pattern syntax, must still give a font with
  // the requested 180-unit cell, a glyph for A and equal advances for i and W.
  for (const char* face : {"Monotype Corsiva", "No Such Face", "Sans:weight=200", "Serif-24"}) {
    SCOPED_TRACE(face);
    auto f = provider().createFont(font(face, 180, 110));
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->ascent() + f->descent(), 180.0, 0.01);
    EXPECT_TRUE(f->hasGlyph(U'A'));
    auto advance = [&f](char32_t ch) {
      const tp::AbcWidths w = f->abc(ch);
      // The advance is taken as the sum of the left bearing, the black part and the right bearing.
      return w.a + w.b + w.c;
    };
    EXPECT_NEAR(advance(U'i'), advance(U'W'), 0.01);
  }
}

TEST(FreeTypeFonts, RenderGivesCoverageOfTheSize) {
  auto f = provider().createFont(font("Courier New", 1000));  // one inch cell
  // Both scale factors of 0.1 turn the 1000-unit cell into 100 pixels, so an H must be under 100
  // pixels high.
  tp::GlyphImage g = f->render(U'H', 0.1, 0.1);                // 100 dpi
  EXPECT_GT(g.width, 20);
  EXPECT_GT(g.height, 40);
  EXPECT_LT(g.height, 100);
  // At least one pixel is fully covered, so the glyph is more than antialiased edges.
  EXPECT_NE(std::count(g.coverage.begin(), g.coverage.end(), 255), 0);
}

// The font list kept between runs: the second provider reads it instead of
// asking fontconfig and knows the same faces; a watched folder that changed,
// a damaged file or one that is not there make the list anew.
TEST(FreeTypeFonts, FontListIsKeptBetweenRunsWhileNothingChanges) {
  // mkdtemp replaces the XXXXXX in place and creates a new directory, so each run has its own
  // cache file.
  char pattern[] = "/tmp/zolt-fontcache-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  // The sub folder does not exist yet, so the first write must create it.
  const std::string cache = (dir / "sub" / "fonts").string();
  auto read = [&] {
    std::ifstream in(cache);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto fresh = [&] {
    tp::FreeTypeFontProvider p(tp::defaultFaceAliases(), cache);
    EXPECT_EQ(p.installedFamilies(), provider().installedFamilies());
    EXPECT_EQ(p.findFace("courier new", 238), "Courier New");
    // listFromCache is true when the provider read its list from the file instead of scanning. The
    // checks above require both ways to know the same faces.
    return p.listFromCache();
  };
  EXPECT_FALSE(fresh());  // no file yet: scanned and written
  // The written file must be readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(fresh());
  const std::string written = read();
  // The first damage case below edits a line starting with W, so the file must contain one.
  ASSERT_NE(written.find("\nW\t"), std::string::npos);

  struct Damage {
    const char* what;
    std::function<std::string(std::string)> change;
  } damages[] = {
      {"a watched path changed", [](std::string t) {
         // Replaces the last tab-separated field of the first W line with 12345.
         const auto at = t.find("\nW\t");
         const auto end = t.find('\n', at + 1);
         const auto tab = t.rfind('\t', end);
         return t.replace(tab + 1, end - tab - 1, "12345");
       }},
      {"another environment", [](std::string t) {
         // Replaces the value after the first "E\t", up to the end of its line, with 0.
         const auto at = t.find("E\t") + 2;
         return t.replace(at, t.find('\n', at) - at, "0");
       }},
      {"cut short in a record", [](std::string t) { return t.substr(0, t.rfind("\t")); }},
      {"another layout", [](std::string t) { return t.replace(0, t.find('\n'), "tiskalo-fonts 0"); }},
      {"no fonts", [](std::string t) { return t.substr(0, t.find("\nF\t") + 1); }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts again from the good copy, so the damages never add up. The first provider
    // must reject the file and scan, and the second must find the file written anew.
    std::ofstream(cache, std::ios::trunc) << d.change(written);
    EXPECT_FALSE(fresh());
    EXPECT_TRUE(fresh());  // written anew
  }
  std::filesystem::remove_all(dir);
}

// Names that the layout cannot hold are never written half.
TEST(FreeTypeFonts, FontListWithUnwritableNamesIsNotKept) {
  char pattern[] = "/tmp/zolt-fontcache-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  const std::string cache = (dir / "fonts").string();
  tp::FontList list;
  // With one plain name the list survives a write and a read unchanged.
  list.fonts.push_back({"/x/a.ttf", 0, 80, 0, {"Good"}});
  tp::WriteFontCache(cache, list);
  ASSERT_TRUE(tp::ReadFontCache(cache));
  EXPECT_EQ(tp::ReadFontCache(cache)->at(0), list.fonts[0]);
  std::filesystem::remove(cache);
  // A tab inside a name would split the tab-separated record, so WriteFontCache writes no file at
  // all, not even the good first entry.
  list.fonts.push_back({"/x/b.ttf", 0, 80, 0, {"Tab\tName"}});
  tp::WriteFontCache(cache, list);
  EXPECT_FALSE(std::filesystem::exists(cache));
  std::filesystem::remove_all(dir);
}
