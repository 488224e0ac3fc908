// take_over_menus.cpp - the menus of the take-over and the storno of goods
// receipts: the kind, the questions, the browse of the receipts.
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
#include "zolt/core/posting_sweep.h"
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

long lastRegisterNumber(const KindTables& t) {
  long last = 0;
  core::OpenedHere opened;
  if (opened.ensure({"KLK_IMNK", {"klk_imnk"}}, core::openWait()))
    (void)core::forEachLive(*core::areaOf("KLK_IMNK"), [&](const core::RowView& r) {
      if (r.text("BAZA_ZAP") == t.lines) last = std::max(last, long(r.num("RBR_KALK")));
      return true;
    });
  return last;
}

std::optional<bool> yesNo(std::string_view picture, int row, int yes, int no, bool defaultYes) {
  con::Console& c = con::console();
  core::SM(picture);
  return con::askYesNo(c, {.row = row, .yesCol = yes, .noCol = no, .yesProposed = defaultYes, .yes = "DA", .no = "NE"},
                       {"KAL_PREU", 0, ""});
}

void registerReceiptResumes() {
  for (const ReceiptKind kind : {ReceiptKind::Import, ReceiptKind::Domestic}) {
    std::string prefix = documents::journalName(kindRow(kind), 0);
    prefix.pop_back();  // "KAL1_"
    core::registerCutOffResume(prefix, "", [kind, prefix](std::string_view, const std::string& name) {
      const long n = core::journalNumber(name, prefix);
      if (n <= 0) return core::ResumeOutcome{};
      const documents::DocumentKind& k = kindRow(kind);
      const std::string number = std::to_string(n);
      core::ResumeOutcome o{t852(std::string(k.genitive) + " br. ") + number, {}};
      const std::vector<std::string> head = journalHead(name);
      const bool storno = head.size() > 1 && head[0] == "KEY" && head[1] == k.stornoCode;
      // A cut-off run goes on with the answers (a storno: the new number) its
      // journal keeps; a journal cut short of them leaves them to the user.
      if (!contextField(head, storno ? "NOVI" : "IZB")) {
        o.todo = t852((storno ? "Storniranje kalkulacije br. " : "Preuzimanje kalkulacije br. ") + number +
                      " nije dovršeno - ponovite ga u izborniku kalkulacija.");
        return o;
      }
      const TakeOverOutcome r = storno ? stornoReceipt(kind, n, n) : takeOver(kind, n);
      if (!r.done) o.todo = t852(r.message);
      return o;
    });
  }
}

// Whether a take-over of receipt `number` was cut off: its journal left,
// a take-over's by its context ("NIV=", a storno's is "NOVI=").
bool takeOverCutOff(const KindTables& t, long number) {
  const std::string name = documents::journalName(kindRow(t.kind), number);
  return core::PostingJournal::leftBehind("DBFVAR", name) && contextField(journalHead(name), "NIV").has_value();
}

// The receipts of a kind, open or taken over, as the browse lists them. A
// take-over cut off after its register row was marked is still an open one:
// only taking it over again finishes it.
std::vector<Listed> receiptsOf(const KindTables& t, bool posted) {
  std::vector<Listed> out;
  core::OpenedHere opened;
  if (!opened.ensure({"KLK_IMNK", {"klk_imnk"}}, core::openWait())) return out;
  (void)core::forEachLive(*core::areaOf("KLK_IMNK"), [&](const core::RowView& r) {
    if (r.text("BAZA_ZAP") != t.lines) return true;
    const long n = long(r.num("RBR_KALK"));
    if ((r.flag("PREUZETA") && !takeOverCutOff(t, n)) != posted) return true;
    std::string line = nf::str(double(n), 8, 0) + " " + partners::padded(r.text("DOBAV"), 30) + " " +
                       partners::padded(r.text("BR_RAC"), 15) + " " + platform::dates::dtoc(r.day("DAT_KALK")) + " " +
                       partners::padded(r.text("SKLAD"), 10);
    out.push_back({n, line});
    return true;
  });
  return out;
}

long pickReceipt(const KindTables& t, bool posted, std::string_view title, std::string_view handler, int& choice,
                 std::string_view empty) {
  con::Console& c = con::console();
  const std::vector<Listed> list = receiptsOf(t, posted);
  if (list.empty()) {
    core::SIGNAL();
    core::SM(empty);
    (void)c.keyboard().waitSeconds(0);
    return 0;
  }
  c.box(3, 0, 23, 79, con::kFrameDouble, "W+/B");
  c.clear(4, 1, 22, 78);
  c.say(3, 2, std::string(title), "W+/N");
  c.say(4, 1, t852(" Rbr.klk. Dobavljač                      Br.rač.         Dat.klk. Skladište"));
  std::vector<con::MenuItem> items;
  // The rows are the register's own text, already in the screen's code page.
  for (std::size_t i = 0; i < list.size() && i < 17; ++i) items.push_back({int(5 + i), 2, list[i].line, ""});
  const int picked = con::menuChoose(c, items, std::min<int>(choice, int(items.size())), {std::string(handler), 0, ""});
  if (picked == 0) return -1;
  choice = picked;
  return list[std::size_t(picked - 1)].number;
}

