// common.cpp - names, opens with messages, guards and the boxed pick-list.
#include "zolt/partners/common.h"

#include <cmath>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/forms/browse_sources.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::partners {

namespace keys = con::keys;
using core::t852;
using core::trim;

// Names come from the decimal number: partner file 3 gives table "adr_3" with indexes "a_s1_3",
// "a_po_3", "a_mb_3" and "a_k1_3", in the order of the table's orders.
PartnerFileNames partnerFileNames(int n) {
  const std::string s = std::to_string(n);
  return {"adr_" + s, {"a_s1_" + s, "a_po_" + s, "a_mb_" + s, "a_k1_" + s}};
}

// Same scheme for warehouses: warehouse 2 gives "skl_2" with "s_s1_2", "s_n1_2", "s_s2_2" and
// "s_ea_2".
PartnerFileNames warehouseNames(int n) {
  const std::string s = std::to_string(n);
  return {"skl_" + s, {"s_s1_" + s, "s_n1_" + s, "s_s2_" + s, "s_ea_" + s}};
}

std::string numberText(double n) {
  // A whole value goes through long long, so 12.0 prints "12". A fractional value keeps
  // std::to_string's fixed six decimals, so 1.5 becomes "1.500000" before the trim.
  if (n == std::floor(n)) return std::to_string(static_cast<long long>(n));
  return trim(std::to_string(n));
}

// The text is cut first and then filled with blanks: "12" at width 4 gives "12  ", and "abcdef" at
// width 4 gives "abcd".
std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string up(std::string_view s) { return core::upper(s); }

bool containsText(std::string_view text, std::string_view part) {
  // An empty part is accepted before any upper-casing, so every text holds it. Otherwise both
  // sides go through up, which makes the search case-insensitive.
  if (part.empty()) return true;
  return up(text).find(up(part)) != std::string::npos;
}

void rowMessage(std::string_view cp852text) {
  con::Console& c = con::console();
  // The guard is declared before the message and the key wait, so row 24 is put back only after
  // the key has been read.
  con::ScreenGuard guard(c);
  core::ZVUK_UPOZ();
  core::rowMessage(cp852text);
  c.keyboard().wait(std::nullopt);
}

void showImage(std::string_view name, int top, int left, int bottom, int right, std::string_view label) {
  const std::string path = core::joinWin(core::varText("MEMVAR"), std::string(name) + ".mem");
  if (platform::os::fileExists(path)) {
    core::SM(name);
    return;
  }
  con::Console& c = con::console();
  c.screen().box(top, left, bottom, right, con::kFrameDoubleFill, c.standardAttr());
  if (!label.empty()) c.say(top + 2, left + 2, t852(label));
}

// ---------------------------------------------------------------- opening

core::TableOpen tableAt(std::string path, std::string alias, std::vector<std::string> indexes, bool exclusive,
                        bool* opened) {
  // Every table opened through this request reports a failed open through tellOpenFailure, which
  // puts the fault on row 24.
  return {std::move(path), std::move(alias), std::move(indexes), exclusive, 0, opened, tellOpenFailure};
}

void tellOpenFailure(const core::OpenFailure& f) {
  switch (f.fault) {
    case core::OpenFault::MissingTable: rowMessage(t852("Nema tablice ") + f.file + " !"); break;
    case core::OpenFault::DamagedTable:
      rowMessage(t852("Tablica ") + f.file + t852(" je oštećena ili nečitljiva !"));
      break;
    case core::OpenFault::MissingIndex: rowMessage(t852("Nema indeksa ") + f.file + " !"); break;
    case core::OpenFault::DamagedIndex: rowMessage(t852("Indeks ") + f.file + t852(" je oštećen !")); break;
  }
}

// ---------------------------------------------------------------- guards

PositionGuard::PositionGuard(tb::WorkArea& a)
    : area_(a), alias_(a.alias()), order_(a.order()), recno_(a.recno()), eof_(a.eof()) {}

