// calc_test.cpp - the calculator: arithmetic, errors, memory, tape, and the
// screen routine driven by scripted keys.
#include <gtest/gtest.h>

#include "zolt/core/output/calc.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"

namespace zolt::core {
namespace {

namespace con = platform::console;

// Lets a key string spell Enter as '\n' (13) and Backspace as '#' (8). Every other character goes
// in as its unsigned byte, so bytes above 127 stay positive. Returns the display after the last
// key.
std::string run(CalcEngine& e, std::string_view keys) {
  for (char k : keys) e.press(k == '\n' ? 13 : k == '#' ? 8 : static_cast<unsigned char>(k));
  return e.display();
}

TEST(CalcEngine, KeySequences) {
  const struct {
    const char* keys;
    const char* display;
  } cases[] = {
      {"", "0"},
      {"12+30\n", "42"},
      {"12/0\n", "Error"},
      {"10/4\n", "2.5"},
      {"1/3\n", "0.3333"},
      {"2*3+4\n", "10"},        // the pending operation is computed at the next operator
      {"5-8\n", "-3"},
      {"..5+.5\n", "1"},          // the decimal point only once
      {"1234567890123", "123456789012"},  // at most 12 characters
      {"999999999999+1\n", "Error"},      // beyond twelve digits
      {"999999999999*10\n", "Error"},
      {"5*-", "5"},              // a second operator only replaces the first
      {"7N", "-7"},
      {"7NN", "7"},
      {"12/0\n3+4\n", "7"},     // a new number after an error
      {"5+5\n*3\n", "30"},      // the result goes on
      {"8#", "0"},
      {"9+#2\n", "2"},          // Backspace drops the pending operation
  };
  // Each row gets a fresh engine, so no memory, tape or error carries over. For example, "2*3+4"
  // computes 6 at the '+' and then 6+4 on Enter.
  for (const auto& c : cases) {
    CalcEngine e;
    EXPECT_EQ(run(e, c.keys), c.display) << c.keys;
  }
}

TEST(CalcEngine, TapeOfAComputation) {
  CalcEngine e;
  run(e, "12/0\n");
  // After an error the tape ends in stars where a result would stand. Every line is 13 characters
  // wide, right-aligned, and the first operand is never written.
  const std::vector<std::string> want = {"          / 0", "-------------", "*************"};
  EXPECT_EQ(std::vector<std::string>(e.tape().begin(), e.tape().end()), want);

  CalcEngine f;
  run(f, "2+3*4\n");
  // The '*' closes 2+3, so its intermediate 5 is written before "* 4" and the final 20.
  const std::vector<std::string> tape = {"          + 3", "            5", "          * 4", "-------------",
                                         "           20"};
  EXPECT_EQ(std::vector<std::string>(f.tape().begin(), f.tape().end()), tape);
}

TEST(CalcEngine, TapeKeepsTenAndSwitchesOff) {
  CalcEngine e;
  // These Backspaces and the three lines of 1+1 overfill the tape, so it keeps kCalcTapeSize lines
  // with the newest last.
  for (int i = 0; i < 8; ++i) run(e, "#");
  run(e, "1+1\n");
  EXPECT_EQ(e.tape().size(), kCalcTapeSize);
  EXPECT_EQ(e.tape().back(), "            2");
  // 'T' clears the tape and switches it off, so the next 1+1 writes nothing. 't' switches it back
  // on, and a computation again writes its three lines.
  run(e, "T");
  EXPECT_TRUE(e.tape().empty());
  run(e, "1+1\n");
  EXPECT_TRUE(e.tape().empty());
  run(e, "t1+1\n");
  EXPECT_EQ(e.tape().size(), 3u);
}

TEST(CalcEngine, Memory) {
  CalcEngine e;
  // 'S' stores 25. 'R' replaces the typed 3 with 25. 'E' swaps the display's 4 with memory, so the
  // next 'R' gives 4. 'C' empties memory.
  run(e, "25S");
  EXPECT_TRUE(e.hasMemory());
  EXPECT_EQ(run(e, "3R"), "25");
  EXPECT_EQ(run(e, "4E"), "25");
  EXPECT_EQ(run(e, "R"), "4");
  run(e, "C");
  EXPECT_FALSE(e.hasMemory());
  EXPECT_EQ(e.press('x'), CalcEngine::Outcome::Unknown);
}

class CalcScreenTest : public ::testing::Test {
 protected:
  // Clears CX, CY and every other variable left by an earlier test.
  void SetUp() override { platform::variables().clear(); }
  con::TestKit kit;
};

TEST_F(CalcScreenTest, DivisionByZeroShowsErrorAndSettingsComeBack) {
  setVar("CX", platform::Value::number(5));
  setVar("CY", platform::Value::number(30));
  // Rows 0 and 24 are filled, so the final comparison also covers the box's edges and the status
  // row.
  kit.screen().write(0, 0, std::string(80, 'x'), 0x07);
  kit.screen().write(24, 0, std::string(80, 'y'), 0x07);
  const std::string before = kit.screen().saveAll();
  // Starting from inexact with 2 decimals makes both checks meaningful: exact with 4 while CALC is
  // open, and 2 again after it closes.
  platform::runtimeSettings().exact = false;
  platform::runtimeSettings().decimals = 2;
  // The keys and checks are only queued here. They run inside CALC's key loop, and failures are
  // gathered in kit.report().
  kit.type("12/0").keys("Enter");
  kit.check("error shown", [](const con::Screen& s) {
    std::string row = s.rowText(6);
    return row.find("Error") != std::string::npos ? std::string() : "row 6: " + row;
  });
  kit.check("tape above", [](const con::Screen& s) {
    std::string row = s.rowText(4);
    return row.find("*************") != std::string::npos ? std::string() : "row 4: " + row;
  });
  kit.check("exact on while open", [](const con::Screen&) {
    return platform::runtimeSettings().exact && platform::runtimeSettings().decimals == 4 ? std::string()
                                                                                           : std::string("settings");
  });
  kit.keys("Esc");
  CALC();
  for (const auto& f : kit.report()) ADD_FAILURE() << f;
  EXPECT_EQ(kit.screen().saveAll(), before) << "the screen comes back";
  EXPECT_FALSE(platform::runtimeSettings().exact) << "the caller's exact setting comes back";
  EXPECT_EQ(platform::runtimeSettings().decimals, 2);
  // 1700 Hz is the last tone sounded.
  EXPECT_EQ(kit.tones().tones().back().hz, 1700);
}

TEST_F(CalcScreenTest, MovesWithinTheScreenAndStopsAtColumn63) {
  setVar("CX", platform::Value::number(12));
  setVar("CY", platform::Value::number(62));
  // Column 62 allows one step right to 63, so the extra Rights do nothing and Left brings it back
  // to 62. The row stays 12 after Down. 'q' is an unknown key.
  kit.keys("Right Right Right Down Left").key('q').keys("Esc");
  CALC();
  EXPECT_EQ(var("CY").num(), 62);
  EXPECT_EQ(var("CX").num(), 12);
  EXPECT_EQ(kit.tones().tones().back().hz, 700) << "an unknown key sounds 700 Hz";
}

}  // namespace
}  // namespace zolt::core
