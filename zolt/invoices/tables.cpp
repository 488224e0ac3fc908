// tables.cpp - the invoice module's tables.
#include "zolt/invoices/tables.h"

#include <chrono>
#include <thread>

#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

using core::joinWin;
using core::varText;

namespace {

tb::Status tryOpen(const CompanyTable& tbl, bool exclusive) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string folder = varText(tbl.folder);
  const int free = wa.freeArea();
  if (free == 0) return {tb::Code::Invalid, "no free work area"};
  (void)wa.select(free);
  tb::UseOptions opt;
  opt.alias = tbl.alias();
  opt.share = exclusive ? tb::lock::Share::Exclusive : tb::lock::Share::Shared;
  tb::Status s = wa.use(core::tableFile(joinWin(folder, tbl.name)), opt);
  if (!s.isOk()) return s;
  for (const std::string& ix : tbl.indexes) {
    s = wa.current().openIndex(core::indexFile(joinWin(folder, ix)));
    if (!s.isOk()) {
      (void)wa.close(free);
      return s;
    }
  }
  if (!tbl.indexes.empty()) (void)wa.current().setOrder(1);
  return s;
}


double g_openWait = 3;

}  // namespace

double openWait() { return g_openWait; }
void setOpenWait(double seconds) { g_openWait = seconds; }

std::string CompanyTable::alias() const { return core::upper(name); }

const CompanyTable& journalTable() {
  static const CompanyTable s{"STATIST", {"statist", "statist2"}};
  return s;
}
const CompanyTable& archiveTable() {
  static const CompanyTable s{"FAKT_ARH", {"fakt_arh", "fakt_ar2", "fakt_ar3"}};
  return s;
}
const CompanyTable& headerTable() {
  static const CompanyTable s{"FAKTURE", {"fakture"}};
  return s;
}
const CompanyTable& ledgerTable() {
  static const CompanyTable s{"A_ANLT", {"a_anlt"}};
  return s;
}
const CompanyTable& bookTable() {
  static const CompanyTable s{"KIR", {"kir", "kir2"}};
  return s;
}
const CompanyTable& tradeTable() {
  static const CompanyTable s{"TRGOVAC", {"trgovac"}};
  return s;
}
const CompanyTable& taxBookTable() {
  static const CompanyTable s{"POREZ", {"porez", "porezx"}};
  return s;
}

CompanyTable partnerTable(std::string_view partnerFile) {
  const int n = int(warehouse::textValue(partnerFile.size() > 4 ? partnerFile.substr(4) : std::string_view()));
  const partners::PartnerFileNames f = partners::partnerFileNames(n);
  return {f.table, {f.indexes[0], f.indexes[1], f.indexes[2], f.indexes[3]}};
}

CompanyTable cardsTable(std::string_view table) {
  const int n = int(warehouse::textValue(table.size() > 4 ? table.substr(4) : std::string_view()));
  const partners::PartnerFileNames f = partners::warehouseNames(n);
  return {f.table, {f.indexes[0], f.indexes[1], f.indexes[2], f.indexes[3]}};
}

tb::WorkArea* areaOf(std::string_view alias) { return tb::workAreas().find(alias); }

bool ensureOpen(const CompanyTable& tbl, bool exclusive, double wait) {
  if (areaOf(tbl.alias())) return true;
  core::SelectGuard keep;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  for (;;) {
    const tb::Status s = tryOpen(tbl, exclusive);
    if (s.isOk()) return true;
    if (!s.isConflict() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void closeTable(std::string_view alias) {
  tb::WorkAreas& wa = tb::workAreas();
  if (tb::WorkArea* a = wa.find(alias)) (void)wa.close(a->number());
}

OpenedHere::~OpenedHere() {
  for (const std::string& a : aliases_) closeTable(a);
}

bool OpenedHere::ensure(const CompanyTable& tbl, double wait) {
  if (areaOf(tbl.alias())) return true;
  if (!ensureOpen(tbl, false, wait)) return false;
  aliases_.push_back(tbl.alias());
  return true;
}

bool packTable(const CompanyTable& tbl, double wait, bool keepExclusive) {
  closeTable(tbl.alias());
  if (ensureOpen(tbl, true, wait)) {
    (void)areaOf(tbl.alias())->pack();
    if (keepExclusive) return true;
    closeTable(tbl.alias());
  }
  return ensureOpen(tbl, false, wait);
}

bool shareAgain(const CompanyTable& tbl, double wait) {
  const tb::WorkArea* a = areaOf(tbl.alias());
  if (!a || a->table().shared()) return true;
  closeTable(tbl.alias());
  return ensureOpen(tbl, false, wait);
}

std::string stationSetting(std::string_view field) {
  core::SelectGuard keep;
  tb::WorkArea* s = areaOf("SETUP");
  OpenedHere opened;
  if (!s) {
    if (!opened.ensure(CompanyTable{"setup", {}, "DBF2VAR"}, openWait())) return {};
    s = areaOf("SETUP");
    (void)s->goTop();
  }
  return s->fieldIndex(field) >= 0 ? s->get(field).text() : std::string();
}

bool FAK_BAZE() {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.closeAll();
  const auto fail = [&](const std::string& table) {
    (void)wa.closeAll();
    (void)wa.select(1);
    warehouse::message24(core::t852("Datoteka ") + table + core::t852(" nije dostupna - pokušajte ponovno. (tipka)"));
    return false;
  };
  for (const CompanyTable* s : {&journalTable(), &taxBookTable(), &archiveTable(), &headerTable()})
    if (!ensureOpen(*s, false, openWait())) return fail(s->name);
  const std::string active = varText("SKL_AKT");
  if (!ensureOpen(cardsTable(active), false, openWait())) return fail(active);
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) return fail("SKL_ID");
  core::setVarText("VRSKL", std::string(1, w->kind));
  const CompanyTable p = partnerTable(varText("ADR_AKT"));
  if (!ensureOpen(p, false, openWait())) return fail(p.name);
  if (!ensureOpen(ledgerTable(), false, openWait())) return fail(ledgerTable().name);
  (void)wa.select(headerTable().alias());
  return true;
}

}  // namespace zolt::invoices
