// decoder_test.cpp - every command of the printer language through the one
// decoder and an output that writes down the events it gets.
#include "tiskalo/engine/escp/decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using tiskalo::CPrinting;
namespace escp = tiskalo::escp;

// The ways the outputs take part in the reading: the printer reads a page
// again for a drawing command on a pending page; the PDF keeps a CR LF after
// a form feed on an empty page; the RTF overprints after BS, keeps the CR LF
// after a form feed and writes SOH as text.
enum class Kind { Any, Printer, Pdf, Rtf };

// Writes each event to log as a short text, in order, and imitates only the output behaviours the
// decoder asks about, chosen by Kind: page restarts, the CR LF after FF and overprinting.
class Recorder : public escp::Output {
 public:
  Recorder(CPrinting& job, Kind kind) : job_(job), kind_(kind) {}
  std::string log;

  // 1000 units per inch make ESC SP 12 give a gap of exactly 100.
  int UnitsPerInch() const override { return 1000; }
  // Only the Printer kind, and only on its first call, acts as a pending page. A character logs
  // "page" and goes on; a drawing command logs "page again", seeks the input to 0 and answers
  // Reread, so decoding starts over with no page pending, and ESC ( B 1 0 "ab" gives page again,
  // barcode a, char b.
  escp::Go NeedPage(bool text) override {
    if (kind_ != Kind::Printer || !pending_) return escp::Go::On;
    pending_ = false;
    Add(text ? "page" : "page again");
    if (text) return escp::Go::On;
    job_.m_fileIn.Seek(0);
    return escp::Go::Reread;
  }
  void Ignored(int code) override { Add("ignored " + std::to_string(code)); }
  // The byte is logged as it is, so printed control bytes show raw.
  void Character(std::uint8_t b) override { Add(std::string("char ") + static_cast<char>(b)); }
  void Rule(std::uint8_t ch, int count, bool atEnd) override {
    Add(std::string("rule ") + static_cast<char>(ch) + std::to_string(count) + (atEnd ? " end" : ""));
  }
  void Underline(bool on) override { Add(on ? "underline on" : "underline off"); }
  void StrikeOut(bool on) override { Add(on ? "strike on" : "strike off"); }
  void Modes(unsigned changed, bool valid) override {
    Add("modes " + std::to_string(changed) + (valid ? "" : " bad"));
  }
  void ScoreLines(int line, bool off) override {
    Add("score " + std::to_string(line) + (off ? " off" : ""));
  }
  void FaceChanged() override { Add("face " + job_.m_szFont); }
  void LineSpacing(int num, int den) override { Add(Pair("spacing", num, den)); }
  void Colour(int index) override { Add("colour " + std::to_string(index)); }
  void Reset() override { Add("reset"); }
  void Backspace() override { Add("bs"); }
  // Only the Rtf kind overprints after BS.
  bool Overprints() const override { return kind_ == Kind::Rtf; }
  void OverprintEnd() override { Add("overprint end"); }
  void HorizontalTab() override { Add("ht"); }
  void CarriageReturn(bool atEnd) override { Add(atEnd ? "cr end" : "cr"); }
  void LineFeed() override { Add("lf"); }
  void VerticalTab() override { Add("vt"); }
  // The Pdf kind takes the CR LF after a form feed only when the page is not empty, the Rtf kind
  // never takes it, and every other kind always does.
  bool FormFeedTakesCrLf() override { return kind_ == Kind::Pdf ? !pdfPageEmpty : kind_ != Kind::Rtf; }
  void FormFeed() override { Add("ff"); }
  void MoveTo(int n) override { Add("to " + std::to_string(n)); }
  void MoveBy(int n) override { Add("by " + std::to_string(n)); }
  void SkipColumns(int n) override { Add("columns " + std::to_string(n)); }
  void SkipLines(int n) override { Add("lines " + std::to_string(n)); }
  void FineFeed(int num, int den) override { Add(Pair("feed", num, den)); }
  void ReverseFeed(int n) override { Add("reverse " + std::to_string(n)); }
  void VerticalPosition(int m) override { Add("down " + std::to_string(m)); }
  void LeftMargin(int n) override { Add("left " + std::to_string(n)); }
  void PerforationSkip(int n) override { Add("skip " + std::to_string(n)); }
  void HorizontalTabs(const std::vector<int>& s) override { Add("htabs" + List(s)); }
  void VerticalTabs(const std::vector<int>& s) override { Add("vtabs" + List(s)); }
  void TabIncrement(int m, int n) override { Add(Pair("increment", m, n)); }
  void Picture(const std::string& file, int res) override {
    Add("picture " + file + " " + std::to_string(res));
  }
  void BitImageStart() override { Add("image start"); }
  void DrawBitImage(const escp::BitImage& image) override {
    // Counts inked pixels over the whole bitmap, which is one column wide even for no columns; the
    // log reads like "image 2x8 60/60 2".
    int dots = 0;  // inked
    for (int r = 0; r < image.dots.height; ++r)
      for (int c = 0; c < image.dots.width; ++c) dots += image.dots.pixelIsBlack(c, r);
    Add("image " + std::to_string(image.columns) + "x" + std::to_string(image.dots.height) + " " +
        std::to_string(image.hdpi) + "/" + std::to_string(image.vdpi) + " " + std::to_string(dots));
  }
  void Barcode(const std::string& data) override { Add("barcode " + data); }
  void PaperSource(int n) override { Add("bin " + std::to_string(n)); }
  void Copies(int c) override { Add("copies " + std::to_string(c)); }
  void Proportional(bool on) override { Add(on ? "proportional on" : "proportional off"); }
  void MoveUnit(bool fine) override { Add(fine ? "unit fine" : "unit plain"); }
  // Never rewinds, so each log ends with "end" and Decode returns after one pass.
  bool EndOfInput() override {
    Add("end");
    return false;
  }

