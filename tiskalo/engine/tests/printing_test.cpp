// printing_test.cpp - job context defaults, reset list, lifetime and the print file.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tiskalo/engine/printing.h"

using tiskalo::CPrinting;

// A new CPrinting registers itself in g_pPrinting; m_nGraphicsChars starts at -1, the value
// FinishSwitchParse replaces by its automatic rule.
TEST(CPrinting, ConstructionDefaults) {
  CPrinting p;
  EXPECT_EQ(tiskalo::g_pPrinting, &p);
  EXPECT_STREQ(p.m_pszTitle, "Tiskalo 3.7");
  EXPECT_EQ(p.m_szJobName, "Tiskalo");
  EXPECT_EQ(p.m_szFont, "Courier New");
  EXPECT_EQ(p.m_nCharset, 255);
  EXPECT_EQ(p.m_nNationalSet, 0);
  EXPECT_EQ(p.m_nWatermarkDpi, 200);
  EXPECT_EQ(p.m_bEnabled, 1);
  EXPECT_EQ(p.m_bWin9x, 0);
  EXPECT_EQ(p.m_page.m_nPaper, 0);
  EXPECT_EQ(p.m_nPitch, 10);
  EXPECT_EQ(p.m_nMoveUnit, 120);
  EXPECT_EQ(p.m_nRtfScale, 100);
  EXPECT_EQ(p.m_nGraphicsChars, -1);
  EXPECT_EQ(p.m_bModernFont, 1);
  EXPECT_TRUE(p.m_szInput.empty() && p.m_szPrinter.empty() && p.m_strInBand.empty());
}

// The first group of switches is set to nonzero values and must come back to zero,
// m_nGraphicsChars to -1 and m_bModernFont to 1, while the font, charset, margin, the three flags
// m_bRtfG, m_bPrintAfter and m_bAutoPitch, and the output path keep what was set.
TEST(CPrinting, ResetSetsOnlyTheResetList) {
  CPrinting p;
  // Switches of the reset list, all changed.
  p.m_bSelectPrinter = p.m_bSelectDestination = p.m_bRaw = p.m_bPdf = p.m_bRtf = 1;
  p.m_bToFile = p.m_bBitmapFiles = p.m_bMailOnly = p.m_bDeleteInput = 1;
  p.m_nMailMode = 3;
  p.m_nDelay = 5;
  p.m_bRestoreFocus = 1;
  p.m_nFocusSeconds = 9;
  p.m_bSilent = 1;
  p.m_nChop = 2;
  p.m_nLinesPerPage = 66;
  p.m_bLandscape = 1;
  p.m_nFitPercent = 90;
  p.m_nGraphicsChars = 1;
  p.m_bLines = p.m_bNinePin = 1;
  p.m_bModernFont = 0;
  // Settings that persist.
  p.m_szFont = "Arial";
  p.m_nCharset = 238;
  p.m_nLeftMargin = 300;
  p.m_bRtfG = 1;
  p.m_bPrintAfter = 1;
  p.m_bAutoPitch = 1;
  p.m_szOutputPath = "out";
  p.ResetJobSwitches();
  // One sum covers the twenty switches; each was set to a positive value above, so a switch that
  // the reset leaves unchanged makes the sum nonzero.
  EXPECT_EQ(p.m_bSelectPrinter + p.m_bSelectDestination + p.m_bRaw + p.m_bPdf + p.m_bRtf +
                p.m_bToFile + p.m_bBitmapFiles + p.m_bMailOnly + p.m_bDeleteInput +
                p.m_nMailMode + p.m_nDelay + p.m_bRestoreFocus + p.m_nFocusSeconds +
                p.m_bSilent + p.m_nChop + p.m_nLinesPerPage + p.m_bLandscape +
                p.m_nFitPercent + p.m_bLines + p.m_bNinePin,
            0);
  // -1 is the undecided value that FinishSwitchParse later turns into 0 or 1.
  EXPECT_EQ(p.m_nGraphicsChars, -1);
  EXPECT_EQ(p.m_bModernFont, 1);
  EXPECT_EQ(p.m_szFont, "Arial");
  EXPECT_EQ(p.m_nCharset, 238);
  EXPECT_EQ(p.m_nLeftMargin, 300);
  EXPECT_EQ(p.m_bRtfG + p.m_bPrintAfter + p.m_bAutoPitch, 3);
  EXPECT_EQ(p.m_szOutputPath, "out");
}

// While m_nGraphicsChars is still -1, FinishSwitchParse sets it to 1 for national set 99 and to 0
// for set 2; it also copies m_nCharset (238) into m_nCharsetUsed.
TEST(CPrinting, AutomaticGraphicsCharactersOnlyWithSet99) {
  CPrinting p;
  p.m_nNationalSet = 99;
  p.m_nCharset = 238;
  p.FinishSwitchParse();
  EXPECT_EQ(p.m_nGraphicsChars, 1);
  EXPECT_EQ(p.m_nCharsetUsed, 238);
  // The reset returns m_nGraphicsChars to -1; without it the 1 from the first parse would count as
  // an explicit choice and win, as the third case shows.
  p.ResetJobSwitches();
  p.m_nNationalSet = 2;
  p.FinishSwitchParse();
  EXPECT_EQ(p.m_nGraphicsChars, 0);
  p.ResetJobSwitches();
  p.m_nGraphicsChars = 1;  // "/GON" wins over the automatic rule
  p.FinishSwitchParse();
  EXPECT_EQ(p.m_nGraphicsChars, 1);
}

