// interpreter_test.cpp - print-file bytes to the operations drawn on the printer.
#include <gtest/gtest.h>

#include "tiskalo/engine/render/tests/render_harness.h"
#include "tiskalo/platform/png_writer.h"

using tiskalo::test::Render;
namespace tp = tiskalo::platform;

namespace {

// A drawn text reduced to its bytes and position; the defaulted equality lets whole expected lists
// be compared with EXPECT_EQ.
struct At {
  std::string text;
  int x, y;
  bool operator==(const At&) const = default;
};

// Lets gtest print a mismatching At as text and coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const At& a) {
  return os << "{\"" << a.text << "\", " << a.x << ", " << a.y << "}";
}

// The texts of one page, the first by default, in the order they were drawn.
std::vector<At> TextsOf(const Render& r, std::size_t page = 0) {
  std::vector<At> out;
  for (const auto* op : r.texts(page)) out.push_back({op->text, op->x, op->y});
  return out;
}

// Esc prepends byte 27. Bytes builds strings that hold NUL and values above 127, such as 0x88,
// which a string literal would end at or make awkward.
std::string Esc(const std::string& rest) { return "\x1b" + rest; }
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// One case of the position table; expected must list every text of the first page in drawing
// order.
struct PositionCase {
  const char* name;
  std::string bytes;
  std::vector<At> expected;  // texts of the first page
};