  // Set by the fixture before decoding and read only by the Pdf kind.
  bool pdfPageEmpty = false;

 private:
  // Separators go only between events, so an empty log stays empty and whole strings can be
  // compared.
  void Add(const std::string& e) { log += (log.empty() ? "" : "; ") + e; }
  static std::string Pair(const char* what, int a, int b) {
    return std::string(what) + " " + std::to_string(a) + "/" + std::to_string(b);
  }
  // Each value gets a leading space, so stops 8 and 16 log as "htabs 8 16".
  static std::string List(const std::vector<int>& s) {
    std::string out;
    for (int v : s) out += " " + std::to_string(v);
    return out;
  }
  CPrinting& job_;
  Kind kind_;
  // True until the first NeedPage call, which the Printer kind treats as the start of the page.
  bool pending_ = true;
};

// One case: the bytes to decode, the expected events, the kind where one is needed, and a check of
// the job context after decoding, skipped when null.
struct Row {
  const char* name;
  std::string input;
  std::string events;  // "end" is added
  Kind kind = Kind::Any;
  std::function<void(const CPrinting&)> check = nullptr;
};

std::string Esc(std::string s) { return "\x1b" + s; }
// Builds a string from byte values, so NUL and bytes above 127 can be part of the input.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

class DecoderTable : public ::testing::Test {
 protected:
  // Writes the row's input to a file, opens it as the job's input and decodes it with a fresh
  // Recorder; every row expects Decode to return true, since no case stops the job.
  std::string Decode(const Row& row, CPrinting& job, Kind kind, bool pdfEmpty = false) {
    const std::string path = dir_ + "/in.prn";
    std::ofstream(path, std::ios::binary) << row.input;
    EXPECT_TRUE(job.m_fileIn.OpenRead(path, false));
    Recorder out(job, kind);
    out.pdfPageEmpty = pdfEmpty;
    EXPECT_TRUE(escp::Decode(job, out));
    job.m_fileIn.Close();
    return out.log;
  }
  // Each test gets its own directory, removed afterwards; the process id in dir_ keeps parallel
  // runs apart.
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_ = ::testing::TempDir() + "/escp-" + std::to_string(getpid());
};