PositionGuard::~PositionGuard() {
  // Nothing is restored when the guard was released, when the area has been closed, or when the
  // area now holds a table under another alias. This keeps the guard from moving an unrelated
  // table.
  if (!active_ || !area_.isOpen() || area_.alias() != alias_) return;
  (void)area_.setOrder(order_);
  // An end-of-file position cannot be reached by record number. It is rebuilt by going to the last
  // record and skipping one past it; on an empty table goBottom already stands at eof.
  if (eof_) {
    (void)area_.goBottom();
    if (!area_.eof()) (void)area_.skip(1);
  } else {
    (void)area_.goTo(recno_);
  }
}

// Only keys that are bound are saved. Each handler is copied out before its key is unbound, and
// the destructor binds the same handler again.
KeySuspend::KeySuspend(std::initializer_list<int> keyList) {
  con::HotKeys& h = con::console().hotKeys();
  for (int k : keyList) {
    if (!h.bound(k)) continue;
    saved_.emplace_back(k, h.handler(k));
    h.unbind(k);
  }
}

KeySuspend::~KeySuspend() {
  con::HotKeys& h = con::console().hotKeys();
  for (auto& [k, handler] : saved_) h.bind(k, std::move(handler));
}

// ---------------------------------------------------------------- lists

void MatchSource::goTop() {
  (void)area_.goTop();
  while (!area_.eof() && !ok()) (void)area_.skip(1);
}

// The source walks back from the last record to the nearest matching row. If it reaches the
// beginning without a match, goTop runs forward to eof, so an empty source ends at eof rather than
// at bof.
void MatchSource::goBottom() {
  (void)area_.goBottom();
  while (!area_.bof() && !area_.eof() && !ok()) (void)area_.skip(-1);
  if (area_.bof()) goTop();
}

// The source moves one matching row at a time in the direction of n's sign. When no further match
// exists, it returns to the last matching row reached and stops. So skip(5) with only two more
// matches returns 2 and stands on the second match; skip(0) moves nothing.
long MatchSource::skip(long n) {
  long moved = 0;
  const int dir = n < 0 ? -1 : 1;
  while (moved != n) {
    const std::uint32_t from = area_.recno();
    bool found = false;
    for (;;) {
      (void)area_.skip(dir);
      if (area_.eof() || area_.bof()) break;
      if (ok()) {
        found = true;
        break;
      }
    }
    if (!found) {
      (void)area_.goTo(from);
      break;
    }
    moved += dir;
  }
  return moved;
}

// The record is put back after the probe unless the area was at eof before. In that case it stays
// where goTop left it.
bool MatchSource::empty() {
  const std::uint32_t at = area_.recno();
  const bool wasEof = area_.eof();
  goTop();
  const bool none = area_.eof();
  if (!wasEof) (void)area_.goTo(at);
  return none;
}

PickColumn fieldPick(tb::WorkArea& area, std::string field, std::string heading, std::string picture) {
  tb::WorkArea* a = &area;
  // The area pointer and the field name are captured by value, so the column still works after
  // this call returns. The area itself must outlive the list.
  return {std::move(heading), [a, field] { return a->get(field); }, std::move(picture), 0};
}

