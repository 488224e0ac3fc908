// Hidden password entry: echo, corrections, Enter, Esc and the key after the last.
#include "zolt/core/platform/forms/hidden.h"

#include <gtest/gtest.h>

#include "zolt/core/platform/console/test_kit.h"

namespace zolt::platform::forms {
namespace {

// One scripted case: (typed, text) pairs, the expected password or nullopt, and whether every
// queued key should be read.
struct Case {
  const char* what;
  std::vector<std::pair<bool, const char*>> script;  // true: typed text, false: key names
  std::optional<std::string> result;
  bool scriptDone;
};

TEST(HiddenEntry, KeysToPassword) {
  // readHidden returns ten characters padded with blanks. A blank or F2 leaves one blank position.
  // After the tenth character entry ends without Enter, so Esc and z stay unread and the result is
  // not dropped.
  const Case cases[] = {
      {"Enter after three", {{true, "abc"}, {false, "Enter"}}, "abc       ", true},
      {"Backspace goes back", {{true, "abc"}, {false, "Backspace"}, {true, "d"}, {false, "Enter"}}, "abd       ", true},
      {"Left as Backspace", {{true, "ab"}, {false, "Left"}, {true, "x"}, {false, "Enter"}}, "ax        ", true},
      {"Backspace first leaves a blank", {{false, "Backspace"}, {true, "x"}, {false, "Enter"}}, " x        ", true},
      {"blank and F2 skip a position", {{true, "a b"}, {false, "F2"}, {true, "c"}, {false, "Enter"}}, "a b c     ",
       true},
      {"Esc gives nothing", {{true, "ab"}, {false, "Esc"}}, std::nullopt, true},
      {"ten then one more key", {{true, "0123456789"}, {false, "Esc"}, {true, "z"}}, "0123456789", false},
  };
  for (const Case& c : cases) {
    console::TestKit kit;
    // The ternary is used only for its side effect of queueing text or keys.
    for (const auto& [typed, text] : c.script) typed ? kit.type(text) : kit.keys(text);
    const auto r = readHidden(kit.console(), 12, 22);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(kit.scriptDone(), c.scriptDone) << c.what;
  }
}

TEST(HiddenEntry, EchoesStarsAfterTheColumnAndRestoresTheCursor) {
  console::TestKit kit;
  // The stars start one column past 22: 23 blanks, then one star per typed character. The cursor
  // is hidden while typing and visible again after Enter.
  kit.type("pw")
      .expectRow(12, "                       **")
      .check("cursor hidden",
             [](const console::Screen& s) { return s.cursorVisible() ? "cursor visible" : ""; })
      .keys("Enter");
  ASSERT_EQ(readHidden(kit.console(), 12, 22), "pw        ");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_TRUE(kit.screen().cursorVisible());
}

}  // namespace
}  // namespace zolt::platform::forms
