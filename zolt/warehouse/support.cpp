// support.cpp - shared pieces of the warehouse routines.
#include "zolt/warehouse/support.h"

#include <functional>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/layout.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
using core::joinWin;
using core::trim;
using platform::Value;

// The text is trimmed before VAL, so " 12 " gives 12.
double textValue(std::string_view text) { return platform::numfmt::val(trim(text)); }

namespace {

// The register row of SKL_ID that `find` makes current (false: none), with
// the register opened here where it was not open.
std::optional<Warehouse> registerRow(const std::function<bool(tb::WorkArea&)>& find) {
  AreaGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  // The register is closed again only when it was opened here. An already open register stays
  // open, but its current row is moved by `find`.
  const bool wasOpen = wa.find("SKL_ID") != nullptr;
  if (!wasOpen && !core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 10, {"skl_id"})) return std::nullopt;
  tb::WorkArea& r = *wa.find("SKL_ID");
  std::optional<Warehouse> out;
  if (find(r)) {
    Warehouse w;
    w.name = trim(r.get("NAZIV").text());
    const std::string kind = r.get("VRSTA").text();
    // An empty VRSTA gives the kind ' '.
    w.kind = kind.empty() ? ' ' : kind[0];
    w.number = int(r.get("IME_DBF").num());
    w.pos = trim(r.get("BR_PROD").text());
    out = w;
  }
  if (!wasOpen) core::closeTable("SKL_ID");
  return out;
}

}  // namespace

std::optional<Warehouse> findWarehouse(std::string_view name) {
  const std::string key = trim(name);
  return registerRow([&](tb::WorkArea& r) {
    if (key.empty()) return false;
    // The exact name: the index seek finds the first name beginning with it.
    for (tb::Status s = r.seek(Value::character(key)); s.isOk() && !r.eof(); s = r.skip(1)) {
      const std::string n = trim(r.get("NAZIV").text());
      if (n.compare(0, key.size(), key) != 0) break;
      if (n == key && !r.isDeleted()) return true;
    }
    return false;
  });
}

std::optional<Warehouse> warehouseNumbered(int number) {
  return registerRow([&](tb::WorkArea& r) {
    // The rows are read in file order, and the first live row with this IME_DBF wins.
    for (tb::Status s = r.goTop(); s.isOk() && !r.eof(); s = r.skip(1))
      if (!r.isDeleted() && int(r.get("IME_DBF").num()) == number) return true;
    return false;
  });
}

void registerWarehouseResume(std::string prefix, std::string_view genitive, std::function<std::string()> finish) {
  core::registerCutOffResume(prefix, "", [prefix, what = core::t852(std::string(genitive) + " skladišta "),
                                          finish = std::move(finish)](std::string_view, const std::string& name) {
    const long n = core::journalNumber(name, prefix);
    // A journal name that yields no positive number gives an empty outcome.
    if (n <= 0) return core::ResumeOutcome{};
    const std::optional<Warehouse> w = warehouseNumbered(int(n));
    // For a number with no live register row, the run is named by "skl_<n>" and `finish` does not
    // run.
    if (!w) return core::ResumeOutcome{what + "skl_" + std::to_string(n), {}};
    // The warehouse is made active before `finish`, which therefore works on its cards. Any
    // unfinished text is prefixed with the run's name, as in "... skladišta VELEPROD - <text>".
    setActiveWarehouse(*w);
    core::ResumeOutcome o{what + w->name, finish()};
    if (!o.todo.empty()) o.todo = o.what + " - " + o.todo;
    return o;
  });
}

std::optional<Warehouse> activeWarehouse() { return findWarehouse(core::varText("SKL_NAZ")); }

void setActiveWarehouse(const Warehouse& w) {
  core::setVarText("SKL_NAZ", w.name);
  core::setVarText("SKL_AKT", w.table());
  int i = 1;
  // The index variables are numbered from 1, in the order stockCardIndexes gives the files.
  for (const IndexFile& ix : stockCardIndexes(w.number)) core::setVarText("SKL_AKI" + std::to_string(i++), ix.file);
}

bool openStockCards(const std::string& table, bool exclusive, double wait, std::string alias) {
  // The number is read after the first four characters, so "skl_12" gives 12. A shorter name gives
  // 0.
  const int n = int(textValue(table.size() > 4 ? std::string_view(table).substr(4) : std::string_view()));
  std::vector<IndexFile> ix = stockCardIndexes(n);
  if (alias.empty()) alias = table;
  return core::openTable("DBFVAR", table, alias, exclusive, wait, {ix[0].file, ix[1].file, ix[2].file, ix[3].file});
}

bool seekCode(tb::WorkArea& cards, std::string_view code) {
  // The key is cut or padded to 15 characters, so "AB" gets 13 trailing blanks. Order 1 is set
  // whatever order was active.
  std::string key(code.substr(0, std::min<std::size_t>(code.size(), 15)));
  key.resize(15, ' ');
  (void)cards.setOrder(1);
  (void)cards.seek(Value::character(key));
  return cards.found();
}

void message24(std::string_view text, double seconds) { (void)core::rowMessageUntilKey(text, seconds); }

int nextNumber(std::string_view alias, std::string_view field, const std::function<bool(tb::WorkArea&)>& skip) {
  tb::WorkArea* a = tb::workAreas().find(alias);
  // A table that is not open gives 1.
  if (!a) return 1;
  const int order = a->order();
  (void)a->setOrder(0);
  (void)a->table().recount();
  int next = 1;
  // The walk runs from the last row backward, and the first counting row gives field + 1. Rows
  // numbered 6 and then 7 (deleted) give 7. A failed goTo stops the walk at 1.
  for (std::uint32_t n = a->table().recordCount(); n >= 1; --n) {
    if (!a->goTo(n).isOk()) break;
    // A row never numbered (appended by a cut-off run and not filled) and
    // the rows `skip` names (a cut-off run's own, about to go) do not count.
    if (a->isDeleted() || a->get(field).num() == 0 || (skip && skip(*a))) continue;
    next = int(a->get(field).num()) + 1;
    break;
  }
  (void)a->setOrder(order);
  return next;
}

}  // namespace zolt::warehouse
