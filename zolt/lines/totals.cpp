#include "zolt/lines/totals.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>

#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"

namespace zolt::partners::lines {

namespace defs = core::tabledefs;
using core::t852;

namespace {

struct LineFields {
  int price, qty, discount, vat, deposit, amount;
  explicit LineFields(tb::WorkArea& a)
      : price(a.fieldIndex("CIJENA")),
        qty(a.fieldIndex("KOLICINA")),
        discount(a.fieldIndex("RABAT")),
        vat(a.fieldIndex("POREZ")),
        deposit(a.fieldIndex("AMBALAZA")),
        amount(a.fieldIndex("IZNOS")) {}
};

// Calls `each` with every live row of the line table of `alias`; false when
// no such table is open. The selected area and the table's position stay.
template <class F>
bool forEachLine(std::string_view alias, F each) {
  tb::WorkArea* a = tb::workAreas().find(alias);
  if (!a || !a->isOpen()) return false;
  core::SelectGuard keepArea;
  const LineFields f(*a);
  core::forEachLive(*a, [&](const core::RowView& row) {
    auto num = [&](int field) { return row.num(field); };
    each(f, num);
    return true;
  });
  return true;
}

std::optional<Cents> sumOver(std::string_view alias, const char* variable,
                             Cents (*per)(const LineFields&, const std::function<double(int)>&)) {
  Cents total = 0;
  if (!forEachLine(alias, [&](const LineFields& f, const auto& num) { total += per(f, num); })) return std::nullopt;
  core::setVar(variable, Value::number(toNumber(total)));
  return total;
}

}  // namespace

void addLine(Breakdown& b, const LineFigures& l, Discounts which, double docDiscount, double cashDiscount) {
  const Cents g = gross(l.qty, l.price);
  Cents base = g - percentOf(g, l.discount);
  if (which != Discounts::Line) base -= percentOf(base, docDiscount);
  if (which == Discounts::LineDocumentAndCash) base -= percentOf(base, cashDiscount);
  const Cents vat = percentOf(base, l.vat);
  b.vat += vat;
  RateRow* row = nullptr;
  for (RateRow& r : b.rows)
    if (scaled4(r.rate) == scaled4(l.vat)) row = &r;
  if (!row) row = &b.rows.emplace_back(RateRow{l.vat, 0, 0});
  row->base += base;
  row->vat += vat;
}

Breakdown computeBreakdown(tb::WorkArea& lines, Discounts which, double docDiscount, double cashDiscount) {
  Breakdown b;
  const LineFields f(lines);
  core::forEachLive(lines, [&](const core::RowView& line) {
    addLine(b, {line.num(f.qty), line.num(f.price), line.num(f.discount), line.num(f.vat)}, which, docDiscount,
            cashDiscount);
    return true;
  });
  return b;
}

bool writePorez2(const Breakdown& b) {
  core::SelectGuard keepArea;
  const std::string win = core::joinWin(core::varText("DBF2VAR"), "porez2");
  const std::string file = core::tableFile(win);
  const std::optional<defs::TableDef> def = defs::find("POREZ2");
  if (!def) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // Missing: made again (it holds nothing of value).
    if (!defs::create(*def, platform::os::mapPathForCreate(win + ".dbf")).isOk()) {
      rowMessage(t852("Radna tablica ") + win + t852(" se ne može napraviti !"));
      return false;
    }
  } else if (const auto paths = defs::indexPaths(*def, file);
             !std::all_of(paths.begin(), paths.end(), [&](const auto& p) { return std::filesystem::is_regular_file(p, ec); })) {
    // A missing index is made again; a damaged table is told by the open.
    // With every index there the table is not opened for it: an open on
    // every document cost more than its rows.
    (void)defs::createMissingIndexes(*def, file);
  }
  core::closeTable("POREZ2");
  // An index damaged (the power failed while it was last written, unsynced)
  // is made again, as a missing one; any other fault is told on row 24.
  static std::optional<core::OpenFailure> fault;
  fault.reset();
  core::TableOpen quiet = tableAt(win, "POREZ2", {win}, true);
  quiet.tell = [](const core::OpenFailure& f) { fault = f; };
  if (!core::openTable(quiet)) {
    if (!fault || fault->fault != core::OpenFault::DamagedIndex) {
      if (fault) tellOpenFailure(*fault);
      return false;
    }
    for (const std::filesystem::path& p : defs::indexPaths(*def, file)) std::filesystem::remove(p, ec);
    (void)defs::createMissingIndexes(*def, file);
    if (!core::openTable(tableAt(win, "POREZ2", {win}, true))) return false;  // told on row 24
  }
  tb::WorkArea& a = tb::workAreas().current();
  bool ok = a.zap().isOk();
  for (const RateRow& r : b.rows) {
    if (!ok) break;
    ok = a.appendBlank().isOk() && a.replace("POSTO", Value::number(r.rate)).isOk() &&
         a.replace("OSNOVICA", Value::number(toNumber(r.base))).isOk() &&
         a.replace("PORIZN", Value::number(toNumber(r.vat))).isOk();
  }
  // Closing writes the rows (no flush to disk: the table is made anew at each computation).
  ok = tb::workAreas().close(a.number()).isOk() && ok;
  if (!ok) rowMessage(t852("Radna tablica ") + win + t852(" se ne može zapisati !"));
  return ok;
}

std::optional<Cents> ZBR_REK(std::string_view alias) {
  return sumOver(alias, "M_ZBROJ",
                 [](const LineFields& f, const std::function<double(int)>& num) { return cents(num(f.amount)); });
}

std::optional<Cents> IZR_RABAT(std::string_view alias) {
  return sumOver(alias, "M_IZNRAB", [](const LineFields& f, const std::function<double(int)>& num) {
    return percentOf(gross(num(f.qty), num(f.price)), num(f.discount));
  });
}

std::optional<Cents> IZR_AMB(std::string_view alias) {
  return sumOver(alias, "M_IZR_AMB", [](const LineFields& f, const std::function<double(int)>& num) {
    return gross(num(f.qty), num(f.deposit));
  });
}

std::optional<Breakdown> vatBreakdown(std::string_view alias, Discounts which) {
  tb::WorkArea* a = tb::workAreas().find(alias);
  if (!a || !a->isOpen()) return std::nullopt;
  Breakdown b;
  {
    core::SelectGuard keepArea;
    b = computeBreakdown(*a, which, core::var("UK_RAB").num(), core::var("M_SKTOPP").num());
  }
  if (!writePorez2(b)) return std::nullopt;
  core::setVar("M_IZNPOR", Value::number(toNumber(b.vat)));
  return b;
}

}  // namespace zolt::partners::lines
