// The key-code scheme and the key names of test scripts.
#include "zolt/core/platform/console/keys.h"

#include <gtest/gtest.h>

namespace zolt::platform::console::keys {
namespace {

// Plain F2 to F10 are -(n - 1), and each modifier shifts that block by ten: Shift -(n + 9), Ctrl
// -(n + 19), Alt -(n + 29), so Ctrl+F10 is -29. Plain F1 is 28 instead, F11 and F12 have their own
// run from -40 to -47, and n outside 1 to 12 gives 0.
TEST(Keys, FunctionKeyCodes) {
  struct Row { int n; unsigned mods; int code; };
  const Row rows[] = {
      {1, kPlain, 28},  {2, kPlain, -1},  {10, kPlain, -9},  {11, kPlain, -40}, {12, kPlain, -41},
      {1, kShift, -10}, {10, kShift, -19}, {11, kShift, -42}, {12, kShift, -43},
      {1, kCtrl, -20},  {10, kCtrl, -29},  {11, kCtrl, -44},  {12, kCtrl, -45},
      {1, kAlt, -30},   {10, kAlt, -39},   {11, kAlt, -46},   {12, kAlt, -47},
      {0, kPlain, 0},   {13, kPlain, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(functionKey(r.n, r.mods), r.code) << "F" << r.n << " mods " << r.mods;
}

// Names match in either case and accept synonyms such as Esc and Escape; an unknown modifier, F13,
// a word naming no key and the empty string all give 0.
TEST(Keys, NamesParseToCodes) {
  struct Row { const char* name; int code; };
  const Row rows[] = {
      {"F2", -1},          {"Ctrl+F2", -21},  {"Alt+S", 287},     {"alt+s", 287},   {"Shift+F3", -12},
      {"Enter", 13},       {"Esc", 27},       {"Escape", 27},     {"Up", 5},        {"PgDn", 3},
      {"Ctrl+PgUp", 31},   {"Ins", 22},       {"Del", 7},         {"Tab", 9},       {"Shift+Tab", 271},
      {"Backspace", 8},    {"Space", 32},     {"Ctrl+L", 12},     {"Alt+L", 294},   {"Ctrl+Q", 17},
      {"A", 'A'},          {"+", '+'},        {"Home", 1},        {"Ctrl+End", 23}, {"Alt+F12", -47},
      {"Hyper+A", 0},      {"F13", 0},        {"Nonsense", 0},    {"", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(parseName(r.name), r.code) << r.name;
}

TEST(Keys, NamesRoundTrip) {
  for (const char* name : {"F1", "Shift+F5", "Ctrl+F11", "Alt+F2", "Alt+S", "Ctrl+PgUp", "Shift+Tab", "Enter"})
    EXPECT_EQ(nameOf(parseName(name)), name);
}

}  // namespace
}  // namespace zolt::platform::console::keys
