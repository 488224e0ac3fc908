// codepage.cpp - conversions between CP852, Unicode/UTF-8, Windows-1250, the
// 7-bit national set and plain letters, all driven by the tables in
// codepage_tables_private.h.
#include "zolt/core/platform/text/codepage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "zolt/core/platform/text/codepage_tables_private.h"

namespace zolt::platform::cp {
namespace {

// U+FFFD is what bad UTF-8 decodes to and what appendUtf8 writes for invalid code points.
// buildReverse also reads it as "no character here", so a forward-table entry holding it gets no
// reverse entry.
constexpr char32_t kReplacement = 0xFFFD;

using ByteMap = std::array<std::uint8_t, 256>;

// Every byte maps to itself. The case and letter maps start from this, so any byte their tables do
// not name passes through unchanged.
constexpr ByteMap identityMap() {
  ByteMap m{};
  for (int i = 0; i < 256; ++i) m[i] = static_cast<std::uint8_t>(i);
  return m;
}

// Case maps: ASCII by arithmetic, the rest from the pair table.
constexpr std::pair<ByteMap, ByteMap> buildCaseMaps() {
  ByteMap up = identityMap();
  ByteMap low = identityMap();
  // ASCII case is done by arithmetic: 'a' (0x61) minus 'a' plus 'A' gives 0x41. Both directions
  // are filled in the same pass.
  for (int c = 'a'; c <= 'z'; ++c) {
    up[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
    low[c - 'a' + 'A'] = static_cast<std::uint8_t>(c);
  }
  // Pairs are applied after the ASCII loop, so a pair naming an ASCII byte would override it. Each
  // pair sets both the upper and the lower direction.
  for (const auto& p : tables::kCasePairs852) {
    up[p.lower] = p.upper;
    low[p.upper] = p.lower;
  }
  return {up, low};
}
// Built at compile time: first is the upper-case map, second the lower-case map.
constexpr auto kCaseMaps = buildCaseMaps();

// One byte map per (source, target) letter form. Built from the letter table
// in one pass over an identity map, so each byte is mapped exactly once.
constexpr ByteMap buildLetterMap(LetterForm from, LetterForm to) {
  ByteMap m = identityMap();
  // Converting from Plain changes nothing: no row is applied, so the identity map is returned
  // whatever the target.
  if (from == LetterForm::Plain) return m;
  // Each row holds one letter in every form, indexed by LetterForm, so the from column is mapped
  // to the to column. If a source byte appeared in two rows, the later row would win.
  for (const auto& row : tables::kLetterForms) {
    m[row[static_cast<int>(from)]] = row[static_cast<int>(to)];
  }
  return m;
}
// The maps are laid out row-major as from * kForms + to. For example, from 1 to 2 sits at index 6,
// and all 16 pairs are built at compile time.
constexpr int kForms = 4;
constexpr std::array<ByteMap, kForms * kForms> buildLetterMaps() {
  std::array<ByteMap, kForms * kForms> maps{};
  for (int f = 0; f < kForms; ++f)
    for (int t = 0; t < kForms; ++t)
      maps[f * kForms + t] = buildLetterMap(static_cast<LetterForm>(f), static_cast<LetterForm>(t));
  return maps;
}
constexpr auto kLetterMaps = buildLetterMaps();

const ByteMap& letterMap(LetterForm from, LetterForm to) {
  return kLetterMaps[static_cast<int>(from) * kForms + static_cast<int>(to)];
}

// The unsigned cast makes bytes above 0x7F index entries 128..255 instead of a negative position.
std::string applyMap(std::string_view bytes, const ByteMap& m) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(m[static_cast<std::uint8_t>(c)]);
  return out;
}

// Reverse look-up: code point -> byte, sorted by code point.
using ReverseTable = std::vector<std::pair<char32_t, std::uint8_t>>;

// A byte whose forward entry is U+FFFD is left out, so no code point can map back to it. When two
// bytes share a code point, both entries are kept.
ReverseTable buildReverse(const std::array<char16_t, 256>& forward, bool withGlyphs) {
  ReverseTable r;
  for (int b = 0; b < 256; ++b) {
    if (forward[b] != kReplacement) r.emplace_back(forward[b], static_cast<std::uint8_t>(b));
  }
  // Glyph entries cover bytes 1..31 and 0x7F; byte 0 is never added. The search is linear because
  // r is not sorted yet.
  if (withGlyphs) {
    // Glyphs only where the page has no byte of its own (§ stays F5).
    auto add = [&](char32_t cp, std::uint8_t b) {
      if (std::none_of(r.begin(), r.end(), [cp](const auto& e) { return e.first == cp; }))
        r.emplace_back(cp, b);
    };
    for (int b = 1; b < 32; ++b) add(tables::kControlGlyphs[b], static_cast<std::uint8_t>(b));
    add(tables::kDeleteGlyph, 0x7F);
  }
  // Sorting pairs orders them by code point, then by byte. lookUp's binary search needs this
  // order, and duplicates resolve to the lowest byte.
  std::sort(r.begin(), r.end());
  return r;
}

// Searching with {cp, 0} lands on the first entry for cp, since no byte is below 0. When cp is
// absent, the fallback is returned.
std::uint8_t lookUp(const ReverseTable& r, char32_t cp, std::uint8_t fallback) {
  auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, std::uint8_t>{cp, 0});
  return (it != r.end() && it->first == cp) ? it->second : fallback;
}

// Function-local statics are built on first use and then reused; C++ makes their initialisation
// run once even across threads.
const ReverseTable& reverse852() {
  static const ReverseTable r = buildReverse(tables::kCp852, false);
  return r;
}
const ReverseTable& reverse852Glyphs() {
  static const ReverseTable r = buildReverse(tables::kCp852, true);
  return r;
}
const ReverseTable& reverse1250() {
  static const ReverseTable r = buildReverse(tables::kCp1250, false);
  return r;
}

template <typename ToUnicode>
std::string bytesToUtf8(std::string_view bytes, ToUnicode toUnicode) {
  std::string out;
  // Reserving two bytes per input byte is only an estimate: characters at U+0800 and above take
  // three bytes, and the string grows as needed.
  out.reserve(bytes.size() * 2);
  for (char c : bytes) appendUtf8(out, toUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

// Every decoded code point, malformed input included, becomes exactly one output byte: the
// fallback when the table has no entry for it.
std::string utf8ToBytes(std::string_view utf8, const ReverseTable& r, char fallback) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = nextUtf8(utf8, pos);
    out.push_back(static_cast<char>(lookUp(r, cp, static_cast<std::uint8_t>(fallback))));
  }
  return out;
}

}  // namespace

