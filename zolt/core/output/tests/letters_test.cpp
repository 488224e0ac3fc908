// letters_test.cpp - national-letter conversions over all 256 bytes, receipt
// modes, whole print files and the RTF form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "zolt/core/output/letters.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"

namespace zolt::core {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// The ten letters in the four forms: 852, 7-bit, Windows-1250, plain.
struct Letter {
  unsigned char cp852, seven, win, plain;
};
// The plain column holds "C" twice and "c" twice, so a conversion to plain letters cannot be
// undone.
constexpr Letter kLetters[] = {
    {0xE6, '[', 0x8A, 'S'}, {0xD1, '\\', 0xD0, 'D'}, {0xAC, '^', 0xC8, 'C'}, {0x8F, ']', 0xC6, 'C'},
    {0xA6, '@', 0x8E, 'Z'}, {0xE7, '{', 0x9A, 's'}, {0xD0, '|', 0xF0, 'd'}, {0x9F, '~', 0xE8, 'c'},
    {0x86, '}', 0xE6, 'c'}, {0xA7, '`', 0x9E, 'z'},
};
enum Form { k852, k7, kWin, kPlain };
// Picks one column of a Letter by form.
unsigned char form(const Letter& l, Form f) { return f == k852 ? l.cp852 : f == k7 ? l.seven : f == kWin ? l.win : l.plain; }

std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += char(b);
  return s;
}

// Every byte mapped once from one form to another; all other bytes kept.
std::string expected(const std::string& in, Form from, Form to) {
  // The source columns used here (852 and 7-bit) hold ten distinct bytes each, so no map entry
  // overwrites another.
  std::map<unsigned char, unsigned char> m;
  for (const Letter& l : kLetters) m[form(l, from)] = form(l, to);
  std::string out;
  // A byte found in the source column is swapped, any other kept: from k7 to k852, "[" becomes
  // 0xE6 while "A" stays.
  for (unsigned char b : in) out += char(m.count(b) ? m[b] : b);
  return out;
}

// Each test runs in its own temporary folder as the working folder, with the variables cleared,
// and goes back to the earlier folder on teardown.
class LettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::variables().clear();
    // The process id in the name keeps test processes running at once out of each other's folders.
    dir_ = fs::temp_directory_path() / ("zolt-letters-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, previous_;
};

TEST_F(LettersTest, ScreenTextsFrom7BitOverAllBytes) {
  setVarText("EKR_CP", "852");
  EXPECT_EQ(EKR_CZS(allBytes()), expected(allBytes(), k7, k852));
  EXPECT_EQ(EKR_CZS("KRU{KA"), t852("KRUšKA")) << "\"{\" is the small letter";
  EXPECT_EQ(EKR_CZS("~"), t852("č"));
  // With the second argument true the text comes back unchanged.
  EXPECT_EQ(EKR_CZS("KRU{KA", true), "KRU{KA") << "receipt print routines get their text unchanged";
  // A memo comes back as text, converted; a number passes through as a number.
  Value memo = EKR_CZS(Value::memo("a{b"));
  EXPECT_TRUE(memo.isText());
  EXPECT_EQ(memo.text(), t852("ašb"));
  Value n = EKR_CZS(Value::number(12.5));
  EXPECT_TRUE(n.isNumber());
  EXPECT_EQ(n.num(), 12.5);
}

// M_MAL_CP picks the receipt form: "852" and "852X" turn 7-bit into 852, "czs" makes both plain,
// "437", empty and blanks turn 852 into 7-bit, "win" turns both into Windows-1250, any other mode
// keeps every byte.
TEST_F(LettersTest, ReceiptTextsByPrinterForm) {
  const std::string all = allBytes();
  const struct {
    const char* mode;
    std::string want;
  } cases[] = {
      {"852", expected(all, k7, k852)},
      {"852X", expected(all, k7, k852)},
      {"czs", expected(expected(all, k7, kPlain), k852, kPlain)},
      {"437", expected(all, k852, k7)},
      {"", expected(all, k852, k7)},
      {"  ", expected(all, k852, k7)},
      {"win", expected(expected(all, k852, kWin), k7, kWin)},
      {"XYZ", all},
  };
  for (const auto& c : cases) {
    setVarText("M_MAL_CP", c.mode);
    EXPECT_EQ(CZS(all), c.want) << "mode \"" << c.mode << "\"";
  }
  // Upper-case "WIN" works too, and a letter in either form lands on one Windows byte: "Đ" and
  // "\\" both give 0xD0, "đ" and "|" 0xF0.
  setVarText("M_MAL_CP", "WIN");
  EXPECT_EQ(CZS(t852("Đ\\đ|")), "\xD0\xD0\xF0\xF0");
}

