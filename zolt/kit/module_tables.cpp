// module_tables.cpp - the tables of a document module.
#include "zolt/kit/module_tables.h"

#include <optional>
#include <string>

#include "zolt/core/company_tables.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace tb = platform::tables;
using core::CompanyTable;

namespace {

// The card table is named from the partner file names of the warehouse's number, and is opened
// with its first four indexes.
CompanyTable cardsOf(const warehouse::Warehouse& w) {
  const partners::PartnerFileNames f = partners::warehouseNames(w.number);
  return {f.table, {f.indexes[0], f.indexes[1], f.indexes[2], f.indexes[3]}};
}

}  // namespace

bool openModuleTables(const DocumentKind& k) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.closeAll();
  // A failure closes everything again and selects area 1 before showing the message, so no table
  // is left open after a false return.
  const auto fail = [&](const std::string& table) {
    (void)wa.closeAll();
    (void)wa.select(1);
    warehouse::message24(core::t852("Datoteka ") + table + core::t852(" nije dostupna - pokušajte ponovno. (tipka)"));
    return false;
  };
  std::vector<CompanyTable> tables{k.header.table()};
  if (!k.archive.empty()) tables.push_back(k.archive.table());
  if (k.writes(kStockJournal)) tables.push_back(warehouse::journalTable());
  // The tax book also where the kind's payments write it (invoices).
  if (k.writes(kTaxBook) || !k.taxBookKinds[0].empty()) tables.push_back(taxBookTable());
  if (k.writes(kLedger)) tables.push_back(partners::ledgerTable());
  // The tables open in list order, and the first one that cannot be had is the one named in the
  // message.
  for (const CompanyTable& t : tables)
    if (!core::ensureOpen(t, false, core::openWait())) return fail(t.name);
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  // With no active warehouse, the failure is reported as SKL_ID.
  if (!w) return fail("SKL_ID");
  if (!core::ensureOpen(cardsOf(*w), false, core::openWait())) return fail(w->table());
  core::setVarText("VRSKL", std::string(1, w->kind));
  if (k.partner) {
    const CompanyTable p = partners::partnerTable(core::varText("ADR_AKT"));
    if (!core::ensureOpen(p, false, core::openWait())) return fail(p.name);
  }
  (void)wa.select(core::upper(std::string(k.header.name)));
  return true;
}

}  // namespace zolt::documents
