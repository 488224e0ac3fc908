// lists.cpp - the framed document list and the range fields.
#include "zolt/kit/lists.h"

#include <algorithm>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/util.h"
#include "zolt/core/screens.h"
#include "zolt/partners/common.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace keys = con::keys;

// Numbers with nothing to say pass silently; each other message sounds a tone, stands on row 24
// through the keyboard wait, and row 24 is cleared before the next number, so messages never run
// into each other.
void finishCutOffStornos(const DocumentKind& kind, const std::function<std::string(long)>& finish) {
  for (const long n : cutOffStornos(kind)) {
    const std::string said = finish(n);
    if (said.empty()) continue;
    core::ZVUK();
    core::rowMessage(said, 24);
    (void)con::console().keyboard().waitSeconds(0);
    core::clearRow(24);
  }
}

void listHint(const std::string& hint) {
  con::Console& c = con::console();
  // Columns 1 to 78 are cleared first so that a longer earlier text, such as a row-22 question,
  // leaves no tail; columns 0 and 79 are left for the frame.
  c.clear(22, 1, 22, 78);
  c.say(22, 2, hint);
}

// The ScreenGuard brings the screen back however the list ends. The browser's rows 2-19 and
// columns 1-78 lie just inside the frame on rows 1-20, and MatchSource shows only the records of
// `a` for which `match` is true.
void documentList(tb::WorkArea& a, std::function<bool()> match, std::vector<ListColumn> columns,
                  const std::string& hint, const std::function<int(fm::Browser&)>& onEnter) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  c.clear();
  c.screen().box(1, 0, 20, 79, con::kFrameDouble, c.standardAttr());
  c.screen().box(21, 0, 23, 79, con::kFrameDouble, c.standardAttr());
  listHint(hint);
  partners::MatchSource source(a, std::move(match));
  fm::Browser b(c, source, 2, 1, 19, 78);
  b.setHeadSeparator("\xCD\xCD\xCD");
  b.setColumnSeparator(" \xB3 ");
  for (ListColumn& col : columns) {
    fm::BrowseColumn bc;
    bc.heading = col.heading;
    bc.value = col.value;
    bc.picture = col.picture;
    b.addColumn(std::move(bc));
  }
  // The source goes to its top before run so that the first draw starts at the first matching
  // record.
  source.goTop();
  b.run(
      [&](fm::Browser& br, int key) {
        if (key == keys::kEsc) return fm::kBrowseLeave;
        if (key != keys::kEnter) return fm::kBrowseContinue;
        // Enter on an empty list is ignored, so `onEnter` is only called while a record is shown.
        if (source.empty()) return fm::kBrowseContinue;
        const int r = onEnter(br);
        // On kBrowseRedraw the browser returns to the top and reads every row again; whatever code
        // `onEnter` gave is then handed back to the browser unchanged.
        if (r == fm::kBrowseRedraw) {
          br.goTop();
          br.refreshAll();
        }
        return r;
      },
      {"LIST", __LINE__, ""});
}

bool askRow22(const std::string& question, int yesCol, int noCol, bool yesFirst) {
  con::Console& c = con::console();
  c.clear(22, 1, 22, 78);
  // The question is set to end just before `yesCol`, but never left of column 1: with yesCol 40, a
  // 30-character question starts at column 10, while a 50-character one starts at 1 and runs over
  // the answer.
  const int col = std::max(1, yesCol - int(question.size()));
  c.say(22, col, question);
  // When askYesNo yields no answer, the result counts as false, the same as "Ne".
  return con::askYesNo(c, {.row = 22, .yesCol = yesCol, .noCol = noCol, .yesProposed = yesFirst}, {"ASK", __LINE__, ""})
      .value_or(false);
}

Value yearStart() {
  // MDATP is used only when it is a date whose day is not 0; otherwise the range starts on 1
  // January of today's year.
  const Value first = core::var("MDATP");
  if (first.isDate() && first.day() != 0) return first;
  return Value::date(platform::dates::fromYmd(platform::dates::toYmd(platform::dates::today()).year, 1, 1));
}

fm::Binding rangeVar(const std::string& name, Value& slot) {
  // The variable takes the caller's value before the field shows it. The setter then writes each
  // new value to both the variable and `slot`, so `slot` must outlive the binding.
  core::setVar(name, slot);
  fm::Binding b;
  b.name = name;
  b.get = [name] { return core::var(name); };
  b.set = [name, &slot](const Value& v) {
    core::setVar(name, v);
    slot = v;
    return std::string();
  };
  return b;
}

bool textBoundOk(const Value& from, const Value& to) {
  // Both sides are compared as trimmed text, so "10" counts as below "9".
  const std::string t = core::trim(to.text());
  return t.empty() || t >= core::trim(from.text());
}

// An upper date whose day() is 0 is always accepted.
bool dateBoundOk(const Value& from, const Value& to) { return to.day() == 0 || to.day() >= from.day(); }

bool boundChecked(bool ok) {
  if (!ok) {
    core::ZVUK_UPOZ();
    warehouse::message24(core::t852("Gornja granica je manja od donje !"), 0);
  }
  return ok;
}

// The F2 and F3 handlers in place are saved before either is rebound. Without `f3`, F3 is unbound,
// so an earlier F3 help does not run inside the dialog.
RangeKeys::RangeKeys(con::HotKeyHandler f3) {
  con::HotKeys& k = con::console().hotKeys();
  for (int key : {keys::kF2, keys::kF3}) saved_.emplace_back(key, k.handler(key));
  k.bind(keys::kF2, partners::fieldHandler(&partners::rangePickList, ""));
  if (f3) k.bind(keys::kF3, std::move(f3));
  else k.unbind(keys::kF3);
}

// Each key gets its saved handler back, and a key that had none is unbound, not left with the
// dialog's handler.
RangeKeys::~RangeKeys() {
  con::HotKeys& k = con::console().hotKeys();
  for (auto& [key, h] : saved_) {
    if (h) k.bind(key, h);
    else k.unbind(key);
  }
}

}  // namespace zolt::documents
