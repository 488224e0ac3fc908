// freetype_fonts.cpp - FreeType/fontconfig faces with Windows size semantics.
#include "tiskalo/platform/freetype_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/font_cache.h"

namespace tiskalo::platform {

// Windows face names mapped to installed families; the face flagged true draws its bytes as code
// page 437 characters and offers only the symbol character set. An alias counts only when its
// family is installed.
std::vector<FaceAlias> defaultFaceAliases() {
  return {{"Courier New", "Liberation Mono", false},
          {"Arial", "Liberation Sans", false},
          {"Times New Roman", "Liberation Serif", false},
          {"Lucida Console", "DejaVu Sans Mono", false},
          {"MS LineDraw", "DejaVu Sans Mono", true}};
}

namespace {

// The symbol set is offered only by a line-drawing alias and refused for every other face.
constexpr std::uint8_t kSymbolCharset = 2;

// Family keys compare case-insensitively for ASCII letters; other bytes are kept as they are.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One font file of a family.
struct FaceFile {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  bool italic = false;
  bool mostSpecific = false;  // the name is the pattern's last family name
};

struct Family {
  std::string name;
  std::vector<FaceFile> files;
};

}  // namespace

// The FT_Faces opened here are released only when Impl is destroyed, and FreeTypeInstance keeps
// the bare FT_Face, so an instance must not outlive its provider.
struct FreeTypeFontProvider::Impl {
  FT_Library library = nullptr;
  std::vector<FaceAlias> aliases;
  std::string cacheFile;
  bool loaded = false;
  bool fromCache = false;
  // An ordered map, so installedFamilies and faces list names in the same order on every run.
  std::map<std::string, Family> families;  // by lower-case name
  // A failed open is stored as null too, so the same file is not tried again.
  std::map<std::string, FT_Face> opened;   // by file + index
  std::map<std::string, bool> coverage;    // by lower-case face + code page

  // The faces are done before the library they were opened with.
  ~Impl() {
    for (auto& [key, face] : opened) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // FreeType and the font list, made when a face is first asked about: a
  // job that draws no text (RAW, mail only, no input) needs neither.
  Impl& ensure() {
    if (loaded) return *this;
    // loaded is set before anything can fail, so a failed FreeType init is not retried: the family
    // map stays empty and createFont falls back to box fonts.
    loaded = true;
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return *this;
    }
    std::vector<FontRecord> fonts;
    // A cache hit skips fontconfig entirely; a miss scans and writes the cache for the next run.
    if (auto cached = cacheFile.empty() ? std::nullopt : ReadFontCache(cacheFile)) {
      fonts = std::move(*cached);
      fromCache = true;
    } else {
      FontList list = ScanFonts();
      if (!cacheFile.empty()) WriteFontCache(cacheFile, list);
      fonts = std::move(list.fonts);
    }
    // A font goes under each of its family names and is most specific only under the last; the
    // first spelling seen becomes the family's display name.
    for (const FontRecord& r : fonts) {
      for (std::size_t n = 0; n < r.families.size(); ++n) {
        Family& fam = families[lowerAscii(r.families[n])];
        if (fam.name.empty()) fam.name = r.families[n];
        fam.files.push_back({r.file, r.index, r.weight, r.slant != FC_SLANT_ROMAN,
                             n + 1 == r.families.size()});
      }
    }
    return *this;
  }

  // The first alias in list order whose Windows name matches and whose target family is installed
  // wins.
  const FaceAlias* alias(std::string_view face) const {
    std::string key = lowerAscii(face);
    for (const auto& a : aliases)
      if (lowerAscii(a.windowsName) == key && families.count(lowerAscii(a.family)))
        return &a;
    return nullptr;
  }

  const Family* family(std::string_view name) const {
    auto it = families.find(lowerAscii(name));
    return it == families.end() ? nullptr : &it->second;
  }

  // The family a face name stands for (aliases first).
  const Family* resolve(std::string_view face) const {
    if (const FaceAlias* a = alias(face)) return family(a->family);
    return family(face);
  }

  // Faces are shared by file and index, e.g. "/f.ttc#1", so two instances of the same file use one
  // FT_Face.
  FT_Face open(const FaceFile& f) {
    std::string key = f.file + "#" + std::to_string(f.index);
    auto it = opened.find(key);
    if (it != opened.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, f.file.c_str(), f.index, &face) != 0) face = nullptr;
    opened[key] = face;
    return face;
  }

  // The file of a family closest to the weight and slant asked for.
  const FaceFile* pick(const Family& fam, int weight, bool italic) const {
    const FaceFile* best = nullptr;
    long bestScore = 0;
    int fcWeight = weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (const auto& f : fam.files) {
      long score = std::abs(f.weight - fcWeight) * 10 + (f.italic != italic ? 1000 : 0) +
                   (f.mostSpecific ? 0 : 5000);
      if (!best || score < bestScore) {
        best = &f;
        bestScore = score;
      }
    }
    return best;
  }

