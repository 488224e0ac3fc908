// form.cpp - the entry form's key loop, bindings and field drawing.
#include "zolt/core/platform/forms/form.h"

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::forms {
namespace k = console::keys;
using console::Attr;
using console::ColourSlot;

namespace {

// Values of different types never match; numbers, dates and logicals compare by payload, and other
// types by text. This tells whether a hot-key handler wrote the field.
bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Number: return a.num() == b.num();
    case ValueType::Date: return a.day() == b.day();
    case ValueType::Logical: return a.flag() == b.flag();
    default: return a.text() == b.text();
  }
}

constexpr int kInsertCol = 60;

}  // namespace

namespace {
// Insert mode and the field watch are shared by every form, not held per form.
bool g_insert = false;
FieldWatch g_watch;
}  // namespace

void setFieldWatch(FieldWatch watch) { g_watch = std::move(watch); }

bool insertMode() { return g_insert; }
void setInsertMode(bool on) { g_insert = on; }

const expr::Resolver& variablesResolver() { return expr::variablesResolver(); }

Binding bindVariable(std::string_view name, Variables& vars) {
  std::string n(name);
  Binding b;
  b.name = n;
  // A variable that does not exist reads as an empty Value; set never refuses. vars is held by
  // reference.
  b.get = [&vars, n] {
    const Value* v = vars.find(n);
    return v ? *v : Value();
  };
  b.set = [&vars, n](const Value& v) {
    vars.assign(n, v);
    return std::string();
  };
  return b;
}

Binding bindField(tables::WorkArea& area, std::string_view field) {
  std::string n(field);
  Binding b;
  b.name = n;
  b.get = [&area, n] { return area.get(n); };
  b.set = [&area, n](const Value& v) {
    tables::Status s = area.replace(n, v);
    // A refused write becomes the row-0 message and keeps the cursor in the field.
    return s.isOk() ? std::string() : s.message();
  };
  b.stored = {area.alias(), n};
  return b;
}

Binding bindValue(std::string name, Value& slot) {
  Binding b;
  b.name = std::move(name);
  b.get = [&slot] { return slot; };
  b.set = [&slot](const Value& v) {
    slot = v;
    return std::string();
  };
  return b;
}

Binding storedIn(Binding b, std::string_view table, std::string_view field) {
  b.stored = {std::string(table), std::string(field)};
  return b;
}

Field& Field::valid(std::string_view expression, const expr::Resolver& r) {
  auto compiled = std::make_shared<expr::Expression>(expr::Expression::compile(expression));
  const expr::Resolver* resolver = &r;
  // The value argument is ignored: the expression reads the stored value through the resolver,
  // which is why post-validation runs after the store.
  valid_ = [compiled, resolver](const Value&) { return compiled->evaluate(*resolver).flag(); };
  return *this;
}

Field& Form::add(int row, int col, Binding binding, std::string picture) {
  fields_.emplace_back(row, col, std::move(binding), std::move(picture));
  return fields_.back();
}

Field& Form::add(Field field) {
  fields_.push_back(std::move(field));
  return fields_.back();
}

void Form::draw(const Field& f, const EditBuffer& b, bool focused) {
  console::ColourSet cs = console_.colours();
  if (!f.colour_.empty()) cs.set(f.colour_);
  const Attr attr = focused ? cs.enhanced() : cs.slot(ColourSlot::Unselected);
  std::string text = b.display(focused);
  // Blanks of the same length keep the field's width visible but hide its content.
  if (f.hidden_) text.assign(text.size(), ' ');
  console_.put(f.row_, f.col_, text, attr);
}

void Form::display() {
  for (const Field& f : fields_) draw(f, EditBuffer(f.binding_.get(), f.picture_), false);
}

void Form::showMessage(std::string_view text, const std::function<void()>& alarm) {
  // The old message is cleared first, so the saved cells are the real screen, not an earlier
  // message. The text is right-aligned: a 20-character message starts 20 columns from the right
  // edge.
  clearMessage();
  console::Screen& s = console_.screen();
  messageCol_ = console::kScreenCols - int(text.size());
  if (messageCol_ < 0) messageCol_ = 0;
  messageSaved_ = s.save(0, messageCol_, 0, console::kScreenCols - 1);
  const int r = s.cursorRow(), c = s.cursorCol();
  console_.put(0, messageCol_, text, console_.standardAttr());
  s.setCursor(r, c);
  if (alarm) alarm();
  else console_.tone(400, 2);
}

