// ini_file_test.cpp - profile-file rules: case, blanks, quotes, first match, updates.
#include "tiskalo/shell/ini_file.h"

#include <gtest/gtest.h>

namespace tiskalo::shell {
namespace {

// Section names match without regard to case, and only the first section of a name is read; keys
// and unquoted values are trimmed, quotes are stripped from quoted ones, and the first duplicate
// key wins.
TEST(TiskaloIniFile, LookUpFollowsProfileRules) {
  IniFile ini = IniFile::Parse(
      "; comment\r\n"
      "[hr]\r\n"
      "  1 =  Greska pisaca!  \r\n"
      "2=\"  quoted keeps blanks \"\r\n"
      "1=second one is ignored\r\n"
      "[HR]\r\n"
      "3=a later section of the same name is not read\r\n"
      "[EN]\r\n"
      "1=Printer error!\r\n");
  EXPECT_EQ(ini.Get("HR", "1"), "Greska pisaca!");
  EXPECT_EQ(ini.Get("Hr", "2"), "  quoted keeps blanks ");
  EXPECT_EQ(ini.Get("HR", "3"), std::nullopt);
  EXPECT_EQ(ini.Get("en", "1"), "Printer error!");
  EXPECT_EQ(ini.Get("DE", "1"), std::nullopt);
  EXPECT_TRUE(ini.HasSection("en"));
}

// Set matches section and key without regard to case, replacing "x=1" in place with the new
// spelling, appending a new key at the section's end before its blank line, and adding a new
// section after a blank line.
TEST(TiskaloIniFile, SetReplacesOrAppendsAndKeepsOtherLines) {
  IniFile ini = IniFile::Parse("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  ini.Set("a", "X", "10");
  ini.Set("A", "z", "3");
  ini.Set("C", "w", "4");
  EXPECT_EQ(ini.Text(), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n\n[C]\nw=4\n");
  EXPECT_EQ(ini.Get("A", "z"), "3");
}

}  // namespace
}  // namespace tiskalo::shell
