// charset.h - Windows character sets and the code pages behind them.
//
// A font's character set decides how a byte of text becomes a character. The
// system code pages stand for the Windows ANSI and OEM code pages of a
// Croatian installation (1250 and 852) and can be changed per process.
#pragma once

#include <cstdint>

namespace tiskalo::platform {

struct SystemCodePages {
  int ansi = 1250;
  int oem = 852;
};

// Process-wide system code pages (read by charsetToCodePage and the devices).
SystemCodePages& systemCodePages();

// The Windows rule: 0 -> 1252, 128 -> 932, 129 -> 949, 134 -> 936,
// 136 -> 950, 161 -> 1253, 162 -> 1254, 177 -> 1255, 178 -> 1256,
// 186 -> 1257, 204 -> 1251, 222 -> 874, 238 -> 1250, 255 -> the OEM code
// page, any other -> 437.
int charsetToCodePage(std::uint8_t charset);

// The code page a font of this character set reads bytes with: the default
// set (1) uses the ANSI code page, every other set charsetToCodePage.
int fontCodePage(std::uint8_t charset);

// Unicode character of a byte. Tables exist for 437, 852, 1250 and 1252;
// other code pages give ASCII as is and U+FFFD above it.
char32_t codePageToUnicode(int codePage, std::uint8_t byte);
bool hasCodePageTable(int codePage);

}  // namespace tiskalo::platform
