// stocktaking_menu.cpp - "Inventura": SKL_INV and its items, the count
// forms SKL_INUN, SKL_INU2, SKL_INU3, the lists SKL_INPR and SKL_INLM and
// the take-over SKL_INPK.
#include "zolt/warehouse_documents/stocktaking_menu.h"

#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse_documents/stocktaking.h"
#include "zolt/warehouse_documents/terminal_import.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// Formats a number through a display picture, such as "999999999.99", for the screen and the
// printed lists.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

// "Šifri" (1) or "Nazivu" (2) on screen "skl_inv5"; 0 on Esc.
int askOrder() {
  con::Console& c = con::console();
  core::SM("skl_inv5");
  c.say(23, 40, "Sortirano prema", "W+/N");
  return con::menuChoose(c, con::rowMenu(23, {{58, t852("Šifri")}, {64, "Nazivu"}}), 1, {"SKL_INV", __LINE__, ""});
}

// "Nastavak unosa" or "Novi unos"; a new count over rows asks first. False
// when the user ends (nothing written).
bool beginCount(const Warehouse& w, bool zeroCounts, bool askOrderFirst) {
  con::Console& c = con::console();
  // A take-over left cut off is finished before anything is counted. When it cannot be finished,
  // nothing is counted, so new counts never go into a table that run still has to empty.
  if (!finishCutOffTakeOver()) return false;
  core::SM("skl_inv5");
  const int start =
      con::menuChoose(c, con::rowMenu(23, {{40, "Nastavak unosa"}, {61, "Novi unos"}}), 1, {"SKL_INV", __LINE__, ""});
  // 0 is Esc. 1 continues with the rows as they stand, and nothing is emptied.
  if (start == 0) return false;
  if (start == 1) return true;
  // Opened shared only to see whether it holds a live row. startCount reopens it exclusively.
  if (!openCountTable(false, core::openWait())) {
    message24(t852("Tablica INVENT nije dostupna ! (tipka)"));
    return false;
  }
  tb::WorkArea& counts = *core::areaOf("INVENT");
  bool empty = true;
  // Stops at the first live row. A record that cannot be reached counts as empty. For example,
  // record 1 deleted and record 2 live ends the loop at n = 2 with empty false.
  for (std::uint32_t n = 1; n <= counts.recordCount() && empty; ++n) empty = !counts.goTo(n).isOk() || counts.isDeleted();
  core::closeTable("INVENT");
  if (!empty) {
    core::SM("skl_inv6");
    // The proposed answer is NE, and Esc (no answer) also counts as no, so existing counts are
    // only replaced on an explicit DA.
    if (!con::askYesNo(c, {.row = 23, .yesCol = 69, .noCol = 73, .yesProposed = false, .yes = "DA", .no = "NE"},
                       {"SKL_INV", __LINE__, ""})
             .value_or(false))
      return false;
  }
  int order = 1;
  // Only the browse form asks for the order. A choice of 2 fills the rows in name order, and Esc
  // ends without writing.
  if (askOrderFirst && (order = askOrder()) == 0) return false;
  core::CEKAJ();
  // Empties the count table and fills it from the selected cards. False also covers a card value
  // its field refused.
  if (!startCount(w, zeroCounts, order == 2)) {
    message24(t852("Tablica INVENT nije dostupna ! (tipka)"));
    return false;
  }
  return true;
}

