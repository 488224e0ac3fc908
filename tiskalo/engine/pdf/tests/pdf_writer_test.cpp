// pdf_writer_test.cpp - print files through the page writer, read back by poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/tests/fake_fonts.h"

#include <zlib.h>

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

// The page content streams of a print file, inflated (in memory, no tools).
std::vector<std::string> ContentsOf(CPrinting& job, std::string_view input,
                                    const platform::DeviceCaps& caps = LetterCaps()) {
  PdfTempDir dir;
  std::string in = dir.Write("job.prn", input);
  EXPECT_TRUE(job.m_fileIn.OpenRead(in, false));
  pdf::StringSink sink;
  EXPECT_EQ(WritePdf(job, caps, sink), 1);
  job.m_fileIn.Close();
  std::vector<std::string> pages;
  const std::string key = "<</Filter/FlateDecode/Length ";
  for (std::size_t at = sink.data.find(key); at != std::string::npos;
       at = sink.data.find(key, at + 1)) {
    std::size_t length = std::stoul(sink.data.substr(at + key.size()));
    std::size_t start = sink.data.find(">>stream\n", at) + 9;
    std::string out(1 << 20, '\0');
    uLongf outLength = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                         reinterpret_cast<const Bytef*>(sink.data.data() + start), length),
              Z_OK);
    out.resize(outLength);
    pages.push_back(out);
  }
  return pages;
}

std::string FirstPage(std::string_view input, int lines = 0) {
  CPrinting job;
  job.m_bLines = lines;
  auto pages = ContentsOf(job, input);
  return pages.empty() ? std::string() : pages[0];
}

// No empty strings, and each setting written once, numbers without idle zeros.
TEST(PdfWriter, PageStartsWithFontScaleColourAndPosition) {
  EXPECT_EQ(FirstPage("A\f"),
            "BT 12.0000 TL 100.0000 Tz /F1 12 Tf\n\n0 0 0 rg\n\n/F1  12 Tf 0 Tc 1 0 0 1 1 780 Tm(A)Tj ET");
}

// A run of characters is one string; font, spacing and matrix are written
// only when they change, the position only where the viewer's own advance
// does not already put the text.
TEST(PdfWriter, TextStateIsWrittenOnlyWhenItChanges) {
  EXPECT_EQ(FirstPage("AB\x1B" "ECD\x1B" "FEF\r\nGH\r\n\r\n\r\nI\f"),
            "BT 12.0000 TL 100.0000 Tz /F1 12 Tf\n\n0 0 0 rg\n\n"
            "/F1  12 Tf 0 Tc 1 0 0 1 1 780 Tm(AB)Tj\n/F1b 12 Tf(CD)Tj\n/F1  12 Tf(EF)Tj\n"
            "1 0 0 1 1 768 Tm(GH)Tj\n1 0 0 1 1 732 Tm(I)Tj ET");
  // A row of box-drawing characters is one string too.
  CPrinting job;
  job.m_nCharset = job.m_nCharsetUsed = 255;
  const std::string page = ContentsOf(job, "\xC9\xCD\xCD\xCD\xBB\r\n").at(0);
  EXPECT_NE(page.find("Tm(\xC9\xCD\xCD\xCD\xBB)Tj"), std::string::npos) << page;
}

// Where the letter X lands after a positioning command (text matrix x, y).
TEST(PdfWriter, PositioningCommandsMoveOnTheGrid) {
  struct Case {
    const char* what;
    std::string input;
    const char* position;  // "x y" of the Tm before (X)
  } cases[] = {
      {"ESC $ 120/60 inch from the left edge", std::string("\x1B$\x78\x00X", 5), "145 780"},
      {"ESC \\ relative 1/120 inch units", std::string("AB\x1B\\\x3C\x00X", 7), "51.4 780"},
      {"ESC \\ backwards", std::string("ABCD\x1B\\\xF4\xFFX", 9), "22.6 780"},
      {"BS one cell back", "AB\bX", "8.2 780"},
      {"HT to the next default stop", "A\tX", "12.52 780"},
      {"ESC D stop at column 8", std::string("\x1B" "D\x08\x00" "A\tX", 7), "58.6 780"},
      {"ESC J 36/180 inch down", "A\x1BJ\x24X", "8.2 765.6"},
      {"ESC f 1 two lines down", "A\x1B" "f\x01\x02X", "8.2 756"},
      {"ESC f 0 three cells right", std::string("A\x1B" "f\x00\x03X", 6), "29.8 780"},
      {"ESC ( V 72/360 inch below the top", std::string("\x1B(V\x02\x00\x48\x00X", 8), "1 765.6"},
      {"ESC 3 line spacing 30/180", "\x1B" "3\x1E\nX", "1 768"},
      {"CR without LF back to the left edge", "ABC\rX", "1 780"},
  };
  for (const Case& c : cases) {
    std::string page = FirstPage(c.input);
    EXPECT_NE(page.find(std::string(c.position) + " Tm(X"), std::string::npos) << c.what << "\n" << page;
  }
}

