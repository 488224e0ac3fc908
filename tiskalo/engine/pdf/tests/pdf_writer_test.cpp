// pdf_writer_test.cpp - print files through the page writer, read back by poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/render/tests/sample_report.h"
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

// A string the content stream shows, with where a viewer draws its first
// character and the glyphs' size in points across and up.
struct Shown {
  std::string text;
  double x = 0, y = 0;
  std::string font;
  double across = 0, up = 0;
  double slant = 0;    // points across per point up
  double advance = 0;  // points per character
};

// Reads a page's text operators as a viewer does (every glyph 600/1000 em
// wide). Fails the test on an operator that sets the value already in
// force, an empty string, or a move to where the text already is (allowed
// only where the glyphs' stretch changes).
std::vector<Shown> ShownStrings(const std::string& page) {
  std::vector<Shown> shown;
  std::vector<std::string> operands;
  double tm[6] = {1, 0, 0, 1, 0, 0}, lm[6] = {1, 0, 0, 1, 0, 0};
  double size = 0, scale = 100, spacing = 0, rise = 0, leading = 0;
  bool stretchChanged = false;
  std::string font;
  auto num = [&](std::size_t i) { return std::stod(operands.at(operands.size() - i)); };
  auto moveTo = [&](const double m[6]) {
    const bool idle = std::abs(m[4] - tm[4]) < 0.005 && std::abs(m[5] - tm[5]) < 0.005 &&
                      m[0] == tm[0] && m[2] == tm[2] && m[3] == tm[3];
    EXPECT_FALSE(idle && !stretchChanged) << "idle move to " << m[4] << " " << m[5];
    std::copy(m, m + 6, tm);
    std::copy(m, m + 6, lm);
  };
  auto set = [&](double& field, double value, const char* op) {
    EXPECT_NE(field, value) << "idle " << op << " " << value;
    field = value;
  };
  for (std::size_t i = 0; i < page.size();) {
    const char c = page[i];
    if (c == ' ' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '(') {
      std::string text;
      for (++i; i < page.size() && page[i] != ')'; ++i) {
        if (page[i] != '\\') {
          text += page[i];
        } else if (page[i + 1] >= '0' && page[i + 1] <= '7') {
          text += static_cast<char>(std::stoi(page.substr(i + 1, 3), nullptr, 8));
          i += 3;
        } else {
          text += page[++i];
        }
      }
      ++i;
      operands.push_back(text);
    } else {
      std::size_t end = page.find_first_of(" \n\r()", i + 1);
      if (end == std::string::npos) end = page.size();
      const std::string word = page.substr(i, end - i);
      i = end;
      if (word[0] == '/' || word[0] == '-' || word[0] == '.' ||
          std::isdigit(static_cast<unsigned char>(word[0]))) {
        operands.push_back(word);
        continue;
      }
      if (word == "BT") {
        const double m[6] = {1, 0, 0, 1, 0, 0};
        std::copy(m, m + 6, tm);
        std::copy(m, m + 6, lm);
      } else if (word == "Tf") {
        EXPECT_FALSE(font == operands.at(operands.size() - 2) && size == num(1)) << "idle Tf";
        stretchChanged |= size != num(1);
        font = operands.at(operands.size() - 2);
        size = num(1);
      } else if (word == "Tz") {
        set(scale, num(1), "Tz");
        stretchChanged = true;
      } else if (word == "Tc") {
        set(spacing, num(1), "Tc");
      } else if (word == "Ts") {
        set(rise, num(1), "Ts");
      } else if (word == "TL") {
        set(leading, num(1), "TL");
      } else if (word == "Td" || word == "T*") {
        const double tx = word == "Td" ? num(2) : 0, ty = word == "Td" ? num(1) : -leading;
        const double m[6] = {lm[0], lm[1], lm[2], lm[3], tx * lm[0] + ty * lm[2] + lm[4],
                             tx * lm[1] + ty * lm[3] + lm[5]};
        moveTo(m);
      } else if (word == "Tm") {
        const double m[6] = {num(6), num(5), num(4), num(3), num(2), num(1)};
        moveTo(m);
      } else if (word == "Tj") {
        const std::string& text = operands.back();
        EXPECT_FALSE(text.empty()) << "empty string";
        Shown s;
        s.text = text;
        s.x = tm[4] + rise * tm[2];
        s.y = tm[5] + rise * tm[3];
        s.font = font;
        s.across = size * scale / 100 * tm[0];
        s.up = size * tm[3];
        s.slant = tm[2] / tm[3];
        s.advance = (0.6 * size + spacing) * scale / 100 * tm[0];
        shown.push_back(s);
        tm[4] += s.advance * static_cast<double>(text.size());
        stretchChanged = false;
      }
      operands.clear();
    }
  }
  return shown;
}