char32_t cp852ToUnicode(std::uint8_t byte) { return tables::kCp852[byte]; }

char32_t cp852GlyphToUnicode(std::uint8_t byte) {
  // The glyph variant shows bytes below 32 (byte 0 included) and 0x7F as the table's glyphs
  // instead of their code-page values.
  if (byte < 32) return tables::kControlGlyphs[byte];
  if (byte == 0x7F) return tables::kDeleteGlyph;
  return tables::kCp852[byte];
}

std::uint8_t unicodeToCp852(char32_t cp, std::uint8_t fallback) {
  return lookUp(reverse852(), cp, fallback);
}

std::uint8_t unicodeGlyphToCp852(char32_t cp, std::uint8_t fallback) {
  return lookUp(reverse852Glyphs(), cp, fallback);
}

std::string cp852ToUtf8(std::string_view bytes) { return bytesToUtf8(bytes, cp852ToUnicode); }
std::string cp852GlyphsToUtf8(std::string_view bytes) {
  return bytesToUtf8(bytes, cp852GlyphToUnicode);
}
std::string utf8ToCp852(std::string_view utf8, char fallback) {
  return utf8ToBytes(utf8, reverse852(), fallback);
}
std::string utf8GlyphsToCp852(std::string_view utf8, char fallback) {
  return utf8ToBytes(utf8, reverse852Glyphs(), fallback);
}

