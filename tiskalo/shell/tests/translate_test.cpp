// translate_test.cpp - translations: sections, line breaks, conversions, routing.
#include "tiskalo/shell/translate.h"

#include <gtest/gtest.h>

#include "tiskalo/engine/job/tests/job_fakes.h"

namespace tiskalo::shell {
namespace {

// The language file uses CRLF line ends and a lowercase section name, while the language is given
// in capitals; texts 12 and 14 have conversions that differ from their English, and text 13 is 300
// bytes long.
class TiskaloTranslate : public ::testing::Test {
 protected:
  void SetUp() override {
    p.m_pszLanguageIni = dir.Write("Language.ini",
                                   "[hr]\r\n"
                                   "1=Greska pisaca!\r\n"
                                   "4=Tiskalo vec radi.\\nZaustavite ga s /U.\r\n"
                                   "5=Nema pisaca %s\r\n"
                                   "12=Ne mogu tiskati na %d\r\n"   // wrong conversion
                                   "14=%s nema kodnu stranicu\r\n"  // one of two missing
                                   "52=Greska %d   %s\r\n"
                                   "13=" +
                                       std::string(300, 'x') + "\r\n");
    p.m_szLanguage = "HR";
  }
  test::TempFolder dir;
  CPrinting p;
};

// A translation is used only if its % conversions equal those of the English text. Text 12 has %d
// where the English has %s, and text 14 lacks one conversion, so both stay English. Text 52 keeps
// %d then %s and is used, and text 7 is absent, so it stays English.
TEST_F(TiskaloTranslate, TextsOfTheLanguageSection) {
  struct Case {
    int n;
    std::string english, shown;
  } cases[] = {
      {1, "Printer error!", "Greska pisaca!"},
      {4, "An istance...", "Tiskalo vec radi. \nZaustavite ga s /U."},
      {5, "Unable to find printer %s", "Nema pisaca %s"},
      {12, "Cannot print to %s", "Cannot print to %s"},
      {14, "%s font does not support the code page %d. These do:\n",
       "%s font does not support the code page %d. These do:\n"},
      {52, "Failed to send mail\nError: %d   %s", "Greska %d   %s"},
      {7, "You have no default printer!", "You have no default printer!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(p, c.n, c.english), c.shown) << c.n;
  // The 300-byte text is used but cut to 254 bytes.
  EXPECT_EQ(Translate(p, 13, "long").size(), 254u);  // cut to 254 bytes
}

// An empty language or a missing language file gives the English text unchanged.
TEST_F(TiskaloTranslate, NoLanguageOrNoFileGivesEnglish) {
  p.m_szLanguage.clear();
  EXPECT_EQ(Translate(p, 1, "Printer error!"), "Printer error!");
  p.m_szLanguage = "HR";
  p.m_pszLanguageIni = dir.File("missing.ini");
  EXPECT_EQ(Translate(p, 1, "Printer error!"), "Printer error!");
}

// Conversions keeps each % sequence with its flags, width, precision and length, skips %% and
// drops a lone % at the end.
TEST(TiskaloConversions, PercentSequences) {
  EXPECT_EQ(Conversions("a %s b %d c %% d"), "%s%d");
  EXPECT_EQ(Conversions("%-10s|%5.2f|%ld"), "%-10s%5.2f%ld");
  EXPECT_EQ(Conversions("100%"), "");
}

// With a display and no silent flag the message goes to the presenter box; in silent mode, or with
// neither DISPLAY nor WAYLAND_DISPLAY set, it goes to standard error.
TEST(TiskaloShowMessage, SilentAndHeadlessGoToStandardErrorElseTheBox) {
  std::vector<std::string> boxes;
  SetMessageBoxPresenter([&](const std::string& caption, const std::string& text) {
    boxes.push_back(caption + "|" + text);
    return true;
  });
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  ::setenv("DISPLAY", ":99", 1);
  CPrinting p;
  testing::internal::CaptureStderr();
  ShowMessage(p, "Printer error!");
  p.m_bSilent = 1;
  ShowMessage(p, "Default printer error!");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  p.m_bSilent = 0;
  ShowMessage(p, "You have no default printer!");
  std::string err = testing::internal::GetCapturedStderr();
  SetMessageBoxPresenter({});
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);

  EXPECT_EQ(boxes, std::vector<std::string>{"Tiskalo 3.7|Printer error!"});
  EXPECT_NE(err.find("Default printer error!"), std::string::npos);
  EXPECT_NE(err.find("You have no default printer!"), std::string::npos);
  // A message shown in the box is not also written to standard error.
  EXPECT_EQ(err.find("Tiskalo 3.7: Printer error!"), std::string::npos);
}

}  // namespace
}  // namespace tiskalo::shell
