// text_editor.cpp - layout, key handling and drawing of the text editor.
#include "zolt/core/platform/forms/text_editor.h"

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"

namespace zolt::platform::forms {
namespace k = console::keys;

// original_ is declared before text_, so it copies the text before text_ moves it out. layout()
// runs here because lineOf, draw and handle all index lines_, and layout always leaves at least
// one line in it.
TextEditor::TextEditor(console::Console& c, int top, int left, int bottom, int right, std::string text, bool editable)
    : console_(c), top_(top), left_(left), bottom_(bottom), right_(right), original_(text), text_(std::move(text)),
      editable_(editable) {
  layout();
}

// Splits each hard line, which ends at LF with a CR before it dropped, into shown lines of at most
// the box width. Example, width 10 and "hello world foo": the blank at 5 gives the soft line
// {0,6}, then {6,9} ends the paragraph.
void TextEditor::layout() {
  lines_.clear();
  // Clamped to 1 so a box narrower than one column still makes progress on each pass.
  const std::size_t width = std::size_t(std::max(right_ - left_ + 1, 1));
  std::size_t i = 0;
  for (;;) {
    const std::size_t nl = text_.find('\n', i);
    std::size_t end = nl == std::string::npos ? text_.size() : nl;
    if (nl != std::string::npos && end > i && text_[end - 1] == '\r') --end;
    std::size_t s = i;
    for (;;) {
      if (end - s <= width) {
        lines_.push_back({s, end - s, false});
        // Example, width 5 and "abcde": this gives {0,5} and {5,0}, so offset 5 falls on the empty
        // line, and the cursor column never reaches the box width.
        if (end - s == width) lines_.push_back({end, 0, false});  // room for the cursor after a full line
        break;
      }
      std::size_t b = std::string::npos;
      // Reading text_[s + width] is valid here because end - s > width. A blank found at s + width
      // gives a line of width + 1 bytes, whose last byte draw() cuts off.
      for (std::size_t j = s + width; j > s; --j)  // a blank right after a full line may end it
        if (text_[j] == ' ') {
          b = j + 1;
          break;
        }
      // No blank fits, so the word is cut at the box width.
      if (b == std::string::npos) b = s + width;
      lines_.push_back({s, b - s, true});
      s = b;
    }
    if (nl == std::string::npos) break;
    i = nl + 1;
  }
}

// Finds the last shown line whose start is not after pos. Because lines_[0].start is 0, any pos
// maps to some line.
int TextEditor::lineOf(std::size_t pos) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](std::size_t p, const Line& l) { return p < l.start; });
  return std::max(int(it - lines_.begin()) - 1, 0);
}

int TextEditor::cursorLine() const { return lineOf(pos_) + 1; }

int TextEditor::cursorColumn() const { return int(pos_ - lines_[std::size_t(lineOf(pos_))].start); }

// On a soft line, offset start + length already belongs to the next line. The last character,
// usually the wrap blank, is therefore the furthest the cursor may sit. Example: "hello " as a
// soft line gives 5.
std::size_t TextEditor::maxColumn(int line) const {
  const Line& l = lines_[std::size_t(line)];
  return l.soft && l.length > 0 ? l.length - 1 : l.length;
}

// wantCol_ is not changed here, so passing through a short line and then back restores the earlier
// column.
void TextEditor::moveToLine(int line) {
  line = std::clamp(line, 0, int(lines_.size()) - 1);
  pos_ = lines_[std::size_t(line)].start + std::min(std::size_t(wantCol_), maxColumn(line));
}

