// receipt_deletion.cpp - the deletion of an open goods receipt.
#include "zolt/receipts/take_over.h"


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <map>
#include <set>
#include <memory>

#include "zolt/core/company_rules.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipt_calc/sheet.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/vat_rows/books.h"
#include "zolt/warehouse/card_intake.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"
#include "zolt/receipts/take_over_run.h"

namespace zolt::receipts {

using namespace takeover;

namespace {

// Marks receipt `number` of `t` deleted: its register row (locked first, so
// a receipt open elsewhere is not deleted under it), header and lines.
std::string deleteReceipt(const KindTables& t, long number) {
  // The register, header and line tables are each opened with the wait for locks; the first that
  // cannot be opened ends the deletion with a message naming it.
  core::OpenedHere opened;
  for (const core::CompanyTable& tbl : {core::CompanyTable{"KLK_IMNK", {"klk_imnk"}}, tableOf(t.header), tableOf(t.lines)})
    if (!opened.ensure(tbl, core::openWait())) return "Datoteka " + tbl.name + " se ne može otvoriti !";
  tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  const std::uint32_t row = findRegisterRow(reg, t, number);
  // A row number of 0 means the register has no row for this receipt.
  if (row == 0) return "Kalkulacija br. " + std::to_string(number) + " ne postoji !";
  // A take-over cut off midway leaves its journal behind; deleting the receipt then would leave
  // that run's steps half done, so the user is sent back to repeat the take-over first.
  if (core::PostingJournal::leftBehind("DBFVAR", documents::journalName(kindRow(t.kind), number)))
    return "Preuzimanje kalkulacije br. " + std::to_string(number) + " nije dovršeno; ponovite preuzimanje.";
  core::SelectGuard keep;
  (void)tb::workAreas().select(reg.number());
  (void)reg.goTo(row);
  // The register row is locked before anything is removed, and it is read again under the lock so
  // the taken-over flag below is current.
  if (!core::REC_LOCK(core::openWait())) return "Kalkulacija br. " + std::to_string(number) + " je zauzeta na drugom mjestu !";
  (void)reg.goTo(row);
  // A receipt already taken over belongs to stock and is never deleted here; the lock is given
  // back before the refusal.
  if (reg.get("PREUZETA").flag()) {
    (void)reg.unlock();
    return "Kalkulacija br. " + std::to_string(number) + " je preuzeta !";
  }
  // Lines go before the header; in each table the rows of the receipt are gathered first, then
  // each is locked, removed and unlocked.
  for (const std::string& name : {t.lines, t.header}) {
    tb::WorkArea& a = *core::areaOf(name);
    (void)tb::workAreas().select(a.number());
    std::vector<std::uint32_t> rows;
    (void)core::forEachLive(a, [&](const core::RowView& r) {
      if (long(r.num("RBR_KALK")) == number) rows.push_back(r.recno());
      return true;
    });
    for (std::uint32_t n : rows) {
      (void)a.goTo(n);
      // A row locked elsewhere stops the deletion here: the rows removed before it stay removed
      // and the register row is not yet removed.
      if (!core::REC_LOCK(core::openWait())) return "Datoteka " + name + " je zauzeta !";
      (void)a.remove();
      (void)a.unlock();
    }
    (void)a.commit();
  }
  (void)tb::workAreas().select(reg.number());
  (void)reg.goTo(row);
  (void)reg.remove();
  (void)reg.unlock();
  (void)reg.commit();
  // An empty text means the receipt was deleted.
  return {};
}

}  // namespace

void KAL_BRIS() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const KindTables* kind = chooseKind("KAL_BRIS");
  if (!kind) return;
  const KindTables& t = *kind;
  // The choice is kept across rounds, so the pick list opens again at the entry last used.
  int choice = 1;
  for (;;) {
    const long picked = pickReceipt(t, false, "BRISANJE KALKULACIJE", "DB_KLK5", choice, "kal_prx2");
    // Zero or a negative number means nothing was picked, which ends the deletions.
    if (picked <= 0) break;
    core::SM("kal_strv");
    c.clear(23, 1, 23, 78);  // the picture's storno question gives way to this one
    c.say(23, 9, t852(" Jeste li sigurni da želite OBRISATI kalkulaciju?      "), "W+/N");
    // "NE" is proposed, and a question left without an answer counts as no.
    if (!con::askYesNo(c, {.row = 23, .yesCol = 64, .noCol = 68, .yesProposed = false, .yes = "DA", .no = "NE"},
                       {"DB_KLK5", 0, ""})
             .value_or(false))
      continue;
    const std::string refused = deleteReceipt(t, picked);
    if (!refused.empty()) {
      core::ZVUK_UPOZ();
      core::rowMessage(t852(refused));
      (void)c.keyboard().waitSeconds(0);
      continue;
    }
    // The register is packed after each deletion; the header and line tables are packed once, when
    // the user leaves.
    packWhenFree(registerTable());
  }
  packOpenTables(t);
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::receipts
