// settings_test.cpp - the ten settings values: packing, edges, file and mode.
#include "tiskalo/shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/shell/ini_file.h"

namespace tiskalo::shell {
namespace {

using test::TempFolder;

// Sets every stored field to a nonzero value, most of them at the top of the range their packed
// slot keeps (255 for one byte, 65535 for sixteen bits), so a round trip shows whether any field
// spills into or clips a neighbour.
void Fill(CPrinting& p) {
  // The leading and trailing blanks are part of the value: the round trip below expects the text
  // read back to equal this one exactly.
  p.m_szInput = " C:\\ZOLT\\*.dok ";
  p.m_szPrinter = "PISAČ 2";
  p.m_szEmail = "ured@primjer.hr";
  p.m_szFont = "Lucida Console";
  p.m_szWatermark = "logo.jpg";
  p.m_bDeleteInput = 1;
  p.m_nGraphicsChars = 1;
  p.m_bSelectPrinter = 1;
  p.m_bRestoreFocus = 1;
  p.m_bLandscape = 1;
  p.m_bPdf = 1;
  // 4 is the largest mail mode the packed Config value keeps; ConfigBitsAreTheTablesBits shows 9
  // packing as 4.
  p.m_nMailMode = 4;
  p.m_bToFile = 1;
  p.m_bSelectDestination = 1;
  p.m_bLines = 1;
  p.m_bRaw = 1;
  p.m_bRtf = 1;
  p.m_bSilent = 1;
  p.m_nCharset = 255;
  p.m_nEuroCode = 255;
  p.m_nNationalSet = 255;
  // 140 is the highest lines-per-page the packing keeps; OversizedFieldsAreClampedNotSpilled packs
  // 300 as 140.
  p.m_nLinesPerPage = 140;
  p.m_nFitPercent = 255;
  p.m_nLeftMargin = 65535;
  p.m_nTopMargin = 65535;
  p.m_nWatermarkX = 65535;
  p.m_nWatermarkY = 1;
  // The paper code shares one packed value with the watermark dpi: PackWatermarkDpi puts it in the
  // upper 16 bits and the dpi in the lower 16.
  p.m_page.m_nPaper = 9999;
  p.m_nWatermarkDpi = 65535;
}

// Writes into a folder that does not exist yet, then checks the values read back, the file mode
// 0600 and the mode 0700 of the folder the save left behind.
TEST(TiskaloSettings, EveryFieldRoundTripsAtTheEdgesOfItsBits) {
  TempFolder dir;
  std::string path = dir.File("cfg/tiskalo/settings.ini");
  CPrinting saved;
  Fill(saved);
  // Enabled is bit 2 of Config, so setting it here makes the PackConfig comparison below cover
  // that bit as well.
  saved.m_bEnabled = 1;
  ASSERT_EQ(SaveSettings(saved, path), 1);

  CPrinting read;
  ASSERT_EQ(LoadSettings(read, path), 1);
  EXPECT_EQ(read.m_szInput, saved.m_szInput);
  EXPECT_EQ(read.m_szPrinter, saved.m_szPrinter);
  EXPECT_EQ(read.m_szEmail, saved.m_szEmail);
  EXPECT_EQ(read.m_szFont, saved.m_szFont);
  EXPECT_EQ(read.m_szWatermark, saved.m_szWatermark);
  // Comparing the whole packed word catches a flag whose bit moved, even when no single EXPECT
  // below names it.
  EXPECT_EQ(PackConfig(read), PackConfig(saved));
  EXPECT_EQ(read.m_bEnabled, 1);
  EXPECT_EQ(read.m_nMailMode, 4);
  EXPECT_EQ(read.m_nCharset, 255);
  EXPECT_EQ(read.m_nEuroCode, 255);
  EXPECT_EQ(read.m_bSilent, 1);
  EXPECT_EQ(read.m_bDeleteInput, 1);
  EXPECT_EQ(read.m_nGraphicsChars, 1);
  EXPECT_EQ(read.m_nNationalSet, 255);
  EXPECT_EQ(read.m_nLinesPerPage, 140);
  EXPECT_EQ(read.m_nFitPercent, 255);
  EXPECT_EQ(read.m_nLeftMargin, 65535);
  EXPECT_EQ(read.m_nTopMargin, 65535);
  EXPECT_EQ(read.m_nWatermarkX, 65535);
  EXPECT_EQ(read.m_nWatermarkY, 1);
  EXPECT_EQ(read.m_page.m_nPaper, 9999);
  EXPECT_EQ(read.m_nWatermarkDpi, 65535);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner's permission bits may be set: read and write on the file, read, write and
  // search on its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.File("cfg/tiskalo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Expected Config layout: bits 0 to 6 are single flags, bits 7 to 9 hold the mail mode capped at
// 4, bits 10 to 15 are flags again, bits 16 to 23 hold the charset and bits 24 to 31 the euro code
// capped at 255. Example: euro code 300 packs as 255 << 24 and does not carry into other bits.
TEST(TiskaloSettings, ConfigBitsAreTheTablesBits) {
  struct Case {
    void (*set)(CPrinting&);
    std::uint32_t bits;
  } cases[] = {
      {[](CPrinting& p) { p.m_bDeleteInput = 1; }, 1u << 0},
      {[](CPrinting& p) { p.m_nGraphicsChars = 1; }, 1u << 1},
      {[](CPrinting& p) { p.m_bEnabled = 1; }, 1u << 2},
      {[](CPrinting& p) { p.m_bSelectPrinter = 1; }, 1u << 3},
      {[](CPrinting& p) { p.m_bRestoreFocus = 1; }, 1u << 4},
      {[](CPrinting& p) { p.m_bLandscape = 1; }, 1u << 5},
      {[](CPrinting& p) { p.m_bPdf = 1; }, 1u << 6},
      {[](CPrinting& p) { p.m_nMailMode = 3; }, 3u << 7},
      {[](CPrinting& p) { p.m_nMailMode = 9; }, 4u << 7},  // clamped, never into bit 10
      {[](CPrinting& p) { p.m_bToFile = 1; }, 1u << 10},
      {[](CPrinting& p) { p.m_bSelectDestination = 1; }, 1u << 11},
      {[](CPrinting& p) { p.m_bLines = 1; }, 1u << 12},
      {[](CPrinting& p) { p.m_bRaw = 1; }, 1u << 13},
      {[](CPrinting& p) { p.m_bRtf = 1; }, 1u << 14},
      {[](CPrinting& p) { p.m_bSilent = 1; }, 1u << 15},
      {[](CPrinting& p) { p.m_nCharset = 238; }, 238u << 16},
      {[](CPrinting& p) { p.m_nEuroCode = 128; }, 128u << 24},
      {[](CPrinting& p) { p.m_nEuroCode = 300; }, 255u << 24},
  };
  // Each case gets a fresh CPrinting, so one case's setter cannot leak into the next.
  for (const auto& c : cases) {
    CPrinting p;
    // Clears fields that may be nonzero by default, so only the bits of the one field a case sets
    // remain; a default charset packs as 255 << 16, as EnabledStateGoesIntoBitTwoOnly shows.
    p.m_nCharset = 0;
    p.m_nGraphicsChars = 0;
    p.m_bEnabled = 0;
    c.set(p);
    // Prints the expected word in hex on failure, which makes a shifted bit easy to spot.
    EXPECT_EQ(PackConfig(p), c.bits) << std::hex << c.bits;
  }
}

// Each packed value holds two or three fields; a value too large for its slot must saturate and
// must not carry into the next slot.
TEST(TiskaloSettings, OversizedFieldsAreClampedNotSpilled) {
  CPrinting p;
  p.m_nLeftMargin = 500;
  p.m_nTopMargin = 250;
  // Left goes in the upper 16 bits and top in the lower: 500 * 65536 + 250 = 32768250, the Margins
  // value MissingValuesLeaveDefaults reads.
  EXPECT_EQ(PackMargins(p), 500u * 65536 + 250);
  p.m_nLeftMargin = 70000;  // too large for 16 bits
  p.m_nTopMargin = -5;
  // 70000 saturates to 65535, and -5 becomes 0 instead of wrapping into the upper half.
  EXPECT_EQ(PackMargins(p), 65535u << 16);
  p.m_nLinesPerPage = 300;
  p.m_nFitPercent = 1000;
  p.m_nNationalSet = 99;
  // National set in the low byte (99), lines in the second byte (300 capped to 140), fit percent
  // in the third (1000 capped to 255).
  EXPECT_EQ(PackConfig1(p), 99u | 140u << 8 | 255u << 16);
  p.m_nWatermarkX = 1 << 20;
  p.m_nWatermarkY = 7;
  // X in the upper 16 bits, capped at 65535, and Y in the lower.
  EXPECT_EQ(PackWatermarkXY(p), 65535u << 16 | 7);
  p.m_page.m_nPaper = 9;
  p.m_nWatermarkDpi = 100000;
  EXPECT_EQ(PackWatermarkDpi(p), 9u << 16 | 65535);
}

// LoadSettings returns 0 for a missing file and for a file that lacks some keys, and in both cases
// keeps whatever fields it could not read.
TEST(TiskaloSettings, MissingValuesLeaveDefaults) {
  TempFolder dir;
  CPrinting p;
  // No file: nothing is read and the default font stays.
  EXPECT_EQ(LoadSettings(p, dir.File("none.ini")), 0);
  EXPECT_EQ(p.m_szFont, "Courier New");

  // Without "WatermarkDPI": what was there is taken, the result is 0.
  std::string path = dir.Write("s.ini",
                               "[Software\\Veltano\\Tiskalo]\nFile=\"a.dok\"\nConfig=8192\n"
                               "Margins=32768250\n");
  // File, Config and Margins are still applied even though the result is 0.
  EXPECT_EQ(LoadSettings(p, path), 0);
  EXPECT_EQ(p.m_szInput, "a.dok");
  // Config 8192 is 1 << 13, the raw bit.
  EXPECT_EQ(p.m_bRaw, 1);
  // 32768250 splits into 500 in the upper 16 bits and 250 in the lower.
  EXPECT_EQ(p.m_nLeftMargin, 500);
  EXPECT_EQ(p.m_nTopMargin, 250);
  // Font is absent from the file, so it keeps its default.
  EXPECT_EQ(p.m_szFont, "Courier New");
}

// Quoted texts longer than their fields are cut: the font to 31 characters, the printer to 259.
TEST(TiskaloSettings, LongTextsAreCutToTheirFields) {
  TempFolder dir;
  std::string path =
      dir.Write("s.ini", "[Software\\Veltano\\Tiskalo]\nFont=\"" + std::string(40, 'F') +
                             "\"\nPrinter=\"" + std::string(300, 'P') + "\"\n");
  CPrinting p;
  // The result is not checked here; only the cuts matter.
  LoadSettings(p, path);
  EXPECT_EQ(p.m_szFont, std::string(31, 'F'));
  EXPECT_EQ(p.m_szPrinter, std::string(259, 'P'));
}

// SaveEnabledState rewrites only bit 2 of the stored Config and leaves the other bits as they were
// saved.
TEST(TiskaloSettings, EnabledStateGoesIntoBitTwoOnly) {
  TempFolder dir;
  std::string path = dir.File("s.ini");
  CPrinting p;
  SaveEnabledState(p, path);  // nothing to change yet
  // Without an existing settings file, SaveEnabledState does not create one.
  EXPECT_FALSE(std::filesystem::exists(path));

  p.m_bRaw = 1;
  ASSERT_EQ(SaveSettings(p, path), 1);
  p.m_bEnabled = 1;
  SaveEnabledState(p, path);
  EXPECT_EQ(IniFile::Load(path).Get(kSettingsSection, "Config"),
            std::to_string((1u << 13) | 4u | (255u << 16)));
  p.m_bEnabled = 0;
  SaveEnabledState(p, path);
  EXPECT_EQ(IniFile::Load(path).Get(kSettingsSection, "Config"),
            std::to_string((1u << 13) | (255u << 16)));
}

// An absolute XDG_CONFIG_HOME is used as the base; a relative one is ignored, and the path falls
// back to HOME plus .config.
TEST(TiskaloSettings, PathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Keeps the old value so the process environment can be restored at the end.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
  EXPECT_EQ(SettingsPath(), "/tmp/cfg-home/tiskalo/settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root", 1);
  EXPECT_EQ(SettingsPath(), std::string(::getenv("HOME")) + "/.config/tiskalo/settings.ini");
  // Restores XDG_CONFIG_HOME, or removes it if it was unset before.
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tiskalo::shell