// 10 cpi: cells of 100, a glyph drawn centred at cell + 50 + 10; lines 166.67.
const PositionCase kPositions[] = {
    {"plain text", "AB", {{"A", 60, 0}, {"B", 160, 0}}},
    {"CR LF", "A\r\nB", {{"A", 60, 0}, {"B", 60, -166}}},
    {"CR returns to the left edge", "AB\rC", {{"A", 60, 0}, {"B", 160, 0}, {"C", 60, 0}}},
    {"BS steps back one cell", "A\bB", {{"A", 60, 0}, {"B", 60, 0}}},
    {"NUL and SOH are ignored", Bytes({'A', 0, 1, 'B'}), {{"A", 60, 0}, {"B", 160, 0}}},
    {"codes 2 to 7 print as blanks", Bytes({'A', 2, 7, 'B'}), {{"A", 60, 0}, {"B", 360, 0}}},
    {"codes 16, 17, 19 and 21 to 26 print as blanks",
     Bytes({'A', 16, 17, 19, 21, 22, 23, 24, 25, 26, 'B'}), {{"A", 60, 0}, {"B", 1060, 0}}},
    {"ESC SO, ESC SI and ESC DC2 act as SO, SI and DC2",
     Esc("\x0e") + "A\n" + Esc("\x0f") + "B" + Esc("\x12") + "C",
     {{"A", 110, 0}, {"B", 39, -166}, {"C", 118, -166}}},
    {"ESC ( 1 skips a PCL command", Esc("(1") + "2X" + "A", {{"A", 60, 0}}},
    {"HT to the default stops (1/100 of the text width)", "A\tB", {{"A", 60, 0}, {"B", 220, 0}}},
    {"ESC D sets stops in cells", Esc("D") + Bytes({5, 10, 0}) + "\tA\tB",
     {{"A", 560, 0}, {"B", 1060, 0}}},
    {"ESC D keeps the defaults after the list", Esc("D") + Bytes({2, 0}) + "ABC\tD",
     {{"A", 60, 0}, {"B", 160, 0}, {"C", 260, 0}, {"D", 380, 0}}},
    {"HT without a stop to the right stays", Esc("e") + Bytes({0, 0}) + "A\tB",
     {{"A", 60, 0}, {"B", 160, 0}}},
    {"ESC e 0 n: stops every n cells", Esc("e") + Bytes({0, 4}) + "A\tB", {{"A", 60, 0}, {"B", 460, 0}}},
    {"ESC B and VT", Esc("B") + Bytes({3, 6, 0}) + "A\vB\vC",
     {{"A", 60, 0}, {"B", 60, -333}, {"C", 60, -833}}},
    {"VT without stops is a line feed", "A\vB", {{"A", 60, 0}, {"B", 60, -166}}},
    {"ESC e 1 n: vertical stops every n-1 lines", Esc("e") + Bytes({1, 3}) + "A\vB",
     {{"A", 60, 0}, {"B", 60, -333}}},
    {"ESC SP adds a gap after each character", Esc(" ") + Bytes({12}) + "AB",
     {{"A", 60, 0}, {"B", 260, 0}}},
    {"ESC $ absolute position in 1/60 inch", Esc("$") + Bytes({60, 0}) + "A", {{"A", 1060, 0}}},
    {"ESC \\ relative move in 1/120 inch", "AB" + Esc("\\") + Bytes({0x88, 0xFF}) + "C",
     {{"A", 60, 0}, {"B", 160, 0}, {"C", -740, 0}}},
    {"ESC x 1 makes relative moves 1/180 inch", Esc("x1") + Esc("\\") + Bytes({180, 0}) + "A",
     {{"A", 1000, 0}}},
    {"ESC 0: 1/8 inch", Esc("0") + "A\nB", {{"A", 60, 0}, {"B", 60, -125}}},
    {"ESC 1: 7/72 inch", Esc("1") + "A\nB", {{"A", 60, 0}, {"B", 60, -97}}},
    {"ESC 2: 1/6 inch", Esc("0") + Esc("2") + "A\nB", {{"A", 60, 0}, {"B", 60, -166}}},
    {"ESC 3 n: n/180 inch", Esc("3") + Bytes({36}) + "A\nB", {{"A", 60, 0}, {"B", 60, -200}}},
    {"ESC 3 above 180 needs no division by zero", Esc("3") + Bytes({250}) + "A\nB",
     {{"A", 60, 0}, {"B", 60, -1388}}},
    {"ESC 3 0 is ignored", Esc("3") + Bytes({0}) + "A\nB", {{"A", 60, 0}, {"B", 60, -166}}},
    {"ESC A n: n/60 inch", Esc("A") + Bytes({12}) + "A\nB", {{"A", 60, 0}, {"B", 60, -200}}},
    {"ESC A above 60 needs no division by zero", Esc("A") + Bytes({90}) + "A\nB",
     {{"A", 60, 0}, {"B", 60, -1500}}},
    {"ESC + n: n/360 inch", Esc("+") + Bytes({72}) + "A\nB", {{"A", 60, 0}, {"B", 60, -200}}},
    {"ESC J n: n/180 inch down, x kept", "A" + Esc("J") + Bytes({36}) + "B",
     {{"A", 60, 0}, {"B", 160, -200}}},
    {"ESC j n: n/216 inch up", "\n\n" + Esc("j") + Bytes({36}) + "A", {{"A", 60, -166}}},
    {"ESC f 0 n: n cells right", Esc("f") + Bytes({0, 3}) + "A", {{"A", 360, 0}}},
    {"ESC f 1 n: n lines down", Esc("f") + Bytes({1, 2}) + "A", {{"A", 60, -333}}},
    {"ESC l n: left edge in cells", Esc("l") + Bytes({5}) + "\rA\nB", {{"A", 560, 0}, {"B", 560, -166}}},
    {"ESC ( V: vertical position in 1/360 inch", Esc("(V") + Bytes({2, 0, 0x68, 0x01}) + "A",
     {{"A", 60, -1000}}},
    {"ESC C n: the page length is ignored", Esc("C") + Bytes({66}) + "A", {{"A", 60, 0}}},
    {"ESC C 0 n reads one more byte", Esc("C") + Bytes({0, 11}) + "A", {{"A", 60, 0}}},
    {"ESC with one ignored parameter",
     Esc("%A") + Esc("/B") + Esc("IC") + Esc("UD") + Esc("aE") + Esc("iF") + Esc("mG") + Esc("sH") +
         Esc("tI") + "A",
     {{"A", 60, 0}}},
    {"ESC & skips a PCL command", Esc("&l1O") + "A", {{"A", 60, 0}}},
    {"ESC & reads at most nine bytes", Esc("&abcdefghi") + "A", {{"A", 60, 0}}},
    {"ESC ( s skips a PCL command", Esc("(s10H") + "A", {{"A", 60, 0}}},
    {"ESC without an entry is ignored", Esc("#") + Esc("{") + Esc("\x7f") + "A", {{"A", 60, 0}}},
    {"ESC M: 12 cpi, shifted down 20", Esc("M") + "AB", {{"A", 51, -20}, {"B", 134, -20}}},
    {"ESC g: 15 cpi, shifted down 30", Esc("g") + "AB", {{"A", 43, -30}, {"B", 109, -30}}},
    {"ESC P: back to 10 cpi", Esc("g") + Esc("P") + "AB", {{"A", 60, 0}, {"B", 160, 0}}},
    {"ESC z n: width n/120 inch", Esc("z") + Bytes({15}) + "AB", {{"A", 72, 0}, {"B", 197, 0}}},
    {"SI: condensed 17 cpi", "\x0f" "AB", {{"A", 39, 0}, {"B", 97, 0}}},
    {"DC2 ends condensed", "\x0f\x12" "AB", {{"A", 60, 0}, {"B", 160, 0}}},
    {"SO: double width until the line ends", "\x0e" "A\nB", {{"A", 110, 0}, {"B", 60, -166}}},
    {"DC4 ends SO", "\x0e\x14" "AB", {{"A", 60, 0}, {"B", 160, 0}}},
    {"ESC W 1 outlasts the line", Esc("W1") + "A\nB", {{"A", 110, 0}, {"B", 110, -166}}},
    {"ESC * 10 is no bit image: its bytes are text", Esc("*") + Bytes({10}) + "AB",
     {{"A", 60, 0}, {"B", 160, 0}}},
};

