// tables.cpp - the invoice module's tables.
#include "zolt/invoices/tables.h"


#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

using core::varText;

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