namespace {
// Tray serves as both icon and menu and counts Remove and Destroy through pointers into the test,
// so the counts outlive the CPrinting that owns both objects.
struct Tray : tiskalo::TrayIcon, tiskalo::TrayMenu {
  int* removed;
  int* destroyed;
  Tray(int* r, int* d) : removed(r), destroyed(d) {}
  void Remove() override { ++*removed; }
  bool IsMenu() const override { return true; }
  void Destroy() override { ++*destroyed; }
};
}  // namespace

// Leaving the scope destroys p with m_bTray set: the icon is removed once, the menu destroyed
// once, and g_pPrinting is cleared.
TEST(CPrinting, DestructorRemovesTheTrayAndClearsThePointer) {
  int removed = 0, destroyed = 0;
  {
    CPrinting p;
    p.m_bTray = 1;
    p.m_nid = std::make_unique<Tray>(&removed, &destroyed);
    p.m_hMenu = std::make_unique<Tray>(&removed, &destroyed);
  }
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(tiskalo::g_pPrinting, nullptr);
}

TEST(TiskaloPrintFile, ReadsSeeksAndRefusesALockedFile) {
  auto path = (std::filesystem::temp_directory_path() / "tiskalo_print_file.dok").string();
  {
    // Six bytes: 'A', 'B', a form feed, CR, LF and 'C'.
    std::ofstream(path, std::ios::binary) << "AB\x0c\r\nC";
  }
  tiskalo::PrintFile f;
  // Opened with true, the file is held so that a second PrintFile opening it with true fails until
  // the first one calls Close.
  ASSERT_TRUE(f.OpenRead(path, true));
  EXPECT_EQ(f.Length(), 6);
  EXPECT_EQ(f.ReadByte(), 'A');
  EXPECT_EQ(f.ReadByte(), 'B');
  // After two bytes the position is 2; reading two more and seeking back returns to the form feed
  // at offset 2.
  std::int64_t mark = f.Position();
  char two[2];
  EXPECT_EQ(f.Read(two, 2), 2u);
  EXPECT_TRUE(f.Seek(mark));
  EXPECT_EQ(f.ReadByte(), 0x0c);
  f.Seek(5);
  EXPECT_EQ(f.ReadByte(), 'C');
  // Past the last byte ReadByte gives -1 rather than a character.
  EXPECT_EQ(f.ReadByte(), -1);
  tiskalo::PrintFile other;
  EXPECT_FALSE(other.OpenRead(path, true));  // held exclusively by f
  f.Close();
  EXPECT_TRUE(other.OpenRead(path, true));
  other.Close();
  tiskalo::PrintFile out;
  // OpenWrite on the same path starts over: after "%PDF" Length is 4, not the six bytes that were
  // there before.
  ASSERT_TRUE(out.OpenWrite(path));
  EXPECT_TRUE(out.Write("%PDF"));
  EXPECT_EQ(out.Length(), 4);
  out.Close();
  std::filesystem::remove(path);
  // The file has been removed, so opening it for reading fails.
  EXPECT_FALSE(out.OpenRead(path, false));
}

// A gap put into a written file moves what follows, also across the blocks
// it is moved in, and later writes go on at the new end.
TEST(TiskaloPrintFile, GapInAWrittenFileMovesWhatFollows) {
  auto path = (std::filesystem::temp_directory_path() / "tiskalo_print_file_gap.rtf").string();
  std::string body;
  // The entries "0;" to "49999;" come to 288890 bytes (20 + 270 + 3600 + 45000 + 240000), more
  // than one block.
  for (int i = 0; i < 50000; ++i) body += std::to_string(i) + ";";  // longer than one block
  tiskalo::PrintFile out;
  ASSERT_TRUE(out.OpenWrite(path));
  ASSERT_TRUE(out.Write("{head}" + body));
  // Three newlines go in at offset 6, right after "{head}", and the whole body moves back by three
  // bytes.
  ASSERT_TRUE(out.InsertGap(6, 3, '\n'));
  // The next write lands at the new end, after the body's last ';', not at the old length.
  EXPECT_TRUE(out.Write("}"));
  // Offset Length() + 1 lies past the end, so InsertGap refuses it and the file is left as it was.
  EXPECT_FALSE(out.InsertGap(out.Length() + 1, 1, ' '));  // beyond the end
  out.Close();
  std::ifstream in(path, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "{head}\n\n\n" + body + "}");
  std::filesystem::remove(path);
}
