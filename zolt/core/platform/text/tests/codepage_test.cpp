// codepage_test.cpp - code-page tables and the letter-form conversions.
#include "zolt/core/platform/text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace cp = zolt::platform::cp;
using cp::LetterForm;

namespace {

// Bytes `from` through 255 in ascending order, so index i holds byte from + i; ScreenGlyphs relies
// on this with from = 1.
std::string allBytes(int from = 0) {
  std::string s;
  for (int b = from; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// One-byte string, so single-byte results can be compared with EXPECT_EQ.
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(TextCp852, AllBytesRoundTripThroughUtf8) {
  const std::string bytes = allBytes();
  const std::string utf8 = cp::cp852ToUtf8(bytes);
  // A fallback other than '?' keeps a missing reverse entry for '?' (0x3F) from passing by
  // accident.
  EXPECT_EQ(cp::utf8ToCp852(utf8, '\x01'), bytes);
  // Distinct code points: the page is a bijection.
  for (int a = 0; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(cp::cp852ToUnicode(a), cp::cp852ToUnicode(b)) << a << " " << b;
}

TEST(TextCp852, KnownBytes) {
  struct Case {
    int byte;
    std::string utf8;
  };
  // Byte 0x00 needs an explicit length, since a plain "\0" literal would give an empty string;
  // 0x1A must stay a control code in the non-glyph mapping.
  const Case cases[] = {
      {0x00, std::string("\0", 1)}, {0x1A, "\x1A"}, {0x41, "A"}, {0x7F, "\x7F"},
      {0xB0, "░"}, {0xB2, "▓"}, {0xDB, "█"}, {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"},
      {0xC9, "╔"}, {0xCD, "═"}, {0xBC, "╝"}, {0xB5, "Á"}, {0xD0, "đ"}, {0xD1, "Đ"},
      {0xE1, "ß"}, {0xFF, "\u00A0"}, {0xF5, "§"}, {0xFE, "■"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp::cp852ToUtf8(byte(c.byte)), c.utf8) << std::hex << c.byte;
}

TEST(TextCp852, StrictReverseNeverProducesControlBytesFromGlyphs) {
  // The strict reverse accepts no glyph, so each of the three glyphs becomes the fallback on its
  // own.
  EXPECT_EQ(cp::utf8ToCp852("→☺▲"), "???");
  EXPECT_EQ(cp::utf8ToCp852("→", '_'), "_");
  EXPECT_EQ(cp::unicodeToCp852(0x20AC), '?');  // euro sign is not in the page
}

TEST(TextCp852, ScreenGlyphs) {
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x00), U' ');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x01), U'☺');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x18), U'↑');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x19), U'↓');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x1E), U'▲');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0x7F), U'⌂');
  EXPECT_EQ(cp::cp852GlyphToUnicode(0xA6), U'Ž');
  // Every byte but 00 (a blank) and 15 (§, which is the page's own F5)
  // comes back through the glyph reverse.
  std::string bytes = allBytes(1);
  // Round trip through the glyph forms, starting at byte 1 because 0x00 is shown as a blank and
  // comes back as 0x20.
  const std::string back = cp::utf8GlyphsToCp852(cp::cp852GlyphsToUtf8(bytes));
  // The glyph of 0x15 is §, which is also the page's byte F5, so the reverse gives F5; the index
  // is 0x15 - 1 because allBytes(1) starts at byte 1.
  bytes[0x15 - 1] = '\xF5';
  EXPECT_EQ(back, bytes);
  // ¶ has no byte in the page, so only its glyph byte is left to return.
  EXPECT_EQ(cp::unicodeGlyphToCp852(U'¶'), 0x14);  // not in the page: the glyph's byte
}

TEST(TextCp1250, DefinedBytesRoundTripAndUndefinedAreReplacement) {
  std::string defined;
  for (int b = 0; b < 256; ++b) {
    // The five undefined bytes all decode to U+FFFD, so they cannot come back as distinct bytes
    // and are left out of the round trip.
    const bool undefined = b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
    if (undefined) {
      EXPECT_EQ(cp::cp1250ToUnicode(b), U'\uFFFD') << b;
    } else {
      defined.push_back(static_cast<char>(b));
    }
  }
  EXPECT_EQ(cp::utf8ToCp1250(cp::cp1250ToUtf8(defined)), defined);
  // U+FFFD has no Windows-1250 byte, so the given fallback comes back.
  EXPECT_EQ(cp::unicodeToCp1250(0xFFFD, '#'), '#');
  // 80 is the euro sign, 96 an en dash, D0 and F0 the capital and small Croatian dj.
  EXPECT_EQ(cp::cp1250ToUtf8("\x80\x96\xD0\xF0"), "€–Đđ");
  EXPECT_EQ(cp::utf8ToCp1250("░"), "?");
}

