// colour.cpp - parsing colour strings into attribute bytes.
#include "zolt/core/platform/console/colour.h"

#include <cctype>

namespace zolt::platform::console {
namespace {

// Per-slot defaults, used both for an empty colour string and for a pair that does not parse.
constexpr std::array<Attr, 5> kDefaults = {0x07, 0x70, 0x00, 0x00, 0x70};
// Indexed by the 3-bit colour value: bit 1 blue, bit 2 green, bit 4 red.
constexpr std::array<const char*, 8> kLetters = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

struct Half {
  int colour = 0;
  bool bright = false;
  bool blink = false;
  bool invisible = false;
  bool underline = false;
  bool inverse = false;
  bool any = false;
};

// One side of a pair: colour letters or a number, with "+", "*" anywhere.
bool parseHalf(std::string_view s, Half& h) {
  std::string letters;
  // -1 means no digit seen yet.
  int number = -1;
  for (char raw : s) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (c == ' ') continue;
    if (c == '+') h.bright = true;
    else if (c == '*') h.blink = true;
    else if (c == 'X') h.invisible = true;
    else if (c == 'U') h.underline = true;
    else if (c == 'I') h.inverse = true;
    else if (std::isdigit(static_cast<unsigned char>(c))) {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
      // Fails as soon as the value passes 15, so "16" is rejected at its second digit.
      if (number > 15) return false;
    } else if (c == 'N' || c == 'B' || c == 'G' || c == 'R' || c == 'W') letters += c;
    else return false;
  }
  // Letters and a number on the same side are rejected.
  if (!letters.empty() && number >= 0) return false;
  h.any = !letters.empty() || number >= 0 || h.invisible || h.underline || h.inverse;
  if (number >= 0) {
    h.colour = number & 7;
    if (number & 8) h.bright = true;
    return true;
  }
  // A side holding only flags (or nothing) keeps colour 0.
  if (letters.empty()) return true;
  // "RB" and "BR", "GR" and "RG", "BG" and "GB" name the same colour.
  int bits = 0;
  for (char c : letters) {
    if (c == 'N') continue;
    // W sets all three bits and may repeat; a repeated B, G or R fails, so "BB" is rejected and
    // "RB" gives 5.
    int bit = c == 'B' ? 1 : c == 'G' ? 2 : c == 'R' ? 4 : 7;
    if (bits & bit && bit != 7) return false;
    bits |= bit;
  }
  // N together with any colour letter is rejected.
  if (letters.find('N') != std::string::npos && bits != 0) return false;
  h.colour = bits & 7;
  return true;
}

}  // namespace

std::optional<Attr> parseColourPair(std::string_view pair) {
  std::size_t slash = pair.find('/');
  Half fg, bg;
  // Without "/" the whole text is the foreground and the background stays black.
  if (!parseHalf(pair.substr(0, slash), fg)) return std::nullopt;
  if (slash != std::string_view::npos && !parseHalf(pair.substr(slash + 1), bg)) return std::nullopt;
  // Inverse overrides every other setting on either side.
  if (fg.inverse || bg.inverse) return kAttrInverse;
  int f = fg.colour | (fg.bright ? 8 : 0);
  // Underline forces a blue foreground but keeps brightness.
  if (fg.underline) f = 1 | (fg.bright ? 8 : 0);
  int b = bg.colour;
  // Bit 7 comes from blink on either side or from a bright background.
  bool bit7 = fg.blink || bg.blink || bg.bright;
  if (fg.invisible || bg.invisible) f = b;
  // "W+/B" gives f = 7 | 8 = 15, b = 1, so 0x1F.
  return static_cast<Attr>((bit7 ? 0x80 : 0) | (b << 4) | f);
}

std::string colourPairText(Attr a) {
  std::string s = kLetters[a & 7];
  if (a & 0x08) s += '+';
  // Bit 7 is always written as "*" on the foreground, which parses back to the same byte.
  if (a & 0x80) s += '*';
  s += '/';
  s += kLetters[(a >> 4) & 7];
  return s;
}

ColourSet::ColourSet() : pairs_(kDefaults) {}

void ColourSet::set(std::string_view colourText) {
  bool blank = true;
  for (char c : colourText)
    if (c != ' ') blank = false;
  if (blank) {
    pairs_ = kDefaults;
    return;
  }
  std::size_t index = 0;
  // At most five pairs are read; text after the fifth is ignored.
  while (index < pairs_.size()) {
    std::size_t comma = colourText.find(',');
    std::string_view pair = colourText.substr(0, comma);
    bool empty = true;
    for (char c : pair)
      if (c != ' ') empty = false;
    // "W+/B,,GR/N" sets slot 0 to 0x1F, keeps slot 1, and sets slot 2 to 0x06.
    if (!empty) pairs_[index] = parseColourPair(pair).value_or(kDefaults[index]);
    ++index;
    if (comma == std::string_view::npos) break;
    colourText.remove_prefix(comma + 1);
  }
}

std::string ColourSet::text() const {
  std::string s;
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    if (i) s += ',';
    s += colourPairText(pairs_[i]);
  }
  return s;
}

}  // namespace zolt::platform::console
