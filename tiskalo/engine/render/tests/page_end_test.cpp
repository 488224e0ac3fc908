// page_end_test.cpp - page ends, copies, spool splits, restarts, bit images, joined lines.
#include <gtest/gtest.h>

#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/tests/render_harness.h"

using tiskalo::test::Render;
namespace tp = tiskalo::platform;

namespace {

// Prefixes the escape byte 0x1B to a command tail, so Esc("@") gives the two-byte sequence ESC @.
std::string Esc(const std::string& rest) { return "\x1b" + rest; }
// Builds the string from raw integer values, so parameter bytes such as 0 or 255 can follow a
// command; each value is narrowed to char.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// A CR LF right after the form feed is not applied to the new page, so B stays at y 0. In the
// second run text comes between them, so the CR LF is an ordinary line end and B and C both land
// on page two.
TEST(PageEnd, FormFeedSwallowsAFollowingCrLf) {
  Render a;
  a.Run("A\f\r\nB");
  ASSERT_EQ(a.pages().size(), 2u);
  EXPECT_EQ(a.texts(1)[0]->y, 0);  // B at the top, not a line lower
  Render b;
  b.Run("A\fB\r\nC");
  ASSERT_EQ(b.pages().size(), 2u);
  EXPECT_EQ(b.pages()[1].allText(), "BC");
}

// A reset, two lines and a trailing form feed must not leave an extra blank page: one recorded
// page and one start/end document pair.
TEST(PageEnd, OnePageFromAResetTextAndAFinalFormFeed) {
  Render r;
  r.Run(Esc("@") + "Line one\r\nLine two\r\n\f");
  EXPECT_EQ(r.pages().size(), 1u);
  EXPECT_EQ(r.printer.documentsStarted(), 1);
  EXPECT_EQ(r.printer.documentsEnded(), 1);
  EXPECT_EQ(r.printer.documentNames()[0], "Tiskalo");
  EXPECT_EQ(r.renderer->PageCount(), 1);
}

TEST(PageEnd, LinesEndThePageAtTheBottomMargin) {
  // Text height 11000 - 120; the 66th line feed reaches the bottom.
  Render r;
  r.Run(Repeat("A\n", 70));
  ASSERT_EQ(r.pages().size(), 2u);
  // Seventy lines split as 66 on the first page and 4 on the second, and the second page restarts
  // at y 0.
  EXPECT_EQ(r.texts(0).size(), 66u);
  EXPECT_EQ(r.texts(1).size(), 4u);
  EXPECT_EQ(r.texts(1)[0]->y, 0);
}

// ESC N with a parameter of 6 raises the bottom by six lines, so 66 - 6 = 60 lines fit; ESC O
// cancels it and the full 66 fit again.
TEST(PageEnd, EscNRaisesTheBottomAndEscOResetsIt) {
  Render n;
  n.Run(Esc("N") + Bytes({6}) + Repeat("A\n", 70));
  EXPECT_EQ(n.texts(0).size(), 60u);
  Render o;
  o.Run(Esc("N") + Bytes({6}) + Esc("O") + Repeat("A\n", 70));
  EXPECT_EQ(o.texts(0).size(), 66u);
}

// The spacing is the text height divided by the lines per page: 10880 / 66 ≈ 164.85. The second
// line therefore sits at y -164 after truncation, less the baseline shift.
TEST(PageEnd, LinesPerPageSetTheLineSpacing) {
  Render r;
  r.p.m_nLinesPerPage = 66;
  r.Run("A\nB");
  EXPECT_FLOAT_EQ(r.p.m_fLineSpacing, (11000.0f - 120.0f) / 66.0f);
  EXPECT_EQ(r.texts()[1]->y, -164 - r.p.m_nBaselineShift);
}

// Vertical moves that pass the bottom start a new page. Both eight ESC J 255 steps and ESC f with
// parameters 1, 70 push B onto page two.
TEST(PageEnd, EscJAndEscF1EndThePageAtTheBottom) {
  Render j;
  j.Run("A" + Repeat(Esc("J") + Bytes({255}), 8) + "B");
  EXPECT_EQ(j.pages().size(), 2u);
  Render f;
  f.Run("A" + Esc("f") + Bytes({1, 70}) + "B");
  EXPECT_EQ(f.pages().size(), 2u);
}

// One vertical tab stop is set, with 0 ending the list. The first tab reaches it; the second has
// no stop below, so it ends the page. C then starts page two at y 0.
TEST(PageEnd, VerticalTabWithoutAStopBelowEndsThePage) {
  Render r;
  r.Run(Esc("B") + Bytes({3, 0}) + "A\vB\vC");
  ASSERT_EQ(r.pages().size(), 2u);
  EXPECT_EQ(r.pages()[0].allText(), "AB");
  EXPECT_EQ(r.texts(1)[0]->y, 0);
}

// A form feed on an empty page still raises the page count to 2, but no page is recorded on the
// device.
TEST(PageEnd, FormFeedOnAnEmptyPageCountsButPrintsNothing) {
  Render r;
  r.Run("\fA");
  EXPECT_EQ(r.pages().size(), 1u);
  EXPECT_EQ(r.renderer->PageCount(), 2);
}

// With two copies the renderer repeats each page itself before moving on (one, one, two, two). The
// device mode keeps copies at 1 so the driver adds no copies of its own.
TEST(PageEnd, CopiesPrintEachPageAgainBeforeTheNext) {
  Render r;
  r.p.m_nCopies = 2;
  r.Run("one\ftwo");
  ASSERT_EQ(r.pages().size(), 4u);
  EXPECT_EQ(r.pages()[0].allText(), "one");
  EXPECT_EQ(r.pages()[1].allText(), "one");
  EXPECT_EQ(r.pages()[2].allText(), "two");
  EXPECT_EQ(r.pages()[3].allText(), "two");
  EXPECT_EQ(r.printer.deviceMode().copies, 1);  // the driver makes none
}

// An ASCII digit '3' asks for three copies. A raw byte of 250 is clamped to 40, and 0 is raised to
// 1.
TEST(PageEnd, EscNAsksForCopiesClampedTo40) {
  Render r;
  r.Run(Esc("n3") + "A");
  EXPECT_EQ(r.pages().size(), 3u);
  Render big;
  big.Run(Esc("n") + Bytes({250}) + "A");
  EXPECT_EQ(big.p.m_nCopies, 40);
  EXPECT_EQ(big.pages().size(), 40u);
  Render zero;
  zero.Run(Esc("n") + Bytes({0}) + "A");
  EXPECT_EQ(zero.p.m_nCopies, 1);
  EXPECT_EQ(zero.pages().size(), 1u);
}

// Here the caller sets up copies left itself. The prescan runs only after PageSetup, yet it still
// picks up the ESC n2 ahead, so both pages print twice: 4 pages.
TEST(PageEnd, CopiesReadAheadAfterTheCallerSetTheCopiesLeft) {
  Render r;
  r.p.m_nCopiesLeft = 1;
  r.p.m_nCopies = 1;
  r.input = r.dir.file("123.dok", "\x1bn2one\ftwo");
  ASSERT_TRUE(r.p.m_fileIn.OpenRead(r.input, true));
  tiskalo::PageRenderer renderer(r.p, r.printer);
  renderer.PageSetup();
  tiskalo::PrescanDeviceCommands(r.p);  // after the copies left were set
  renderer.RunPageLoop();
  EXPECT_EQ(r.pages().size(), 4u);
}

// Two copies of three pages give six printed pages. Chopping every 2 printed pages gives three
// documents, each started and ended.
TEST(PageEnd, ChopSplitsTheSpoolJobEveryNPages) {
  Render r;
  r.p.m_nCopies = 2;
  r.p.m_nChop = 2;
  r.Run("one\ftwo\fthree");
  EXPECT_EQ(r.pages().size(), 6u);
  EXPECT_EQ(r.printer.documentsStarted(), 3);
  EXPECT_EQ(r.printer.documentsEnded(), 3);
}

// A failed document start ends the run with SpoolFailed, shows exactly one message naming the
// printer, and closes the input file.
TEST(PageEnd, SpoolFailureEndsTheJobWithAMessage) {
  Render r;
  r.printer.failStartDocument(true);
  tiskalo::RenderOptions options;
  options.printerName = "Laser";
  r.Run("A", options);
  EXPECT_EQ(r.result, tiskalo::RenderResult::SpoolFailed);
  ASSERT_EQ(r.ui.shown.size(), 1u);
  EXPECT_EQ(r.ui.shown[0], "Cannot print to Laser");
  EXPECT_FALSE(r.p.m_fileIn.IsOpen());

  Render silent;
  // Silent mode still passes the message on, with an empty printer name.
  silent.p.m_bSilent = 1;
  silent.printer.failStartDocument(true);
  silent.Run("A");
  EXPECT_EQ(silent.ui.shown, std::vector<std::string>{"Cannot print to "});  // the shell keeps it out of a box
}

// The commands before the first text (orientation L, duplex V, bin 2 through ESC EM) are recorded
// as one mode change outside the page. The P after the form feed brings a second mode change with
// orientation 1.
TEST(PageEnd, DeviceCommandsTakeEffectAtThePageStart) {
  Render r;
  r.Run(Esc("oL") + Esc("oV") + Esc("\x19") + Bytes({2, 0}) + "A\f" + Esc("oP") + "B");
  ASSERT_EQ(r.pages().size(), 2u);
  std::vector<tp::DeviceMode> modes;
  for (const auto& op : r.printer.outsidePages())
    if (op.kind == tp::RecordedOp::Kind::Mode) modes.push_back(op.mode);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].orientation, 2);
  EXPECT_EQ(modes[0].duplex, 2);
  EXPECT_EQ(modes[0].defaultSource, 2);
  EXPECT_EQ(modes[1].orientation, 1);  // read ahead at the form feed
}

