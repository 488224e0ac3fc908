// freetype_fonts.h - the font provider on FreeType and fontconfig.
//
// Faces are the families fontconfig knows, plus Windows face names aliased
// to installed families (Courier New -> Liberation Mono ...). Sizes follow
// Windows: a positive LogFont height is the cell height usWinAscent +
// usWinDescent, a negative one the em size; a positive width is the average
// character width (OS/2 xAvgCharWidth). A face offers a character set when it
// has a glyph for every printable byte of the set's code page (code pages
// without a table: the OS/2 code-page bits). The line-drawing alias reads
// bytes as code page 437 whatever the character set, like a symbol face, and
// offers only the symbol and "any" sets.
//
// The font list is made when a face is first asked about, from the cache
// file when one is given and still valid (font_cache.h), else by fontconfig.
// Instances borrow the provider's FreeType faces: a provider outlives every
// instance it made. One thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tiskalo/platform/font_provider.h"

namespace tiskalo::platform {

struct FaceAlias {
  std::string windowsName;
  std::string family;      // installed family it stands for
  bool lineDraw = false;   // bytes are code page 437 glyph positions
};

// Courier New, Arial, Times New Roman, Lucida Console and MS LineDraw.
std::vector<FaceAlias> defaultFaceAliases();

class FreeTypeFontProvider : public FontProvider {
 public:
  // `cacheFile`: where the font list is kept between runs; empty: nowhere.
  explicit FreeTypeFontProvider(std::vector<FaceAlias> aliases = defaultFaceAliases(),
                                std::string cacheFile = {});
  ~FreeTypeFontProvider() override;
  FreeTypeFontProvider(const FreeTypeFontProvider&) = delete;
  FreeTypeFontProvider& operator=(const FreeTypeFontProvider&) = delete;

  std::vector<std::string> faces(std::uint8_t charset) override;
  std::optional<std::string> findFace(std::string_view face, std::uint8_t charset) override;
  std::optional<bool> isFixedPitch(std::string_view face) override;
  std::unique_ptr<FontInstance> createFont(const LogFont& font) override;

  // Installed families, without the aliases.
  std::vector<std::string> installedFamilies() const;
  // The font list was read from the cache file.
  bool listFromCache() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tiskalo::platform