char32_t cp1250ToUnicode(std::uint8_t byte) { return tables::kCp1250[byte]; }
std::uint8_t unicodeToCp1250(char32_t cp, std::uint8_t fallback) {
  return lookUp(reverse1250(), cp, fallback);
}
std::string cp1250ToUtf8(std::string_view bytes) { return bytesToUtf8(bytes, cp1250ToUnicode); }
std::string utf8ToCp1250(std::string_view utf8, char fallback) {
  return utf8ToBytes(utf8, reverse1250(), fallback);
}

std::uint8_t upper852(std::uint8_t byte) { return kCaseMaps.first[byte]; }
std::uint8_t lower852(std::uint8_t byte) { return kCaseMaps.second[byte]; }
std::string upper852(std::string_view bytes) { return applyMap(bytes, kCaseMaps.first); }
std::string lower852(std::string_view bytes) { return applyMap(bytes, kCaseMaps.second); }
// A byte counts as a letter when either case map changes it. Sharp s is named separately because
// it can be left unchanged by both maps.
bool isAlpha852(std::uint8_t byte) {
  return kCaseMaps.first[byte] != byte || kCaseMaps.second[byte] != byte ||
         byte == tables::kSharpS852;
}

std::string convertLetters(std::string_view bytes, LetterForm from, LetterForm to) {
  return applyMap(bytes, letterMap(from, to));
}
void convertLettersInPlace(std::string& bytes, LetterForm from, LetterForm to) {
  // Same mapping as convertLetters, but without copying the string.
  const ByteMap& m = letterMap(from, to);
  for (char& c : bytes) c = static_cast<char>(m[static_cast<std::uint8_t>(c)]);
}

std::string cp852To7bit(std::string_view b) {
  return convertLetters(b, LetterForm::Cp852, LetterForm::SevenBit);
}
std::string sevenBitTo852(std::string_view b) {
  return convertLetters(b, LetterForm::SevenBit, LetterForm::Cp852);
}
std::string cp852To1250(std::string_view b) {
  return convertLetters(b, LetterForm::Cp852, LetterForm::Win1250);
}
std::string sevenBitTo1250(std::string_view b) {
  return convertLetters(b, LetterForm::SevenBit, LetterForm::Win1250);
}
std::string cp852ToPlain(std::string_view b) {
  return convertLetters(b, LetterForm::Cp852, LetterForm::Plain);
}
std::string sevenBitToPlain(std::string_view b) {
  return convertLetters(b, LetterForm::SevenBit, LetterForm::Plain);
}

void appendUtf8(std::string& out, char32_t cp) {
  // Values above U+10FFFF and surrogates are encoded as U+FFFD. For example, U+010D becomes C4 8D:
  // 0x10D >> 6 is 4, giving 0xC4, and 0x10D & 0x3F is 0x0D, giving 0x8D.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Strict decoding: overlong forms, surrogates, values above U+10FFFF and
// broken sequences give U+FFFD and skip only the first byte, so the next
// valid character is not swallowed.
char32_t nextUtf8(std::string_view s, std::size_t& pos) {
  // At or past the end, pos is clamped to the size, so a caller's loop on pos < size stops.
  if (pos >= s.size()) {
    pos = s.size();
    return kReplacement;
  }
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // C0 and C1 are rejected because they only start overlong two-byte forms. Continuation bytes
  // 80..BF and leads F5..FF fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end of the input skips only its lead byte.
  if (pos + length > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const auto c = static_cast<std::uint8_t>(s[pos + i]);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong longer forms are caught here: E0 80 80 decodes to 0, below the minimum 0x800.
  // Likewise F4 90 80 80 decodes to 0x110000, above U+10FFFF.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return cp;
}

}  // namespace zolt::platform::cp