  // The regular upright file stands for the whole family in coverage and pitch questions.
  FT_Face regularFace(const Family& fam) {
    const FaceFile* f = pick(fam, 400, false);
    return f ? open(*f) : nullptr;
  }

  // The default set is offered by any existing family, the line-drawing alias offers only the
  // symbol set and other faces never do; otherwise the regular file's coverage decides, cached per
  // lower-case name and code page, and a file that fails to open counts as not covering.
  bool offersCharset(std::string_view face, std::uint8_t charset) {
    const FaceAlias* a = alias(face);
    const Family* fam = resolve(face);
    if (!fam) return false;
    if (charset == kDefaultCharset) return true;
    if (a && a->lineDraw) return charset == kSymbolCharset;
    if (charset == kSymbolCharset) return false;
    int cp = charsetToCodePage(charset);
    std::string key = lowerAscii(face) + "#" + std::to_string(cp);
    auto it = coverage.find(key);
    if (it != coverage.end()) return it->second;
    bool covered = false;
    if (FT_Face ftFace = regularFace(*fam)) covered = coversCodePage(ftFace, cp);
    coverage[key] = covered;
    return covered;
  }

  // With a byte table, every assigned printable character of bytes 0x20 to 0xFF must have a glyph,
  // and one missing glyph means not covered; without a table the OS/2 code page bits decide.
  static bool coversCodePage(FT_Face face, int cp) {
    if (!hasCodePageTable(cp)) return os2CodePageBit(face, cp);
    for (int b = 0x20; b <= 0xFF; ++b) {
      if (b == 0x7F) continue;
      char32_t ch = codePageToUnicode(cp, static_cast<std::uint8_t>(b));
      // Skips bytes the table leaves unassigned (U+FFFD) and those mapping to C0 or C1 control
      // characters.
      if (ch == 0xFFFD || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) continue;  // unassigned
      if (ch == 0xA0) continue;  // no-break space, often missing and never drawn
      if (FT_Get_Char_Index(face, ch) == 0) return false;
    }
    return true;
  }