// The card form of the single and cumulative counts.
void countOnCards(bool cumulative) {
  con::Console& c = con::console();
  const std::optional<Warehouse> w = activeWarehouse();
  // The cumulative form starts a new count with every count at 0, so entries add up. The single
  // form starts each count at the card's stock.
  if (!w || !beginCount(*w, cumulative, false)) return;
  // Reopened for the form's whole loop. openCountTable makes it exclusive only for a station's own
  // table.
  if (!openCountTable(false, core::openWait())) return;
  // Closes both tables on every way out of the form, including a failed card open just below.
  struct Close {
    std::string cards;
    ~Close() {
      core::closeTable("INVENT");
      core::closeTable(cards);
    }
  } close{"INV_CARDS"};
  // The cards get their own alias, so the form's order changes do not touch another user of the
  // card table.
  if (!openStockCards(w->table(), false, core::openWait(), "INV_CARDS")) return;
  tb::WorkArea& counts = *core::areaOf("INVENT");
  tb::WorkArea& cards = *core::areaOf("INV_CARDS");
  const char* site = cumulative ? "SKL_INU3" : "SKL_INU2";
  core::SM("sklad");
  c.say(0, 55, w->name);
  c.say(0, 69, std::string(1, w->kind));
  con::HotKeys& h = c.hotKeys();
  // One code per round, until Esc on the code field.
  for (;;) {
    (void)tb::workAreas().select(cards.number());
    // F2 and F3 work only while the code is typed. They are unbound before the quantity field.
    h.bind(con::keys::kF2, [](con::HotKeyCall&) { core::runRoutine("F2_MJ_PRO"); });
    h.bind(con::keys::kF3, [](con::HotKeyCall&) { core::runRoutine("F3_MJ_PRO"); });
    c.clear(24, 0, 24, 79);
    c.say(24, 5, t852("Unesite šifru ili pritisnite F2 (naziv) ili F3 (šifra): "));
    // Cleared every round, so the previous code is not proposed again.
    core::setVarText("M_TRAZI", std::string(15, ' '));
    // Upper case while typing; the second build takes the code as typed.
    const char* picture = core::secondBuildForm(site) ? "" : "@!";
    const fm::FormResult typed = fm::editField(c, 24, 63, fm::bindVariable("M_TRAZI"), picture, {site, __LINE__, ""});
    h.unbind(con::keys::kF2);
    h.unbind(con::keys::kF3);
    if (typed.exitKey == con::keys::kEsc) return;
    std::string code = trim(varText("M_TRAZI"));
    if (code.empty()) continue;
    // In the cumulative form, a code with no count row may be a bar code or a second code. Orders
    // 4 and then 3 of the cards are tried for it.
    if (cumulative && !seekCode(counts, code)) {
      // A scanned bar code or a second code names the card's code.
      bool other = false;
      for (int order : {4, 3}) {
        (void)cards.setOrder(order);
        (void)cards.seek(Value::character(code));
        if (cards.found() && !cards.isDeleted()) {
          code = trim(cards.get("SIF_PRO1").text());
          other = true;
          break;
        }
      }
      (void)cards.setOrder(1);
      // Beeps when no card matches, or the card's own code has no row yet. The round still goes
      // on, and the row is appended on writing.
      if (!other || !seekCode(counts, code)) core::ZVUK();
    }
    // Taken after a possible swap to the card's code, so the row shown and proposed is that
    // card's.
    const bool rowThere = seekCode(counts, code) && !counts.isDeleted();
    if (cumulative) {
      c.say(10, 0, t852("Kumul. količ.:"), "W+/N");
      // The running total before this entry, or 0 when the product has no row yet.
      c.say(10, 15, pic(rowThere ? counts.get("N_KOLIC").num() : 0, "999999999.99"));
    }
    // Without a live card there is nothing to count against, so the quantity is not asked.
    if (!seekCode(cards, code) || cards.isDeleted()) continue;
    SKL_REV();
    SKL_PRIK();
    double proposed = 0;
    // The single form proposes the card's stock. Once a count differs from the row's stock, it
    // proposes that count instead. For example, a row with N_KOLIC 7 and S_KOLIC 10 proposes 7.
    // The cumulative form proposes 0, the amount to add.
    if (!cumulative) {
      proposed = cards.get("SKL_KOL").num();
      if (rowThere && counts.get("N_KOLIC").num() != counts.get("S_KOLIC").num()) proposed = counts.get("N_KOLIC").num();
    }
    // Width 12 with 2 decimals, matching the picture of the field.
    Value qty = Value::number(proposed, 12, 2);
    if (fm::editField(c, 9, 15, fm::bindValue("M_KOLIC", qty), "999999999.99", {site, __LINE__, ""}).exitKey ==
        con::keys::kEsc)
      continue;
    std::string refused;
    // The cumulative form adds the quantity to the row's count. The single form replaces it.
    const std::optional<double> now = recordCount(counts, *w, cards, qty.num(), cumulative, &refused);
    // A lost file lock returns nullopt without a message, so only refused values and writes are
    // reported.
    if (!refused.empty()) {
      core::ZVUK_UPOZ();
      message24(refused);
    }
    // Shows the new running total after an addition.
    if (now && cumulative) c.say(10, 15, pic(*now, "999999999.99"));
  }
}

}  // namespace

