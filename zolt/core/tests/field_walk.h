// field_walk.h - the walk over a program's screens that compares what every
// entry field lets through with the table field its value is stored in.
//
// The walk runs the program (its MAIN) headless from the login, again and
// again: each run chooses one more menu item than a run before it, until
// every item of every menu down to a depth was chosen once, plus the paths
// a test gives into forms no menu item shows first (a document's lines).
// The forms layer tells it of every field a form is about to edit; a field
// whose table field is known (bindField, storedIn, or a variable "M_X" while
// a table with a field X is open) is compared: width, decimals and sign of
// the picture against the table field. One that lets through more is typed
// into on its own with the largest and the most negative value the picture
// takes; it passes only when each is refused at the field.
// ZOLT_FIELD_WALK_LIST=1 in the environment lists every field met: those
// compared with their table field, and those stored nowhere the walk knows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/forms/picture.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tabledefs/tabledefs.h"

namespace zolt::core::testing::fieldwalk {

namespace con = platform::console;
namespace fm = platform::forms;
namespace tb = platform::tables;

// The walk's runs write nothing that must survive a power cut: no syncs, so
// that hundreds of runs take seconds.
class NoSyncs {
 public:
  NoSyncs() : guard_(methods()) {}

 private:
  static tb::FileMethods methods() {
    tb::FileMethods m = tb::posixFileMethods();
    m.sync = [](int) { return 0; };
    m.syncFileSystem = [](int) { return 0; };
    return m;
  }
  tb::FileMethodsGuard guard_;
};

// What a picture or a table field holds.
struct Room {
  bool number = false;
  int integers = 0;  // digits before the point (a minus takes one of them)
  int decimals = 0;
  int width = 0;  // text
  std::string text() const {
    std::ostringstream o;
    if (number) o << integers << " digits, " << decimals << " decimals";
    else o << width << " characters";
    return o.str();
  }
};

inline std::optional<Room> tableRoom(const tb::FieldDef& f) {
  Room r;
  if (f.type == 'N') {
    r.number = true;
    r.decimals = f.decimals;
    r.integers = f.length - (f.decimals > 0 ? f.decimals + 1 : 0);
    return r;
  }
  if (f.type == 'C') {
    r.width = f.length;
    return r;
  }
  return std::nullopt;  // dates, logicals and memos hold what their pictures make
}

inline std::optional<Room> pictureRoom(const fm::EditBuffer& b) {
  Room r;
  if (b.kind() == fm::EditKind::Number) {
    r.number = true;
    const std::string l = b.largest();
    const std::size_t point = l.find('.');
    for (std::size_t i = 0; i < l.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(l[i])))
        ++(point != std::string::npos && i > point ? r.decimals : r.integers);
    return r;
  }
  if (b.kind() == fm::EditKind::Text) {
    r.width = b.width();
    return r;
  }
  return std::nullopt;
}

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The layout of the table field a value is stored in: the open work area of
// that alias first, else the system's definition of that table.
inline std::optional<tb::FieldDef> storedField(const fm::StoredField& s) {
  const std::string name = upper(s.field);
  if (tb::WorkArea* a = tb::workAreas().find(s.table); a && a->isOpen()) {
    for (const tb::FieldDef& f : a->table().fields())
      if (f.name == name) return f;
  }
  if (const auto def = tabledefs::find(s.table))
    for (const tb::FieldDef& f : def->fields)
      if (f.name == name) return f;
  return std::nullopt;
}

// A variable "M_X" (or "m_x") while an open table has a field X: the screen
// stores it there. Where several open tables have such a field, the one that
// holds the most is taken (a screen that writes to a smaller one declares it
// with storedIn).
inline fm::StoredField guessedStore(const std::string& variable) {
  const std::string v = upper(variable);
  if (v.rfind("M_", 0) != 0 || v.size() < 3) return {};
  const std::string field = v.substr(2);
  fm::StoredField best;
  int most = 0;
  for (int n = 1; n <= 255; ++n) {
    tb::WorkArea& a = tb::workAreas().area(n);
    if (!a.isOpen()) continue;
    for (const tb::FieldDef& f : a.table().fields())
      if (f.name == field && (best.empty() || f.length > most)) {
        best = {a.alias(), field};
        most = f.length;
      }
  }
  return best;
}

