// fake_fonts.h - a font provider with declared faces, for engine tests.
//
// Every face has a list of character sets and a pitch; advances are the
// LogFont width (or half the height), so Courier New measures 110 for "C"
// at the template size and its width factor is 1.25.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/font_provider.h"

namespace tiskalo::test {

// Serves faces from a map, so tests can add or remove faces and choose which charsets each one
// offers.
class FakeFontProvider : public platform::FontProvider {
 public:
  // Charset 1 is never stored: a query for charset 1 matches every face.
  struct Face {
    std::set<int> charsets;  // besides "any" (1)
    bool fixed = true;
  };

  // Courier New and Arial differ only in pitch. MS LineDraw offers charset 2 alone, so it is found
  // only under 1 or 2.
  FakeFontProvider() {
    faces_["Courier New"] = {{0, 238, 255}, true};
    faces_["Arial"] = {{0, 238, 255}, false};
    faces_["MS LineDraw"] = {{2}, true};
  }

  void add(const std::string& name, Face face) { faces_[name] = std::move(face); }
  void remove(const std::string& name) { faces_.erase(name); }

  // Names come out in the map's sorted order, which fixes the order of face lists in messages.
  std::vector<std::string> faces(std::uint8_t charset) override {
    std::vector<std::string> out;
    for (const auto& [name, face] : faces_)
      if (charset == 1 || face.charsets.count(charset)) out.push_back(name);
    return out;
  }
  // Matching ignores case and returns the map's spelling, which is how CheckFont replaces "courier
  // NEW" with "Courier New".
  std::optional<std::string> findFace(std::string_view face, std::uint8_t charset) override {
    for (const auto& [name, f] : faces_)
      if (lower(name) == lower(face) && (charset == 1 || f.charsets.count(charset))) return name;
    return std::nullopt;
  }
  // An unknown face gives nullopt rather than false.
  std::optional<bool> isFixedPitch(std::string_view face) override {
    for (const auto& [name, f] : faces_)
      if (lower(name) == lower(face)) return f.fixed;
    return std::nullopt;
  }
  std::unique_ptr<platform::FontInstance> createFont(const platform::LogFont& font) override {
    return std::make_unique<Instance>(font);
  }

 private:
  class Instance : public platform::FontInstance {
   public:
    explicit Instance(const platform::LogFont& f) : font_(f) {}
    const platform::LogFont& logFont() const override { return font_; }
    // Ascent and descent always add up to the LogFont height.
    double ascent() const override { return font_.height * 0.8; }
    double descent() const override { return font_.height * 0.2; }
    double averageWidth() const override { return width(); }
    // Every glyph gets the same advance and no side bearings, so the width of a string is its
    // length times width().
    platform::AbcWidths abc(char32_t) const override { return {0, width(), 0}; }
    bool hasGlyph(char32_t) const override { return true; }
    // Bytes are decoded with the code page belonging to the font's charset.
    char32_t mapByte(std::uint8_t b) const override {
      return platform::codePageToUnicode(platform::fontCodePage(font_.charset), b);
    }
    platform::GlyphImage render(char32_t, double, double) const override { return {}; }

   private:
    // A LogFont with no width asks for the default, taken here as half the height; a height of 180
    // gives 90.
    double width() const { return font_.width > 0 ? font_.width : font_.height / 2.0; }
    platform::LogFont font_;
  };

  // Characters go through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  static std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  }

  std::map<std::string, Face> faces_;
};

}  // namespace tiskalo::test