// ESC EM 255 lists the bins even in silent mode: one message with each bin number and name
// separated by a tab. The bin setting stays 0.
TEST(PageEnd, BinListOnEscEm255EvenWhenSilent) {
  Render r;
  r.p.m_bSilent = 1;
  tiskalo::RenderOptions options;
  options.printerName = "Laser";
  options.bins = {{1, "Upper"}, {15, "Auto"}};
  r.Run(Esc("\x19") + Bytes({255, 0}) + "A", options);
  ASSERT_EQ(r.ui.shown.size(), 1u);
  EXPECT_EQ(r.ui.shown[0], "Laser has this available paper bins:\n\n1\tUpper\n15\tAuto");
  EXPECT_EQ(r.p.m_nBin, 0);
}

// The page start re-reads the page, yet the barcode callback must run only once. It gets the three
// data bytes "EAN" at position 0,0, and only A is left as text.
TEST(Restart, ADrawingCommandFirstOnThePageIsDrawnOnce) {
  int calls = 0;
  tiskalo::RenderOptions options;
  options.barcode = [&](tp::Device&, std::string_view data, int, int x, int y) {
    ++calls;
    EXPECT_EQ(data, "EAN");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    return true;
  };
  Render r;
  r.Run(Esc("(B") + Bytes({3, 0}) + "EAN" + "A", options);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.pages().size(), 1u);
  EXPECT_EQ(r.pages()[0].allText(), "A");
}