// Each command with its parameters, cut off at the end of the file, out of
// range and unknown: the same events and job context whatever the output.
TEST_F(DecoderTable, CommandsGiveTheSameEventsOnEveryOutput) {
  const std::vector<Row> rows = {
      {"text", "ab", "char a; char b"},
      {"printed control codes", B({2, 7, 16, 17, 19, 21, 26}),
       "char \x02; char \x07; char \x10; char \x11; char \x13; char \x15; char \x1a"},
      {"NUL and SOH", B({0, 1}), "ignored 0; ignored 1"},
      {"CR LF is one line end, a CR after LF adds nothing", "a\r\n\rb", "char a; lf; char b"},
      {"CR CR is one CR", "a\r\rb", "char a; cr; char b"},
      {"CR at the end", "a\r", "char a; cr end"},
      {"BS HT VT", "\b\t\v", "bs; ht; vt"},
      {"FF takes the CR LF after it", "\f\r\na", "ff; char a"},
      {"FF without CR LF", "\f\ra", "ff; cr; char a"},
      {"SO DC4 SI DC2", "\x0e\x14\x0f\x12", "modes 1; modes 1; modes 1; modes 1",
       Kind::Any, [](const CPrinting& j) { EXPECT_EQ(j.m_bCondensed, 0); EXPECT_EQ(j.m_nDoubleWidth, 0); }},
      {"DC4 without SO", "\x14", ""},
      {"ESC SO, SI, DC2", Esc("\x0e") + Esc("\x0f") + Esc("\x12"), "modes 1; modes 1; modes 1"},
      {"ESC at the end", "\x1b", ""},
      {"unknown commands read no parameters", Esc("#") + Esc("Q") + Esc("~") + Esc("\x7f") + "a",
       "char a"},
      {"ESC EM", Esc("\x19") + B({255, 0}) + Esc("\x19") + B({2, 0}), "bin 255; bin 2"},
      {"ESC EM cut off", Esc("\x19") + B({2}), ""},
      {"ESC SP", Esc(" ") + B({12}), "modes 64", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_nCharGap, 100); }},
      {"ESC !", Esc("!") + B({0xFD}), "underline on; modes 128", Kind::Any,
       [](const CPrinting& j) {
         // 0xFD has every bit but bit 1 set.
         EXPECT_EQ(j.m_nPitch, 12);
         EXPECT_EQ(j.m_bCondensed, 1);
         EXPECT_EQ(j.m_bBold, 1);
         EXPECT_EQ(j.m_nDoubleWidth, 1);
         EXPECT_EQ(j.m_bItalic, 1);
         EXPECT_EQ(j.m_bUnderline, 1);
       }},
      {"ESC ! cut off", Esc("!"), ""},
      {"ESC \" picture", Esc("\"logo.png,300\"") + "a", "picture logo.png 300; char a"},
      {"ESC \" switch block", Esc("\"/S\"") + "a", "char a", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_strInBand, "  /S"); }},
      {"ESC $ and ESC \\ (signed)", Esc("$") + B({44, 1}) + Esc("\\") + B({0xFE, 0xFF}),
       "to 300; by -2"},
      {"ESC $ cut off", Esc("$") + B({44}), ""},
      {"one ignored parameter", Esc("%") + "x" + Esc("I") + "x" + Esc("t") + "xa", "char a"},
      {"foreign sequences", Esc("&l1O") + Esc("(s3B") + Esc("(1X") + "a", "char a"},
      {"foreign sequence of 9 bytes at most", Esc("&") + "123456789a", "char a"},
      {"bit image", Esc("K") + B({2, 0, 0x81, 0}), "image start; image 2x8 60/60 2"},
      {"bit image of 24 pins", Esc("*") + B({39, 1, 0, 0, 0, 1}), "image start; image 1x24 180/180 1"},
      {"bit image of no columns", Esc("L") + B({0, 0}) + "a", "image start; char a"},
      {"bit image width above 31 is cut", Esc("Y") + B({1, 32, 0x80}), "image start; image 1x8 120/60 1"},
      {"bit image of an unknown mode", Esc("*") + B({9, 1, 0}) + "a", "ignored 1; ignored 0; char a"},
      {"bit image cut off", Esc("Z") + B({5}), "image start"},
      {"ESC + 0 ESC 3 ESC A", Esc("+") + B({0}) + Esc("+") + B({36}) + Esc("3") + B({36}) + Esc("A") + B({12}),
       "spacing 36/360; spacing 36/180; spacing 12/60"},
      {"ESC 0 1 2", Esc("0") + Esc("1") + Esc("2"), "spacing 1/8; spacing 7/72; spacing 1/6"},
      {"ESC - 1, 0, out of range", Esc("-1") + Esc("-") + B({0}) + Esc("-") + B({7}),
       "underline on; modes 16; underline off; modes 16; modes 16 bad"},
      {"ESC 4 5", Esc("4") + Esc("5"), "modes 8; modes 8", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_bItalic, 0); }},
      {"ESC @", Esc("E") + Esc("R") + B({3}) + Esc("@"),
       "modes 4; underline off; strike off; reset", Kind::Any, [](const CPrinting& j) {
         // ESC E set bold and ESC R 3 a national set; ESC @ clears both and restores pitch 10.
         EXPECT_EQ(j.m_bBold, 0);
         EXPECT_EQ(j.m_nNationalSet, 0);
         EXPECT_EQ(j.m_nPitch, 10);
       }},
      {"ESC @ keeps sets 99 and 100", Esc("R") + B({100}) + Esc("@"),
       "underline off; strike off; reset", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_nNationalSet, 100); }},
      {"ESC B and ESC D lists", Esc("B") + B({3, 5, 0}) + Esc("D") + B({8, 16, 0}) + "a",
       "vtabs 3 5; htabs 8 16; char a"},
      {"ESC D cut off", Esc("D") + B({8}), "htabs 8"},
      {"ESC C", Esc("C") + B({66}) + Esc("C") + B({0, 11}) + "a", "char a"},
      {"ESC E G F H", Esc("E") + Esc("F") + Esc("G") + Esc("H"), "modes 4; modes 4; modes 4; modes 4"},
      {"ESC J", Esc("J") + B({36}), "feed 36/180"},
      {"ESC J cut off", Esc("J"), ""},
      {"ESC M P g", Esc("M") + Esc("g"), "modes 1; modes 1", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_nPitch, 15); }},
      {"ESC N O", Esc("N") + B({3}) + Esc("O"), "skip 3; skip -1"},
      {"ESC R 9 is set 10", Esc("R") + B({9}), "", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_nNationalSet, 10); }},
      {"ESC S T", Esc("S1") + Esc("S") + B({0}) + Esc("S") + B({5}) + Esc("T"),
       "modes 32; modes 32; modes 32 bad; modes 32"},
      {"ESC W w", Esc("W1") + Esc("w") + B({1}) + Esc("W") + B({9}), "modes 1; modes 1; modes 1 bad",
       Kind::Any, [](const CPrinting& j) {
         // The final ESC W 9 is out of range and leaves the width that ESC W 1 set.
         EXPECT_EQ(j.m_nDoubleWidth, 1);
         EXPECT_EQ(j.m_bDoubleHeight, 1);
       }},
      {"ESC X clamps the size", Esc("X") + B({10, 0xFF, 0xFF}), "modes 2", Kind::Any,
       [](const CPrinting& j) {
         // m 10 gives 360 / 10 = 36, and 0xFFFF is limited to the largest size.
         EXPECT_EQ(j.m_nPitch, -escp::kMaxEscXSize);
         EXPECT_EQ(j.m_nEscXPitch, 36);
       }},
      {"ESC X with a small pitch", Esc("X") + B({4, 20, 0}), "modes 2", Kind::Any,
       [](const CPrinting& j) {
         // m 4 is below 5, so no pitch is stored.
         EXPECT_EQ(j.m_nPitch, -20);
         EXPECT_EQ(j.m_nEscXPitch, 0);
       }},
      {"ESC X cut off", Esc("X") + B({10, 20}), ""},
      {"ESC e", Esc("e") + B({0, 4}) + Esc("e") + B({1, 3}), "increment 0/4; increment 1/3"},
      {"ESC e of another m reads no n", Esc("e") + B({2}) + "a", "char a"},
      {"ESC f", Esc("f") + B({0, 4}) + Esc("f") + B({1, 2}), "columns 4; lines 2"},
      {"ESC f of another m reads no n", Esc("f") + B({7}) + "a", "char a"},
      {"ESC j", Esc("j") + B({18}), "reverse 18"},
      {"ESC k", Esc("k") + B({'1'}) + Esc("k") + B({17}), "face Lucida Console"},
      {"ESC l n o", Esc("l") + B({5}) + Esc("n") + B({'3'}) + Esc("oL") + Esc("oV"),
       "left 5; copies 51", Kind::Any, [](const CPrinting& j) {
         // ESC o L stored orientation 2 and ESC o V duplex 2; "copies 51" shows the ESC n byte
         // reaching the output unconverted.
         EXPECT_EQ(j.m_nOrientation, 2);
         EXPECT_EQ(j.m_nDuplex, 2);
       }},
      {"ESC p x", Esc("p1") + Esc("p0") + Esc("x") + B({0}) + Esc("x1"),
       "proportional on; proportional off; unit plain; unit fine"},
      {"ESC r", Esc("r3") + Esc("r") + B({6}) + Esc("r7") + Esc("r") + B({0}),
       "colour 3; colour 6; colour 0; colour 0"},
      {"ESC z", Esc("z") + B({9}), "modes 1", Kind::Any,
       [](const CPrinting& j) { EXPECT_EQ(j.m_nCharWidth120, 9); }},
      {"ESC ( B barcode", Esc("(B") + B({3, 0}) + "abc" + "d", "barcode abc; char d"},
      {"ESC ( B cut off in its data", Esc("(B") + B({5, 0}) + "ab", "barcode ab"},
      {"ESC ( V", Esc("(V") + B({2, 0, 104, 1}), "down 360"},
      {"ESC ( V cut off", Esc("(V") + B({2, 0, 104}), ""},
      {"ESC ( - underline, then both off", Esc("(-") + B({3, 0, 1, 1, 1}) + Esc("(-") + B({3, 0, 1, 2, '0'}),
       "underline on; score 1; strike on; underline off; strike off; score 2 off"},
      {"ESC ( - cut off", Esc("(-") + B({3, 0, 1, 1}), ""},
      {"ESC ( P", Esc("(P1"), "", Kind::Any, [](const CPrinting& j) { EXPECT_EQ(j.m_bAbsFromEdge, 1); }},
      {"ESC ( unknown", Esc("(Z") + "a", "char a"},
      {"rules", "--x==\n-", "rule -2; char x; rule =2; lf; char -"},
      {"a rule at the end", "---", "rule -3 end"},
  };
  // Each row runs on a plain recorder and on the Pdf kind, each time with a fresh job so no mode
  // carries over between rows.
  for (const Row& row : rows) {
    for (Kind kind : {Kind::Any, Kind::Pdf}) {
      SCOPED_TRACE(row.name);
      CPrinting job;
      // Turns on the rule handling of "-" and "=" runs.
      job.m_bLines = 1;
      // Both kinds must give the same log; with pdfPageEmpty false the Pdf kind takes the CR LF
      // after FF like any other.
      EXPECT_EQ(Decode(row, job, kind), row.events.empty() ? "end" : row.events + "; end");
      if (row.check) row.check(job);
    }
  }
}