void SKL_INUN() {
  const std::optional<Warehouse> w = activeWarehouse();
  // The browse count asks for the order and starts every count at the card's stock.
  if (!w || !beginCount(*w, false, true)) return;
  if (!openCountTable(false, core::openWait())) return;
  tb::WorkArea& counts = *core::areaOf("INVENT");
  core::SM("SKL_INU");
  (void)tb::workAreas().select(counts.number());
  (void)counts.setOrder(0);
  (void)counts.goTop();
  core::DbBrowseOptions o;
  o.fields = {"SIF_PRO1", "NAZIV1", "N_KOLIC", "S_KOLIC", "CIJENA", "POREZ", "AMBALAZA"};
  o.headings = {"Sifra", "Naziv proizvoda", "Nova kol.", "Stara kol.", "Cijena", "PDV", "Amb. naknada"};
  // The browse may change, add and delete rows directly.
  o.edit = o.append = o.del = true;
  const bool shared = countTable().folder == "DBFVAR";
  // A shared table is browsed under the file lock, which recordCount also takes, so no station
  // writes counts during the edit. Without the lock nothing is shown.
  if (shared && !core::FIL_LOCK()) return core::closeTable("INVENT");
  (void)core::DBBROWSE(1, 1, 23, 78, o);
  (void)counts.commit();
  (void)counts.unlock();
  core::closeTable("INVENT");
  // Rows deleted in the browse go; a shared table only when it can be had alone.
  if (openCountTable(true, shared ? 1 : core::openWait())) {
    (void)core::areaOf("INVENT")->pack();
    core::closeTable("INVENT");
  }
}

void SKL_INU2() { countOnCards(false); }
void SKL_INU3() { countOnCards(true); }

// ---------------------------------------------------------------- lists

namespace {

// Sends the printer control string held in the named setting, such as NORMAL or USKI.
void control(const char* setting) {
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

// A 130-column rule drawn with the first character of CRTA, or '-' when it is empty.
std::string rule130() {
  const std::string line = varText("CRTA");
  return std::string(130, line.empty() ? '-' : line[0]);
}

// Centres within 80 columns. A 30-character text starts at column 25, and text of 80 or more
// starts at 0.
void sayCentred(int row, const std::string& text) {
  con::console().say(row, text.size() < 80 ? int((80 - text.size()) / 2) : 0, text);
}

void letterhead(int page) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(0, 65, "Stranica: " + std::to_string(page));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
}

// "999 999 999.99": the amount in groups of three.
std::string grouped(double v) {
  // For example, -1234567.8 gives 123456780 cents. The digits "1234567" take spaces before
  // positions 1 and 4, giving "1 234 567". Then ".80" and the sign give "-1 234 567.80", which is
  // padded to 14 characters.
  const money::Cents cents = money::cents(v);
  const bool negative = cents < 0;
  std::string digits = std::to_string((negative ? -cents : cents) / 100);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The i check keeps a leading space off when the digit count is a multiple of three.
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%02d", int((negative ? -cents : cents) % 100));
  out = (negative ? "-" : "") + out + frac;
  // Right-aligned in 14 columns. A longer amount is printed whole.
  return out.size() < 14 ? std::string(14 - out.size(), ' ') + out : out;
}

}  // namespace