// The ten letters in the four forms, with the character they stand for.
struct Letter {
  const char* utf8;
  int cp852;
  char sevenBit;
  int win1250;
  char plain;
};
const Letter kLetters[] = {
    {"Š", 0xE6, '[', 0x8A, 'S'}, {"Đ", 0xD1, '\\', 0xD0, 'D'}, {"Č", 0xAC, '^', 0xC8, 'C'},
    {"Ć", 0x8F, ']', 0xC6, 'C'}, {"Ž", 0xA6, '@', 0x8E, 'Z'},  {"š", 0xE7, '{', 0x9A, 's'},
    {"đ", 0xD0, '|', 0xF0, 'd'}, {"č", 0x9F, '~', 0xE8, 'c'},  {"ć", 0x86, '}', 0xE6, 'c'},
    {"ž", 0xA7, '`', 0x9E, 'z'},
};

TEST(TextLetterForms, TenLettersInFourForms) {
  for (const auto& l : kLetters) {
    SCOPED_TRACE(l.utf8);
    const std::string b852 = byte(l.cp852), b7 = byte(l.sevenBit), b1250 = byte(l.win1250),
                      plain = byte(l.plain);
    EXPECT_EQ(cp::cp852ToUtf8(b852), l.utf8);
    EXPECT_EQ(cp::cp1250ToUtf8(b1250), l.utf8);
    EXPECT_EQ(cp::utf8ToCp852(l.utf8), b852);
    EXPECT_EQ(cp::cp852To7bit(b852), b7);
    EXPECT_EQ(cp::sevenBitTo852(b7), b852);
    EXPECT_EQ(cp::cp852To1250(b852), b1250);
    EXPECT_EQ(cp::sevenBitTo1250(b7), b1250);
    EXPECT_EQ(cp::cp852ToPlain(b852), plain);
    EXPECT_EQ(cp::sevenBitToPlain(b7), plain);
    // Win1250 to Cp852 has no named wrapper, so it is checked through convertLetters directly.
    EXPECT_EQ(cp::convertLetters(b1250, LetterForm::Win1250, LetterForm::Cp852), b852);
  }
}

TEST(TextLetterForms, EachByteMappedOnce) {
  struct Case {
    const char* what;
    std::string in;
    LetterForm from, to;
    std::string out;
  };
  const Case cases[] = {
      // CP852 Đ becomes D0, which is CP852 đ, yet is not converted again.
      {"Đđ to 1250", "\xD1\xD0", LetterForm::Cp852, LetterForm::Win1250, "\xD0\xF0"},
      {"đĐ to 1250", "\xD0\xD1", LetterForm::Cp852, LetterForm::Win1250, "\xF0\xD0"},
      // 1250 E6 (ć) is CP852 Š; 1250 E8 (č) is CP852 Ŕ.
      {"1250 ćč to 852", "\xE6\xE8", LetterForm::Win1250, LetterForm::Cp852, "\x86\x9F"},
      {"852 ćŠ to 1250", "\x86\xE6", LetterForm::Cp852, LetterForm::Win1250, "\xE6\x8A"},
      {"7-bit to 852", "KRU{KA ~", LetterForm::SevenBit, LetterForm::Cp852, "KRU\xE7KA \x9F"},
      // Only the ten letters change: box drawing, other letters, ASCII stay.
      {"others kept", "\xC9\xCD\x81\x82 ab1", LetterForm::Cp852, LetterForm::SevenBit,
       "\xC9\xCD\x81\x82 ab1"},
      {"plain source is no-op", "SDC", LetterForm::Plain, LetterForm::Cp852, "SDC"},
  };
  // The copying and in-place forms must agree on every case, including those where a produced byte
  // is itself one of the source letters.
  for (const auto& c : cases) {
    EXPECT_EQ(cp::convertLetters(c.in, c.from, c.to), c.out) << c.what;
    std::string inPlace = c.in;
    cp::convertLettersInPlace(inPlace, c.from, c.to);
    EXPECT_EQ(inPlace, c.out) << c.what;
  }
}

TEST(TextLetterForms, WindowsModeTakesBoth852AndSevenBitLetters) {
  // The receipt "WIN" mode: CP852 -> 1250, then 7-bit -> 1250.
  const std::string mixed = "\xD1\\\xD0|";
  // mixed is CP852 Đ, 7-bit Đ, CP852 đ, 7-bit đ; the first pass gives D0 '\\' F0 '|', the second
  // turns '\\' into D0 and '|' into F0 and leaves D0 and F0 alone, giving D0 D0 F0 F0.
  EXPECT_EQ(cp::sevenBitTo1250(cp::cp852To1250(mixed)), "\xD0\xD0\xF0\xF0");
}