  // Only the listed code pages have a bit in ulCodePageRange1; any other page, or a font without
  // an OS/2 table, gives false.
  static bool os2CodePageBit(FT_Face face, int cp) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!os2) return false;
    static const std::pair<int, int> bits[] = {
        {1252, 0}, {1250, 1}, {1251, 2}, {1253, 3}, {1254, 4},  {1255, 5},  {1256, 6},
        {1257, 7}, {874, 16}, {932, 17}, {936, 18}, {949, 19}, {950, 20}};
    for (auto [page, bit] : bits)
      if (page == cp) return (os2->ulCodePageRange1 >> bit) & 1u;
    return false;
  }

  // Substitution for a face nobody has: fontconfig's own substitutes of
  // that name, else a monospaced face, as print files lay text out in fixed
  // cells ("monospace" keeps fontconfig from adding its "sans-serif"). The
  // name is a family name as given, never parsed as a pattern.
  const Family* substitute(std::string_view face) {
    const Family* result = nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
      FcPatternAddString(pattern, FC_FAMILY,
                         reinterpret_cast<const FcChar8*>(std::string(face).c_str()));
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
      // Configuration substitution, then the defaults, fill the pattern before matching; the
      // matched family counts only if it is in the family map.
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult res;
      if (FcPattern* match = FcFontMatch(nullptr, pattern, &res)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
          result = family(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
    // Then Courier New (also through its alias), then the first family in key order; null only
    // when no family is known.
    if (!result) result = resolve("Courier New");
    if (!result && !families.empty()) result = &families.begin()->second;
    return result;
  }
};

namespace {

// A sized face. Metrics in logical units (1/1000 inch).
class FreeTypeInstance : public FontInstance {
 public:
  FreeTypeInstance(const LogFont& font, FT_Face face, const FaceFile& file, bool lineDraw,
                   bool synthBold, bool synthItalic)
      : font_(font), face_(face), file_(file.file), index_(file.index), lineDraw_(lineDraw),
        synthBold_(synthBold), synthItalic_(synthItalic) {
    // A face reporting 0 units per em is taken as 2048.
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Windows ascent and descent from OS/2 when usWinAscent is set, else FreeType's ascender and
    // descender (the descender is negative, hence the sign).
    double asc = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    double desc = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
    if (asc + desc <= 0) {
      asc = upem * 0.8;
      desc = upem * 0.2;
    }
    // Windows size rule. E.g. 2048 units per em, ascent plus descent 2400 and height 200 give an
    // em of 200 * 2048 / 2400 = 170.67 units and sy_ = 0.0833; height 0 means 12 points, 166.67
    // units.
    double em;
    if (font.height > 0)
      em = font.height * upem / (asc + desc);
    else if (font.height < 0)
      em = -font.height;
    else
      em = 1000.0 * 12 / 72;
    sy_ = em / upem;
    double avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    // A given width scales x so the average character width equals it, e.g. width 100 with
    // xAvgCharWidth 1000 gives sx_ = 0.1; otherwise x scales like y.
    sx_ = font.width > 0 ? font.width / avg : sy_;
    ascent_ = asc * sy_;
    descent_ = desc * sy_;
    average_ = avg * sx_;
  }

  const LogFont& logFont() const override { return font_; }
  double ascent() const override { return ascent_; }
  double descent() const override { return descent_; }
  double averageWidth() const override { return average_; }

  bool hasGlyph(char32_t ch) const override { return FT_Get_Char_Index(face_, ch) != 0; }
  unsigned glyphIndex(char32_t ch) const override { return FT_Get_Char_Index(face_, ch); }

  // Unscaled font units times sy_ give logical units, measured upwards from the baseline.
  bool inkRows(char32_t ch, double& bottom, double& top) const override {
    if (FT_Load_Char(face_, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
    const FT_Glyph_Metrics& m = face_->glyph->metrics;
    if (m.height <= 0) return false;
    top = m.horiBearingY * sy_;
    bottom = (m.horiBearingY - m.height) * sy_;
    return true;
  }

  // Em size in logical units on each axis; it differs between the axes when a width was asked for.
  FontOutline outline() const override {
    double upem = face_->units_per_EM ? face_->units_per_EM : 2048;
    return {file_, index_, upem * sx_, upem * sy_, synthBold_, synthItalic_};
  }

  AbcWidths abc(char32_t ch) const override {
    // Reports measure the same few characters again and again.
    auto known = abc_.find(ch);
    if (known != abc_.end()) return known->second;
    AbcWidths w;
    // A glyph that fails to load gets the average width as its inked width and no bearings.
    if (FT_Load_Char(face_, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
      w.b = average_;
    } else {
      const FT_Glyph_Metrics& m = face_->glyph->metrics;
      w.a = m.horiBearingX * sx_;
      w.b = m.width * sx_;
      // c is what remains of the advance after the left bearing and the ink.
      w.c = (m.horiAdvance - m.horiBearingX - m.width) * sx_;
    }
    abc_.emplace(ch, w);
    return w;
  }

  // The line-drawing alias always reads bytes as code page 437, whatever the LogFont's charset.
  char32_t mapByte(std::uint8_t byte) const override {
    if (lineDraw_) return codePageToUnicode(437, byte);
    return codePageToUnicode(fontCodePage(font_.charset), byte);
  }

  // At 72 dpi a 26.6 char size is pixels times 64, so the em in pixels is upem * scale * ppu; e.g.
  // an em of 166.67 units at 0.3 pixels per unit is 50 px, 3200 in 26.6.
  GlyphImage render(char32_t ch, double ppuX, double ppuY) const override {
    GlyphImage img;
    double upem = face_->units_per_EM ? face_->units_per_EM : 2048;
    auto w26 = static_cast<FT_F26Dot6>(std::lround(upem * sx_ * ppuX * 64));
    auto h26 = static_cast<FT_F26Dot6>(std::lround(upem * sy_ * ppuY * 64));
    // An em below 1/64 pixel on either axis draws nothing.
    if (w26 < 1 || h26 < 1) return img;
    if (FT_Set_Char_Size(face_, w26, h26, 72, 72) != 0) return img;
    if (FT_Load_Char(face_, ch, FT_LOAD_NO_HINTING) != 0) return img;
    // Synthetic bold and slant are applied only to outline glyphs, before rendering.
    if (synthBold_ && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_GlyphSlot_Embolden(face_->glyph);
    if (synthItalic_ && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_GlyphSlot_Oblique(face_->glyph);
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return img;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    img.width = static_cast<int>(bm.width);
    img.height = static_cast<int>(bm.rows);
    img.left = face_->glyph->bitmap_left;
    img.top = face_->glyph->bitmap_top;
    img.coverage.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    // Each row is read at its pitch, since FreeType may pad rows beyond the width.
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.coverage[static_cast<std::size_t>(y * img.width + x)] =
            bm.buffer[y * bm.pitch + x];
    return img;
  }

 private:
  // face_ is owned by the provider's Impl; the instance never frees it.
  LogFont font_;
  FT_Face face_;
  std::string file_;
  int index_;
  bool lineDraw_, synthBold_, synthItalic_;
  // Mutable so that the const abc can fill the cache; a character's widths are computed once per
  // instance.
  mutable std::unordered_map<char32_t, AbcWidths> abc_;
  double sx_ = 1, sy_ = 1, ascent_ = 0, descent_ = 0, average_ = 0;
};

// When no font file can be loaded at all: boxes of the asked size.
class BoxInstance : public FontInstance {
 public:
  // A zero height means 12 points (166.67 units), split 80/20 into ascent and descent; without a
  // width each box is half the height wide.
  explicit BoxInstance(const LogFont& font) : font_(font) {
    double h = font.height ? std::abs(font.height) : 166.67;
    ascent_ = h * 0.8;
    descent_ = h * 0.2;
    width_ = font.width > 0 ? font.width : h / 2;
  }
  const LogFont& logFont() const override { return font_; }
  double ascent() const override { return ascent_; }
  double descent() const override { return descent_; }
  double averageWidth() const override { return width_; }
  AbcWidths abc(char32_t) const override { return {0, width_, 0}; }
  // Every character reports no glyph and renders empty; only the metrics are real.
  bool hasGlyph(char32_t) const override { return false; }
  char32_t mapByte(std::uint8_t byte) const override {
    return codePageToUnicode(fontCodePage(font_.charset), byte);
  }
  GlyphImage render(char32_t, double, double) const override { return {}; }

 private:
  LogFont font_;
  double ascent_, descent_, width_;
};

}  // namespace

// Only stores the aliases and cache path; FreeType and the font list are loaded by ensure on the
// first query.
FreeTypeFontProvider::FreeTypeFontProvider(std::vector<FaceAlias> aliases, std::string cacheFile)
    : impl_(std::make_unique<Impl>()) {
  impl_->aliases = std::move(aliases);
  impl_->cacheFile = std::move(cacheFile);
}

FreeTypeFontProvider::~FreeTypeFontProvider() = default;

// Asking loads the font list if it is not loaded yet.
bool FreeTypeFontProvider::listFromCache() const { return impl_->ensure().fromCache; }

std::vector<std::string> FreeTypeFontProvider::installedFamilies() const {
  std::vector<std::string> out;
  for (const auto& [key, fam] : impl_->ensure().families) out.push_back(fam.name);
  return out;
}

// Aliases come first in alias order, then installed families in key order, so an alias and its
// target family may both appear.
std::vector<std::string> FreeTypeFontProvider::faces(std::uint8_t charset) {
  Impl& impl = impl_->ensure();
  std::vector<std::string> out;
  for (const auto& a : impl.aliases)
    if (impl.alias(a.windowsName) && impl.offersCharset(a.windowsName, charset))
      out.push_back(a.windowsName);
  for (const auto& name : installedFamilies())
    if (impl.offersCharset(name, charset)) out.push_back(name);
  return out;
}

// Returns the alias's Windows spelling or the installed family's own spelling, e.g. "courier new"
// gives "Courier New".
std::optional<std::string> FreeTypeFontProvider::findFace(std::string_view face,
                                                          std::uint8_t charset) {
  Impl& impl = impl_->ensure();
  if (!impl.offersCharset(face, charset)) return std::nullopt;
  if (const FaceAlias* a = impl.alias(face)) return a->windowsName;
  // offersCharset returned true and no alias matched, so the family exists and the pointer is not
  // null.
  return impl.family(face)->name;
}

// Judged by the family's regular upright file; a face whose file cannot be opened gives nullopt.
std::optional<bool> FreeTypeFontProvider::isFixedPitch(std::string_view face) {
  Impl& impl = impl_->ensure();
  const Family* fam = impl.resolve(face);
  if (!fam) return std::nullopt;
  FT_Face ft = impl.regularFace(*fam);
  if (!ft) return std::nullopt;
  return FT_IS_FIXED_WIDTH(ft) != 0;
}

// Resolve the face, else substitute it, pick the closest file and open it; bold is synthesised
// when weight >= 600 is asked of a file below demibold, italic when an upright file is picked, and
// a box font results when no file opens.
std::unique_ptr<FontInstance> FreeTypeFontProvider::createFont(const LogFont& font) {
  Impl& impl = impl_->ensure();
  const FaceAlias* a = impl.alias(font.face);
  const Family* fam = impl.resolve(font.face);
  if (!fam) fam = impl.substitute(font.face);
  if (fam) {
    if (const FaceFile* file = impl.pick(*fam, font.weight, font.italic)) {
      if (FT_Face ft = impl.open(*file)) {
        bool bold = font.weight >= 600;
        return std::make_unique<FreeTypeInstance>(font, ft, *file, a && a->lineDraw,
                                                  bold && file->weight < FC_WEIGHT_DEMIBOLD,
                                                  font.italic && !file->italic);
      }
    }
  }
  return std::make_unique<BoxInstance>(font);
}

}  // namespace tiskalo::platform