// The counting list's page head. The column headings sit above the columns writeCountingList
// prints.
void ZAG_INV1(int page) {
  con::Console& c = con::console();
  letterhead(page);
  sayCentred(3, "Predinventurna lista, " + platform::dates::dtoc(platform::dates::today()));
  control("USKI");
  c.say(5, 0, t852("Šifra"));
  c.say(5, 20, "Naziv");
  c.say(5, 64, "Mjesto sk.");
  c.say(5, 77, "Sklad.kol.");
  c.say(5, 92, t852("Stvarna količina"));
  c.say(5, 118, "Mj.jed.");
  c.say(6, 0, rule130());
}

void writeCountingList(bool byName) {
  AreaGuard keep;
  con::Console& c = con::console();
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return;
  // The card table stays open for the scope.
  core::TableUse cards(cardTable(*w));
  if (!cards.ok()) return;
  tb::WorkArea& a = *cards;
  (void)a.setOrder(byName ? 2 : 1);
  // Starting past row 59 forces the head before the first card.
  int page = 0, row = 60;
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) {
    if (a.isDeleted() || !a.get("SELECT2").flag()) continue;
    // The eject only comes between pages, and the final one follows the loop.
    if (row > 59) {
      if (page) c.eject();
      ZAG_INV1(++page);
      row = 7;
    }
    c.say(row, 1, a.get("SIF_PRO1").text());
    c.say(row, 20, a.get("NAZIV1").text());
    c.say(row, 64, a.get("M_SKL").text());
    c.say(row, 74, pic(a.get("SKL_KOL").num(), "999999999.99"));
    // A blank line where the real quantity is written by hand.
    c.say(row, 90, std::string(20, '_'));
    c.say(row, 120, a.get("MJ_JED").text());
    ++row;
  }
  // Even with no selected card, one page with its head is printed.
  if (!page) ZAG_INV1(1);
  c.eject();
}

void SKL_INPR(bool byName) {
  // Nothing is printed when the output is not prepared.
  if (!core::PRIPREMA()) return;
  writeCountingList(byName);
  core::POZOR();
}

void ZAG_INV7(int page, const Warehouse& w) {
  con::Console& c = con::console();
  letterhead(page);
  sayCentred(4, "Lista inventurnih razlika, " + platform::dates::dtoc(platform::dates::today()));
  // The shop number appears only for a retail warehouse.
  if (w.kind == 'M') sayCentred(5, "Za br. prodavaonice: " + w.pos);
  control("USKI");
  c.say(7, 0, t852("Šifra           Naziv                     Sklad.kol. Inv.kol. Razlika     Cijena   Razl.vr.  PDV    "
                   "Raz.PDV  Raz.-PDV   Raz.amb"));
  c.say(8, 0, rule130());
}