TEST(PdfWriter, RunsOfDashesAndEqualSignsBecomeLinesWithLines) {
  // Letter, two dashes, letter: one line two cells long between the letters.
  std::string page = FirstPage("A--B\r\n", 1);
  EXPECT_NE(page.find("(A)Tj ET 0 0 0 RG []0 d 0.5 w 8.2 783 m 22.6 783 l S\nBT 22.6 780 Td"),
            std::string::npos) << page;
  EXPECT_NE(page.find("Tm(B)"), std::string::npos);
  // Equal signs: two lines.
  page = FirstPage("==\r\n", 1);
  EXPECT_NE(page.find("0.5 w 1.0 782 m 15.4 782 l 1.0 785 m 15.4 785 l S"), std::string::npos) << page;
  // A single dash is a character; without /LINES runs are characters too.
  EXPECT_NE(FirstPage("A-B\r\n", 1).find("(A-B)"), std::string::npos);
  EXPECT_NE(FirstPage("A--B\r\n", 0).find("(A--B)"), std::string::npos);
}

TEST(PdfWriter, ColoursOfEscR) {
  struct Case {
    const char* input;
    const char* colour;
  } cases[] = {
      {"\x1Br\x07X", "0 0 0 rg"},  // unknown: black
      {"\x1Br3X", "1 0 1 rg"},      // "3": magenta
      {"\x1Br\x01X", "0 0 1 rg"},  // blue
      {"\x1Br6X", "0 1 0 rg"},      // green
  };
  for (const Case& c : cases) {
    std::string page = FirstPage(c.input);
    const auto at = page.rfind(std::string("\n") + c.colour + "\n");
    EXPECT_NE(at, std::string::npos) << page;
    EXPECT_LT(at, page.find("(X)")) << page;
  }
}

TEST(PdfWriter, UnderlineSwitchedOnMidLineDrawsOneSegment) {
  std::string page = FirstPage("AB\x1B-1CD\x1B-0E\r\n");
  // From column 2 to column 4 at the baseline less one.
  EXPECT_EQ(page.find(" 0.2 w 15.4 779 m 29.8 779 l S"), page.rfind(" 0.2 w ")) << page;
  EXPECT_NE(page.find(" 0.2 w 15.4 779 m 29.8 779 l S"), std::string::npos) << page;
}

TEST(PdfWriter, NarrowPageHoldsSixtyColumns) {
  // 400 points of text width: 576 - 32 x 4 / 3 = 533.33, scale 92.59 %.
  platform::DeviceCaps caps = LetterCaps();
  caps.horzRes = 402 * 10;  // 720 dpi: 402 pt, less 2
  CPrinting job;
  auto pages = ContentsOf(job, std::string(60, 'x') + "\r\n", caps);
  EXPECT_NEAR(job.m_fScale, 92.59, 0.01);
  EXPECT_NEAR(job.m_fCharWidth * 60, 400, 0.01);
  EXPECT_EQ(pages.at(0).find("BT 12.0000 TL 92.5926 Tz"), 0u);
}

TEST(PdfWriter, FitPercentSetsScaleAndCells) {
  CPrinting job;
  job.m_nFitPercent = 80;
  auto pages = ContentsOf(job, "AB\r\n");
  EXPECT_EQ(pages.at(0).find("BT 12.0000 TL 80.0000 Tz"), 0u);
  EXPECT_NEAR(job.m_fCharWidth, 5.76, 1e-4);
}