TEST(Restart, CommandsBeforeTheFirstCharacterAreReadTwice) {
  // The page start re-reads the page: the move is applied again from the left edge.
  Render r;
  r.Run(Esc("$") + Bytes({6, 0}) + "A");
  // The ESC $ move is applied from the left edge each time it is read, so the two readings do not
  // add up and A lands at x 160.
  EXPECT_EQ(r.texts()[0]->x, 160);
}

// Three columns are drawn: byte 0x80 blackens the top pixel of column 0, and 0x01 blackens the
// bottom pixel of column 2.
TEST(BitImage, EscKDrawsDotsAt60Dpi) {
  Render r;
  r.Run(Esc("K") + Bytes({3, 0, 0x80, 0x00, 0x01}));
  auto bitmaps = r.pages()[0].of(tp::RecordedOp::Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 1u);
  const auto& op = *bitmaps[0];
  EXPECT_EQ(op.bitmap.width, 3);
  EXPECT_EQ(op.bitmap.height, 8);
  EXPECT_TRUE(op.bitmap.pixelIsBlack(0, 0));
  EXPECT_TRUE(op.bitmap.pixelIsBlack(2, 7));
  int black = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 3; ++x) black += op.bitmap.pixelIsBlack(x, y);
  EXPECT_EQ(black, 2);
  EXPECT_EQ(op.x, 0);
  EXPECT_EQ(op.y, -3);
  // The image is drawn with And, so white pixels leave what is already on the page.
  EXPECT_EQ(op.x2, 50);     // 3/60 inch
  EXPECT_EQ(op.y2, -133);   // 8/60 inch downwards
  EXPECT_EQ(op.rop, tp::RasterOp::And);
}