DifferenceTotals writeDifferenceList() {
  AreaGuard keep;
  con::Console& c = con::console();
  DifferenceTotals t;
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w || !openCountTable(false, core::openWait())) return t;
  // The counts are read into memory and the table is closed before printing, so it is not held
  // while the list prints.
  const std::vector<CountRow> rows = readCounts(*core::areaOf("INVENT"));
  core::closeTable("INVENT");
  int page = 1, row = 9;
  ZAG_INV7(page, *w);
  money::Cents value = 0, vat = 0, net = 0, deposit = 0, before = 0, after = 0, surplus = 0, shortage = 0;
  for (const CountRow& r : rows) {
    // Each amount is rounded to the cent as printed, and the totals sum what is printed.
    const double each = r.price + r.deposit;
    // The value before and after counts every row, including rows without a difference.
    before += money::cents(money::round2(r.stock * each));
    after += money::cents(money::round2(r.count * each));
    const double d = money::round2(r.count - r.stock);
    if (d == 0) continue;
    if (row > 59) {
      c.eject();
      ZAG_INV7(++page, *w);
      row = 9;
    }
    // For example, stock 4, count 6, price 2.50, deposit 0.50 and VAT 25 give each 3.00 and d 2.
    // The line value is 6.00, VAT is 5.00 - 4.00 = 1.00, net is 4.00 and the deposit is 1.00.
    const double p = r.price * d;
    const money::Cents lineValue = money::cents(money::round2(each * d));
    // VAT comes from the price part only. The deposit is printed in its own column.
    const money::Cents lineVat = money::cents(money::round2(p - p / (1 + r.vat / 100)));
    const money::Cents lineNet = money::cents(money::round2(p)) - lineVat;
    const money::Cents lineDeposit = money::cents(money::round2(r.deposit * d));
    c.say(row, 0, r.code);
    c.say(row, 16, r.name.substr(0, 25));
    c.say(row, 42, pic(r.stock, "999999.99"));
    c.say(row, 52, pic(r.count, "999999.99"));
    c.say(row, 61, pic(d, "99999.99"));
    c.say(row, 70, pic(each, "9999999.99"));
    c.say(row, 81, pic(money::toNumber(lineValue), "9999999.99"));
    c.say(row, 92, pic(r.vat, "99.99"));
    c.say(row, 98, pic(money::toNumber(lineVat), "9999999.99"));
    c.say(row, 109, pic(money::toNumber(lineNet), "999999.99"));
    c.say(row, 119, pic(money::toNumber(lineDeposit), "99999.99"));
    value += lineValue;
    vat += lineVat;
    net += lineNet;
    deposit += lineDeposit;
    (lineValue > 0 ? surplus : shortage) += lineValue;
    ++t.printed;
    ++row;
  }
  // The totals and the summary need room below the last row, so past row 50 they go to a new page.
  if (row > 50) {
    c.eject();
    ZAG_INV7(++page, *w);
    row = 9;
  }
  c.say(row, 0, rule130());
  c.say(row + 1, 50, "UKUPNO:");
  c.say(row + 1, 81, pic(money::toNumber(value), "9999999.99"));
  c.say(row + 1, 98, pic(money::toNumber(vat), "9999999.99"));
  c.say(row + 1, 109, pic(money::toNumber(net), "999999.99"));
  c.say(row + 1, 119, pic(money::toNumber(deposit), "99999.99"));
  control("NORMAL");
  const std::pair<const char*, money::Cents> summary[] = {
      {"VRIJEDNOST SKLADIŠTA PRIJE INV:   ", before}, {"VRIJEDNOST SKLADIŠTA POSLIJE INV: ", after},
      {"UKUPNO VIŠAK:                     ", surplus}, {"UKUPNO MANJAK:                    ", shortage},
      {"RAZLIKA VRIJEDNOSTI SKLADIŠTA:    ", after - before}};
  int r = row + 3;
  for (const auto& [label, amount] : summary) c.say(r++, 25, t852(label) + grouped(money::toNumber(amount)));
  // The company's stocktaking footer, when it has one.
  core::TableUse footer(core::CompanyTable{"PODNOZ", {"podnoz"}});
  // The footer row keyed "IN" of PODNOZ. Its six lines go below the summary.
  if (footer.ok() && footer->seek(Value::character("IN")).isOk() && footer->found() && !footer->isDeleted())
    for (int i = 1; i <= 6; ++i) c.say(row + 1 + 8 + i - 1, 0, trim(footer->get("POD" + std::to_string(i)).text()));
  c.eject();
  // The totals are returned in money units, converted from the summed cents.
  t.before = money::toNumber(before);
  t.after = money::toNumber(after);
  t.value = money::toNumber(value);
  t.surplus = money::toNumber(surplus);
  t.shortage = money::toNumber(shortage);
  return t;
}

void SKL_INLM() {
  if (!core::PRIPREMA()) return;
  (void)writeDifferenceList();
  core::POZOR2();
}

