// text_editor.h - the multi-line text editor in a box, with word wrap.
//
// The text keeps its hard line ends (CR LF; a lone LF is read as one too);
// wrapping is only how the box shows it, so no soft line ends are ever
// written into the text. A paragraph wraps after the last blank that fits,
// or is cut at the box width when a word is longer than the box.
//
// Keys: arrows, Home, End (of the shown line), PgUp, PgDn, Ctrl+Home,
// Ctrl+PgUp (start), Ctrl+PgDn (end), Ins (insert/overwrite, cursor shape
// follows), Enter (new line; in overwrite mode the start of the next one),
// Backspace, Del, Ctrl+Y (delete the shown line), Ctrl+T (delete the word
// to the right), Tab (blanks to the next tab stop); Ctrl+W saves and leaves,
// Esc leaves without saving. Keys bound in the console's hot-key table run
// their handler (a handler may push Ctrl+W or Esc to end the edit).
//
// The key hook sees Esc, Ctrl+W and every key the editor does not know,
// with the mode kUnknownKey or kUnknownKeyChanged and the cursor's place. It
// returns 0 for the default handling, 32 to ignore the key, or a key code
// the editor then handles: 23 (Ctrl+W) saves and leaves, 27 (Esc) leaves
// without saving, and a key it does not know (F10, -9) does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::forms {

enum EditorMode : int { kEditorIdle = 0, kUnknownKey = 1, kUnknownKeyChanged = 2 };

struct EditorEvent {
  int mode = kUnknownKey;
  int key = 0;
  int line = 1;    // 1-based line of the text as shown
  int column = 0;  // 0-based column in that line
  int row = 0;     // screen position of the cursor
  int col = 0;
};
using EditorHook = std::function<int(const EditorEvent&)>;

struct EditorResult {
  bool saved = false;
  std::string text;  // the edited text when saved, else the text given
  int exitKey = 0;
};

class TextEditor {
 public:
  TextEditor(console::Console& c, int top, int left, int bottom, int right, std::string text, bool editable = true);

  void setHook(EditorHook hook) { hook_ = std::move(hook); }
  void setTabWidth(int n) { tab_ = std::max(n, 1); }
  EditorResult run(const console::CallSite& site = {});

  // The text as it stands, the cursor offset and its shown line/column.
  const std::string& text() const { return text_; }
  std::size_t cursor() const { return pos_; }
  int cursorLine() const;
  int cursorColumn() const;

 private:
  struct Line {
    std::size_t start;
    std::size_t length;
    bool soft;  // continues on the next line (wrapped)
  };
  enum class Outcome { Go, Save, Abort };
  void layout();
  int lineOf(std::size_t pos) const;
  std::size_t maxColumn(int line) const;
  void moveToLine(int line);
  void draw();
  Outcome handle(int key);
  void insertText(std::string_view s);
  void eraseAt(std::size_t pos);  // one character or one line end
  std::size_t nextPos(std::size_t pos) const;
  std::size_t prevPos(std::size_t pos) const;

  console::Console& console_;
  int top_, left_, bottom_, right_;
  std::string original_;
  std::string text_;
  bool editable_;
  EditorHook hook_;
  int tab_ = 4;
  std::vector<Line> lines_;
  std::size_t pos_ = 0;
  int wantCol_ = 0;
  int topLine_ = 0;
  bool changed_ = false;
};

}  // namespace zolt::platform::forms
