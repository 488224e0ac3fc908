// The text editor: wrapping, typing, saving and leaving, the key hook codes
// and hot keys bound while it runs.
#include "zolt/core/platform/forms/text_editor.h"

#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/forms/form.h"

namespace zolt::platform::forms {
namespace {

namespace k = console::keys;
using console::TestKit;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { setInsertMode(true); }
  void TearDown() override { setInsertMode(false); }
  TestKit kit;
};

TEST_F(EditorTest, WrapsAtBlanksAndCutsLongWords) {
  kit.expectRow(1, " alpha beta")  // the blank after a word that fills the line ends it
      .expectRow(2, " gamma")
      .expectRow(3, " ABCDEFGHIJ")
      .expectRow(4, " KL")
      .expectRow(5, " kraj")
      .keys("Esc");
  TextEditor ed(kit.console(), 1, 1, 8, 10, "alpha beta gamma ABCDEFGHIJKL\r\nkraj");
  const EditorResult r = ed.run();
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.exitKey, k::kEsc);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(EditorTest, TypingAndSavingKeepsHardLineEndsOnly) {
  kit.type("ab").keys("Enter").type("cd").keys("Up End").type("X").keys("Ctrl+PgDn Backspace Ctrl+W");
  TextEditor ed(kit.console(), 0, 0, 5, 20, "");
  const EditorResult r = ed.run();
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "abX\r\nc");
  EXPECT_EQ(r.exitKey, k::kCtrlW);

  // A wrapped paragraph comes back without any line end put in by the wrap.
  TestKit kit2;
  kit2.keys("Ctrl+PgDn").type(" more words").keys("Ctrl+W");
  TextEditor wrap(kit2.console(), 0, 0, 5, 9, "one two three");
  EXPECT_EQ(wrap.run().text, "one two three more words");
}

TEST_F(EditorTest, OverwriteModeAndEscLeaveTheTextAsItWas) {
  setInsertMode(false);
  kit.type("XY").keys("Esc");
  TextEditor ed(kit.console(), 0, 0, 5, 20, "abcd");
  const EditorResult r = ed.run();
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.text, "abcd");
  EXPECT_EQ(ed.text(), "XYcd");
}

TEST_F(EditorTest, ViewOnlyIgnoresTyping) {
  kit.type("zz").keys("Down Ctrl+W");
  TextEditor ed(kit.console(), 0, 0, 5, 20, "line1\r\nline2", false);
  const EditorResult r = ed.run();
  EXPECT_EQ(r.text, "line1\r\nline2");
  EXPECT_EQ(ed.cursorLine(), 2);
}

TEST_F(EditorTest, KeyHookCodesAsTheDocumentTextUsesThem) {
  // F9 stores and leaves (23); Esc or F10 asks: "N" goes on (-9, ignored), "D" leaves (27).
  struct Case {
    const char* keys;
    bool saved;
    int exitKey;
  } cases[] = {
      {"F9", true, k::kCtrlW},
      {"Esc N F10 D", false, k::kEsc},
      {"Esc N Ctrl+W", true, k::kCtrlW},
  };
  for (const Case& c : cases) {
    TestKit local;
    local.type("x").keys(c.keys);
    std::vector<EditorEvent> seen;
    TextEditor ed(local.console(), 0, 0, 5, 20, "abc");
    ed.setHook([&](const EditorEvent& e) {
      seen.push_back(e);
      if (e.key == k::kF9) return 23;
      if (e.key == k::kEsc || e.key == k::kF10) {
        const int answer = local.console().keyboard().wait(std::nullopt);
        return answer == 'D' ? 27 : -9;
      }
      return 0;
    });
    const EditorResult r = ed.run();
    EXPECT_EQ(r.saved, c.saved) << c.keys;
    EXPECT_EQ(r.exitKey, c.exitKey) << c.keys;
    if (r.saved) {
      EXPECT_EQ(r.text, "xabc") << c.keys;
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].mode, kUnknownKeyChanged) << c.keys;
    EXPECT_EQ(seen[0].line, 1);
    EXPECT_EQ(seen[0].column, 1);
    EXPECT_TRUE(local.scriptDone()) << c.keys;
  }
}

TEST_F(EditorTest, HotKeysRunInsideAndCanEndTheEdit) {
  // The memo editor binds F9 to a handler that pushes Ctrl+W.
  kit.console().hotKeys().bind(k::kF9, [&](console::HotKeyCall&) { kit.console().keyboard().push(k::kCtrlW); });
  kit.type("q").keys("F9");
  TextEditor ed(kit.console(), 0, 0, 5, 20, "");
  const EditorResult r = ed.run();
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "q");

  // Esc bound to a question: "N" goes on editing, "D" unbinds Esc and pushes it.
  TestKit memo;
  console::HotKeys& hot = memo.console().hotKeys();
  int asked = 0;
  hot.bind(k::kEsc, [&](console::HotKeyCall&) {
    ++asked;
    if (memo.console().keyboard().wait(std::nullopt) == 'D') {
      hot.unbind(k::kEsc);
      memo.console().keyboard().push(k::kEsc);
    }
  });
  memo.type("a").keys("Esc").type("N").type("b").keys("Esc").type("D");
  TextEditor ed2(memo.console(), 0, 0, 5, 20, "old");
  const EditorResult r2 = ed2.run();
  EXPECT_FALSE(r2.saved);
  EXPECT_EQ(r2.text, "old");
  EXPECT_EQ(ed2.text(), "abold");  // the answer "N" went to the question, not the text
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(hot.bound(k::kEsc));
  EXPECT_TRUE(memo.scriptDone());
}

}  // namespace
}  // namespace zolt::platform::forms
