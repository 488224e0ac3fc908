// The byte rules of the print file, as positioned writes and the exact bytes
// they produce, and the routing switches of the console.
#include "zolt/core/platform/console/print_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zolt/core/platform/console/test_kit.h"

namespace zolt::platform::console {
namespace {

// One step of a report: a positioned write (say), line output (line), an eject.
struct Step {
  // Kind picks which console call the step makes; row and col matter only for Say.
  enum Kind { Say, Line, Eject } kind;
  int row = 0, col = 0;
  std::string text;
};
Step say(int r, int c, std::string t) { return {Step::Say, r, c, std::move(t)}; }
Step line(std::string t) { return {Step::Line, 0, 0, std::move(t)}; }
Step eject() { return {Step::Eject, 0, 0, {}}; }

// bytes holds only what the last step writes, so the earlier steps set the position that step
// starts from.
struct Case {
  const char* what;
  std::vector<Step> steps;
  std::string bytes;  // produced by the last step alone
};

// The printer never goes up a row. A lower row writes FF CR, which resets the position to 0, 0,
// then one CR LF per row down, so row 5 after row 7 writes five of them. A column left of the
// current one writes CR and then blanks from column 0. Negative positions clip to 0, 0, which is
// above row 1, hence FF CR.
const Case kCases[] = {
    {"at the start position nothing is moved", {say(0, 0, "A")}, "A"},
    {"blanks fill up to the column", {say(0, 0, "A"), say(0, 5, "B")}, "    B"},
    {"a column left of the current one writes CR", {say(0, 0, "ABCDEF"), say(0, 2, "C")}, "\r  C"},
    {"the current position writes nothing", {say(0, 0, "AB"), say(0, 2, "C")}, "C"},
    {"one CR LF per row down, column 0", {say(0, 3, "A"), say(2, 0, "D")}, "\r\n\r\nD"},
    {"row down and a column", {say(1, 10, "A"), say(3, 4, "D")}, "\r\n\r\n    D"},
    {"row 5 after row 7: FF CR and five CR LF",
     {say(7, 0, "X"), say(5, 3, "Y")}, "\f\r\r\n\r\n\r\n\r\n\r\n   Y"},
    {"row 0 after row 2: FF CR only", {say(2, 0, "X"), say(0, 1, "Y")}, "\f\r Y"},
    {"eject writes FF CR", {say(3, 3, "X"), eject()}, "\f\r"},
    {"after an eject the position is 0, 0", {say(3, 3, "X"), eject(), say(0, 0, "Z")}, "Z"},
    {"line output writes CR LF before its text", {say(0, 0, "X"), line("T")}, "\r\nT"},
    {"line output moves the row", {line("a"), line("b"), say(2, 0, "c")}, "\rc"},
    {"text is written as it is, control codes included", {say(0, 0, "\x1b" "E\xAC")}, "\x1b" "E\xAC"},
    {"control codes count as columns", {say(0, 0, "\x1b" "E"), say(0, 2, "a")}, "a"},
    {"negative positions are clipped", {say(1, 1, "a"), say(-3, -1, "b")}, "\f\rb"},
};

TEST(PrintFile, ByteRules) {
  for (const Case& c : kCases) {
    TestKit kit;
    Console& con = kit.console();
    // Both kinds of output go to the print file and none to the screen; openMemory keeps the bytes
    // where memory() can read them.
    con.routing().positionedToPrinter = true;
    con.routing().lineToPrinter = true;
    con.routing().screenOut = false;
    con.printFile().openMemory();
    std::size_t before = 0;
    for (const Step& s : c.steps) {
      // Taken before each step, so after the loop it marks where the last step's bytes begin.
      before = con.printFile().memory().size();
      if (s.kind == Step::Say) con.say(s.row, s.col, s.text);
      if (s.kind == Step::Line) con.lineOut(s.text);
      if (s.kind == Step::Eject) con.eject();
    }
    EXPECT_EQ(con.printFile().memory().substr(before), c.bytes) << c.what;
  }
}

// The file starts at 0, 0, so the positioned write to row 1 brings one CR LF. Line output goes to
// both the file and the screen, where it lands on the row after screen. With screenOut off, the !
// reaches only the file, right after both.
TEST(PrintFile, RoutingKeepsTheScreenApart) {
  TestKit kit;
  Console& c = kit.console();
  c.printFile().openMemory();
  c.say(0, 0, "screen");  // positioned output to the screen
  c.routing().positionedToPrinter = true;
  c.say(1, 0, "file");
  c.routing().positionedToPrinter = false;
  c.routing().lineToPrinter = true;
  c.lineOut("both");
  c.routing().screenOut = false;
  c.out("!");
  EXPECT_EQ(c.printFile().memory(), "\r\nfile\r\nboth!");
  EXPECT_EQ(kit.screen().rowText(0).substr(0, 6), "screen");
  EXPECT_EQ(kit.screen().rowText(1).substr(0, 4), "both");
}

// Installing the evaluator does not call it; controlString calls it once, and say writes the
// result as it is.
TEST(PrintFile, ControlStringsAreEvaluatedWhenWritten) {
  TestKit kit;
  Console& c = kit.console();
  std::string setting = "CHR(27)+'E'";
  int calls = 0;
  c.setControlEvaluator([&](std::string_view e) {
    ++calls;
    return e == setting ? std::string("\x1b" "E") : std::string();
  });
  EXPECT_EQ(calls, 0);
  c.routing().positionedToPrinter = true;
  c.printFile().openMemory();
  c.say(0, 0, c.controlString(setting));
  EXPECT_EQ(c.printFile().memory(), "\x1b" "E");
  EXPECT_EQ(calls, 1);
}

TEST(PrintFile, FileIsCreatedAnewAndFailuresAreReported) {
  auto dir = std::filesystem::temp_directory_path() / ("zolt-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "1734.dok").string();
  {
    std::ofstream old(path);
    old << "an older report that is longer";
  }
  PrintFile f;
  ASSERT_TRUE(f.open(path));
  f.moveTo(1, 2);
  f.write("x");
  f.eject();
  EXPECT_TRUE(f.close());
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // None of the older, longer text is left, so open starts the file anew. Moving to row 1, column
  // 2 writes CR LF and two blanks, and the eject writes FF CR.
  EXPECT_EQ(got.str(), "\r\n  x\f\r");
  // Opening in a directory that does not exist fails and leaves the file closed.
  EXPECT_FALSE(f.open((dir / "missing" / "1.dok").string()));
  EXPECT_FALSE(f.isOpen());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zolt::platform::console