struct Finding {
  std::string key;  // "<routine>|<variable>"
  std::string what;
};

class Walker {
 public:
  // `kit` gives the console the program runs on (a fixture may make a new
  // one for every run).
  explicit Walker(std::function<con::TestKit&()> kit) : kit_(std::move(kit)) {}
  ~Walker() { stop(); }
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Every field seen so far that lets through more than its table holds
  // and is not refused at the field.
  const std::vector<Finding>& findings() const { return findings_; }
  int fieldsCompared() const { return int(compared_.size()); }
  int menusSeen() const { return menus_; }
  int runs() const { return runs_; }

  // Starts watching the forms and menus of the runs to come.
  void watch() {
    con::clearCutTexts();
    fm::setFieldWatch([this](const fm::Field& f, const con::CallSite& site) { see(f, site); });
    con::setMenuWatch([this](int items) {
      ++menus_;
      if (kit_().backend().itemsLeft() == 0) frontier_ = items;
    });
  }
  static void stop() {
    fm::setFieldWatch({});
    con::setMenuWatch({});
  }

  // Keys choosing item `i` (0-based) of a menu that may remember its bar.
  static std::string choose(int i) {
    std::string k = "Home";
    for (int n = 0; n < i; ++n) k += " Down";
    return k + " Enter";
  }

  // Runs `runOnce` with the keys of every path of menu choices down to
  // `depth` menus (the keys after the login); where a path ends in
  // something else than a menu (a form, a question, a list), once more with
  // `enters` times Enter after it: the proposals taken, into the forms after.
  void walkMenus(int depth, int enters, const std::function<void(const std::string& keys)>& runOnce) {
    std::vector<std::vector<int>> todo = {{}};
    while (!todo.empty()) {
      const std::vector<int> path = todo.back();
      todo.pop_back();
      std::string keys;
      for (int i : path) keys += (keys.empty() ? "" : " ") + choose(i);
      frontier_ = 0;
      runOnce(keys);
      ++runs_;
      if (frontier_ == 0 && enters > 0) {
        std::string more = keys;
        for (int n = 0; n < enters; ++n) more += " Enter";
        runOnce(more);
        ++runs_;
        continue;
      }
      if (int(path.size()) < depth)
        for (int i = frontier_ - 1; i >= 0; --i) {
          std::vector<int> next = path;
          next.push_back(i);
          todo.push_back(std::move(next));
        }
    }
  }