// The first string shown that begins with `text`.
Shown StringOf(const std::vector<Shown>& shown, std::string_view text) {
  for (const Shown& s : shown)
    if (s.text.rfind(text, 0) == 0) return s;
  ADD_FAILURE() << "no string " << text;
  return {};
}

// Runs of characters in one string each, every operator only where its
// value changes, each move only where the viewer's advance is not there.
TEST(PdfWriter, TextStateIsWrittenOnlyWhenItChanges) {
  const auto shown = ShownStrings(FirstPage("AB\x1B" "ECD\x1B" "FEF\r\nGH\r\n\r\n\r\nI\f"));
  struct Expected {
    const char* text;
    const char* font;
    double x, y;
  } expected[] = {{"AB", "/F1", 1, 780}, {"CD", "/F1b", 15.4, 780}, {"EF", "/F1", 29.8, 780},
                  {"GH", "/F1", 1, 768}, {"I", "/F1", 1, 732}};
  ASSERT_EQ(shown.size(), std::size(expected));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(shown[i].text, expected[i].text);
    EXPECT_EQ(shown[i].font, expected[i].font);
    EXPECT_NEAR(shown[i].x, expected[i].x, 0.01);
    EXPECT_NEAR(shown[i].y, expected[i].y, 0.01);
    EXPECT_NEAR(shown[i].advance, 7.2, 1e-4);
  }
  // A row of box-drawing characters is one string too.
  CPrinting job;
  job.m_nCharset = job.m_nCharsetUsed = 255;
  const auto box = ShownStrings(ContentsOf(job, "\xC9\xCD\xCD\xCD\xBB\r\n").at(0));
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].text, "\xC9\xCD\xCD\xCD\xBB");
}

// A whole report: box drawing between condensed text, bold, underlines,
// wide print. Box characters and the text after them start on the grid,
// and the page carries no idle operator.
TEST(PdfWriter, ReportPageKeepsItsGridWithoutIdleOperators) {
  CPrinting job;
  job.m_nCharset = job.m_nCharsetUsed = 255;
  const auto pages = ContentsOf(job, SampleReport(2, 6));
  ASSERT_EQ(pages.size(), 2u);
  const auto shown = ShownStrings(pages[1]);
  // Condensed 10 cpi: 960 / 7 = 137 columns in 576 points.
  const double cell = 576.0 / 137;
  const Shown first = StringOf(shown, "\xB3");  // left edge of the heading row
  int boxes = 0;
  for (const Shown& s : shown) {
    if (std::abs(s.y - first.y) > 0.01) continue;
    const double column = (s.x - first.x) / cell;
    EXPECT_NEAR(column, std::round(column), 0.01 / cell) << s.text;
    if (s.text == "\xB3") {
      ++boxes;
      EXPECT_NEAR(s.up, 12, 0.1);  // fills the 12-point line
      EXPECT_NEAR(s.advance, cell, 0.001);
    }
  }
  EXPECT_EQ(boxes, 5);
  EXPECT_NEAR(StringOf(shown, " \xE6ifra").x - first.x, cell, 0.01);
  EXPECT_NEAR(StringOf(shown, "HVALA").across, 24, 1e-3);  // double width
}

// The size a report's pages take: a table report stays well under two
// kilobytes a page, fonts and cross-reference included (a text matrix per
// column and row used to take 2.4).
TEST(PdfWriter, ReportPagesStayCompact) {
  CPrinting job;
  job.m_bSilent = 1;
  job.m_nCharset = job.m_nCharsetUsed = 255;
  PdfTempDir dir;
  ASSERT_TRUE(job.m_fileIn.OpenRead(dir.Write("report.prn", SampleReport(20, 40)), false));
  pdf::StringSink sink;
  ASSERT_EQ(WritePdf(job, platform::capsOf({}), sink), 1);
  EXPECT_LT(sink.data.size(), 20u * 1600) << sink.data.size();
}

