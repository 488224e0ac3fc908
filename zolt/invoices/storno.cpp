// storno.cpp - "Storniranje": the list of open invoices and the storno of one.
#include "zolt/invoices/storno.h"

#include <filesystem>
#include <set>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posted_rows.h"
#include "zolt/invoices/posting.h"
#include "zolt/kit/posting.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/core/posting_steps.h"
#include <memory>

namespace zolt::invoices {

namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

std::string hasPaymentsMessage() { return t852(" FAKTURA IMA UPLATE - NE MOŽE SE STORNIRATI ! "); }

namespace {

struct Move {
  std::string code, warehouse;
  double qty;
};

bool outsideStock(const std::string& warehouse) { return trim(warehouse).rfind("!!!!!", 0) == 0; }

bool isServiceCard(tb::WorkArea& cards) { return core::upper(trim(cards.get("M_SKL").text())).rfind("USLUGA", 0) == 0; }

// Whether the card of `m` is a service (its cards open).
bool serviceCard(const Move& m) {
  const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(m.warehouse);
  if (!w) return false;
  tb::WorkArea* cards = areaOf(cardTable(*w).alias());
  return cards && warehouse::seekCode(*cards, m.code) && isServiceCard(*cards);
}

StornoOutcome refused(StornoOutcome o, std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return o;
}

}  // namespace

StornoOutcome stornoInvoice(tb::WorkArea& h, std::string* why) {
  core::RunOpens waiting;  // every table of the storno waited for as a lock is
  const int number = int(h.get("BR_FAK").num());
  const std::string num = std::to_string(number);
  const DayNumber date = h.get("DAT_FAK").day();
  const std::string buyer = trim(h.get("SIF_STR").text());
  const std::string kindText = trim(h.get("SKL_VR").text());
  const char kind = kindText.empty() ? ' ' : kindText[0];

  // A posting of the number cut off at another station is finished first,
  // so the storno takes away what the posting meant to write.
  {
    const std::string name = core::DocKey{"FAK", number, 0}.fileName();
    if (core::PostingJournal::leftBehind("DBFVAR", name)) {
      const auto records = core::PostingJournal::peek("DBFVAR", name);
      const bool posting = !records.empty() && records.front().size() > 1 && records.front()[0] == "KEY" &&
                           records.front()[1] == "FAK";
      if (posting && (finishCutOffPosting(number).empty() || core::PostingJournal::leftBehind("DBFVAR", name)))
        return refused(StornoOutcome::Failed, why,
                       t852("Prekinuto knjiženje fakture ") + num + t852(" nije dovršeno - storno nije napravljen."));
    } else if (core::PostingJournal::heldIn("DBFVAR", name, std::string(kEditingMark))) {
      // An editing cut off after the last save: saved first, so that the
      // storno takes back what its lines moved (a station editing it now
      // keeps its line table, and the storno is refused below).
      (void)finishCutOffPosting(number);
    }
  }

  // Payments first: old payments must never meet a later invoice of the same
  // number, buyer and date.
  {
    TableUse pay(paymentTable());
    if (!pay.ok()) return refused(StornoOutcome::Failed, why, t852("Tablica uplata KIR_UPL nije dostupna."));
    if (vat::hasPayments(vat::issuedBook(), *pay, num, buyer, date)) return refused(StornoOutcome::HasPayments, why, hasPaymentsMessage());
  }

  core::SelectGuard keep;
  (void)tb::workAreas().select(h.number());
  if (!core::REC_LOCK(3))
    return refused(StornoOutcome::HeaderBusy, why, t852("Faktura je zauzeta na drugoj stanici."));
  auto unlockHeader = [&] { (void)h.unlock(); };

  // The line table exclusively: an invoice open for editing elsewhere is refused.
  const std::string lineTable = "FA_" + num;
  const std::string lineWin = core::joinWin(varText("DBFVAR"), lineTable);
  const bool haveLines = platform::os::fileExists(lineWin + ".dbf");
  std::vector<Move> moves;
  if (haveLines) {
    (void)tb::workAreas().select(0);
    if (!core::NET_USE2(lineWin, "E", 1, "FA_STOR")) {
      unlockHeader();
      return refused(StornoOutcome::LinesBusy, why, t852("Faktura je otvorena na drugoj stanici."));
    }
    // A service moves no stock.
    core::forEachLive(*core::areaOf("FA_STOR"), [&](const RowView& r) {
      if (!r.flag("USLUGA")) moves.push_back({r.text("SIF_PRO1"), r.text("SKLAD"), r.num("KOLICINA")});
      return true;
    });
  }
  // Without its line table the invoice gives back what its journal rows took.
  {
    TableUse j(journalTable());
    if (!j.ok()) {
      core::closeTable("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::Failed, why, t852("Dnevnik STATIST nije dostupan - storno nije napravljen."));
    }
    if (!haveLines)
      core::forEachLive(*j, [&](const RowView& r) {
        if (r.text("DOK") == "FAK" && int(r.num("BR_DOK")) == number && r.day("DATUM") == date)
          moves.push_back({r.text("SIF_PRO1"), r.text("SKLAD"), r.num("IZLAZ")});
        return true;
      });
  }
  // Every warehouse the lines name must exist before anything changes.
  std::map<std::string, warehouse::Warehouse> stores;
  for (const Move& m : moves) {
    if (outsideStock(m.warehouse) || stores.count(m.warehouse)) continue;
    std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(m.warehouse);
    if (!w) {
      core::closeTable("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::UnknownWarehouse, why,
                     t852("Skladište ") + m.warehouse + t852(" ne postoji - storno nije napravljen."));
    }
    stores.emplace(m.warehouse, *w);
  }
  // Every table the storno writes, before anything changes.
  TableUse journalT(journalTable()), archiveT(archiveTable()), ledgerT(ledgerTable()), bookT(bookTable()),
      taxT(taxBookTable()), partnerT(activePartnerTable());
  std::optional<TableUse> tradeT;
  if (kind == 'M') tradeT.emplace(tradeTable());
  for (const TableUse* t : {&journalT, &archiveT, &ledgerT, &bookT, &taxT, &partnerT})
    if (!t->ok()) {
      core::closeTable("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::Failed, why, t852("Tablice knjiga nisu dostupne - storno nije napravljen."));
    }
  if (tradeT && !tradeT->ok()) {
    core::closeTable("FA_STOR");
    unlockHeader();
    return refused(StornoOutcome::Failed, why, t852("Knjiga trgovca nije dostupna - storno nije napravljen."));
  }

  // Every card table the stock goes back to, before anything changes.
  for (const auto& [name, w] : stores)
    if (!ensureOpen(cardTable(w), false, openWait())) {
      core::closeTable("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::Failed, why,
                     t852("Kartice skladišta ") + name + t852(" nisu dostupne - storno nije napravljen."));
    }

  // The storno runs under the invoice's journal: cut off anywhere, running it
  // again finishes it, and nothing is given back or cancelled twice. The
  // kit takes the books' rows away, gives the stock back, adds the "S.F"
  // twins; the invoice's book row goes with them, its line table and header last.
  documents::Document d;
  d.kind = &invoiceKind();
  d.number = number;
  d.date = date;
  d.stockBackFromLines = true;
  for (const Move& m : moves)
    if (haveLines || outsideStock(m.warehouse) || !serviceCard(m)) d.lines.push_back({m.code, m.warehouse, m.qty, {}});
  if (kind == 'M') d.tradeDescriptions = invoiceTradeDescriptions();
  const std::unique_ptr<core::PostingStep> book = invoiceBookStep();
  d.ownSteps.push_back(book.get());
  const std::unique_ptr<core::PostingStep> last = documents::removalStep(invoiceKind(), lineWin, "FA_STOR", h);
  d.lastSteps.push_back(last.get());
  const core::PostingOutcome o = documents::post(d, documents::Run::Storno);
  if (!o.complete) {
    core::closeTable("FA_STOR");
    unlockHeader();
    return refused(StornoOutcome::Failed, why,
                   o.busy ? t852("Faktura je zauzeta na drugoj stanici.")
                          : documents::stoppedMessage(invoiceKind(), num, o.failedTable, o.written));
  }
  // A storno cut off earlier and finished now is said so.
  if (o.finishedCutOff && why) *why = core::finishedMessage(t852("fakture ") + num);
  return StornoOutcome::Done;
}

namespace {

const char* const kStornoHint = "ENTER - storniranje fakture, (Esc) - izlaz";

tb::WorkArea* g_headers = nullptr;

}  // namespace

int FAK_BRI_D() {
  if (!g_headers || g_headers->eof()) return fm::kBrowseContinue;
  if (!askRow22(t852("Želite stornirati ovu fakturu? "), 50, 55, false)) {
    listHint(kStornoHint);
    return fm::kBrowseContinue;
  }
  core::CEKAJ();
  std::string why;
  const StornoOutcome o = stornoInvoice(*g_headers, &why);
  if (o == StornoOutcome::HasPayments) {
    core::ZVUK_UPOZ();
    (void)core::rowMessageUntilKey(why);
  } else if (o != StornoOutcome::LinesBusy && !why.empty()) {
    refuse(why);
  }
  listHint(kStornoHint);
  return o == StornoOutcome::Done ? fm::kBrowseLeave : fm::kBrowseRedraw;
}

void FAK_STOR_DOV() {
  const int number = int(core::var("M_BR_FAK").num());
  const std::string name = core::DocKey{"FAK", number, 0}.fileName();
  TableUse headers(headerTable());
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  (void)h.setOrder(1);
  const std::string n = std::to_string(number);
  (void)h.seek(Value::character(std::string(8 - std::min<std::size_t>(8, n.size()), ' ') + n));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  if (!h.found() || h.eof() || int(h.get("BR_FAK").num()) != number) {
    // The header went last: the storno was done but for its journal.
    core::PostingJournal::discard("DBFVAR", name);
    return;
  }
  (void)stornoInvoice(h, nullptr);
}

void FAK_BRIS() {
  core::setVarText("SM_PRIK", core::joinWin(varText("MEMVAR"), "fak_stor"));
  // A storno cut off after its header went is no longer in the list: its
  // journal is finished first, and row 24 says so.
  documents::finishCutOffStornos(invoiceKind(), [](long n) {
    core::setVar("M_BR_FAK", Value::number(double(n)));
    FAK_STOR_DOV();
    if (core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", n, 0}.fileName())) return std::string();
    return core::finishedMessage(t852("fakture ") + std::to_string(n));
  });
  bool packNeeded = false;
  {
    TableUse headers(headerTable());
    if (!headers.ok()) return;
    tb::WorkArea& h = *headers;
    g_headers = &h;
    (void)h.setOrder(1);
    documentList(
        h, [&h] { return !h.isDeleted() && trim(h.get("STATUS").text()) == "P"; },
        {{"Br.fakt", [&h] { return h.get("BR_FAK"); }, "99999999"},
         {t852("Datum fak."), [&h] { return h.get("DAT_FAK"); }, ""},
         {"Naziv kupca", [&h] { return h.get("NAZ_STR"); }, ""},
         {"Uk.iznos", [&h] { return h.get("UK_IZNOS"); }, "999,999,999.99"},
         {t852("Šifra kupca"), [&h] { return h.get("SIF_STR"); }, ""}},
        kStornoHint, [&](fm::Browser&) {
          const int r = FAK_BRI_D();
          packNeeded = packNeeded || r == fm::kBrowseLeave;
          return r;
        });
    g_headers = nullptr;
  }
  // The header goes for good when the table can be had for a moment.
  if (packNeeded) {
    const bool wasOpen = areaOf(headerTable().alias()) != nullptr;
    (void)packTable(headerTable(), packWait());
    if (!wasOpen) closeTable(headerTable().alias());
  }
}

}  // namespace zolt::invoices