// CR LF counts as one step. At the end of the text pos is returned unchanged, which eraseAt treats
// as nothing to erase.
std::size_t TextEditor::nextPos(std::size_t pos) const {
  if (pos >= text_.size()) return pos;
  if (text_[pos] == '\r' && pos + 1 < text_.size() && text_[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

std::size_t TextEditor::prevPos(std::size_t pos) const {
  if (pos == 0) return 0;
  if (pos >= 2 && text_[pos - 1] == '\n' && text_[pos - 2] == '\r') return pos - 2;
  return pos - 1;
}

// Every edit re-runs layout() because the starts of all later lines shift.
void TextEditor::insertText(std::string_view s) {
  text_.insert(pos_, s);
  pos_ += s.size();
  changed_ = true;
  layout();
}

void TextEditor::eraseAt(std::size_t pos) {
  const std::size_t next = nextPos(pos);
  if (next == pos) return;
  text_.erase(pos, next - pos);
  changed_ = true;
  layout();
}

void TextEditor::draw() {
  console::ScreenBatch batch(console_.screen());
  const int rows = bottom_ - top_ + 1;
  const int width = right_ - left_ + 1;
  const int line = lineOf(pos_);
  if (line < topLine_) topLine_ = line;
  if (line >= topLine_ + rows) topLine_ = line - rows + 1;
  for (int r = 0; r < rows; ++r) {
    std::string s;
    const int i = topLine_ + r;
    if (i < int(lines_.size())) s = text_.substr(lines_[std::size_t(i)].start, lines_[std::size_t(i)].length);
    s.resize(std::size_t(width), ' ');
    console_.put(top_ + r, left_, s, console_.standardAttr());
  }
  // Clamped for a soft line whose wrap blank lies just past the box edge.
  const int col = std::min(int(pos_ - lines_[std::size_t(line)].start), width - 1);
  console_.screen().setCursor(top_ + line - topLine_, left_ + col);
  console_.screen().setCursorShape(insertMode() ? console::CursorShape::Insert : console::CursorShape::Normal);
}

// Movement keys and Ins work on read-only text; edits only run when editable_ is set. Ctrl+W and
// Esc return at once and leave wantCol_ alone.
TextEditor::Outcome TextEditor::handle(int key) {
  const int line = lineOf(pos_);
  const int rows = bottom_ - top_ + 1;
  bool keepCol = false;
  switch (key) {
    case k::kCtrlW: return Outcome::Save;
    case k::kEsc: return Outcome::Abort;
    case k::kLeft: pos_ = prevPos(pos_); break;
    case k::kRight: pos_ = nextPos(pos_); break;
    case k::kUp: moveToLine(line - 1); keepCol = true; break;
    case k::kDown: moveToLine(line + 1); keepCol = true; break;
    case k::kPgUp: moveToLine(line - rows); keepCol = true; break;
    case k::kPgDn: moveToLine(line + rows); keepCol = true; break;
    case k::kHome: pos_ = lines_[std::size_t(line)].start; break;
    case k::kEnd: pos_ = lines_[std::size_t(line)].start + maxColumn(line); break;
    case k::kCtrlHome: case k::kCtrlPgUp: pos_ = 0; break;
    case k::kCtrlPgDn: pos_ = text_.size(); break;
    case k::kIns: setInsertMode(!insertMode()); break;
    default:
      if (!editable_) break;
      switch (key) {
        case k::kEnter:
          // In overwrite mode Enter only moves to the next shown line, unless the cursor is on the
          // last line, where a line end is added.
          if (insertMode() || line + 1 >= int(lines_.size())) {
            insertText("\r\n");
          } else {
            pos_ = lines_[std::size_t(line) + 1].start;
          }
          break;
        case k::kBackspace:
          if (pos_ > 0) {
            // prevPos steps back over a CR LF pair, so Backspace at a line start removes both
            // bytes.
            pos_ = prevPos(pos_);
            eraseAt(pos_);
          }
          break;
        case k::kDel: eraseAt(pos_); break;
        case k::kCtrlY: {
          const Line& l = lines_[std::size_t(line)];
          std::size_t end = l.start + l.length;
          // A hard line loses its line end too, joining the next line up. A soft line loses only
          // its shown part.
          if (!l.soft) end = nextPos(end);
          text_.erase(l.start, end - l.start);
          // pos_ is taken from l before layout(), which rebuilds lines_ and leaves l dangling.
          pos_ = l.start;
          changed_ = true;
          layout();
          break;
        }
        case 20: {  // Ctrl+T
          // Stops at a line end, so it never joins lines. Blanks after the word go with it.
          std::size_t e = pos_;
          while (e < text_.size() && text_[e] != ' ' && text_[e] != '\r' && text_[e] != '\n') ++e;
          while (e < text_.size() && text_[e] == ' ') ++e;
          text_.erase(pos_, e - pos_);
          changed_ = true;
          layout();
          break;
        }
        case k::kTab: {
          // Example, tab 4 and column 6: 2 blanks are added, reaching column 8. At column 8, 4
          // blanks are added.
          const int col = int(pos_ - lines_[std::size_t(line)].start);
          insertText(std::string(std::size_t(tab_ - col % tab_), ' '));
          break;
        }
        default:
          if (key >= 32 && key <= 255) {
            const char ch = static_cast<char>(key);
            // Overwrite replaces a character in place, but at a line end or the text end it
            // inserts, so line ends are never overwritten.
            if (!insertMode() && pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') {
              text_[pos_++] = ch;
              changed_ = true;
              layout();
            } else {
              insertText(std::string_view(&ch, 1));
            }
          }
          break;
      }
  }
  // Horizontal moves and edits reset the column that later Up and Down moves aim for.
  if (!keepCol) wantCol_ = int(pos_ - lines_[std::size_t(lineOf(pos_))].start);
  return Outcome::Go;
}

// Draws, reads a key, lets the hook see it, then applies it, until handle returns Save or Abort.
// The cursor shape found on entry is restored on exit.
EditorResult TextEditor::run(const console::CallSite& site) {
  const console::CursorShape shape = console_.screen().cursorShape();
  EditorResult result;
  for (;;) {
    draw();
    const int key = console_.keyboard().read(std::nullopt, site).key;
    if (key == 0) continue;
    int apply = key;
    // Esc, Ctrl+W and keys the editor has no use for go to the hook first.
    const bool toHook = key == k::kEsc || key == k::kCtrlW || key <= 0 || key > 255 || key == k::kF1;
    if (hook_ && toHook) {
      EditorEvent e;
      e.mode = changed_ ? kUnknownKeyChanged : kUnknownKey;
      e.key = key;
      e.line = cursorLine();
      e.column = cursorColumn();
      e.row = console_.screen().cursorRow();
      e.col = console_.screen().cursorCol();
      const int r = hook_(e);
      // A hook result of 32 skips the key entirely. Any other nonzero result is handled in its
      // place, so it also becomes exitKey.
      if (r == 32) continue;
      if (r != 0) apply = r;
    }
    const Outcome o = handle(apply);
    if (o == Outcome::Go) continue;
    result.saved = o == Outcome::Save;
    // On Abort the text as first given is returned, even after edits.
    result.text = result.saved ? text_ : original_;
    result.exitKey = apply;
    break;
  }
  console_.screen().setCursorShape(shape);
  return result;
}

}  // namespace zolt::platform::forms
