// pole_test.cpp - pole display bytes against the recording serial port, big
// digits from the demo's screen images, and the small utilities.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zolt/core/output/pole.h"
#include "zolt/core/output/utilities.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace dates = platform::dates;
namespace tb = platform::tables;

// Routes the pole display to a recording serial port on COM2; M_BRISI and M_PORUKA hold
// expressions that evaluate to the clear byte 12 and the idle message.
class PoleTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    ASSERT_TRUE(port.open("COM2"));
    setPoleDisplayPort(&port);
    setVarText("M_BRISI", "CHR(12)");
    setVarText("M_PORUKA", "'DOBRO DOSLI'");
    setVarText("FIRMA", "JADRAN TRGOVINA");
  }
  void TearDown() override {
    // Detached before teardown so the display no longer refers to this member port once the
    // fixture is destroyed.
    setPoleDisplayPort(nullptr);
    DemoTest::TearDown();
  }
  platform::os::RecordingSerialPort port;
};

TEST_F(PoleTest, ExactBytesOfAnItemATotalAndIdle) {
  // An item line is 40 columns: the name upper-cased with 7-bit letters made plain and cut to 20
  // ("KRUsKA JABUKA ZELENA"), "CIJENA:", the price right-aligned in 10, then " kn".
  PRIK_DISP("kru{ka jabuka zelena velika", 12.5);
  EXPECT_EQ(port.written(), "\x0C" "KRUsKA JABUKA ZELENACIJENA:     12.50 kn");
  // A fresh, reopened port so written() holds only the next call's bytes.
  port = platform::os::RecordingSerialPort();
  ASSERT_TRUE(port.open("COM2"));
  PRIK2_DISP("UKUPNO", 1234.5);
  // A total line: the name padded to 20, eight blanks, the amount left-aligned in 10, then "kn"; 6
  // + 14 + 8 + 10 + 2 = 40.
  EXPECT_EQ(port.written(), "\x0C" "UKUPNO" + std::string(14, ' ') + std::string(8, ' ') + "1234.50   kn");
  port = platform::os::RecordingSerialPort();
  ASSERT_TRUE(port.open("COM2"));
  DISP_ISK();
  EXPECT_EQ(port.written(), "\x0C" "DOBRO DOSLI");
}

TEST_F(PoleTest, DisplayTextsAreFortyCharacters) {
  EXPECT_EQ(poleItemText("a", 0.5), "A                   CIJENA:      0.50 kn");
  EXPECT_EQ(poleItemText("", 999999.99).size(), 40u);
  // The price rounds at its decimal value, half away from zero.
  const std::pair<double, std::string_view> prices[] = {
      {2.675, "     2.68"}, {1.005, "     1.01"}, {0.125, "     0.13"}, {0.004, "     0.00"}, {12.5, "    12.50"}};
  for (const auto& [amount, shown] : prices)
    EXPECT_EQ(poleItemText("a", amount), "A                   CIJENA: " + std::string(shown) + " kn") << amount;
  EXPECT_EQ(poleTotalText("UKUPNO", 2.675), "UKUPNO" + std::string(22, ' ') + "2.68      kn");
  setVarText("FIRMA", "Velkora d.o.o.");
  // With this FIRMA the name is left as typed and the label reads "IZNOS:".
  EXPECT_EQ(poleItemText("kru{ka", 3), "kru{ka              IZNOS:       3.00 kn") << "the name as it is";
}

TEST_F(PoleTest, AClosedPortSwallowsTheText) {
  port.close();
  PRIK_DISP("x", 1);
  setPoleDisplayPort(nullptr);
  // With no port set, the idle message is dropped too.
  DISP_ISK();
  EXPECT_EQ(port.written(), "");
}

TEST_F(PoleTest, BigDigitsFromTheScreenImages) {
  setVarText("MEMVAR", "MEM");
  // The row is filled with "x" first, so the checks can see which columns the drawing clears.
  kit().screen().write(10, 0, std::string(80, 'x'), 0x07);
  VEL_BROJK(-12.5, 10, 0);
  // "-12.50": minus 0-2, "1" 4-5, "2" 7-10, "." 12, "5" 14-17, "0" 19-22.
  auto cells = [this](int r, int from, int n) {
    std::string bytes;
    // Cells hold code-page bytes; utf8() turns them into the block characters compared below.
    for (int k = from; k < from + n; ++k) bytes += char(kit().screen().cell(r, k).ch);
    return utf8(bytes);
  };
  EXPECT_EQ(cells(10, 0, 23), "    ▀█ ▀▀▀█   █▀▀▀ █▀▀█");
  EXPECT_EQ(cells(11, 0, 23), "▀▀▀  █ █▀▀▀   ▀▀▀█ █  █");
  EXPECT_EQ(cells(12, 0, 23), "     █ █▄▄▄ ▄ ▄▄▄█ █▄▄█");
  EXPECT_EQ(cells(10, 23, 19), std::string(19, ' ')) << "the 42 columns are cleared";
  EXPECT_EQ(cells(10, 42, 38), std::string(38, 'x')) << "columns beyond them untouched";
  EXPECT_TRUE(errors_.empty());
}