class Positions : public ::testing::TestWithParam<PositionCase> {};

// Every case must stay on one page; each text's x and y are then checked in order.
TEST_P(Positions, TextLandsWhereTheCommandsPutIt) {
  Render r;
  r.Run(GetParam().bytes);
  ASSERT_EQ(r.pages().size(), 1u);
  EXPECT_EQ(TextsOf(r), GetParam().expected);
}

// Test names come from the case names with each character that is not a letter or digit replaced
// by "_", so "CR LF" becomes CR_LF. The cast to unsigned char keeps std::isalnum defined for bytes
// above 127.
INSTANTIATE_TEST_SUITE_P(Interpreter, Positions, ::testing::ValuesIn(kPositions),
                         [](const auto& test) {
                           std::string name;
                           for (char c : std::string(test.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace

namespace {

// The check sees only the font of the last text, so a case tests the state after all its commands
// have run.
struct FontCase {
  const char* name;
  std::string bytes;
  std::function<bool(const tp::LogFont&)> check;  // on the font of the last text
};

// The plain 10 cpi font is 180 high, 88 wide and weight 400, with 700 for bold. Since ESC X with
// 20 half points gives 180, that is 9 per half point, which is why the clamped case expects 9
// times kMaxEscXSize. Double height is 324, 1.8 times 180.
const FontCase kFonts[] = {
    {"plain 10 cpi", "A", [](const tp::LogFont& f) { return f.height == 180 && f.width == 88 && f.weight == 400; }},
    {"ESC E bold", Esc("E") + "A", [](const tp::LogFont& f) { return f.weight == 700; }},
    {"ESC G bold", Esc("G") + "A", [](const tp::LogFont& f) { return f.weight == 700; }},
    {"ESC F ends bold", Esc("E") + Esc("F") + "A", [](const tp::LogFont& f) { return f.weight == 400; }},
    {"ESC H ends bold", Esc("G") + Esc("H") + "A", [](const tp::LogFont& f) { return f.weight == 400; }},
    {"ESC 4 italic", Esc("4") + "A", [](const tp::LogFont& f) { return f.italic; }},
    {"ESC 5 ends italic", Esc("4") + Esc("5") + "A", [](const tp::LogFont& f) { return !f.italic; }},
    {"ESC - 1 underline", Esc("-1") + "A", [](const tp::LogFont& f) { return f.underline; }},
    {"ESC - 0 ends underline", Esc("-") + Bytes({1}) + Esc("-") + Bytes({0}) + "A",
     [](const tp::LogFont& f) { return !f.underline; }},
    {"ESC - 5 leaves underline", Esc("-1") + Esc("-5") + "A", [](const tp::LogFont& f) { return f.underline; }},
    {"ESC ( - strike-through", Esc("(-") + Bytes({3, 0, 1, 2, 1}) + "A",
     [](const tp::LogFont& f) { return f.strikeOut && !f.underline; }},
    {"ESC ( - d2 0 clears both", Esc("-1") + Esc("(-") + Bytes({3, 0, 1, 2, '0'}) + "A",
     [](const tp::LogFont& f) { return !f.strikeOut && !f.underline; }},
    {"ESC w 1 double height", Esc("w1") + "A", [](const tp::LogFont& f) { return f.height == 324; }},
    {"ESC w 0 ends double height", Esc("w1") + Esc("w0") + "A", [](const tp::LogFont& f) { return f.height == 180; }},
    {"ESC S 1 subscript: half height", Esc("S1") + "A", [](const tp::LogFont& f) { return f.height == 90; }},
    {"ESC S 0 superscript: half height", Esc("S0") + "A", [](const tp::LogFont& f) { return f.height == 90; }},
    {"ESC T ends the script", Esc("S1") + Esc("T") + "A", [](const tp::LogFont& f) { return f.height == 180; }},
    {"ESC ! 0x29: 12 cpi, bold, double width", Esc("!") + Bytes({0x29}) + "A",
     [](const tp::LogFont& f) { return f.weight == 700 && f.height == 200 && f.width == 136; }},
    {"ESC ! 0xC4: condensed, italic, underline", Esc("!") + Bytes({0xC4}) + "A",
     [](const tp::LogFont& f) { return f.italic && f.underline && f.width == 48; }},
    {"ESC X: 20 half points", Esc("X") + Bytes({0, 20, 0}) + "A", [](const tp::LogFont& f) { return f.height == 180; }},
    {"ESC X: a huge size is clamped", Esc("X") + Bytes({0, 0xFF, 0xFF}) + "A",
     [](const tp::LogFont& f) { return f.height == 9 * tiskalo::kMaxEscXSize; }},
    {"ESC X 0 size keeps the font", Esc("E") + Esc("X") + Bytes({0, 0, 0}) + "A",
     [](const tp::LogFont& f) { return f.weight == 700 && f.height == 180; }},
    {"ESC z 15: height 240", Esc("z") + Bytes({15}) + "A", [](const tp::LogFont& f) { return f.height == 240 && f.width == 108; }},
    {"ESC k 5: Arial", Esc("k5") + "A", [](const tp::LogFont& f) { return f.face == "Arial"; }},
    {"ESC x 1: Courier New becomes Arial", Esc("x1") + "A", [](const tp::LogFont& f) { return f.face == "Arial"; }},
    {"ESC x 0: back to Courier New", Esc("k5") + Esc("x0") + "A", [](const tp::LogFont& f) { return f.face == "Courier New"; }},
    {"ESC @ resets the attributes", Esc("E") + Esc("4") + Esc("-1") + Esc("w1") + Esc("g") + Esc("@") + "A",
     [](const tp::LogFont& f) { return f.weight == 400 && !f.italic && !f.underline && f.height == 180 && f.width == 88; }},
};

class Fonts : public ::testing::TestWithParam<FontCase> {};

// The failure message prints the font's size, weight and face, since the predicate alone says only
// false.
TEST_P(Fonts, TextIsDrawnInTheCommandsFont) {
  Render r;
  r.Run(GetParam().bytes);
  ASSERT_EQ(r.pages().size(), 1u);
  const tp::LogFont& f = r.texts().back()->font;
  EXPECT_TRUE(GetParam().check(f)) << "height " << f.height << " width " << f.width << " weight "
                                   << f.weight << " face " << f.face;
}

INSTANTIATE_TEST_SUITE_P(Interpreter, Fonts, ::testing::ValuesIn(kFonts), [](const auto& test) {
  std::string name;
  for (char c : std::string(test.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace

// ESC R takes a byte value, and the texts show each set's mapping in turn. ESC @ leaves the
// national set alone: the caret after it still maps as in set 99, and m_nNationalSet is still 99.
TEST(Interpreter, NationalSetsAndEuro) {
  Render r;
  r.Run(Esc("R") + Bytes({2}) + "[" + Esc("R") + Bytes({9}) + "@" + Esc("R") + Bytes({99}) +
        "^" + Esc("@") + "^");
  auto t = r.texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->text, "\xC4");  // set 2: A umlaut
  EXPECT_EQ(t[0]->font.charset, 0);
  EXPECT_EQ(t[1]->text, "\xC9");  // ESC R 9 acts as set 10
  EXPECT_EQ(t[2]->text, "\xC8");  // set 99: C caron in Windows-1250
  EXPECT_EQ(t[2]->font.charset, 238);
  EXPECT_EQ(t[3]->text, "\xC8");  // ESC @ keeps set 99
  EXPECT_EQ(r.p.m_nNationalSet, 99);
}

// The middle byte is checked: it is drawn in charset 255, its height is the line pitch of 166 plus
// 24, and it sits at x 160, the same place as a plain second character.
TEST(Interpreter, BoxDrawingUsesTheOemFontWithLineHeight) {
  Render r;
  r.Run("\xDA\xC4\xBF");  // code page 852 box corners and line
  auto t = r.texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1]->font.charset, 255);
  EXPECT_EQ(t[1]->font.height, 166 + 24);
  EXPECT_EQ(t[1]->x, 160);
}

// ESC r accepts a digit character as well as a byte value: 1 draws blue, 5 red and 9 black. The
// form feed moves D to page two, where ESC r 6 draws it green.
TEST(Interpreter, TextColours) {
  Render r;
  r.Run(Esc("r1") + "A" + Esc("r") + Bytes({5}) + "B" + Esc("r9") + "C\f" + Esc("r6") + "D");
  auto t = r.texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->colour, (tp::Rgb{0, 0, 255}));
  EXPECT_EQ(t[1]->colour, (tp::Rgb{255, 0, 0}));
  EXPECT_EQ(t[2]->colour, (tp::Rgb{0, 0, 0}));
  EXPECT_EQ(r.texts(1)[0]->colour, (tp::Rgb{0, 255, 0}));
}

// After the commands run, m_nMoveUnit is 180. Proportional text is left aligned at the cell start,
// which puts B at 100 rather than 160, while C after ESC p 0 is centred again.
TEST(Interpreter, ProportionalSpacingAdvancesByTheGlyph) {
  Render r;
  r.Run(Esc("p1") + Esc("x0") + Esc("p1") + "AB" + Esc("p0") + "C");
  auto t = r.texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(r.p.m_nMoveUnit, 180);
  // Proportional on Arial (variable pitch): left aligned cells of 100.
  EXPECT_EQ(t[0]->align, tp::TextAlign::Left);
  EXPECT_EQ(t[1]->x, 100);
  EXPECT_EQ(t[2]->align, tp::TextAlign::Centre);
}

// The cases measure the unprintable margins. ESC $ 60 is an inch from the printable edge, x 1060,
// and after ESC ( P 1 it is an inch from the paper, 1000 - 500 + 60 = 560. ESC ( V 720 is 2
// inches, -2000, or -1000 from the paper. ESC ( P 0 restores the printable origin.
TEST(Interpreter, AbsolutePositionsFromThePaperEdge) {
  // Half an inch unprintable on the left, an inch at the top.
  auto profile = tiskalo::test::LetterAt1000();
  profile.paperWidth = 2286;
  profile.marginLeft = 127;
  profile.marginTop = 254;
  struct Case {
    std::string bytes;
    int x, y;
  };
  const Case cases[] = {
      {Esc("$") + Bytes({60, 0}) + "A", 1060, 0},
      {Esc("(P1") + Esc("$") + Bytes({60, 0}) + "A", 560, 0},
      {Esc("(V") + Bytes({2, 0, 0xD0, 0x02}) + "A", 60, -2000},
      {Esc("(P") + Bytes({1}) + Esc("(V") + Bytes({2, 0, 0xD0, 0x02}) + "A", 60, -1000},
      {Esc("(P1") + Esc("(P0") + Esc("$") + Bytes({60, 0}) + "A", 1060, 0},
  };
  for (const auto& c : cases) {
    Render r(profile);
    r.Run(c.bytes);
    ASSERT_EQ(r.texts().size(), 1u);
    EXPECT_EQ(r.texts()[0]->x, c.x);
    EXPECT_EQ(r.texts()[0]->y, c.y);
  }
}

// The black 4 by 2 picture is written as PNG into the test's folder and used both as a block and
// as the page background.
TEST(Interpreter, PictureBlocksAndTheBackgroundImage) {
  Render r;
  // A picture of 4 x 2 pixels: 20 x 10 thousandths of an inch at 200 dpi.
  std::vector<std::uint8_t> rgb(4 * 2 * 3, 0);
  const std::string logo = (r.dir.path / "logo.png").string();
  ASSERT_TRUE(tp::writePng(logo, 4, 2, rgb));
  // Block names hold no "/" (that makes a switch block): pictures are found
  // from the working folder.
  struct InFolder {
    // Restores the working folder in the destructor, so a failed ASSERT that returns early still
    // leaves the folder as it was.
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(old); }
  } in(r.dir.path);
  // The background is placed at 1000, 500 at 100 dpi, so 4 by 2 pixels cover 40 by 20 thousandths
  // of an inch.
  r.p.m_szWatermark = logo;
  r.p.m_nWatermarkX = 1000;
  r.p.m_nWatermarkY = 500;
  r.p.m_nWatermarkDpi = 100;
  // Page one gets text, a picture at the position after AB, and after the line feed a picture at
  // 400 dpi. The form feed starts page two, where a missing picture precedes D.
  r.Run("AB" + Esc("\"logo.png\"") + "C\n" + Esc("\"logo.png,400\"") + "\f" +
        Esc("\"missing.png\"") + "D");
  ASSERT_EQ(r.pages().size(), 2u);
  auto bitmaps = r.pages()[0].of(tp::RecordedOp::Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 3u);
  // The last two numbers are the extent, with the height negative because y grows upward. The
  // background sits at 1000 - 160 = 840 and 130 - 500 = -370.
  EXPECT_EQ((std::vector<int>{bitmaps[0]->x, bitmaps[0]->y, bitmaps[0]->x2, bitmaps[0]->y2}),
            (std::vector<int>{840, -370, 40, -20}));  // background: x - 160, 130 - y, 100 dpi
  EXPECT_EQ((std::vector<int>{bitmaps[1]->x, bitmaps[1]->y, bitmaps[1]->x2, bitmaps[1]->y2}),
            (std::vector<int>{200, 0, 20, -10}));  // at the position, 200 dpi
  EXPECT_EQ((std::vector<int>{bitmaps[2]->x, bitmaps[2]->y, bitmaps[2]->x2, bitmaps[2]->y2}),
            (std::vector<int>{0, -166, 10, -5}));  // ",400"
  // C is drawn at 260, the third cell, as though no picture came between B and C.
  EXPECT_EQ(r.texts()[2]->x, 260);  // a picture does not move the text
  // The second page has its background, a missing picture draws nothing.
  EXPECT_EQ(r.pages()[1].of(tp::RecordedOp::Kind::Bitmap).size(), 1u);
  EXPECT_EQ(r.pages()[1].allText(), "D");
}
