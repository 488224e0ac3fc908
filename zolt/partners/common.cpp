// common.cpp - names, opens with messages, guards and the boxed pick-list.
#include "zolt/partners/common.h"

#include <cmath>
#include <filesystem>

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

PartnerFileNames partnerFileNames(int n) {
  const std::string s = std::to_string(n);
  return {"adr_" + s, {"a_s1_" + s, "a_po_" + s, "a_mb_" + s, "a_k1_" + s}};
}

PartnerFileNames warehouseNames(int n) {
  const std::string s = std::to_string(n);
  return {"skl_" + s, {"s_s1_" + s, "s_n1_" + s, "s_s2_" + s, "s_ea_" + s}};
}

std::string numberText(double n) {
  if (n == std::floor(n)) return std::to_string(static_cast<long long>(n));
  return trim(std::to_string(n));
}

std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string up(std::string_view s) { return core::upper(s); }

bool containsText(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  return up(text).find(up(part)) != std::string::npos;
}

void rowMessage(std::string_view cp852text) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::ZVUK_UPOZ();
  c.clear(24, 0, 24, 79);
  core::SREDINA(cp852text, 24);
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

bool openTable(const std::string& path, const std::string& alias, const std::vector<std::string>& indexes,
               bool exclusive, bool* opened) {
  if (opened) *opened = false;
  tb::WorkAreas& wa = tb::workAreas();
  if (tb::WorkArea* a = wa.find(alias)) {
    (void)wa.select(a->number());
    return true;
  }
  const std::string file = core::tableFile(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    rowMessage(t852("Nema tablice ") + path + " !");
    return false;
  }
  {
    // A damaged header is told here, before the open's run-time error could
    // end the program; a table held by another station is waited for below.
    tb::DbfTable probe;
    tb::Status s = probe.open(file, tb::lock::Share::Shared, true);
    if (!s.isOk() && !s.isConflict()) {
      rowMessage(t852("Tablica ") + path + t852(" je oštećena ili nečitljiva !"));
      return false;
    }
    (void)probe.close();
  }
  for (const std::string& ix : indexes)
    if (!std::filesystem::is_regular_file(core::indexFile(ix), ec)) {
      rowMessage(t852("Nema indeksa ") + ix + " !");
      return false;
    }
  (void)wa.select(0);
  if (!core::NET_USE2(path, exclusive ? "E" : "S", 0, alias)) return false;
  const int area = wa.selected();
  for (const std::string& ix : indexes)
    if (!core::openIndex(ix)) {
      (void)wa.close(area);
      rowMessage(t852("Indeks ") + ix + t852(" je oštećen !"));
      return false;
    }
  if (!indexes.empty()) (void)wa.current().setOrder(1);
  if (opened) *opened = true;
  (void)wa.current().goTop();
  return true;
}

void closeAlias(std::string_view alias) {
  tb::WorkAreas& wa = tb::workAreas();
  if (tb::WorkArea* a = wa.find(alias)) (void)wa.close(a->number());
}

void scanTable(tb::WorkArea& area, const std::function<bool(std::uint32_t, const std::string&)>& each) {
  if (!area.isOpen()) return;
  if (!area.eof()) (void)area.goTo(area.recno());
  tb::DbfTable& t = area.table();
  if (!t.writePending().isOk()) return;
  if (t.shared()) (void)t.recount();
  const std::uint32_t len = t.recordLength(), count = t.recordCount();
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / std::max<std::uint32_t>(len, 1));
  const bool hide = tb::workAreas().hideDeleted();
  std::string chunk, rec;
  for (std::uint32_t first = 1; first <= count; first += per) {
    const std::uint32_t n = std::min(per, count - first + 1);
    chunk.resize(std::size_t(n) * len);
    if (!t.file().readExact(chunk.data(), chunk.size(), t.headerLength() + std::uint64_t(first - 1) * len).isOk())
      return;
    for (std::uint32_t i = 0; i < n; ++i) {
      rec.assign(chunk, std::size_t(i) * len, len);
      if (hide && tb::DbfTable::isDeleted(rec)) continue;
      if (!each(first + i, rec)) return;
    }
  }
}

Value fieldOf(tb::WorkArea& area, const std::string& record, int field) {
  Value v;
  if (field < 0 || !area.table().getValue(record, field, v).isOk()) return Value();
  return v;
}

// ---------------------------------------------------------------- guards

PositionGuard::PositionGuard(tb::WorkArea& a)
    : area_(a), alias_(a.alias()), order_(a.order()), recno_(a.recno()), eof_(a.eof()) {}

PositionGuard::~PositionGuard() {
  if (!active_ || !area_.isOpen() || area_.alias() != alias_) return;
  (void)area_.setOrder(order_);
  if (eof_) {
    (void)area_.goBottom();
    if (!area_.eof()) (void)area_.skip(1);
  } else {
    (void)area_.goTo(recno_);
  }
}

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

void MatchSource::goBottom() {
  (void)area_.goBottom();
  while (!area_.bof() && !area_.eof() && !ok()) (void)area_.skip(-1);
  if (area_.bof()) goTop();
}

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
  return {std::move(heading), [a, field] { return a->get(field); }, std::move(picture), 0};
}

bool pickList(tb::WorkArea& area, int top, int left, int bottom, int right, std::vector<PickColumn> columns,
              std::function<bool()> match) {
  MatchSource source(area, std::move(match));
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
  source.goTop();
  bool chosen = false;
  b.run(
      [&](fm::Browser&, int key) {
        if (key == keys::kEsc) return fm::kBrowseLeave;
        // A movement that hit an end moves nothing: the list goes on.
        if (key == keys::kUp || key == keys::kDown || key == keys::kPgUp || key == keys::kPgDn)
          return fm::kBrowseContinue;
        chosen = true;
        return fm::kBrowseLeave;
      },
      {"PICKLIST", __LINE__, ""});
  return chosen;
}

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
  if (!heading.empty()) c.say(17, 65, std::string(heading), "W+/B");
  std::vector<int> ends(endKeys);
  con::ListResult r = con::listChoice(
      c, 18, 65, 22, 76, names, 1,
      [&](con::ListEvent& e) {
        for (int k : ends)
          if (e.key == k) return con::ListAction::Leave;
        return con::ListAction::Continue;
      },
      {"REGISTER", __LINE__, ""});
  if (r.current >= 1 && r.current <= int(records.size())) (void)area.goTo(records[std::size_t(r.current - 1)]);
  return r.key;
}

// ---------------------------------------------------------------- variables

std::string textVar(std::string_view name) { return core::varText(name); }

double numVar(std::string_view name) { return core::var(name).num(); }

namespace {

// "UNOS[N]" -> ("UNOS", index); a plain name gives index 0.
std::pair<std::string, int> servedName(std::string_view name) {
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
  return {base, index};
}

}  // namespace

Value readServed(std::string_view name) {
  auto [base, index] = servedName(name);
  if (index == 0) return core::var(base);
  Value v;
  (void)platform::variables().element(base, index, v);
  return v;
}

void writeServed(std::string_view name, const Value& v) {
  auto [base, index] = servedName(name);
  if (index == 0) {
    core::setVar(base, v);
    return;
  }
  (void)platform::variables().assignElement(base, index, v);
}

}  // namespace zolt::partners