TEST_F(LettersTest, PoleDisplayNamesArePlainUpperCase) {
  // The 7-bit letters become plain after upper-casing, so "{" gives a lower-case "s" in an
  // upper-case name.
  EXPECT_EQ(CRO_ZN("kru{ka"), "KRUsKA");
  EXPECT_EQ(CRO_ZN("[\\^]@{|~}`"), "SDCCZsdccz");
  EXPECT_EQ(CRO_ZN(t852("čaj")), t852("ČAJ")) << "code page 852 letters stay, in upper case";
}

TEST_F(LettersTest, PrintFileTwinIsWrittenByteForByte) {
  // Larger than one 15,000-byte piece, every byte value many times.
  std::string text;
  while (text.size() < 40000) text += allBytes();
  put("17.dok", text);
  setVarText("NAZIV", "17.dok");
  setVarText("NAZIV852", "17.852");
  // CONVERT_U_437 writes the NAZIV852 file as the 852 print file turned into 7-bit; 40,000 bytes
  // span three pieces, so piece boundaries are crossed.
  ASSERT_TRUE(CONVERT_U_437());
  EXPECT_EQ(get("17.852"), expected(text, k852, k7));
  EXPECT_EQ(get("17.dok"), text) << "the print file itself stays";

  const struct {
    const char* mode;
    std::string want;
  } modes[] = {
      {" ", expected(text, k852, k7)},
      {"c", expected(text, k852, kPlain)},
      {"8", text},
  };
  // POZ_BR picks CONVERT_U_852's target: a blank gives 7-bit, "c" plain letters, "8" the bytes
  // unchanged.
  for (const auto& m : modes) {
    setVarText("POZ_BR", m.mode);
    ASSERT_TRUE(CONVERT_U_852());
    EXPECT_EQ(get("17.852"), m.want) << "mode \"" << m.mode << "\"";
  }

  setVarText("NAZIV", "missing.dok");
  // A missing print file makes the conversion report failure.
  EXPECT_FALSE(CONVERT_U_437());
}

TEST_F(LettersTest, RtfFormOfAPrintFile) {
  // The RTF head declares Windows-1250, so "Š" comes out as 0x8A, "---" as three 0x96 bytes while
  // "x-y" stays, CR LF as "\\par", <S>...<P> as the heading font on and off, the form feed as a
  // "*page*" line, and the trailing 0x1A is dropped.
  put("5.dok", t852("Šal --- x-y\r\n<S>NASLOV<P>\fkraj\x1A"));
  setVarText("NAZIV", "5.dok");
  setVarText("NAZIV852", "5.852");
  setVarText("POZ_BR", "w");
  ASSERT_TRUE(CONVERT_U_852());
  const std::string rtf = get("5.852");
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset238 Monospac821 BT;}"
      "{\\f1\\fmodern\\fprq1\\fcharset0 Oratorij10 BT;}}\r\n{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
      "\\viewkind4\\uc1\\pard\\cf1\\lang1050\\f0\\fs20\r\n";
  EXPECT_EQ(rtf, head +
                     "\x8A" "al \x96\x96\x96 x-y\\par\r\n\\f0\\b\\i\\fs28NASLOV\\f0\\b0\\i0\\fs20"
                     "\\par\r\n*page*\r\n\\parkraj}");
}

// CONV_MAL rewrites the M_PRN file in place; only upper-case "C" is the plain mode, so "CZS" and
// "c" leave it unchanged.
TEST_F(LettersTest, ReceiptFileRewrittenInPlace) {
  const std::string text = allBytes();
  const struct {
    const char* mode;
    std::string want;
  } cases[] = {
      {"WINDOWS", expected(text, k852, kWin)},
      {"C", expected(text, k852, kPlain)},
      {"437", expected(text, k852, k7)},
      {"CZS", text},  // only "C" is the plain mode here
      {"c", text},
  };
  for (const auto& c : cases) {
    // Written again each round, since the previous round converted it in place.
    put("racun.txt", text);
    setVarText("M_PRN", "racun.txt");
    setVarText("M_MAL_CP", c.mode);
    ASSERT_TRUE(CONV_MAL());
    EXPECT_EQ(get("racun.txt"), c.want) << "mode \"" << c.mode << "\"";
  }
}

}  // namespace
}  // namespace zolt::core