TEST(PdfWriter, OrientationTurnsThePaperFromPageToPage) {
  CPrinting job;
  job.m_nOrientation = 2;  // landscape, as read ahead by the job pass
  PdfTempDir dir;
  std::string raw = ReadFile(RenderPdf(job, dir, "wide\f\x1BoPtall\f"));
  const auto first = raw.find("/MediaBox[0 0 792 612]"), second = raw.find("/MediaBox[0 0 612 792]");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST(PdfWriter, GraphicsCharactersComeFromCodePage437) {
  CPrinting job;
  job.m_nCharset = job.m_nCharsetUsed = 0;  // Windows-1252 text
  job.m_nGraphicsChars = 1;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, "\xC4\xB3\xE9\r\n");
  // 0xC4 and 0xB3 are box drawing through 437, 0xE9 stays the 1252 letter.
  EXPECT_NE(ReadFile(pdf).find("/Differences[\n179/SF110000\n196/SF100000\n233/eacute]"),
            std::string::npos);
}

TEST(PdfWriter, BoxDrawingIsStretchedExceptUnderDoubleHeight) {
  FakeFontProvider fonts;
  CPrinting job(&fonts);
  job.m_szFont = "Letter Gothic";  // not installed: the glyph comes from Courier New (F2)
  job.m_nCharset = job.m_nCharsetUsed = 255;
  std::string page = ContentsOf(job, "\xC4\x1Bw1\xC4\r\n").at(0);
  // Normal height: the glyph fills the line (12 / 12 = 1.0 vertically), 1.2 wide.
  EXPECT_NE(page.find("/F2  12 Tf -1.2 Tc 1.2 0 0 1 1 780 Tm(\xC4)"), std::string::npos) << page;
  // Double height: a plain character after the text state.
  EXPECT_NE(page.find(" 1 0 0 1.8 8.2 780 Tm(\xC4)Tj"), std::string::npos) << page;
}

TEST(PdfWriter, BitImageColumnsBecomeAOneBitPicture) {
  CPrinting job;
  PdfTempDir dir;
  // ESC K, 3 columns at 60 dpi: dot at the top of column 1, bottom of column 3.
  std::string pdf = RenderPdf(job, dir, std::string("\x1BK\x03\x00\x80\x00\x01", 8) + "A\r\n");
  std::string raw = ReadFile(pdf);
  const std::string head = "/Width 16 /Height 8 /BitsPerComponent 1\n/ColorSpace/DeviceGray/Length 16>>stream\n";
  auto at = raw.find(head);
  ASSERT_NE(at, std::string::npos);
  std::string bits = raw.substr(at + head.size(), 16);
  EXPECT_EQ(bits[0], '\x7F');          // row 0: column 1 black
  EXPECT_EQ(bits[14], '\xDF');         // row 7: column 3 black
  EXPECT_EQ(bits[2], '\xFF');
  auto pages = ContentsOf(job, std::string("\x1BK\x03\x00\x80\x00\x01", 8) + "A");
  // 16 columns at 60 dpi are 19.2 points; x moves on by the 3 real columns (3.6).
  EXPECT_NE(pages.at(0).find("q 19.20 0 0 9.60 1.00 778.00 cm /I0 Do Q\nBT 20.20 780.00 Td"),
            std::string::npos) << pages.at(0);
  EXPECT_NE(pages.at(0).find("\n1 0 0 1 4.6 780 Tm(A)"), std::string::npos);
}

TEST(PdfWriter, PictureNamesOutsideTheInputFolderAreNotRead) {
  PdfTempDir outside;
  outside.Write("secret.bmp", "BM");
  CPrinting job;
  PdfTempDir dir;
  std::string pdf = RenderPdf(job, dir, "\x1B\"" + outside.Path("secret.bmp") + "\"\x1B\"../x.bmp\"A\r\n");
  EXPECT_EQ(ReadFile(pdf).find("/Subtype/Image"), std::string::npos);
}

