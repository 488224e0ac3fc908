// dbbrowse.cpp - DBBROWSE over the platform's browser engine. Appending
// shows a blank row after the last record; it becomes a record only when its
// first cell is confirmed.
#include "zolt/core/output/dbbrowse.h"

#include "zolt/core/file_faults.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/forms/browse_sources.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace keys = platform::console::keys;
namespace tb = platform::tables;
namespace fm = platform::forms;
using platform::Value;

namespace {

// The records of the area, and while appending one blank row after the last.
class AppendSource final : public fm::BrowseSource {
 public:
  // phantom_ means the source stands on the blank row. appending_ means that blank row exists
  // after the last record. The wrapped TableSource handles real records only.
  explicit AppendSource(tb::WorkArea& area) : area_(area), table_(area) {
    // A damaged index or table is told (file, what to do), not shown as a short table.
    table_.onFault([](const tb::Status& s) { showFault(s); });
  }

  // Ending append while on the blank row moves back to the last record, so the browser is not left
  // pointing past the table.
  void setAppending(bool on) {
    appending_ = on;
    if (!on && phantom_) {
      phantom_ = false;
      table_.goBottom();
    }
  }
  bool appending() const { return appending_; }
  bool onBlankRow() const { return phantom_; }
  void recount() { table_.recount(); }

  void goTop() override {
    table_.goTop();
    // The source lands on the blank row only when appending and the area is at eof, as in an empty
    // table.
    phantom_ = appending_ && area_.eof();
  }
  void goBottom() override {
    if (appending_) toBlank();
    else table_.goBottom();
  }
  // The blank row counts as one more step forward. With two records left below the current one,
  // skip(3) moves 2 in the table and then onto the blank row, returning 3.
  long skip(long n) override {
    if (n > 0) {
      if (phantom_) return 0;
      if (table_.empty()) {
        if (appending_) toBlank();
        return 0;
      }
      long moved = table_.skip(n);
      if (moved < n && appending_) {
        toBlank();
        ++moved;
      }
      return moved;
    }
    // Going back from the blank row lands on the last record first: skip(-2) goes to the bottom
    // and then skips -1 more.
    if (n < 0 && phantom_) {
      if (table_.empty()) return 0;
      phantom_ = false;
      table_.goBottom();
      return -1 + table_.skip(n + 1);
    }
    return table_.skip(n);
  }
  bool empty() override { return !appending_ && table_.empty(); }
  // Bookmark 0 stands for the blank row, and goTo(0) returns to it.
  std::uint64_t bookmark() override { return phantom_ ? 0 : table_.bookmark(); }
  void goTo(std::uint64_t mark) override {
    if (mark == 0) toBlank();
    else {
      phantom_ = false;
      table_.goTo(mark);
    }
  }
  bool deleted() override { return !phantom_ && table_.deleted(); }
  long count() override { return table_.count() + (appending_ ? 1 : 0); }

 private:
  // The area is moved past its last record, to eof, so that field reads there see no real record.
  void toBlank() {
    (void)area_.goBottom();
    if (!area_.eof()) (void)area_.skip(1);
    phantom_ = true;
  }

  tb::WorkArea& area_;
  fm::TableSource table_;
  bool appending_ = false;
  bool phantom_ = false;
};

// The empty value a new record's field starts with, by field type. Character and other types are
// filled with spaces to the field length.
Value blankOf(const tb::FieldDef& f) {
  switch (f.type) {
    case 'N': return Value::number(0, f.length, f.decimals);
    case 'D': return Value::date(0);
    case 'L': return Value::logical(false);
    case 'M': return Value::memo("");
    default: return Value::character(std::string(std::size_t(f.length), ' '));
  }
}

}  // namespace

