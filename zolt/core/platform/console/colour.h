// colour.h - colour strings and attribute bytes of the virtual screen.
//
// An attribute byte is the PC text-mode one:
//   bits 0-3  foreground (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
//             6 brown, 7 white; +8 bright)
//   bits 4-6  background
//   bit  7    blink, or bright background when blink mode is off
// A colour string lists up to five "foreground/background" pairs separated by
// ",": standard, enhanced (entry fields, selected items), border, background,
// unselected. Letters: N B G BG R RB GR W, "+" bright, "*" blink, "U"
// underline (blue foreground on a colour screen), "I" inverse (N/W), "X"
// invisible (foreground = background); numbers 0-15 are accepted too.
// An empty string sets the default colours; an empty or missing pair keeps the
// current one; a pair that does not parse takes its default. Never throws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::platform::console {

using Attr = std::uint8_t;

// Indexes of the five pairs.
enum class ColourSlot : int { Standard = 0, Enhanced = 1, Border = 2, Background = 3, Unselected = 4 };

inline constexpr Attr kAttrDefault = 0x07;  // W/N
inline constexpr Attr kAttrInverse = 0x70;  // N/W

inline constexpr Attr attrOf(int fg, int bg) { return static_cast<Attr>(((bg & 0x0F) << 4) | (fg & 0x0F)); }

// One pair ("W+/B", "N*/W+", "X", "15/1"); nullopt when it does not parse.
std::optional<Attr> parseColourPair(std::string_view pair);
// "W+/B" form of an attribute.
std::string colourPairText(Attr a);

class ColourSet {
 public:
  ColourSet();  // the defaults "W/N,N/W,N/N,N/N,N/W"

  // Applies a colour string over the current set (rules above).
  void set(std::string_view colourText);
  // Canonical text of the whole set, suitable for set() later.
  std::string text() const;

  Attr standard() const { return pairs_[0]; }
  Attr enhanced() const { return pairs_[1]; }
  Attr slot(ColourSlot s) const { return pairs_[static_cast<int>(s)]; }

  bool operator==(const ColourSet&) const = default;

 private:
  std::array<Attr, 5> pairs_;
};

}  // namespace zolt::platform::console