TEST(BitImage, DensitiesAndAdvance) {
  struct Case {
    std::string bytes;
    int width, height, advance;
  };
  // Each case gives the bytes, the expected destination width and height, and the x advance. For
  // example, ESC L with 12 columns at 120 dpi is 12/120 inch = 100. ESC * mode 5 with 72 columns
  // is one inch = 1000, with rows of 8/72 inch = 111.
  const Case cases[] = {
      {Esc("*") + Bytes({39, 2, 0}) + std::string(6, '\xff'), 11, -133, 11},
      {Esc("L") + Bytes({12, 0}) + std::string(12, '\x01'), 100, -133, 100},
      {Esc("Y") + Bytes({12, 0}) + std::string(12, '\x01'), 100, -133, 100},
      {Esc("Z") + Bytes({24, 0}) + std::string(24, '\x01'), 100, -133, 100},
      {Esc("^") + Bytes({72, 36, 0}) + std::string(216, '\x01'), 100, -133, 100},
      {Esc("*") + Bytes({5, 72, 0}) + std::string(72, '\x01'), 1000, -111, 1000},
      {Esc("K") + Bytes({6, 40}) + std::string(6, '\x01'), 100, -133, 100},  // nH > 31 counts as 0
  };
  for (const auto& c : cases) {
    Render r;
    r.Run(c.bytes + "A");
    auto bitmaps = r.pages()[0].of(tp::RecordedOp::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0]->x2, c.width);
    EXPECT_EQ(bitmaps[0]->y2, c.height);
    // The following A lands at the image width plus the 60 it would start at without the image.
    EXPECT_EQ(r.texts()[0]->x, c.advance + 60);
    EXPECT_EQ(r.pages()[0].allText(), "A");
  }
}

// Nine-pin rows are 8/72 inch, giving a height of -111 instead of -133.
TEST(BitImage, NinePinRowsAre72Dpi) {
  Render r;
  r.p.m_bNinePin = 1;
  r.Run(Esc("K") + Bytes({1, 0, 0xFF}));
  EXPECT_EQ(r.pages()[0].of(tp::RecordedOp::Kind::Bitmap)[0]->y2, -111);
}