// Where the letter X lands after a positioning command.
TEST(PdfWriter, PositioningCommandsMoveOnTheGrid) {
  struct Case {
    const char* what;
    std::string input;
    double x, y;
  } cases[] = {
      {"ESC $ 120/60 inch from the left edge", std::string("\x1B$\x78\x00X", 5), 145, 780},
      {"ESC \\ relative 1/120 inch units", std::string("AB\x1B\\\x3C\x00X", 7), 51.4, 780},
      {"ESC \\ backwards", std::string("ABCD\x1B\\\xF4\xFFX", 9), 22.6, 780},
      {"BS one cell back", "AB\bX", 8.2, 780},
      {"HT to the next default stop", "A\tX", 12.52, 780},
      {"ESC D stop at column 8", std::string("\x1B" "D\x08\x00" "A\tX", 7), 58.6, 780},
      {"ESC J 36/180 inch down", "A\x1BJ\x24X", 8.2, 765.6},
      {"ESC f 1 two lines down", "A\x1B" "f\x01\x02X", 8.2, 756},
      {"ESC f 0 three cells right", std::string("A\x1B" "f\x00\x03X", 6), 29.8, 780},
      {"ESC ( V 72/360 inch below the top", std::string("\x1B(V\x02\x00\x48\x00X", 8), 1, 765.6},
      {"ESC 3 line spacing 30/180", "\x1B" "3\x1E\nX", 1, 768},
      {"CR without LF back to the left edge", "ABC\rX", 1, 780},
      {"italic, two lines down", "\x1B" "4A\r\n\r\nX", 1, 756},
      {"after an underline ends mid-line", "A\x1B-1" "B\x1B-0X", 15.4, 780},
      {"after a bit image", std::string("A\x1BK\x03\x00\x80\x00\x01X", 9), 11.8, 780},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown x = StringOf(ShownStrings(FirstPage(c.input)), "X");
    EXPECT_NEAR(x.x, c.x, 0.01);
    EXPECT_NEAR(x.y, c.y, 0.01);
  }
}

// Italics stay slanted where a rule, an underline or a bit image breaks
// the text.
TEST(PdfWriter, ItalicsStaySlantedAcrossRulesAndPictures) {
  const std::string breaks[] = {"\x1B-1A\x1B-0", std::string("\x1BK\x01\x00\x80", 5), "--"};
  for (const std::string& b : breaks) {
    SCOPED_TRACE(b);
    const auto shown = ShownStrings(FirstPage("\x1B" "4" + b + "X\r\n", 1));
    EXPECT_NEAR(StringOf(shown, "X").slant, 0.3, 1e-4);
  }
}

// Raised and lowered print at half height, full width, on the grid, as the
// printer draws it; the rise lasts past a page end and ESC @ ends it.
TEST(PdfWriter, ScriptRisesAndFallsAtHalfHeight) {
  CPrinting job;
  const auto pages = ContentsOf(job, "a\x1BS0" "b\x1BS1" "c\x1BT" "d\x1BS0\fe\x1B@f\f");
  ASSERT_EQ(pages.size(), 2u);
  const auto first = ShownStrings(pages[0]), second = ShownStrings(pages[1]);
  const double base = StringOf(first, "a").y;
  struct Expected {
    const std::vector<Shown>& page;
    const char* text;
    double rise, up;
  } expected[] = {{first, "a", 0, 12},  {first, "b", 4, 6},   {first, "c", -4, 6},
                  {first, "d", 0, 12},  {second, "e", 4, 6},  {second, "f", 0, 12}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    const Shown s = StringOf(e.page, e.text);
    EXPECT_NEAR(s.y, base + e.rise, 1e-3);
    EXPECT_NEAR(s.up, e.up, 1e-3);
    EXPECT_NEAR(s.across, 12, 1e-3);
    EXPECT_NEAR(s.advance, 7.2, 1e-4);
  }
  EXPECT_NEAR(StringOf(first, "d").x, 1 + 3 * 7.2, 1e-3);
  // Italics keep their slant.
  EXPECT_NEAR(StringOf(ShownStrings(FirstPage("\x1B" "4\x1BS1x")), "x").slant, 0.3, 1e-4);
}

