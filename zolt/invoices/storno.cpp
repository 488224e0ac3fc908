// storno.cpp - "Storniranje": the list of open invoices and the storno of one.
#include "zolt/invoices/storno.h"

#include <filesystem>
#include <set>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/posted_rows.h"
#include "zolt/invoices/posting.h"
#include "zolt/warehouse/support.h"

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
  bool service;
  bool fromJournal;
};

// A journal row as posted, to be cancelled by its "S.F" twin.
using JournalRow = std::vector<std::pair<std::string, Value>>;

const char* const kJournalCopy[] = {"SIF_PRO1", "DATUM", "BR_DOK", "PODUZECE", "SKLAD", "CIJENA",
                                    "NAB_CIJ",  "VEL_CIJ", "MAL_CIJ", "AMBALAZA"};

bool outsideStock(const std::string& warehouse) { return trim(warehouse).rfind("!!!!!", 0) == 0; }

bool isServiceCard(tb::WorkArea& cards) { return core::upper(trim(cards.get("M_SKL").text())).rfind("USLUGA", 0) == 0; }

StornoOutcome refused(StornoOutcome o, std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return o;
}

}  // namespace

StornoOutcome stornoInvoice(tb::WorkArea& h, std::string* why) {
  const int number = int(h.get("BR_FAK").num());
  const std::string num = std::to_string(number);
  const DayNumber date = h.get("DAT_FAK").day();
  const std::string buyer = trim(h.get("SIF_STR").text());
  const std::string kindText = trim(h.get("SKL_VR").text());
  const char kind = kindText.empty() ? ' ' : kindText[0];

  // Payments first: old payments must never meet a later invoice of the same
  // number, buyer and date.
  {
    TableUse pay(paymentTable());
    if (!pay.ok()) return refused(StornoOutcome::Failed, why, t852("Tablica uplata KIR_UPL nije dostupna."));
    bool paid = false;
    forEachLive(*pay, [&](std::uint32_t, const RowView& r) {
      paid = r.text("BR_IFA") == num && r.text("SIF_KUP") == buyer && r.day("DAT_RAC") == date;
      return !paid;
    });
    if (paid) return refused(StornoOutcome::HasPayments, why, hasPaymentsMessage());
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
    forEachLive(*area("FA_STOR"), [&](std::uint32_t, const RowView& r) {
      moves.push_back({r.text("SIF_PRO1"), r.text("SKLAD"), r.num("KOLICINA"), r.flag("USLUGA"), false});
      return true;
    });
  }
  std::vector<JournalRow> journal;
  {
    TableUse j(journalTable());
    if (!j.ok()) {
      close("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::Failed, why, t852("Dnevnik STATIST nije dostupan - storno nije napravljen."));
    }
    forEachLive(*j, [&](std::uint32_t, const RowView& r) {
      if (r.text("DOK") != "FAK" || int(r.num("BR_DOK")) != number || r.day("DATUM") != date) return true;
      JournalRow row;
      for (const char* f : kJournalCopy) row.emplace_back(f, r.get(f));
      row.emplace_back("IZLAZ", r.get("IZLAZ"));
      journal.push_back(std::move(row));
      if (!haveLines) moves.push_back({r.text("SIF_PRO1"), r.text("SKLAD"), r.num("IZLAZ"), false, true});
      return true;
    });
  }
  // Every warehouse the lines name must exist before anything changes.
  std::map<std::string, warehouse::Warehouse> stores;
  for (const Move& m : moves) {
    if (outsideStock(m.warehouse) || stores.count(m.warehouse)) continue;
    std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(m.warehouse);
    if (!w) {
      close("FA_STOR");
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
      close("FA_STOR");
      unlockHeader();
      return refused(StornoOutcome::Failed, why, t852("Tablice knjiga nisu dostupne - storno nije napravljen."));
    }
  if (tradeT && !tradeT->ok()) {
    close("FA_STOR");
    unlockHeader();
    return refused(StornoOutcome::Failed, why, t852("Knjiga trgovca nije dostupna - storno nije napravljen."));
  }

  // Stock back on the cards.
  for (const auto& [name, w] : stores) {
    TableUse cardsT(cardsTable(w.table()));
    if (!cardsT.ok()) continue;
    tb::WorkArea& cards = *cardsT;
    (void)tb::workAreas().select(cards.number());
    for (const Move& m : moves) {
      if (m.warehouse != name || m.service) continue;
      if (!warehouse::seekCode(cards, m.code)) continue;
      if (m.fromJournal && isServiceCard(cards)) continue;
      if (!core::REC_LOCK(0)) continue;
      (void)cards.replace("SKL_KOL", Value::number(cards.get("SKL_KOL").num() + m.qty));
      (void)cards.unlock();
    }
    (void)cards.commit();
  }
  // The journal keeps the posted rows and gets their cancelling twins.
  if (!journal.empty()) {
    TableUse j(journalTable());
    if (j.ok()) {
      (void)tb::workAreas().select(j->number());
      for (const JournalRow& row : journal) {
        if (!core::ADD_REC(0)) break;
        for (const auto& [f, v] : row) (void)j->replace(f, f == "IZLAZ" ? Value::number(-v.num()) : v);
        (void)j->replace("DOK", Value::character("S.F"));
        (void)j->unlock();
      }
      (void)j->commit();
    }
  }
  if (haveLines) {
    close("FA_STOR");
    std::error_code ec;
    std::filesystem::remove(core::tableFile(lineWin), ec);
  }
  // The ledger (each row off its own partner's turnover), the book row of the
  // invoice's year, the archive and, decided by the invoice's own warehouse
  // kind, every trade-book row its posting wrote.
  RemovalScope scope;
  scope.journal = false;
  scope.book = true;
  scope.tradeBook = kind == 'M';
  (void)removeInvoiceRows(number, date, scope);
  (void)removeMatchingRows(taxBookTable(), [&](const RowView& r) {
    const std::string dok = r.text("DOK");
    return (dok == "FAKTURA" || dok == "FAK.SCTO.") && r.text("BR_DOK") == num;
  });
  (void)tb::workAreas().select(h.number());
  (void)h.remove();
  (void)h.unlock();
  (void)h.commit();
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
    con::Console& c = con::console();
    const std::string saved = c.screen().save(24, 0, 24, 79);
    core::rowMessage(why, 24);
    c.keyboard().waitSeconds(0);
    c.screen().restore(24, 0, 24, 79, saved);
  } else if (o != StornoOutcome::Done && o != StornoOutcome::LinesBusy) {
    refuse(why);
  }
  listHint(kStornoHint);
  return o == StornoOutcome::Done ? fm::kBrowseLeave : fm::kBrowseRedraw;
}

void FAK_BRIS() {
  core::setVarText("SM_PRIK", core::joinWin(varText("MEMVAR"), "fak_stor"));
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