void SKL_INPK() {
  con::Console& c = con::console();
  core::SM("KAL_STRV");
  c.clear(23, 1, 23, 78);
  c.say(23, 9, t852("ŽELITE LI POKRENUTI PREUZIMANJE INVENTURNIH KOLIČINA?"), "W+/N");
  // The proposed answer is NE. Esc also ends without a take-over.
  if (!con::askYesNo(c, {.row = 23, .yesCol = 64, .noCol = 68, .yesProposed = false, .yes = "DA", .no = "NE"},
                     {"SKL_INPK", __LINE__, ""})
           .value_or(false))
    return;
  core::CEKAJ();
  const TakeOverResult r = takeOverCounts();
  // A failure is reported with a beep and its row-24 text, and no rows are counted.
  if (!r.outcome.complete) {
    core::ZVUK();
    message24(takeOverFailure(r));
    return;
  }
  // The run finished one cut off earlier, so its counts and differences are not this call's. Only
  // the finish is reported.
  if (r.outcome.finishedCutOff) {
    // The counts taken over were those of the run cut off earlier.
    message24(core::finishedMessage(t852("inventure skladišta ") + varText("SKL_NAZ")), 3);
    return;
  }
  message24(t852("Inventurne količine su preuzete (") + std::to_string(r.rows) + t852(" proizvoda, ") +
                std::to_string(r.differences) + t852(" razlika)."), 3);
}

void SKL_INV() {
  con::Console& c = con::console();
  if (!activeWarehouse()) {
    core::SIGNAL2();
    message24(t852("GREŠKA U PRONALAŽENJU SKLADIŠTA !"));
    return;
  }
  core::SM("skl_inv1");
  const std::string terminal = "Prijenos iz terminala";
  // The fifth item exists only under the TerminalImport rule, so choice 5 comes only then.
  const std::vector<con::MenuItem> items =
      companyRule(CompanyRule::TerminalImport)
          ? con::columnMenu(16, 52,
                            {"Predinventurna lista", "Unos vrijednosti    ", "Lista razlika       ",
                             "Preuzimanje inv.kol.", terminal})
          : con::columnMenu(16, 52,
                            {"Predinventurna lista", "Unos vrijednosti    ", "Lista razlika       ",
                             "Preuzimanje inv.kol."});
  const int k = con::menuChoose(c, items, 1, {"SKL_INV", __LINE__, ""});
  // Every choice, including Esc, falls through to closeAll, so tables an item left open are
  // closed.
  switch (k) {
    case 1:
      if (const int order = askOrder()) SKL_INPR(order == 2);
      break;
    case 2: {
      core::SM("skl_in78");
      const int form = con::menuChoose(
          c, con::rowMenu(23, {{40, "Skupni"}, {49, t852("Pojedinačni")}, {62, t852("Kumulirajući")}}), 1,
          {"SKL_INV", __LINE__, ""});
      // The count forms are called by name: another build registers its own.
      if (form) core::runRoutine(form == 1 ? "SKL_INUN" : form == 2 ? "SKL_INU2" : "SKL_INU3");
      break;
    }
    case 3:
      SKL_INLM();
      break;
    case 4:
      core::SM("skl_inv9");
      SKL_INPK();
      break;
    case 5:
      INV_TERM();
      break;
    default:
      break;
  }
  (void)tb::workAreas().closeAll();
}

void registerStocktakingRoutines() {
  // The routines are registered by name, so runRoutine in the menu reaches them.
  registerStocktakingResume();
  core::registerRoutine("SKL_INV", SKL_INV);
  core::registerRoutine("SKL_INUN", SKL_INUN);
  core::registerRoutine("SKL_INU2", SKL_INU2);
  core::registerRoutine("SKL_INU3", SKL_INU3);
  core::registerRoutine("SKL_INLM", SKL_INLM);
  core::registerRoutine("SKL_INPK", SKL_INPK);
  core::registerRoutine("INV_TERM", INV_TERM);
}

}  // namespace zolt::warehouse
