// rtf_reader_test.cpp - the written RTF read back by an independent reader:
// LibreOffice converts it to PDF, poppler reads that.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/engine/rtf/tests/rtf_tools.h"
#include "tiskalo/engine/tests/image_fixtures.h"

namespace tiskalo::test {
namespace {

// Splits tool output at each '\n' with std::getline; a last line without a newline is still kept,
// and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Code-point column of the n-th occurrence of `what` in a UTF-8 line.
std::vector<int> Columns(const std::string& line, const std::string& what) {
  std::vector<int> columns;
  int column = 0;
  for (std::size_t i = 0; i < line.size();) {
    // Compares at every code-point start, so a match is found whatever multi-byte characters come
    // before it.
    if (line.compare(i, what.size(), what) == 0) columns.push_back(column);
    const auto b = static_cast<unsigned char>(line[i]);
    // The lead byte gives the sequence length. For example, "┬" starts with 0xE2, which is at
    // least 0xE0 and below 0xF0, so three bytes are skipped for one column.
    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    ++column;
  }
  return columns;
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps the RTF bytes exactly as produced, with no newline translation.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RtfReader, LibreOfficeShowsWhatTheFileAsks) {
  // Missing tools fail the test instead of skipping it.
  ASSERT_TRUE(HasTool("soffice")) << "libreoffice-writer-nogui is needed (scripts/install-deps.sh)";
  ASSERT_TRUE(HasTool("pdftotext") && HasTool("pdfimages"));
  PdfTempDir dir;

  // 1. The two-page report with all ten Croatian letters.
  const std::string letters = "Slova: \xAC\x8F\xD1\xE6\xA6 \x9F\x86\xD0\xE7\xA7";
  std::string report = SampleReport(2);
  // Puts the letters on their own line just ahead of the first "OIB:" in the report.
  report.insert(report.find("OIB:"), letters + "\r\n");
  {
    // Each document gets a fresh job, built in its own scope.
    CPrinting job;
    WriteText(dir.Path("report.rtf"), RenderRtf(job, dir, report, "report"));
  }
  // 2. Turned by the file.
  {
    CPrinting job;
    WriteText(dir.Path("landscape.rtf"), RenderRtf(job, dir, "\x1boLPolegnuto\r\n", "landscape"));
  }
  // 3. Pictures of each kind and a barcode.
  {
    PngOptions po;
    po.width = po.height = 40;
    // 40 × 40 × 3 = 4800 bytes, all of the same value.
    po.rows = Bytes(40 * 40 * 3, 0x30);
    const Bytes png = MakePng(po);
    dir.Write("p.png", std::string(png.begin(), png.end()));
    JpegOptions jo;
    jo.width = jo.height = 40;
    const Bytes jpeg = MakeJpeg(jo);
    dir.Write("j.jpg", std::string(jpeg.begin(), jpeg.end()));
    // 48 bytes is 4 × 4 pixels at three bytes each for 24 bits. Each 12-byte row is already a
    // multiple of four, so BMP rows need no padding.
    const Bytes bmp = MakeBmp(4, 4, 24, {}, Bytes(48, 0x40));
    dir.Write("b.bmp", std::string(bmp.begin(), bmp.end()));
    // Built with an explicit length of 6 because the bytes hold zeros, which would end a C string
    // early.
    std::string block = std::string("\x02\x02\x00\x3c\x00\x00", 6) + "1234567";
    // The block's size, 6 + 7 = 13, follows the escape as a single char and a zero byte, ahead of
    // the block itself.
    std::string input = "Slike:\r\n\x1b\"p.png,100\"\r\n\r\n\r\n\x1b\"j.jpg,100\"\r\n\r\n\r\n\x1b\"b.bmp,20\"\r\n\r\n\r\n\x1b(B" +
                        std::string(1, static_cast<char>(block.size())) + '\0' + block + "\r\n\r\n\r\nKraj\r\n";
    CPrinting job;
    WriteText(dir.Path("pictures.rtf"), RenderRtf(job, dir, input, "pictures"));
  }
  // 4. A file selecting many faces many times.
  {
    std::string input;
    // 10 rounds × 17 faces give 170 lines, with each face selected ten times.
    for (int round = 0; round < 10; ++round)
      for (int k = 0; k <= 16; ++k)
        input += "\x1bk" + std::string(1, static_cast<char>(k)) + "Lice " + std::to_string(k) + "\r\n";
    CPrinting job;
    WriteText(dir.Path("faces.rtf"), RenderRtf(job, dir, input, "faces"));
  }

  // One soffice run converts all four files to same-named PDFs in the folder. The user
  // installation in the temporary folder keeps the run off the user's own profile.
  RunTool("cd " + dir.Folder() + " && soffice -env:UserInstallation=file://" + dir.Path("profile") +
          " --headless --convert-to pdf --outdir " + dir.Folder() +
          " report.rtf landscape.rtf pictures.rtf faces.rtf");

  {
    SCOPED_TRACE("report");
    const std::string pdf = dir.Path("report.pdf");
    ASSERT_EQ(PageCountOf(pdf), 2);
    const std::string text = RunTool("pdftotext -layout " + pdf + " -");
    for (const char* line :
         {"TRGOVINA ŽITO d.o.o.", "Zagreb, Ilica 12", "Slova: ČĆĐŠŽ čćđšž", "PREGLED PRODAJE PO ARTIKLIMA",
          "Stranica 1", "Stranica 2", "Čokolada mliječna 100 g", "Šećer kristal 1 kg", "Sok od jabuke Ćire 1 l",
          "Đuveč ajvar 350 g", "Kava mljevena čačkalica", "Kruh žitni polubijeli", "UKUPNO:", "1.234,50 kn",
          "Sastavio:", "Odobrio:", "╔════", "╚════", "┌──────┬", "└──────┴"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("HVALA"), std::string::npos);
    // The table's lines stand in their columns: every row of the table ends
    // where its top border does, and its inner lines within a character of
    // the border's junctions (the text layout guesses blanks between runs).
    std::vector<int> junctions;
    int rows = 0;
    for (const auto& line : Lines(text)) {
      // The top border's three "┬" plus its "┐" give the four junctions the rows are checked
      // against.
      if (line.find("┌") != std::string::npos) {
        junctions = Columns(line, "┬");
        junctions.push_back(Columns(line, "┐").at(0));
        continue;
      }
      auto columns = Columns(line, "│");
      // Only rows with five bars (both edges and three inner lines) are checked, and only after a
      // border with four junctions has been seen.
      if (columns.size() != 5 || junctions.size() != 4) continue;
      ++rows;
      // The right edge must match "┐" exactly. The inner bars at indexes 1 to 3 may stray up to 3
      // columns from junctions 0 to 2.
      EXPECT_EQ(columns.back(), junctions.back()) << line;
      for (int i = 1; i < 4; ++i) EXPECT_NEAR(columns[i], junctions[i - 1], 3) << line;
    }
    // At least 2 × 25 = 50 checked rows across the two pages.
    EXPECT_GE(rows, 2 * 25);
  }
  {
    SCOPED_TRACE("landscape");
    const std::string info = RunTool("pdfinfo " + dir.Path("landscape.pdf"));
    // 792 × 612 points is 11 × 8.5 inches at 72 points per inch, with the width listed first.
    EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;
  }
  {
    SCOPED_TRACE("pictures");
    const std::string list = RunTool("pdfimages -list " + dir.Path("pictures.pdf"));
    int images = 0;
    for (const auto& line : Lines(list))
      if (line.find(" image ") != std::string::npos || line.find(" smask ") != std::string::npos) ++images;
    EXPECT_GE(images, 4) << list;
    const std::string text = RunTool("pdftotext " + dir.Path("pictures.pdf") + " -");
    EXPECT_NE(text.find("Kraj"), std::string::npos);
  }
  {
    SCOPED_TRACE("faces");
    const std::string text = RunTool("pdftotext " + dir.Path("faces.pdf") + " -");
    // The trailing "\n" stops "Lice 1" from being satisfied by "Lice 16".
    for (int k = 0; k <= 16; ++k) EXPECT_NE(text.find("Lice " + std::to_string(k) + "\n"), std::string::npos) << k;
  }
}

}  // namespace
}  // namespace tiskalo::test