// ESC K announces 100 columns but the file holds only one byte. The image is still drawn; column 0
// is black and the missing columns stay white.
TEST(BitImage, DataCutOffByTheEndOfTheFileStaysWhite) {
  Render r;
  r.Run(Esc("K") + Bytes({100, 0, 0xFF}));
  auto bitmaps = r.pages()[0].of(tp::RecordedOp::Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_TRUE(bitmaps[0]->bitmap.pixelIsBlack(0, 0));
  EXPECT_FALSE(bitmaps[0]->bitmap.pixelIsBlack(1, 0));
}

// A run is one rule across all its cells (two for "="), never copies of the
// glyph that leave gaps; a lone dash stays a character.
TEST(JoinedLines, RunsBecomeOneSolidRule) {
  // With the switch, cells 0–2 become one rule from x 10 to 310, and the lone dash at cell 4 stays
  // text at x 460. The "==" at cells 6–7 becomes two rules from 610 to 810.
  Render r;
  r.p.m_bLines = 1;
  r.Run("---x-y==");
  EXPECT_EQ(r.pages()[0].allText(), "x-y");
  std::vector<int> dashes;
  for (const auto* op : r.texts())
    if (op->text == "-") dashes.push_back(op->x);
  EXPECT_EQ(dashes, (std::vector<int>{460}));
  auto rules = r.pages()[0].of(tp::RecordedOp::Kind::Rectangle);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(std::minmax(rules[0]->x, rules[0]->x2), std::minmax(10, 310));  // cells 0 to 2
  for (const auto* rule : {rules[1], rules[2]})
    EXPECT_EQ(std::minmax(rule->x, rule->x2), std::minmax(610, 810));  // cells 6 and 7
  EXPECT_GT(std::min(rules[2]->y, rules[2]->y2), std::max(rules[1]->y, rules[1]->y2))
      << "the two bars of \"=\" lie apart";
  // The current x still advances by the eight cells it replaced (8 × 100).
  EXPECT_FLOAT_EQ(r.renderer->X(), 800.0f);
}

TEST(JoinedLines, OffWithoutTheSwitch) {
  Render r;
  r.Run("---");
  // Without m_bLines each dash is drawn as its own character.
  EXPECT_EQ(r.texts().size(), 3u);
}

// Starting from position 1, the prescan reads L, n2, bin 4 and H (duplex 3). It stops at the form
// feed and then restores position 1.
TEST(Lookahead, PrescanReadsDeviceCommandsAndRestoresThePosition) {
  Render r;
  r.Run("");
  std::string path = r.dir.file("pre.dok", "AB" + Esc("oL") + Esc("n2") + Esc("\x19") +
                                               Bytes({4, 0}) + Esc("oH") + "\f" + Esc("oP"));
  ASSERT_TRUE(r.p.m_fileIn.OpenRead(path, false));
  r.p.m_fileIn.Seek(1);
  tiskalo::PrescanDeviceCommands(r.p);
  EXPECT_EQ(r.p.m_fileIn.Position(), 1);
  EXPECT_EQ(r.p.m_nOrientation, 2);  // the P after the form feed is not read
  EXPECT_EQ(r.p.m_nCopies, 2);
  EXPECT_EQ(r.p.m_nBin, 4);
  EXPECT_EQ(r.p.m_nDuplex, 3);
}

TEST(Lookahead, InBandBlocks) {
  Render r;
  r.Run("");
  struct Case {
    std::string bytes;
    int result;
    std::string text;
    int resolution;
    std::int64_t position;
  };
  // The position ends just past the terminator. "logo.bmp,300\"" is 13 bytes, and the number after
  // the comma sets the resolution. A block starting with '/' returns 1 and is stored in
  // m_strInBand with two leading spaces. A NUL also ends a block. An unclosed block keeps 259
  // characters and stops at position 260.
  const Case cases[] = {
      {"logo.bmp,300\"A", 0, "logo.bmp", 300, 13},
      {"logo.bmp\"A", 0, "logo.bmp", 200, 9},
      {"/SEL'prn' /S\"A", 1, "  /SEL'prn' /S", 200, 13},
      {std::string("pic.png") + '\0' + "A", 0, "pic.png", 200, 8},
      {std::string(1000, 'x'), 0, std::string(259, 'x'), 200, 260},  // never closed
  };
  for (const auto& c : cases) {
    std::string path = r.dir.file("block.dok", c.bytes);
    ASSERT_TRUE(r.p.m_fileIn.OpenRead(path, false));
    r.p.m_strInBand.clear();
    std::string text;
    int resolution = 200;
    EXPECT_EQ(tiskalo::ReadInBandBlock(r.p, text, &resolution), c.result);
    EXPECT_EQ(c.result ? r.p.m_strInBand : text, c.text);
    EXPECT_EQ(resolution, c.resolution);
    EXPECT_EQ(r.p.m_fileIn.Position(), c.position);
  }
}

// An in-band switch block met during the run is kept in m_strInBand, and the text around it still
// prints.
TEST(Lookahead, InBandSwitchBlockInsideTheFileIsKeptForAfterIt) {
  Render r;
  r.Run("A" + Esc("\"/PDF\"") + "B");
  EXPECT_EQ(r.p.m_strInBand, "  /PDF");
  EXPECT_EQ(r.pages()[0].allText(), "AB");
}

TEST(Lookahead, LongestLineChoosesTheCharacterWidth) {
  Render r;
  r.Run("");
  struct Case {
    std::string bytes;
    int width120;
  };
  // Each case pairs a file with the expected width setting; short lines give 0. Wherever the read
  // starts, the file is left at position 0.
  const Case cases[] = {
      {std::string(136, 'x') + "\r\n" + std::string(20, 'y'), 7},
      {std::string(80, 'x') + "\r\n", 0},
      {Esc("E") + std::string(81, 'x') + "\n", 0},  // the escape sequence counts as nothing
      {std::string(100, 'x'), 9},
  };
  for (const auto& c : cases) {
    std::string path = r.dir.file("wide.dok", c.bytes);
    ASSERT_TRUE(r.p.m_fileIn.OpenRead(path, false));
    r.p.m_fileIn.Seek(5);
    tiskalo::MeasureLongestLine(r.p, 8000);
    EXPECT_EQ(r.p.m_nCharWidth120, c.width120);
    EXPECT_EQ(r.p.m_fileIn.Position(), 0);
  }
}

TEST(PageSetup, TextWidthFollowsThePrintableWidth) {
  struct Case {
    int paperTenthsMm, leftMargin, fit;
    float textWidth, scale;
  };
  // The 7.5 inch case gives 7500 - 10 = 7490 and a scale of 7490 / 8000. A 5 inch page falls below
  // 6000, so it uses 8000 - 1010 × 8000 / 6000 ≈ 6653. A scale of 0 means "expect text width /
  // 8000". A fit of 90 gives 7200.
  const Case cases[] = {
      {2159, 0, 0, 8000.0f, 1.0f},                  // 8.5 inch
      {1905, 0, 0, 7490.0f, 7490.0f / 8000.0f},     // 7.5 inch: 7500 - 10
      {1270, 0, 0, 8000.0f - 1010.0f * 8000.0f / 6000.0f, 0},  // 5 inch: below 6000
      {2159, 1000, 0, 7490.0f, 7490.0f / 8000.0f},  // a left margin of 1 inch
      {2159, 0, 90, 7200.0f, 0.9f},
  };
  for (const auto& c : cases) {
    auto profile = tiskalo::test::LetterAt1000();
    profile.paperWidth = c.paperTenthsMm;
    Render r(profile);
    r.p.m_nLeftMargin = c.leftMargin;
    r.p.m_nFitPercent = c.fit;
    r.Run("A");
    EXPECT_NEAR(r.p.m_fTextWidth, c.textWidth, 0.5f);
    EXPECT_NEAR(r.p.m_fScale, c.scale == 0 ? c.textWidth / 8000.0f : c.scale, 1e-4f);
    // The first character starts at the left margin plus half a character width plus 10.
    EXPECT_EQ(r.texts()[0]->x, c.leftMargin + static_cast<int>(r.p.m_fCharWidth / 2) + 10);
  }
}