void Form::clearMessage() {
  // messageCol_ of -1 means no message is shown, so a second call does nothing.
  if (messageCol_ < 0) return;
  console::Screen& s = console_.screen();
  const int r = s.cursorRow(), c = s.cursorCol();
  s.restore(0, messageCol_, 0, console::kScreenCols - 1, messageSaved_);
  s.setCursor(r, c);
  messageCol_ = -1;
}

void Form::showInsert(bool on) {
  if (!console_.settings().statusLine) return;
  console::Screen& s = console_.screen();
  const int r = s.cursorRow(), c = s.cursorCol();
  console_.put(0, kInsertCol, on ? "Ins" : "   ", console_.standardAttr());
  s.setCursor(r, c);
}

// The buffer starts from the bound value, so typing only reaches the binding through leave() or a
// hot key.
Form::Move Form::edit(std::size_t index, const console::CallSite& site, FormResult& result) {
  Field& f = fields_[index];
  EditBuffer b(f.binding_.get(), f.picture_);
  b.setStrictDigits(f.strict_);
  // A number that does not fit: told, and the field keeps its value.
  auto tooLong = [&] { showMessage(tooManyDigitsMessage(b.largest()), f.alarm_); };
  console::CallSite fieldSite = site;
  fieldSite.variable = f.binding_.name;
  console::Screen& screen = console_.screen();
  console::Keyboard& kb = console_.keyboard();
  const bool confirm = console_.settings().confirm;

  // Stores the buffer and runs the post-validation; false keeps the cursor.
  auto leave = [&](Move m) {
    // Checks run in order: the strict-digit overflow, the parse, the blank required date, the
    // store (only when changed), then the post-validation. Any failure keeps the cursor in the
    // field.
    if (f.strict_ && m != Move::Abort && (b.overflowed() || b.hidesValue())) {
      b.clearOverflow();
      tooLong();
      return false;
    }
    std::string error;
    const Value v = b.value(&error);
    if (error.empty() && f.required_ && m != Move::Abort && b.kind() == EditKind::Date &&
        (v.isDate() ? v.day() == 0 : v.text().find_first_not_of(' ') == std::string::npos))
      error = std::string(kBadDateMessage);
    if (!error.empty()) {
      showMessage(error);
      return false;
    }
    if (b.changed()) {
      const std::string refused = f.binding_.set(v);
      if (!refused.empty()) {
        showMessage(refused);
        return false;
      }
      result.updated = true;
    }
    // A failed post-validation leaves the value already stored.
    if (m != Move::Abort && f.valid_ && !f.valid_(v)) return false;
    return true;
  };

  for (;;) {
    draw(f, b, true);
    screen.setCursor(f.row_, f.col_ + b.cursor() - b.viewStart());
    screen.setCursorShape(insertMode() ? console::CursorShape::Insert : console::CursorShape::Normal);
    const int key = kb.wait(std::nullopt);
    clearMessage();

    // The typed text is stored first so the handler sees it. When it does not parse or did not
    // change, the comparison uses the binding's own value. After the handler, a different value
    // means the handler wrote one, and the buffer is reloaded to show it.
    if (console_.hotKeys().bound(key)) {
      std::string error;
      Value typed = b.value(&error);
      if (error.empty() && b.changed()) {
        if (f.binding_.set(typed).empty()) result.updated = true;
      } else {
        typed = f.binding_.get();
      }
      console::HotKeyCall call{key, fieldSite};
      console_.hotKeys().run(key, call);
      const Value now = f.binding_.get();
      if (!sameValue(now, typed)) {  // the handler put a value into the field
        b.reset(now);
        result.updated = true;
      }
      if (call.endForm) {
        draw(f, b, false);
        // The hot key becomes the last key, so run() reports it as the exit key.
        kb.setLastKey(key);
        return Move::Abort;
      }
      continue;
    }

    Move move = Move::Stay;
    switch (key) {
      case k::kEnter: move = Move::Next; break;
      case k::kTab: case k::kDown: move = Move::Next; break;
      case k::kUp: case k::kShiftTab: move = Move::Prev; break;
      case k::kPgUp: case k::kPgDn: case k::kCtrlW: move = Move::End; break;
      case k::kEsc:
        if (console_.settings().escape) move = Move::Abort;
        break;
      case k::kIns:
        setInsertMode(!insertMode());
        showInsert(insertMode());
        break;
      case k::kLeft: b.left(); break;
      case k::kRight: b.right(); break;
      case k::kHome: b.home(); break;
      case k::kEnd: b.end(); break;
      case k::kCtrlLeft: b.wordLeft(); break;
      case k::kCtrlRight: b.wordRight(); break;
      case k::kBackspace: b.backspace(); break;
      case k::kDel: b.del(); break;
      case k::kCtrlY: b.clearToEnd(); break;
      default:
        if (key >= 32 && key <= 255) {
          const TypeResult r = b.type(static_cast<std::uint8_t>(key), insertMode());
          if (r == TypeResult::StoredLast && !confirm) move = Move::Next;
          // StoredLast means the last position was filled, which leaves the field unless confirm
          // is on.
          if (r == TypeResult::Overflow) tooLong();
        }
        break;
    }
    if (move == Move::Stay) continue;
    if (move == Move::Abort) {
      // Redrawn from the binding, so the typed text is dropped from the screen.
      EditBuffer shown(f.binding_.get(), f.picture_);
      draw(f, shown, false);
      return move;
    }
    if (!leave(move)) {
      b.home();  // the text stays; typing starts again from the first position
      continue;
    }
    // Redrawn from the stored value, so the field shows it as the picture formats it.
    draw(f, EditBuffer(f.binding_.get(), f.picture_), false);
    return move;
  }
}

