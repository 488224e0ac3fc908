// codepage.h - the code pages of the system, table-driven.
//
// Stored and shown text is code page 852. Conversions to Unicode (UTF-8) serve
// the terminal and the print bridge; the 7-bit national set (the Yugoslav
// variant of ISO 646: the ten Croatian letters in place of @ [ \ ] ^ ` { | } ~),
// Windows-1250 and plain letters serve printers, old screens and displays.
// Each conversion maps every byte once (never a produced byte again).
//
// Strictness: unicodeToCp852 maps only the 256 code points of the page, so
// text from outside (keyboard, files) never turns into control bytes such as
// Ctrl+Z. The screen glyphs of the control bytes go back to bytes only
// through the *Glyph* functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::platform::cp {

// Unicode code point of a CP852 byte (all 256 bytes defined; 0x00-0x1F are
// the control codes as they are, not the CP437 glyphs).
char32_t cp852ToUnicode(std::uint8_t byte);
// Glyph code point for screen display: control bytes 0x01-0x1F shown as the
// classic DOS glyphs (smiley, arrows...), 0x00 as a blank.
char32_t cp852GlyphToUnicode(std::uint8_t byte);
// CP852 byte of a code point; `fallback` when the code point has none.
std::uint8_t unicodeToCp852(char32_t cp, std::uint8_t fallback = '?');

// As unicodeToCp852, and the glyphs of cp852GlyphToUnicode (arrows,
// triangles, smiley...) give their control bytes back. U+0020 stays 0x20.
std::uint8_t unicodeGlyphToCp852(char32_t cp, std::uint8_t fallback = '?');

std::string cp852ToUtf8(std::string_view bytes);
std::string cp852GlyphsToUtf8(std::string_view bytes);
std::string utf8ToCp852(std::string_view utf8, char fallback = '?');
std::string utf8GlyphsToCp852(std::string_view utf8, char fallback = '?');

// Windows-1250; its five undefined bytes (81 83 88 90 98) give U+FFFD.
char32_t cp1250ToUnicode(std::uint8_t byte);
std::uint8_t unicodeToCp1250(char32_t cp, std::uint8_t fallback = '?');
std::string cp1250ToUtf8(std::string_view bytes);
std::string utf8ToCp1250(std::string_view utf8, char fallback = '?');

// Case of CP852 text (all letters of the page, not only ASCII).
std::uint8_t upper852(std::uint8_t byte);
std::uint8_t lower852(std::uint8_t byte);
std::string upper852(std::string_view bytes);
std::string lower852(std::string_view bytes);
bool isAlpha852(std::uint8_t byte);

// The four forms of the ten Croatian letters (Š Đ Č Ć Ž š đ č ć ž). Only those
// ten letters change; every other byte is kept. Each byte is mapped once, as
// if all ten replacements were made at the same time (Windows-1250 D0 is also
// CP852 đ, yet CP852 Đ D1 -> D0 is not taken further).
enum class LetterForm : std::uint8_t { Cp852, SevenBit, Win1250, Plain };
// Plain cannot be a source (Č and Ć both become C): from Plain nothing changes.
std::string convertLetters(std::string_view bytes, LetterForm from, LetterForm to);
void convertLettersInPlace(std::string& bytes, LetterForm from, LetterForm to);

std::string cp852To7bit(std::string_view bytes);
std::string sevenBitTo852(std::string_view bytes);
std::string cp852To1250(std::string_view bytes);
std::string sevenBitTo1250(std::string_view bytes);
std::string cp852ToPlain(std::string_view bytes);  // Š->S, č->c ...
std::string sevenBitToPlain(std::string_view bytes);

// UTF-8 helpers.
void appendUtf8(std::string& out, char32_t cp);
// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD.
char32_t nextUtf8(std::string_view s, std::size_t& pos);

}  // namespace zolt::platform::cp
