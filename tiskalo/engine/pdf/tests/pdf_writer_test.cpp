// pdf_writer_test.cpp - print files through the page writer, read back by poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/tests/fake_fonts.h"

namespace tiskalo::test {
namespace {

// An invoice-like page in code page 852: Croatian letters, a box-drawing
// frame and columns.
const std::string kInvoice =
    "\x1B@RA\xACUN br. 12/2026\r\n"
    "Kupac: \xE6ibenik d.o.o., \xAC" "akovec\r\n"
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "\xB3" "Artikl    \xB3" "Iznos \xB3\r\n"
    "\xB3\xA6" "utilo    \xB3" "  1,00\xB3\r\n"
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xD9\r\n"
    "\xD1\xD0\xAC\x8F\xA6 \xD0\xD1\x9F\x86\xA7\r\n\x0C";

TEST(PdfWriter, InvoiceTextReadsBackWithCroatianLettersAndBoxes) {
  ZOLT_NEED_TOOL("pdftotext");
  FakeFontProvider fonts;
  CPrinting job(&fonts);
  job.m_nCharset = job.m_nCharsetUsed = 255;  // code page 852
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, kInvoice);
  ExpectValidPdf(pdf);
  std::string text = RunTool("pdftotext -layout " + pdf + " -");
  EXPECT_NE(text.find("RAČUN br. 12/2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Kupac: Šibenik d.o.o., Čakovec"), std::string::npos) << text;
  EXPECT_NE(text.find("│Artikl    │Iznos │"), std::string::npos) << text;
  EXPECT_NE(text.find("┌──────────┬──────┐"), std::string::npos) << text;
  EXPECT_NE(text.find("└──────────┴──────┘"), std::string::npos) << text;
  EXPECT_NE(text.find("│Žutilo    │"), std::string::npos) << text;
  EXPECT_NE(text.find("1,00│"), std::string::npos) << text;
  EXPECT_NE(text.find("ĐđČĆŽ đĐčćž"), std::string::npos) << text;
  EXPECT_EQ(PageCountOf(pdf), 1);
}

// Words of `pdftotext -bbox`: text and left edge.
std::vector<std::pair<std::string, double>> WordsOf(const std::string& pdf) {
  std::vector<std::pair<std::string, double>> words;
  std::string html = RunTool("pdftotext -bbox " + pdf + " -");
  std::regex word(R"re(<word xMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.emplace_back((*it)[2].str(), std::stod((*it)[1].str()));
  return words;
}

// Words start on the column grid: left edge (1 pt) + column x cell width.
TEST(PdfWriter, WordsStartOnTheColumnGrid) {
  ZOLT_NEED_TOOL("pdftotext");
  struct Case {
    const char* modes;
    double cell;  // points per character at 100 %
  } cases[] = {
      {"", 7.2},              // 10 cpi
      {"\x1BM", 6.0},         // 12 cpi
      {"\x1Bg", 4.8},         // 15 cpi
      {"\x0F", 4.2},          // condensed 10 cpi
      {"\x1BM\x0F", 3.6},     // condensed 12 cpi
      {"\x1BW1", 14.4},       // double width
      {"\x1B\x21\x08", 7.2},  // ESC ! bold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    CPrinting job;
    PdfTempDir dir;
    std::string line = std::string(c.modes) + "A      BB              CCC\r\n";
    std::string pdf = RenderPdf(job, dir, line);
    auto words = WordsOf(pdf);
    ASSERT_EQ(words.size(), 3u);
    const int columns[] = {0, 7, 23};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(words[static_cast<std::size_t>(i)].second, 1 + columns[i] * c.cell, 0.5)
          << words[static_cast<std::size_t>(i)].first;
  }
}

TEST(PdfWriter, NationalSet99ShowsCroatianLettersThroughTheEncoding) {
  ZOLT_NEED_TOOL("pdftotext");
  CPrinting job;
  job.m_nNationalSet = 99;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, "@[\\]^`{|}~\r\n");
  ExpectValidPdf(pdf);
  EXPECT_EQ(job.m_nNationalSet, 99);  // put back after the run
  std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("ŽŠĐĆČžšđćč"), std::string::npos) << text;
  EXPECT_NE(ReadFile(pdf).find("/Differences[\n64/Zcaron\n91/Scaron/Dslash/Cacute/Ccaron\n96/zcaron\n"
                     "123/scaron/dmacron/cacute/ccaron]"),
            std::string::npos);
}

}  // namespace
}  // namespace tiskalo::test