FormResult Form::run(const console::CallSite& site, int start) {
  FormResult result;
  console::Screen& screen = console_.screen();
  const console::CursorShape shape = screen.cursorShape();
  display();
  if (g_watch)
    for (const Field& f : fields_) g_watch(f, site);
  const int n = int(fields_.size());
  // The start is clamped into range: start 7 with 3 fields begins at field 2.
  int i = std::clamp(start, 0, std::max(n - 1, 0));
  int dir = 1;
  int skipped = 0;
  while (n > 0) {
    Field& f = fields_[std::size_t(i)];
    const Value current = f.binding_.get();
    if (current.isError()) showMessage(current.text());  // a field that cannot be read is not entered
    // A skipped field continues in the direction of the last move. skipped counts skips in a row,
    // and more than n means no field can be entered. Passing the last field ends the form; passing
    // the first turns forward.
    if ((f.when_ && !f.when_()) || current.isError()) {
      if (++skipped > n) break;  // no field can be entered
      i += dir;
      if (i >= n) break;
      if (i < 0) i = 0, dir = 1;
      continue;
    }
    skipped = 0;
    result.lastField = i;
    const Move m = edit(std::size_t(i), site, result);
    if (m == Move::End || m == Move::Abort) break;
    if (m == Move::Next) {
      if (i == n - 1) {
        const int key = console_.keyboard().lastKey();
        // On the last field, Next ends the form only for Enter, a typed character that filled it,
        // or read-exit.
        if (key == k::kEnter || (key >= 32 && key <= 255) || readExit_) break;
        continue;  // Down or Tab on the last field stays there
      }
      ++i;
      dir = 1;
    } else if (m == Move::Prev) {
      if (i > 0) --i, dir = -1;
      else if (readExit_) break;
      else dir = 1;
    }
  }
  result.exitKey = console_.keyboard().lastKey();
  // The cursor shape saved at the start is put back however the form ended.
  screen.setCursorShape(shape);
  return result;
}

FormResult editField(console::Console& c, int row, int col, Binding binding, std::string_view picture,
                     const console::CallSite& site, const std::function<void(Field&)>& setup) {
  Form form(c);
  Field& f = form.add(row, col, std::move(binding), std::string(picture));
  if (setup) setup(f);
  return form.run(site);
}

std::string tooManyDigitsMessage(const std::string& largest) {
  // "Previše znamenki - najviše ..." in code page 852.
  return "Previ\xE7" "e znamenki - najvi\xE7" "e " + largest;
}

}  // namespace zolt::platform::forms