bool DBBROWSE(int top, int left, int bottom, int right, const DbBrowseOptions& o) {
  SelectGuard selected;
  tb::WorkAreas& wa = tb::workAreas();
  // Only the first alias chooses the browsed area. An empty first alias means the current area.
  tb::WorkArea* area = o.aliases.empty() || trim(o.aliases.front()).empty() ? &wa.current()
                                                                             : wa.find(trim(o.aliases.front()));
  if (!area || !area->isOpen()) return false;
  (void)wa.select(area->number());  // locks and appends work on the current area
  std::vector<std::string> fields = o.fields;
  if (fields.empty())
    for (const auto& f : area->table().fieldDefs()) fields.push_back(f.name);
  // Headings must match the fields one to one when given.
  if (!o.headings.empty() && o.headings.size() != fields.size()) return false;

  AppendSource source(*area);
  // Emptiness is checked with a separate TableSource before append mode exists. An empty table
  // without append ends with false before anything is drawn.
  const bool wasEmpty = fm::TableSource(*area).empty();
  if (wasEmpty && !o.append) return false;

  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  c.screen().box(top, left, bottom, right, con::kFrameDoubleFill, c.standardAttr());
  // The browser sits two rows inside the frame, which leaves row top+1 for the status line.
  fm::Browser b(c, source, top + 2, left + 1, bottom - 2, right - 1);
  b.setHeadSeparator("\xCD\xCD\xCD");
  b.setFootSeparator("\xCD\xCD\xCD");
  b.setColumnSeparator(" \xB3 ");
  b.setFrozen(o.frozen);
  b.setScrollBars(fm::ScrollBar::vertical(top + 4, right, bottom - 3), fm::ScrollBar::horizontal(bottom, left + 1, right - 1));

  for (std::size_t i = 0; i < fields.size(); ++i) {
    tb::WorkArea* from = area;
    if (i < o.aliases.size() && !trim(o.aliases[i]).empty()) from = wa.find(trim(o.aliases[i]));
    // An unknown alias, or a field missing from its area, makes the whole call return false.
    if (!from || from->fieldIndex(fields[i]) < 0) return false;
    const std::string heading = i < o.headings.size() ? o.headings[i] : fields[i];
    const std::string picture = i < o.pictures.size() ? o.pictures[i] : std::string();
    fm::BrowseColumn col = fm::fieldColumn(*from, fields[i], heading, picture, false);
    const bool readOnly = i < o.readOnly.size() && o.readOnly[i];
    if (o.edit && from == area && !readOnly) {
      const std::string name = fields[i];
      const tb::FieldDef def = area->table().fieldDefs()[std::size_t(area->fieldIndex(name))];
      auto blank = std::make_shared<Value>();
      // A real record binds the field directly. On the blank row, the getter shows a fresh blank
      // value and the setter adds the record with ADD_REC (no time limit), writes the value,
      // commits, unlocks and leaves append mode. The setter returns a message on failure and an
      // empty string on success.
      col.edit = [&source, area, name, def, blank]() -> fm::Binding {
        if (!source.onBlankRow()) return fm::bindField(*area, name);
        // The blank row: the record is added when the value is stored.
        *blank = blankOf(def);
        return {name, [blank] { return *blank; },
                [&source, area, name](const Value& v) -> std::string {
                  if (!ADD_REC()) return t852("Slog se ne može dodati");
                  if (!area->replace(name, v).isOk()) return t852("Vrijednost se ne može upisati");
                  (void)area->commit();
                  (void)area->unlock();
                  source.setAppending(false);
                  source.recount();
                  return {};
                }};
      };
    }
    b.addColumn(std::move(col));
  }

  bool hitTop = false;
  // The tag is chosen in order: new row, empty, top reached, deleted. On the blank row the counter
  // shows the record count plus one. Padding puts the counter at the right, followed by one space,
  // all within the inner width.
  auto status = [&] {
    std::string tag;
    if (source.onBlankRow()) tag = "<novi>";
    else if (wasEmpty && source.count() == 0) tag = "<nema>";
    else if (hitTop) tag = "<bof>";
    else if (source.deleted()) tag = "<Obrisan>";
    const long total = long(area->recordCount());
    const std::string counter = "Slog: " + std::to_string(source.onBlankRow() ? total + 1 : b.ordinal()) + "/" +
                                std::to_string(total);
    // The tag at the left, the counter at the right of the inner title row.
    const std::size_t width = std::size_t(std::max(right - left - 1, 0));
    std::string row = " " + tag;
    if (row.size() + counter.size() + 1 < width) row += std::string(width - row.size() - counter.size() - 1, ' ');
    row += counter + " ";
    c.screen().write(top + 1, left + 1, row.substr(0, width), c.standardAttr());
  };

  // An empty table opens straight on the blank row.
  if (wasEmpty) {
    source.setAppending(true);
    source.goBottom();
  }
  const con::CallSite site{"DBBROWSE", 0, ""};
  // Columns of another area or marked read-only are never edited.
  std::vector<bool> editable;
  // The same rule as when the columns were built decides which cells can be edited.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    tb::WorkArea* from = i < o.aliases.size() && !trim(o.aliases[i]).empty() ? wa.find(trim(o.aliases[i])) : area;
    editable.push_back(o.edit && from == area && !(i < o.readOnly.size() && o.readOnly[i]));
  }
  // An existing record is locked first, waiting without a time limit. Esc during that wait gives
  // up the edit. The blank row is not locked here because ADD_REC locks the record it adds.
  auto edit = [&] {
    if (!editable[std::size_t(b.colPos())]) return;
    const bool blankRow = source.onBlankRow();
    if (!blankRow && !REC_LOCK()) return;
    b.editCell(site);
    if (!blankRow) {
      (void)area->commit();
      (void)area->unlock();
    }
    b.refreshAll();
  };
  for (;;) {
    b.stabilize();
    status();
    c.screen().setCursorShape(source.appending() && fm::insertMode() ? con::CursorShape::Insert
                                                                      : con::CursorShape::Normal);
    const con::Keyboard::Result r = c.keyboard().read(std::nullopt, site);
    const int key = r.key;
    // The form-ending result of a key read and Esc both leave the loop and return true.
    if (r.endForm || key == keys::kEsc) break;
    hitTop = false;
    switch (key) {
      case keys::kDown:
        b.down();
        // Moving down past the last record with append allowed turns on the blank row and steps
        // onto it.
        if (b.hitBottom() && o.append && !source.appending()) {
          source.setAppending(true);
          b.refreshAll();
          b.down();
        }
        continue;
      // These keys leave append mode first, except on an empty table. From the blank row the
      // browser first steps up to the last record, and that step also serves as the Up key itself.
      case keys::kUp: case keys::kPgUp: case keys::kPgDn: case keys::kCtrlPgUp: case keys::kCtrlPgDn:
        if (source.appending()) {
          if (area->recordCount() == 0) continue;  // nothing to go back to
          const bool wasBlank = source.onBlankRow();
          if (wasBlank) b.up();  // back on the last record, counted by the browser
          source.setAppending(false);
          b.refreshAll();
          if (wasBlank && key == keys::kUp) continue;
        }
        b.applyKey(key);
        hitTop = b.hitTop();
        continue;
      case keys::kIns:
        // Ins toggles insert mode only while appending; the cursor shape above shows the mode.
        if (source.appending()) fm::setInsertMode(!fm::insertMode());
        continue;
      case keys::kDel:
        // Del toggles the deletion mark, recalling a deleted record. It needs the del option and a
        // lock, and never acts on the blank row.
        if (o.del && !source.onBlankRow() && REC_LOCK()) {
          (void)(area->isDeleted() ? area->recall() : area->remove());
          (void)area->commit();
          (void)area->unlock();
          b.refreshAll();
        }
        continue;
      // Enter edits the cell, or runs the handler, or ends the browse with true so the caller gets
      // the current record.
      case keys::kEnter:
        if (o.edit) edit();
        else if (!o.handler.empty()) {
          runRoutine(o.handler);
          b.refreshAll();
        } else {
          return true;
        }
        continue;
      default: break;
    }
    // The browser gets each remaining key first. A printable key it does not use is pushed back
    // and starts an edit, so the key becomes the first character typed into the cell.
    if (b.applyKey(key)) continue;
    if (o.edit && key >= 32 && key <= 255 && editable[std::size_t(b.colPos())]) {
      c.keyboard().pushBack(key);
      edit();
    }
  }
  return true;
}

}  // namespace zolt::core
