// charset_test.cpp - character sets to code pages and bytes to characters.
#include <gtest/gtest.h>

#include "tiskalo/platform/charset.h"

namespace tp = tiskalo::platform;

// Each pair is a font charset and the code page it should map to. The last three charsets have no
// entry of their own and are expected to fall back to 437. Under the default system setting,
// charset 255 gives 852.
TEST(PrintCharset, CharsetToCodePageTable) {
  const std::pair<int, int> cases[] = {{0, 1252},   {128, 932},  {129, 949},  {134, 936},
                                       {136, 950},  {161, 1253}, {162, 1254}, {177, 1255},
                                       {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                       {238, 1250}, {255, 852},  {1, 437},    {2, 437},
                                       {77, 437}};
  for (auto [charset, cp] : cases)
    EXPECT_EQ(tp::charsetToCodePage(static_cast<std::uint8_t>(charset)), cp) << charset;
}

TEST(PrintCharset, OemFollowsTheSystemSetting) {
  // systemCodePages() is a shared, writable setting, so the test saves it and restores it before
  // its last check, and later tests see the default pages.
  auto saved = tp::systemCodePages();
  tp::systemCodePages().oem = 437;
  EXPECT_EQ(tp::charsetToCodePage(255), 437);
  tp::systemCodePages() = saved;
  EXPECT_EQ(tp::fontCodePage(1), 1250);  // the default set reads the ANSI page
}

TEST(PrintCharset, BytesToUnicode) {
  struct Case { int cp; int byte; char32_t ch; };
  // ASCII bytes such as 0x41 come out unchanged in both pages checked, and 0xC0 under page 1251 is
  // expected to give U+FFFD.
  const Case cases[] = {
      {437, 0xB3, U'\u2502'}, {437, 0xC9, U'\u2554'}, {437, 0x8E, U'\u00C4'},
      {852, 0xB3, U'\u2502'}, {852, 0xA6, U'\u017D'}, {852, 0x9F, U'\u010D'},
      {1250, 0x8A, U'\u0160'}, {1250, 0xC8, U'\u010C'}, {1250, 0xD0, U'\u0110'},
      {1252, 0x80, U'\u20AC'}, {1252, 0x81, U'\u0081'}, {1252, 0xC4, U'\u00C4'},
      {1252, 0x41, U'A'},      {1251, 0xC0, U'\uFFFD'}, {1251, 0x41, U'A'}};
  for (const auto& c : cases)
    EXPECT_EQ(tp::codePageToUnicode(c.cp, static_cast<std::uint8_t>(c.byte)), c.ch)
        << c.cp << " " << c.byte;
}
