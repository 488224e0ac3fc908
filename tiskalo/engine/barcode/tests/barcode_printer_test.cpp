// barcode_printer_test.cpp - ESC ( B through the printer interpreter: the
// symbols painted on a raster page are decoded by zbar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/platform/raster_device.h"

namespace tiskalo {
namespace {

// Command wraps a block in ESC ( B with a two-byte little-endian length: the low byte is the block
// size and the high byte is 0, so data must stay under 250 bytes. The block is symbology k, module
// 2, space 0, height 60 dots (vL 60, vH 0), then the flags and the data.
std::string Command(int k, int flags, const std::string& data) {
  std::string block = {static_cast<char>(k), 2, 0, 60, 0, static_cast<char>(flags)};
  block += data;
  return std::string("\x1B(B") + static_cast<char>(block.size()) + '\0' + block;
}

// Runs the command through the shell with stderr discarded and returns all of stdout; it returns
// an empty string when popen fails.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* f = popen((command + " 2>/dev/null").c_str(), "r")) {
    std::array<char, 4096> buf;
    for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), f)) > 0;) out.append(buf.data(), n);
    pclose(f);
  }
  return out;
}

TEST(BarcodeOnPrinter, InterpreterDrawsSymbolsThatDecode) {
  if (access("/usr/bin/zbarimg", X_OK) != 0) GTEST_SKIP() << "zbarimg is not installed";
  char pattern[] = "/tmp/zolt-barcode-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string input = dir + "/codes.dok";
  // Two symbols on separate lines: EAN-13 from 12 digits, whose check digit Prepare appends, and
  // Code 128 "Zolt-128", with blank lines between them.
  std::ofstream(input, std::ios::binary)
      << "\r\n" + Command(0, 0, "590123412345") + "\r\n\r\n\r\n\r\n" + Command(6, 0, "Zolt-128") +
             "\r\n\r\n";
  platform::FreeTypeFontProvider fonts;
  platform::PrinterProfile profile;
  profile.dpiX = profile.dpiY = 300;
  profile.paperWidth = 1000;
  profile.paperHeight = 800;
  platform::RasterDevice device(profile, fonts);
  CPrinting job(&fonts);
  job.m_bSilent = 1;
  job.FinishSwitchParse();
  ASSERT_TRUE(job.m_fileIn.OpenRead(input, false));
  RenderOptions options;
  // Without this hook the interpreter has no way to paint ESC ( B blocks on the device.
  options.barcode = DrawBarcodeOnDevice;
  PageRenderer renderer(job, device, options);
  renderer.PageSetup();
  job.CheckFont(renderer.Target(), 0);
  renderer.RunPageLoop();
  ASSERT_EQ(device.pages().size(), 1u);
  ASSERT_TRUE(device.pages()[0].writePng(dir + "/page.png"));
  std::string out = RunCommand("zbarimg -q " + dir + "/page.png");
  std::vector<std::string> lines;
  // Splits zbarimg's output into lines, dropping empty lines and any starting with "Connection",
  // so only "TYPE:data" results remain.
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.rfind("Connection", 0) != 0) lines.push_back(line);
  }
  // Sorting makes the check independent of the order in which zbarimg reports the symbols; "7" is
  // the EAN-13 check digit added to 590123412345.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"CODE-128:Zolt-128", "EAN-13:5901234123457"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tiskalo
