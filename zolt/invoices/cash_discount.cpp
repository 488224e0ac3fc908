// cash_discount.cpp - the cash-discount confirmation and its list.
#include "zolt/invoices/cash_discount.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/posting.h"
#include "zolt/kit/posting.h"
#include "zolt/lines/totals.h"
#include "zolt/warehouse/support.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_steps.h"

namespace zolt::invoices {

namespace dates = platform::dates;
namespace ln = partners::lines;
using core::t852;
using core::trim;
using core::varText;

namespace {

struct Line {
  std::uint32_t recno;
  std::string code, name, warehouse;
  double qty, price, discount, vat, packaging, purchase, net;
  bool service;
  char kind = 'V';          // warehouse kind of the line
  std::string group = std::string(10, ' ');
};

}  // namespace

std::string confirmCashDiscount(tb::WorkArea& h, bool* finished, const std::string& file) {
  const int number = int(h.get("BR_FAK").num());
  const std::string num = std::to_string(number);
  const DayNumber date = h.get("DAT_FAK").day();
  const std::string buyer = trim(h.get("SIF_STR").text());
  const double cashPct = h.get("SKTO_PP").num(), docPct = h.get("RABAT2").num();
  const double oldTotal = h.get("UK_IZNOS").num(), oldVat = h.get("POREZ").num();
  const bool taxable = textNumber(h.get("VR3").text()) == 0;
  const std::string partnerFile = file.empty() ? trim(varText("ADR_AKT")) : file;
  const std::string storeKind = trim(h.get("SKL_VR").text());  // as the posting priced its journal rows

  core::SelectGuard keep;
  (void)tb::workAreas().select(h.number());
  if (!core::REC_LOCK(3)) return t852("Faktura je zauzeta na drugoj stanici.");
  // The line table and every warehouse its lines name, before anything changes.
  const std::string lineWin = core::joinWin(varText("DBFVAR"), "FA_" + num);
  auto fail = [&](std::string text) {
    core::closeTable("FA_SKTO");
    (void)h.unlock();
    return text;
  };
  if (!platform::os::fileExists(lineWin + ".dbf")) return fail(t852("Nema stavki fakture ") + num + t852(" - skonto nije potvrđen."));
  (void)tb::workAreas().select(0);
  if (!core::NET_USE2(lineWin, "E", 1, "FA_SKTO")) return fail(t852("Faktura je otvorena na drugoj stanici."));
  tb::WorkArea& lt = *core::areaOf("FA_SKTO");
  std::vector<Line> lines;
  core::forEachLive(lt, [&](const RowView& r) {
    lines.push_back({r.recno(), r.text("SIF_PRO1"), r.get("NAZIV1").text(), r.text("SKLAD"), r.num("KOLICINA"), r.num("CIJENA"),
                     r.num("RABAT"), r.num("POREZ"), r.num("AMBALAZA"), r.num("NABVR"), 0, r.flag("USLUGA")});
    return true;
  });
  std::map<std::string, warehouse::Warehouse> stores;
  for (Line& l : lines) {
    if (l.warehouse.rfind("!!!!!", 0) == 0) continue;
    if (!stores.count(l.warehouse)) {
      std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(l.warehouse);
      if (!w) return fail(t852("Skladište ") + l.warehouse + t852(" ne postoji - skonto nije potvrđen."));
      stores.emplace(l.warehouse, *w);
    }
  }
  // Purchase prices and groups from the cards.
  for (const auto& [name, w] : stores) {
    TableUse cardsT(cardTable(w));
    if (!cardsT.ok()) return fail(t852("Skladište ") + name + t852(" nije dostupno."));
    tb::WorkArea& cards = *cardsT;
    for (Line& l : lines) {
      if (l.warehouse != name) continue;
      l.kind = w.kind;
      if (warehouse::seekCode(cards, l.code)) {
        l.purchase = cards.get("NAB_CIJ2").num();
        l.group = cards.get("GR_PR").text();
      }
    }
  }
  // Every table the confirmation writes, before anything changes.
  TableUse partnerT(activePartnerTable()), journalT(journalTable()), archiveT(archiveTable()), ledgerT(ledgerTable()),
      bookT(bookTable()), taxT(taxBookTable());
  for (const TableUse* t : {&partnerT, &journalT, &archiveT, &ledgerT, &bookT, &taxT})
    if (!t->ok()) return fail(t852("Tablice knjiga nisu dostupne - skonto nije potvrđen."));
  std::string partnerCode2 = std::string(8, ' ');
  {
    tb::WorkArea& p = *partnerT;
    std::string key = buyer;
    key.resize(8, ' ');
    (void)p.setOrder(1);
    (void)p.seek(Value::character(key));
    if (p.found()) partnerCode2 = p.get("SIFRA2").text();
  }

  // The new amounts: every line at its price after all three discounts.
  const ln::Breakdown vat = ln::computeBreakdown(lt, ln::Discounts::LineDocumentAndCash, docPct, cashPct);
  ln::Cents packaging = 0;
  for (Line& l : lines) {
    const double p = l.price - l.price * l.discount / 100;
    const double q = round2(p - p * docPct / 100);
    l.net = round2(q - q * cashPct / 100);
    packaging += ln::gross(l.qty, l.packaging);
  }
  // Every discount line by line, as the footer and the print take them: the
  // net amount is the sum of the bases.
  const double vatNew = taxable ? ln::toNumber(vat.vat) : 0;
  const double newTotal = ln::toNumber(ln::baseOf(vat) + packaging) + vatNew;

  // From here on the invoice is posted again, under its journal: cut off
  // anywhere, confirming again finishes it and nothing counts twice. The
  // lines' net prices are its first write, after the journal's first record.
  core::InPlaceStep netPrices("FA_SKTO", "skonto", {}, [&] {
    bool ok = true;
    // A line table of an older layout has no VELVR: nothing to write there.
    for (const Line& l : lines)
      ok = ok && lt.goTo(l.recno).isOk() && core::fillRow(lt, {{"VELVR", Value::number(l.net)}});
    ok = lt.commit().isOk() && ok;
    core::closeTable("FA_SKTO");
    if (!ok) throw core::StepStopped{"FA_SKTO"};
  });
  // The invoice posted again through the kit: its journal, archive and
  // ledger rows replaced, the book row's amounts changed, the difference
  // into the tax book, the header last.
  documents::Document d;
  d.kind = &invoiceKind();
  d.number = number;
  d.date = date;
  d.partnerFile = partnerFile;
  d.partnerCode = buyer;
  d.total = newTotal;
  documents::Document::ArchiveSource archive;
  archive.header = {{"SIF_STR", h.get("SIF_STR")}, {"SIF_STR2", Value::character(partnerCode2)},
                    {"NAZ_STR", h.get("NAZ_STR")},  {"VRSTA", h.get("VRSTA")},
                    {"RABAT2", Value::number(docPct)}, {"SKTO", Value::number(cashPct)}};
  archive.taxed = taxable;
  archive.beforeDiscounts = true;
  double velvr = 0;
  for (const Line& l : lines) {
    const double retail = round2(l.price * (1 + l.vat / 100));
    const JournalPrice kind = journalPrice(storeKind.empty() ? std::string(1, l.kind) : storeKind);
    const double price = kind == JournalPrice::Retail ? retail : kind == JournalPrice::Purchase ? l.purchase : l.price;
    velvr += l.net * l.qty;
    d.lines.push_back({l.code, l.warehouse, l.qty,
                       {{"PODUZECE", h.get("NAZ_STR")}, {"AMBALAZA", Value::number(l.packaging)},
                        {"NAB_CIJ", Value::number(l.purchase)}, {"VEL_CIJ", Value::number(l.price)},
                        {"MAL_CIJ", Value::number(retail)}, {"CIJENA", Value::number(price)}}});
    documents::PostLine a;
    a.code = l.code;
    a.name = l.name;
    a.sklad = l.warehouse;
    a.service = l.service;
    a.qty = l.qty;
    a.price = money::cents(l.price);
    a.rabat = l.discount;
    a.porez = l.vat;
    a.packaging = money::cents(l.packaging);
    a.nabvr = money::cents(l.purchase);
    a.velvr = money::cents(l.net);
    a.group = l.group;
    a.onCard = true;
    archive.lines.push_back(std::move(a));
  }
  d.archive = std::move(archive);
  // The book row: the new total, its rate columns rebuilt per rate, and its
  // paid state worked out again against the new total.
  core::InPlaceStep book(core::upper(bookTable().name), "skonto", {}, [&] {
    vat::RowAmounts a;
    a.total = money::cents(newTotal);
    a.taxable = taxable;
    for (const ln::RateRow& r : vat.rows) a.rates.push_back({r.rate, r.base, r.vat});
    a.nonTaxable = money::cents(round2(newTotal - vatNew));
    vat::changeDocumentAmounts(vat::issuedBook(), num, buyer, date, a);
  });
  const double vatDiff = round2(oldVat - vatNew);
  core::RowsStep tax(
      taxBookTable(),
      [num](tb::WorkArea& a, const core::DocKey&) {
        return core::trim(a.get("DOK").text()) == "FAK.SCTO." && core::trim(a.get("BR_DOK").text()) == num;
      },
      {},
      {{{"DATUM", Value::date(dates::today())}, {"VRSTA", Value::character("I")},
        {"DOK", Value::character("FAK.SCTO.")}, {"BR_DOK", Value::character(num)},
        {"POREZ", Value::number(vatDiff)}, {"IZNOS", Value::number(round2(oldTotal - newTotal - vatDiff))},
        {"PLACENO", Value::logical(true)}, {"VRSTA2", Value::character("FS")}}});
  tax.setWriteOnly();
  d.ownSteps = {&book, &tax};
  // The header last: its confirmed mark says the whole confirmation is done.
  const core::RowFields amounts = {{"UK_IZNOS", Value::number(newTotal)},
                                    {"RAZLIKA", Value::number(round2(newTotal - h.get("PLACENO").num()))},
                                    {"POREZ", Value::number(vatNew)},
                                    {"VELVR", Value::number(round2(velvr))}};
  // Checked against their fields with every other amount before the first write.
  d.headerAmounts = amounts;
  core::InPlaceStep header(headerTable().name, "skonto", {}, [&] {
    (void)tb::workAreas().select(h.number());
    bool ok = core::fillRow(h, amounts) && core::fillRow(h, {{"SS", Value::logical(true)}});
    ok = h.unlock().isOk() && ok;
    if (!h.commit().isOk() || !ok) throw core::StepStopped{headerTable().name};
  });
  d.lastSteps = {&header};
  d.headerSteps = {&netPrices};
  // A run cut off is finished when the invoice's number is opened again.
  d.context = {std::string(kCashDiscountRun), partnerFile};
  const core::PostingOutcome o = documents::post(d);
  if (finished) *finished = o.finishedCutOff;
  if (o.tooLarge) return fail(documents::tooLargeMessage(invoiceKind(), *o.tooLarge));
  if (!o.complete)
    return fail(o.busy ? t852("Faktura je zauzeta na drugoj stanici.")
                       : documents::stoppedMessage(invoiceKind(), std::to_string(number), o.failedTable, o.written));
  return {};
}

void FAK_SKTO_DOV() {
  const int number = int(core::var("M_BR_FAK").num());
  TableUse headers(headerTable());
  if (!headers.ok() || !documents::seekHeader(invoiceKind(), *headers, number)) return;
  (void)confirmCashDiscount(*headers, nullptr, trim(varText("M_SKTO_ADR")));
}

// ----------------------------------------------------------------- list

namespace {

const char* const kCashHint = "RETURN - potvrsa skonta za fakturu, (Esc) - izlaz";
tb::WorkArea* g_cashHeaders = nullptr;

}  // namespace

int FAK_POT_S() {
  if (!g_cashHeaders || g_cashHeaders->eof()) return fm::kBrowseContinue;
  if (!askRow22(t852("Želite potvrditi plaćanje po casa scontu za ovu fakturu? "), 63, 67, false)) {
    listHint(kCashHint);
    return fm::kBrowseContinue;
  }
  core::CEKAJ();
  const int number = int(g_cashHeaders->get("BR_FAK").num());
  bool finished = false;
  if (std::string why = confirmCashDiscount(*g_cashHeaders, &finished); !why.empty()) {
    refuse(why);
  } else if (finished) {
    // A confirmation cut off earlier was finished by this one.
    refuse(core::finishedMessage(t852("fakture ") + std::to_string(number)));
  }
  listHint(kCashHint);
  core::ZVUK();
  return fm::kBrowseRedraw;
}

void POT_SKTO() {
  TableUse headers(headerTable());
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  g_cashHeaders = &h;
  (void)h.setOrder(1);
  documentList(
      h, [&h] { return !h.isDeleted() && !h.get("SS").flag() && h.get("SKTO_PP").num() != 0; },
      {{"Br.fakt", [&h] { return h.get("BR_FAK"); }, "99999999"},
       {t852("Datum fak."), [&h] { return h.get("DAT_FAK"); }, ""},
       {"Naziv kupca", [&h] { return h.get("NAZ_STR"); }, ""},
       {"Uk.iznos", [&h] { return h.get("UK_IZNOS"); }, "999,999,999.99"},
       {t852("Šifra kupca"), [&h] { return h.get("SIF_STR"); }, ""}},
      kCashHint, [](fm::Browser&) { return FAK_POT_S(); });
  g_cashHeaders = nullptr;
}

}  // namespace zolt::invoices
