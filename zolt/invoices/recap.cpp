// recap.cpp - the invoice menu's recapitulations: the kit's on the invoice's
// kind row, and the group recapitulation's own form ("fak_rekg").
#include "zolt/invoices/recap.h"

#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/footer.h"
#include "zolt/kit/recaps.h"

namespace zolt::invoices {

namespace keys = con::keys;
using documents::DocRanges;
using documents::RecapBy;

// Only the two date bounds come from the kit's recapRanges; every other field keeps the
// RecapRanges member defaults: blank kinds and text bounds, numbers 0 to 99999.
RecapRanges defaultRecapRanges() {
  const DocRanges d = documents::recapRanges();
  RecapRanges r;
  r.dateFrom = d.dateFrom;
  r.dateTo = d.dateTo;
  return r;
}

namespace {

// Copies each field under the kit's name (cust to partner, prod to product); a field added to
// either struct must be copied here, or the writers see the kit's default for it.
DocRanges docRanges(const RecapRanges& r) {
  DocRanges d;
  d.kindFrom = r.kindFrom;
  d.kindTo = r.kindTo;
  d.numFrom = r.numFrom;
  d.numTo = r.numTo;
  d.dateFrom = r.dateFrom;
  d.dateTo = r.dateTo;
  d.partnerFrom = r.custFrom;
  d.partnerTo = r.custTo;
  d.group = r.group;
  d.productFrom = r.prodFrom;
  d.productTo = r.prodTo;
  d.sectorFrom = r.sectorFrom;
  d.sectorTo = r.sectorTo;
  d.areaFrom = r.areaFrom;
  d.areaTo = r.areaTo;
  return d;
}

// Every write is on the invoice's kind, and the writer's result is discarded.
void write(RecapBy by, const DocRanges& r) { (void)documents::writeRecap(invoiceKind(), by, r); }

// The kit's range form on "fak_rek1", then the print file and the writer.
void printRecap(RecapBy by) {
  // The form edits the kit's default ranges in place; when it returns false nothing is printed.
  DocRanges r = documents::recapRanges();
  if (!documents::recapForm(invoiceKind(), r)) return;
  {
    // The archive is opened only to check that it can be had, and is released at the end of this
    // block, before the print file is prepared.
    TableUse a(archiveTable());
    if (!a.ok()) return;
  }
  // Nothing is written unless PRIPREMA succeeds, and POZOR2 follows the write.
  if (!core::PRIPREMA()) return;
  write(by, r);
  core::POZOR2();
}

// "fak_rekg": by customers or products, by sector or area, and the ranges.
bool groupDialog(DocRanges& r, int& by, int& kind) {
  con::Console& c = con::console();
  core::SM("fak_rekg");
  by = con::menuChoose(c, con::rowMenu(16, {{57, "KUPCIMA"}, {67, "PROIZVODIMA"}}), 1, {"FAK_REKG", __LINE__, ""});
  if (by == 0) return false;
  // kind is the caller's variable (g_groupKind), so leaving here stores 0 in it, which printGroup
  // later reads as area.
  kind = con::menuChoose(c, con::rowMenu(17, {{57, "IND.SEKT."}, {67, "GEOGRAF."}}), 1, {"FAK_REKG", __LINE__, ""});
  if (kind == 0) return false;
  RangeKeys rangeKeys;
  fm::Form f(c);
  f.add(18, 57, rangeVar("M_SIFS_OD", r.partnerFrom), "@!");
  // Each upper bound is checked against its lower bound, which the lambda reads by reference, so
  // it sees the value just edited on the same form.
  f.add(18, 70, rangeVar("M_SIFS_DO", r.partnerTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.partnerFrom, v)); });
  f.add(19, 58, rangeVar("M_IND_OD", r.sectorFrom), "@!");
  f.add(19, 64, rangeVar("M_IND_DO", r.sectorTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.sectorFrom, v)); });
  f.add(20, 61, rangeVar("M_GEOGR_OD", r.areaFrom), "@!");
  f.add(20, 67, rangeVar("M_GEOGR_DO", r.areaTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.areaFrom, v)); });
  f.add(21, 51, rangeVar("M_DAT_OD", r.dateFrom), "@D");
  f.add(21, 64, rangeVar("M_DAT_DO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
  f.add(22, 61, rangeVar("M_SIFP_OD", r.productFrom), "@!");
  f.add(23, 61, rangeVar("M_SIFP_DO", r.productTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.productFrom, v)); });
  // Only Esc discards the form; the ranges typed so far are already in r either way.
  return f.run({"FAK_REKG", __LINE__, ""}).exitKey != keys::kEsc;
}

// printGroup takes the sector writer only for 1, and the area writer for any other value.
int g_groupKind = 1;  // 1 sector, 2 area: FAK_REKGK and FAK_REKGP read it
// Set by FAK_REKG before either print routine runs, and kept between calls.
DocRanges g_groupRanges;

void printGroup(RecapBy bySector, RecapBy byArea) {
  if (!core::PRIPREMA()) return;
  write(g_groupKind == 1 ? bySector : byArea, g_groupRanges);
  core::POZOR2();
}

}  // namespace

void writeRecapByInvoice(const RecapRanges& r) { write(RecapBy::Document, docRanges(r)); }
void writeRecapByProduct(const RecapRanges& r) { write(RecapBy::Product, docRanges(r)); }
// The customer recapitulation is written by partner and product.
void writeRecapByCustomer(const RecapRanges& r) { write(RecapBy::PartnerProduct, docRanges(r)); }
void writeProductSummary(const RecapRanges& r) { write(RecapBy::Summary, docRanges(r)); }
void writeGroupByCustomer(const RecapRanges& r, bool bySector) {
  write(bySector ? RecapBy::PartnerSector : RecapBy::PartnerArea, docRanges(r));
}
void writeGroupByProduct(const RecapRanges& r, bool bySector) {
  write(bySector ? RecapBy::ProductSector : RecapBy::ProductArea, docRanges(r));
}

// Menu entry points: each runs the range form, then the writer of its grouping.
void FAK_REK() { printRecap(RecapBy::Document); }
void FAK_REK2() { printRecap(RecapBy::Product); }
void FAK_REK3() { printRecap(RecapBy::PartnerProduct); }
void FAK_KRL() { printRecap(RecapBy::Summary); }
void FAK_REKGK() { printGroup(RecapBy::PartnerSector, RecapBy::PartnerArea); }
void FAK_REKGP() { printGroup(RecapBy::ProductSector, RecapBy::ProductArea); }

// Only for companies with the GroupRecapItem rule; the ranges are reset to the kit's defaults on
// every call.
void FAK_REKG() {
  if (!companyRule(CompanyRule::GroupRecapItem)) return;
  g_groupRanges = documents::recapRanges();
  int by = 0;
  if (!groupDialog(g_groupRanges, by, g_groupKind)) return;
  if (by == 1) FAK_REKGK();
  else FAK_REKGP();
}

}  // namespace zolt::invoices