 private:
  void see(const fm::Field& f, const con::CallSite& site) {
    if (probing_) return;
    fm::StoredField stored = f.binding().stored;
    if (stored.empty()) stored = guessedStore(f.binding().name);
    if (stored.empty()) {
      if (std::getenv("ZOLT_FIELD_WALK_LIST"))
        std::printf("unstored %s|%s \"%s\"\n", site.routine.c_str(), f.binding().name.c_str(), f.picture().c_str());
      return;
    }
    const std::string key = site.routine + "|" + upper(f.binding().name);
    const std::string seenKey = key + "|" + f.picture() + "|" + upper(stored.table) + "." + upper(stored.field);
    if (!compared_.insert(seenKey).second) return;
    if (std::getenv("ZOLT_FIELD_WALK_LIST")) std::printf("field %s\n", seenKey.c_str());
    const std::optional<tb::FieldDef> def = storedField(stored);
    if (!def) return;
    const std::optional<Room> table = tableRoom(*def);
    const fm::EditBuffer buffer(f.binding().get(), f.picture());
    std::optional<Room> shown = pictureRoom(buffer);
    if (!table || !shown) return;
    if (shown->number && !table->number) {  // a number kept as text: its places and sign
      shown->number = false;
      shown->width = int(buffer.largest().size());
    }
    if (table->number != shown->number) return;
    const bool fits = table->number ? shown->integers <= table->integers && shown->decimals <= table->decimals
                                    : shown->width <= table->width;
    if (fits) return;
    // Only values the table field cannot hold: the largest number, the most
    // negative one, one decimal more than the table keeps; the full width.
    std::vector<std::string> tries;
    if (!table->number) {
      const bool number = buffer.kind() == fm::EditKind::Number;
      tries.push_back(number ? buffer.largest() : std::string(std::size_t(shown->width), 'W'));
    } else {
      if (shown->integers > table->integers) {
        tries.push_back(buffer.largest());
        if (shown->integers > 1) tries.push_back("-" + std::string(std::size_t(shown->integers - 1), '9'));
      }
      if (shown->decimals > table->decimals)
        tries.push_back("1." + std::string(std::size_t(table->decimals), '0') + "5");
    }
    std::string taken;
    for (const std::string& t : tries)
      if (!refused(f, t)) taken += (taken.empty() ? "" : ", ") + t;
    if (taken.empty()) return;
    findings_.push_back({key, "picture \"" + f.picture() + "\" (" + shown->text() + ") stored in " + stored.table +
                                  "." + stored.field + " (" + def->type + " " + std::to_string(def->length) + "." +
                                  std::to_string(def->decimals) + ": " + table->text() + "); taken: " + taken});
  }

  // Types `text` into a copy of the field on a console of its own; true when
  // the field keeps the cursor (the form is left only by Esc). The value the
  // field held is put back.
  bool refused(const fm::Field& f, const std::string& text) {
    probing_ = true;
    const platform::Value before = f.binding().get();
    bool kept = true;
    {
      con::TestKit probe;
      probe.type(text).keys("Enter Esc Esc Esc");
      fm::Form form(probe.console());
      fm::Field copy = f;
      copy.when({});
      form.add(std::move(copy));
      try {
        kept = form.run().exitKey == con::keys::kEsc;
      } catch (const con::ScriptExhausted&) {
        kept = true;  // a message waiting for a key: the value was not taken
      }
    }
    (void)f.binding().set(before);
    probing_ = false;
    return kept;
  }

  std::function<con::TestKit&()> kit_;
  bool probing_ = false;
  int frontier_ = 0;
  int menus_ = 0;
  int runs_ = 0;
  std::set<std::string> compared_;
  std::vector<Finding> findings_;
};

// Fails for every field or record that lets through more than its table holds.
inline void report(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) ADD_FAILURE() << f.key << ": " << f.what;
}
// Every text the walk's screens cut at the screen's or a box's right edge.
inline void reportCutTexts() {
  for (const con::CutText& t : con::cutTexts())
    ADD_FAILURE() << "text cut at row " << t.row << ", column " << t.col << ": \"" << t.text << "\"";
}
inline void report(const Walker& w) {
  report(w.findings());
  reportCutTexts();
}

// The imports: a record checked against the table fields its values go to.
// `key` names the import and the field ("INV_TERM|N_KOLIC"); a record that
// holds gives "" from `check`, else what was taken.
struct ImportCase {
  std::string key;
  std::string record;
  std::function<std::string(const std::string& record)> check;
};
inline void walkImports(const std::vector<ImportCase>& cases) {
  std::vector<Finding> findings;
  for (const ImportCase& c : cases) {
    const std::string taken = c.check(c.record);
    if (std::getenv("ZOLT_FIELD_WALK_LIST"))
      std::printf("import %s \"%s\": %s\n", c.key.c_str(), c.record.c_str(), taken.empty() ? "holds" : taken.c_str());
    if (!taken.empty()) findings.push_back({c.key, "record \"" + c.record + "\": " + taken});
  }
  report(findings);
}

}  // namespace zolt::core::testing::fieldwalk