// The screen images are read once for a state of their folder: drawn again,
// the digits cost no read of the image files; an image removed (or another
// put in its place) is seen at the next drawing.
TEST_F(PoleTest, BigDigitImagesReadOnceForTheFolderAsItStands) {
  setVarText("MEMVAR", "MEM");
  // Reads the Linux per-process count of read calls (syscr); reading /proc/self/io itself costs
  // reads, so two back-to-back calls measure that cost and it is subtracted below.
  const auto readCalls = [] {
    std::ifstream in("/proc/self/io");
    for (std::string name; in >> name;) {
      long v = 0;
      in >> v;
      if (name == "syscr:") return v;
    }
    return -1L;
  };
  auto row = [this](int r) {
    std::string bytes;
    for (int k = 0; k < 6; ++k) bytes += char(kit().screen().cell(r, k).ch);
    return utf8(bytes);
  };
  // The first drawing loads the images; a second drawing of the same amount must make no further
  // reads.
  VEL_BROJK(1.11, 10, 0);
  const std::string one = row(10);
  EXPECT_NE(trim(one), "");
  const long calibrate = readCalls();
  const long overhead = readCalls() - calibrate;
  const long before = readCalls();
  VEL_BROJK(1.11, 10, 0);
  EXPECT_EQ(readCalls() - before - overhead, 0) << "no image file read again";
  EXPECT_EQ(row(10), one);
  // Matched case-insensitively, since the file may be stored in either case; once it is removed,
  // the next drawing leaves the row of 1.11 blank.
  for (const auto& e : std::filesystem::directory_iterator("MEM"))
    if (upper(e.path().filename().string()) == "JEDAN.MEM") std::filesystem::remove(e.path());
  VEL_BROJK(1.11, 10, 0);
  EXPECT_EQ(row(10), std::string(6, ' ')) << "the image gone is not drawn from memory";
  EXPECT_TRUE(errors_.empty());
}

// Amounts the big-digit picture cannot hold come out as plain digits, never
// as the point alone; amounts it holds stay in big digits.
TEST_F(PoleTest, AmountsPastTheBigDigitsAreWrittenInFull) {
  setVarText("MEMVAR", "MEM");
  // Reads columns 44 to 79, where the amounts are drawn below.
  auto row = [this](int r) {
    std::string bytes;
    for (int k = 44; k < 80; ++k) bytes += char(kit().screen().cell(r, k).ch);
    return trim(utf8(bytes));
  };
  const struct {
    double amount;
    const char* middle;
  } cases[] = {{100000.00, "100,000.00"}, {123456.78, "123,456.78"}, {999999999999.99, "999,999,999,999.99"},
               {-12345.5, "-12,345.50"}};
  for (const auto& k : cases) {
    // Only row 0 is filled, so an empty top row shows the drawing clears it when it falls back to
    // plain digits.
    kit().screen().write(0, 44, std::string(36, 'x'), 0x07);
    VEL_BROJK(k.amount, 0, 44);
    EXPECT_EQ(row(0), "") << k.amount;
    EXPECT_EQ(row(1), k.middle) << k.amount;
    EXPECT_EQ(row(2), "") << k.amount;
  }
  VEL_BROJK(99999.99, 0, 44);
  EXPECT_EQ(row(0), "█▀▀█ █▀▀█ █▀▀█ █▀▀█ █▀▀█   █▀▀█ █▀▀█")
      << "the largest amount the picture holds stays in big digits";
  EXPECT_TRUE(errors_.empty());
}

TEST(Utilities, LastDayOfMonth) {
  for (int day : {1, 14, 28}) {
    // February's last day follows the leap year: 28 in 2023, 29 in 2024; an empty date 0 stays 0.
    EXPECT_EQ(FT_LDAY(dates::fromYmd(2023, 2, day)), dates::fromYmd(2023, 2, 28));
    EXPECT_EQ(FT_LDAY(dates::fromYmd(2024, 2, day)), dates::fromYmd(2024, 2, 29));
  }
  EXPECT_EQ(FT_LDAY(dates::fromYmd(2024, 12, 3)), dates::fromYmd(2024, 12, 31));
  EXPECT_EQ(FT_LDAY(dates::fromYmd(2024, 4, 30)), dates::fromYmd(2024, 4, 30));
  EXPECT_EQ(FT_LDAY(0), 0);
  EXPECT_EQ(NUMDISKF(), 2);
}

TEST_F(PoleTest, FolderListingIntoATable) {
  std::ofstream("7.DOK") << "abc";
  std::ofstream("8.dok") << "abcdef";
  std::ofstream("9.txt") << "x";
  // An empty mask returns 1 and a mask matching nothing returns 2; on success 0, with the table
  // and its index written.
  EXPECT_EQ(FT_DIR2DB(""), 1);
  EXPECT_EQ(FT_DIR2DB("*.xyz"), 2);
  ASSERT_EQ(FT_DIR2DB("*.dok", "popis", "popis"), 0);
  EXPECT_TRUE(std::filesystem::exists("popis.ntx"));
  tb::WorkAreas s;
  ASSERT_TRUE(s.use("popis.dbf").isOk());
  tb::WorkArea& a = s.current();
  // "*.dok" matches "7.DOK" and "8.dok" but not "9.txt", so the match ignores case; records come
  // in name order with sizes in bytes.
  ASSERT_EQ(a.recordCount(), 2u);
  (void)a.goTop();
  EXPECT_EQ(trim(a.get("NAME").text()), "7.DOK");
  EXPECT_EQ(a.get("SIZE").num(), 3);
  EXPECT_EQ(a.get("DATE").day(), dates::today());
  (void)a.skip(1);
  EXPECT_EQ(trim(a.get("NAME").text()), "8.dok");
  EXPECT_EQ(a.get("TIME").text().size(), 8u);
}

}  // namespace
}  // namespace zolt::core::testing