const KindTables* chooseKind(std::string_view handler) {
  con::Console& c = con::console();
  (void)tb::workAreas().closeAll();
  core::SM("kal_ul1");
  const int k = con::menuChoose(c, con::columnMenu(9, 49, {"Inozemna kalkulac.", t852("Domaća kalkulacija")}), 2,
                                {std::string(handler), 0, ""});
  if (k == 0) return nullptr;
  return &tablesOf(k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic);
}

void KAL_PREU() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const KindTables* kind = chooseKind("KAL_PREU");
  if (!kind) return;
  const KindTables& t = *kind;
  TakeOverChoices choices;
  const std::optional<bool> currency = yesNo("kal_pr2", 16, 70, 75);
  if (!currency) return;
  const std::optional<bool> level = yesNo("kal_pr4", 18, 67, 72);
  if (!level) return;
  const std::optional<bool> book = yesNo("kal_Kr4", 20, 67, 72);
  if (!book) return;
  choices.currencyPrices = *currency;
  choices.levelPrices = *level;
  choices.receivedBook = *book;
  const std::string savedWarehouse = core::varText("SKL_NAZ");
  int choice = 1;
  for (;;) {
    const long picked = pickReceipt(t, false, "PREUZIMANJE KALKULACIJE", "DB_KLK", choice, "kal_prx");
    if (picked <= 0) break;
    const std::optional<bool> sure = yesNo("kal_prv", 23, 64, 68);
    if (!sure || !*sure) continue;
    core::CEKAJ();
    const TakeOverOutcome o = takeOver(t.kind, picked, choices);
    (void)tb::workAreas().closeAll();
    if (!o.message.empty()) {
      if (!o.done) core::ZVUK_UPOZ();
      core::wideRowMessage(t852(o.message));
      (void)c.keyboard().waitSeconds(0);
    }
  }
  if (const auto w = warehouse::findWarehouse(savedWarehouse)) warehouse::setActiveWarehouse(*w);
  (void)tb::workAreas().closeAll();
  // The open header and line tables lose the rows of the receipts taken
  // over when no other station has them.
  packOpenTables(t);
}

void KAL_STOR() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const KindTables* kind = chooseKind("KAL_STOR");
  if (!kind) return;
  const KindTables& t = *kind;
  // A storno cut off after its register row went is in no list: it is
  // finished here (its journal names the new number and the book choice).
  documents::finishCutOffStornos(kindRow(t.kind), [&t](long n) {
    const TakeOverOutcome o = stornoReceipt(t.kind, n, n);
    (void)tb::workAreas().closeAll();
    if (!o.done) core::ZVUK_UPOZ();
    return t852(o.message);
  });
  const std::optional<bool> book = yesNo("kal_Kr4", 20, 67, 72);
  if (!book) return;
  int choice = 1;
  for (;;) {
    const long picked = pickReceipt(t, true, "STORNIRANJE KALKULACIJE", "DB_KLK2", choice, "kal_prx2");
    if (picked <= 0) break;
    const std::optional<bool> sure = yesNo("kal_strv", 23, 64, 68);
    if (!sure || !*sure) continue;
    core::SM("kal_sto1");
    Value typed = Value::number(double(lastRegisterNumber(t) + 1));
    if (platform::forms::editField(c, 23, 63, platform::forms::bindValue("M_NOVI", typed), "99999999", {"DB_KLK2", 0, "M_NOVI"})
            .exitKey == platform::console::keys::kEsc)
      continue;
    core::CEKAJ();
    const TakeOverOutcome o = stornoReceipt(t.kind, picked, long(typed.num()), *book);
    (void)tb::workAreas().closeAll();
    if (!o.message.empty()) {
      if (!o.done) core::ZVUK_UPOZ();
      core::wideRowMessage(t852(o.message));
      (void)c.keyboard().waitSeconds(0);
    }
  }
  (void)tb::workAreas().closeAll();
  // The posted tables and the register lose the reversed receipts' rows
  // when no other station has them.
  for (const core::CompanyTable& tbl : {tableOf(t.postedHeader), tableOf(t.postedLines), registerTable()}) packWhenFree(tbl);
}

}  // namespace zolt::receipts