// Darkest grey value in each character cell of the first line, from a
// 100 dpi rendering (PGM) of the page.
std::vector<int> InkPerCell(const std::string& pdf, const PdfTempDir& dir, int cells) {
  RunTool("pdftoppm -r 100 -gray -x 0 -y 0 -W 600 -H 30 -singlefile " + pdf + " " + dir.Path("line"));
  std::string pgm = ReadFile(dir.Path("line.pgm"));
  // Header "P5\n600 30\n255\n".
  std::size_t at = 0;
  for (int fields = 0; fields < 4 && at < pgm.size(); ++at)
    if (pgm[at] == '\n' || pgm[at] == ' ') ++fields;
  std::vector<int> ink;
  for (int c = 0; c < cells; ++c) {
    int darkest = 255;
    const int x0 = static_cast<int>((1 + 7.2 * c) * 100 / 72) + 1, x1 = static_cast<int>((1 + 7.2 * (c + 1)) * 100 / 72) - 1;
    for (int y = 0; y < 30; ++y)
      for (int x = x0; x < x1; ++x)
        darkest = std::min(darkest, static_cast<int>(static_cast<unsigned char>(pgm[at + static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)])));
    ink.push_back(darkest);
  }
  return ink;
}

// Every Croatian letter is drawn, not only extracted as text: viewers find
// the glyphs of substituted fonts by the names of the encoding.
TEST(PdfWriter, CroatianLettersAreDrawn) {
  ZOLT_NEED_TOOL("pdftoppm");
  struct Case {
    const char* name;
    int set;
    std::string line;  // letters at every second column
  } cases[] = {
      {"code page 852", 0, "\xAC \x9F \x8F \x86 \xD1 \xD0 \xE6 \xE7 \xA6 \xA7"},
      {"set 99", 99, "^ ~ ] } \\ | [ { @ `"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPrinting job;
    job.m_nCharset = job.m_nCharsetUsed = 255;
    job.m_nNationalSet = static_cast<std::uint8_t>(c.set);
    PdfTempDir dir;
    std::string pdf = RenderPdf(job, dir, c.line + "\r\n");
    std::vector<int> ink = InkPerCell(pdf, dir, 19);
    for (int i = 0; i < 19; ++i) {
      if (i % 2 == 0) {
        EXPECT_LT(ink[static_cast<std::size_t>(i)], 128) << "letter " << i / 2;
      } else {
        EXPECT_EQ(ink[static_cast<std::size_t>(i)], 255) << "blank " << i;
      }
    }
  }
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
  EXPECT_EQ(job.m_nNationalSet, 99);  // put back after the run
  std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("ŽŠĐĆČžšđćč"), std::string::npos) << text;
  EXPECT_NE(ReadFile(pdf).find("/Differences[\n64/Zcaron\n91/Scaron/Dcroat/Cacute/Ccaron\n96/zcaron\n"
                     "123/scaron/dcroat/cacute/ccaron]"),
            std::string::npos);
}

// Face names come from print files ("/F'...'" in a block): whatever they
// hold, the document stays well formed and the name reads back as given.
TEST(PdfWriter, HostileFaceNamesNeverBreakTheDocument) {
  const std::string faces[] = {"A>>B(C",      "x/y%z",       "#[]{}<>",   "\x01\x7f\xff\x80",
                               "endobj)",     "Courier New", "(((\\",     "Bold,Name",
                               std::string("A>\0\x02", 4), std::string(3, '\0')};
  for (const std::string& face : faces) {
    SCOPED_TRACE(face);
    CPrinting job;
    job.m_szFont = face;
    PdfTempDir dir;
    // Text with the string delimiters too, and control bytes the writer prints.
    std::string pdf = RenderPdf(job, dir, "a(b)c\\d\x1c\x1d\x1e\x1f" "e\r\n\x0c");
    if (!HasTool("pdffonts")) continue;
    std::string fonts = RunTool("pdffonts " + pdf);
    if (face.find_first_of(std::string("\x01\x7f\xff\x80\0", 5)) == std::string::npos) {
      EXPECT_NE(fonts.find(face), std::string::npos) << fonts;
    }
  }
}

}  // namespace
}  // namespace tiskalo::test