TEST(TextCase852, EveryLetterPair) {
  // Lower and upper case letters of the page above 7F, position by position.
  const std::string lower =
      cp::utf8ToCp852("üéâäůćçłëőîĺôöľśťčáíóúąžęźşżăđďěńňšŕýţűř");
  const std::string upper =
      cp::utf8ToCp852("ÜÉÂÄŮĆÇŁËŐÎĹÔÖĽŚŤČÁÍÓÚĄŽĘŹŞŻĂĐĎĚŃŇŠŔÝŢŰŘ");
  // Forty bytes each and no '?' show that every letter has its own byte in the page, so the two
  // strings pair up position by position.
  ASSERT_EQ(lower.size(), 40u);
  ASSERT_EQ(upper.size(), 40u);
  ASSERT_EQ(lower.find('?'), std::string::npos);
  ASSERT_EQ(upper.find('?'), std::string::npos);
  EXPECT_EQ(cp::upper852(lower), upper);
  EXPECT_EQ(cp::lower852(upper), lower);
  EXPECT_EQ(cp::upper852(upper), upper);
  EXPECT_EQ(cp::lower852(lower), lower);
  // ß has no capital in the page, so it stays E1.
  EXPECT_EQ(cp::upper852("abc xyz\xE1"), "ABC XYZ\xE1");  // ß stays
  EXPECT_EQ(cp::lower852("ABC XYZ"), "abc xyz");

  // Every other byte keeps its case maps and letter status to itself.
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    const bool inPairs = lower.find(static_cast<char>(b)) != std::string::npos ||
                         upper.find(static_cast<char>(b)) != std::string::npos;
    const bool ascii = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (!inPairs && !ascii) {
      EXPECT_EQ(cp::upper852(b), b) << b;
      EXPECT_EQ(cp::lower852(b), b) << b;
    }
    // A byte is a letter only if it is ASCII, in one of the 40 pairs, or ß at E1.
    EXPECT_EQ(cp::isAlpha852(b), inPairs || ascii || b == 0xE1) << b;
    letters += cp::isAlpha852(b);
  }
  // 52 ASCII letters, 80 bytes from the 40 pairs, and ß.
  EXPECT_EQ(letters, 52 + 80 + 1);
  EXPECT_FALSE(cp::isAlpha852(0xF3));  // caron, a mark
  EXPECT_FALSE(cp::isAlpha852(0xB0));
  EXPECT_FALSE(cp::isAlpha852('5'));
}

TEST(TextUtf8, DecodeTable) {
  struct Case {
    const char* what;
    std::string in;
    std::u32string out;
  };
  // Each byte of a bad sequence gives its own U+FFFD, as the overlong, surrogate and above-10FFFF
  // cases show, and a truncated sequence does not swallow the "A" after it.
  const Case cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two bytes", "Č", U"Č"},
      {"three bytes", "€", U"€"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"stray continuation", "\x80" "A", U"\uFFFDA"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong 3-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above 10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated keeps next", "\xE2\x82" "A", U"\uFFFD\uFFFDA"},
      {"truncated at end", "\xC4", U"\uFFFD"},
      {"nul", std::string("\0", 1), std::u32string(1, U'\0')},
  };
  for (const auto& c : cases) {
    std::u32string got;
    std::size_t pos = 0;
    while (pos < c.in.size()) got.push_back(cp::nextUtf8(c.in, pos));
    EXPECT_EQ(got, c.out) << c.what;
  }
  // At the end of the text nextUtf8 gives U+FFFD and leaves the position where it is.
  std::size_t end = 3;
  EXPECT_EQ(cp::nextUtf8("abc", end), U'\uFFFD');
  EXPECT_EQ(end, 3u);
}

TEST(TextUtf8, EncodeAndFallback) {
  std::string s;
  for (char32_t c : {U'A', U'Č', U'€', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}})
    cp::appendUtf8(s, c);
  // The surrogate D800 and 0x110000 are not encodable, so each becomes EF BF BD, the UTF-8 form of
  // U+FFFD.
  EXPECT_EQ(s, "AČ€\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  // The invalid byte FF and the euro sign, which the page lacks, both give the fallback.
  EXPECT_EQ(cp::utf8ToCp852("a\xFF" "b€", '#'), "a#b#");
}

}  // namespace