// Where an output takes part in the reading, as its own part of the work says.
TEST_F(DecoderTable, OutputsDifferOnlyWhereTheyAsk) {
  const std::vector<Row> rows = {
      {"printer: a drawing command on a pending page reads the page again", Esc("(B") + B({1, 0}) + "ab",
       "page again; barcode a; char b", Kind::Printer},
      {"printer: a character begins the page", "a" + Esc("K") + B({1, 0, 0}), "page; char a; image start; image 1x8 60/60 0",
       Kind::Printer},
      {"pdf: FF on an empty page leaves the CR LF", "\f\r\na", "ff; lf; char a", Kind::Pdf},
      {"rtf: FF leaves the CR LF", "\f\r\na", "ff; lf; char a", Kind::Rtf},
      {"rtf: BS overprints the next character", "a\bb\b\nc", "char a; bs; char b; overprint end; bs; overprint end; lf; char c",
       Kind::Rtf},
      {"rtf: SOH after BS goes into the box", "a\b\x01", "char a; bs; ignored 1; overprint end", Kind::Rtf},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPrinting job;
    // pdfPageEmpty is true here so the Pdf row keeps the CR LF after FF; the other kinds do not
    // read it.
    EXPECT_EQ(Decode(row, job, row.kind, true), row.events + "; end");
  }
}

}  // namespace