bool pickList(tb::WorkArea& area, int top, int left, int bottom, int right, std::vector<PickColumn> columns,
              std::function<bool()> match) {
  MatchSource source(area, std::move(match));
  // The empty check runs before the screen and colours are saved, so an empty list draws nothing
  // at all.
  if (source.empty()) return false;
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  con::ColourGuard colours(c);
  c.setColour("W/N,N/W");
  c.screen().box(top, left, bottom, right, con::kFrameDoubleFill, c.standardAttr());
  fm::Browser b(c, source, top + 1, left + 1, bottom - 1, right - 1);
  b.setHeadSeparator("\xCD\xCD\xCD");
  b.setColumnSeparator(" \xB3 ");
  for (auto& col : columns) {
    fm::BrowseColumn bc;
    bc.heading = col.heading;
    bc.value = col.value;
    bc.picture = col.picture;
    bc.width = col.width;
    b.addColumn(std::move(bc));
  }
  // The list starts on the first matching row, whatever row the area stood on before.
  source.goTop();
  bool chosen = false;
  b.run(
      [&](fm::Browser&, int key) {
        if (key == keys::kEsc) return fm::kBrowseLeave;
        // A movement that hit an end moves nothing: the list goes on.
        if (key == keys::kUp || key == keys::kDown || key == keys::kPgUp || key == keys::kPgDn)
          return fm::kBrowseContinue;
        // Any key other than Esc and the four movement keys chooses the current row. This includes
        // Enter and function keys.
        chosen = true;
        return fm::kBrowseLeave;
      },
      {"PICKLIST", __LINE__, ""});
  return chosen;
}

// Non-deleted rows are collected in the current order. Each name is cut or padded to 12
// characters, and record numbers are kept in a parallel vector so that the 1-based list position
// maps back to a record.
int registerList(tb::WorkArea& area, std::string_view heading, std::initializer_list<int> endKeys) {
  con::Console& c = con::console();
  std::vector<std::string> names;
  std::vector<std::uint32_t> records;
  (void)area.goTop();
  for (; !area.eof(); (void)area.skip(1)) {
    if (area.isDeleted()) continue;
    names.push_back(padded(area.get("NAZIV").text(), 12));
    records.push_back(area.recno());
  }
  // The heading takes the list's whole width: the picture's own title goes.
  if (!heading.empty()) c.say(17, 65, padded(heading, 12), "W+/B");
  std::vector<int> ends(endKeys);
  con::ListResult r = con::listChoice(
      c, 18, 65, 22, 76, names, 1,
      [&](con::ListEvent& e) {
        for (int k : ends)
          if (e.key == k) return con::ListAction::Leave;
        return con::ListAction::Continue;
      },
      {"REGISTER", __LINE__, ""});
  // The register moves to the chosen record for any ending key whose position is in range.
  // Otherwise it stays at eof, where the collecting loop left it.
  if (r.current >= 1 && r.current <= int(records.size())) (void)area.goTo(records[std::size_t(r.current - 1)]);
  return r.key;
}

// ---------------------------------------------------------------- variables

std::string textVar(std::string_view name) { return core::varText(name); }

double numVar(std::string_view name) { return core::var(name).num(); }

namespace {

// "UNOS[N]" -> ("UNOS", index); a plain name gives index 0.
std::pair<std::string, int> servedName(std::string_view name) {
  // With no bracket the name is a plain variable. Otherwise the part inside the brackets is either
  // a number ("UNOS[3]" gives 3) or the name of a variable whose numeric value is the index
  // ("UNOS[N]").
  auto open = name.find('[');
  if (open == std::string_view::npos) return {std::string(name), 0};
  std::string base(name.substr(0, open));
  std::string inner(name.substr(open + 1, name.find(']', open) - open - 1));
  inner = trim(inner);
  int index = 0;
  if (!inner.empty() && std::isdigit(static_cast<unsigned char>(inner[0])))
    index = std::atoi(inner.c_str());
  else
    index = int(core::var(inner).num());
  // An index of 0 is read by the callers as a plain variable, so "X[0]" is served as "X".
  return {base, index};
}

}  // namespace

Value readServed(std::string_view name) {
  auto [base, index] = servedName(name);
  // Index 0 reads the plain variable. For an element, a failed lookup is ignored and a default
  // Value comes back.
  if (index == 0) return core::var(base);
  Value v;
  (void)platform::variables().element(base, index, v);
  return v;
}

void writeServed(std::string_view name, const Value& v) {
  auto [base, index] = servedName(name);
  // A write follows the same split as readServed. A failed element assignment is ignored.
  if (index == 0) {
    core::setVar(base, v);
    return;
  }
  (void)platform::variables().assignElement(base, index, v);
}

}  // namespace zolt::partners