TEST(PdfWriter, RunsOfDashesAndEqualSignsBecomeLinesWithLines) {
  // Letter, two dashes, letter: one line two cells long between the letters.
  std::string page = FirstPage("A--B\r\n", 1);
  EXPECT_NE(page.find("(A)Tj ET 0 0 0 RG []0 d 0.5 w 8.2 783 m 22.6 783 l S\nBT"),
            std::string::npos) << page;
  EXPECT_NEAR(StringOf(ShownStrings(page), "B").x, 22.6, 0.01);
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

// ESC ( - with d2 "0" ends both lines, whichever d1 names, as on the printer.
TEST(PdfWriter, ScoreLineOffEndsTheUnderlineToo) {
  std::string page = FirstPage(std::string("AB\x1B(-\x03\x00\x01\x01\x01" "CD\x1B(-\x03\x00\x01\x02\x00" "E\r\n", 23));
  EXPECT_NE(page.find(" 0.2 w 15.4 779 m 29.8 779 l S"), std::string::npos) << page;
  EXPECT_EQ(page.find(" 0.2 w "), page.rfind(" 0.2 w ")) << page;
}

TEST(PdfWriter, NarrowPageHoldsSixtyColumns) {
  // 400 points of text width: 576 - 32 x 4 / 3 = 533.33, scale 92.59 %.
  platform::DeviceCaps caps = LetterCaps();
  caps.horzRes = 402 * 10;  // 720 dpi: 402 pt, less 2
  CPrinting job;
  auto pages = ContentsOf(job, std::string(60, 'x') + "\r\n", caps);
  EXPECT_NEAR(job.m_fScale, 92.59, 0.01);
  EXPECT_NEAR(job.m_fCharWidth * 60, 400, 0.01);
  const Shown line = StringOf(ShownStrings(pages.at(0)), "x");
  EXPECT_NEAR(line.advance * 60, 400, 0.01);
  EXPECT_NEAR(line.across, 12 * 0.925926, 1e-4);
}

TEST(PdfWriter, FitPercentSetsScaleAndCells) {
  CPrinting job;
  job.m_nFitPercent = 80;
  auto pages = ContentsOf(job, "AB\r\n");
  EXPECT_NEAR(StringOf(ShownStrings(pages.at(0)), "AB").advance, 5.76, 1e-4);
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
  const auto shown = ShownStrings(ContentsOf(job, "\xC4\x1Bw1\xC4\r\n").at(0));
  ASSERT_EQ(shown.size(), 2u);
  // Normal height: the glyph fills the line (12 points up), 1.2 times as
  // wide as a letter, and advances one cell.
  EXPECT_EQ(shown[0].font, "/F2");
  EXPECT_NEAR(shown[0].up, 12, 1e-4);
  EXPECT_NEAR(shown[0].across, 14.4, 1e-3);
  EXPECT_NEAR(shown[0].advance, 7.2, 1e-3);
  // Double height: a plain character of the job's face, 1.8 times as tall.
  EXPECT_EQ(shown[1].font, "/F1");
  EXPECT_NEAR(shown[1].up, 21.6, 1e-4);
  EXPECT_NEAR(shown[1].across, 12, 1e-3);
  EXPECT_NEAR(shown[1].x, 8.2, 0.01);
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
  EXPECT_NE(pages.at(0).find("q 19.20 0 0 9.60 1.00 778.00 cm /I0 Do Q\nBT"), std::string::npos)
      << pages.at(0);
  EXPECT_NEAR(StringOf(ShownStrings(pages.at(0)), "A").x, 4.6, 0.01);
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
    std::string prefix = "";
  } cases[] = {
      {"code page 852", 0, "\xAC \x9F \x8F \x86 \xD1 \xD0 \xE6 \xE7 \xA6 \xA7"},
      {"set 99", 99, "^ ~ ] } \\ | [ { @ `"},
      {"set 99 chosen in the file", 0, "^ ~ ] } \\ | [ { @ `", "\x1BRc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPrinting job;
    job.m_nCharset = job.m_nCharsetUsed = 255;
    job.m_nNationalSet = static_cast<std::uint8_t>(c.set);
    PdfTempDir dir;
    std::string pdf = RenderPdf(job, dir, c.prefix + c.line + "\r\n");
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

// A full disk fails the document, whether it fills in the first block of the
// file or at its end.
TEST(PdfWriter, OutputThatCannotBeWrittenFailsTheDocument) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (int pages : {1, 200}) {
    SCOPED_TRACE(pages);
    CPrinting job;
    job.m_bSilent = 1;
    PdfTempDir dir;
    ASSERT_TRUE(job.m_fileIn.OpenRead(dir.Write("job.prn", SampleReport(pages, 40)), false));
    ASSERT_TRUE(job.m_fileOut.OpenWrite("/dev/full"));
    EXPECT_EQ(WritePdf(job, LetterCaps()), 0);
  }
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
