/*
 * Edits a document's lines. A line is read from the current record of the line table, its numbers
 * are checked against the table's field widths, its quantity is moved on the active warehouse's
 * stock card, and the row is written, with the context's running total ctx.mZbroj kept in step.
 * The new, changed and deletion-toggle paths each move the card first and then write the line,
 * moving the card back when the write fails, all under a run-gate hold. PROM_SKL makes a warehouse
 * active by finding it in the skl_id register, opening its table with four indexes and recording
 * the alias in SKL_AKT. moveCard, stockWarning, findProduct and lineFromCard then all work on that
 * active table.
 */
#include "zolt/lines/editor.h"

#include <cmath>
#include <cstdlib>

#include "zolt/core/net.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/run_gate.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::partners::lines {

using core::t852;

namespace {

// The table is found by the alias in ctx.dBaza; the result is null when that table is not open,
// and every caller here checks for this.
tb::WorkArea* lineTable(const Context& ctx) { return tb::workAreas().find(ctx.dBaza); }

// A message on row 22, column 3, with a tone; waits for a key. A text wider
// than the row goes on over row 23, which comes back afterwards.
void row22(std::string_view cp852text) {
  con::Console& c = con::console();
  core::ZVUK_UPOZ();
  {
    const core::MessageLines shown(cp852text, 22, 3, 76);
    c.keyboard().wait(std::nullopt);
  }
  // Row 22 is cleared from column 3 to 78, the span that MessageLines used (3 + 76 - 1), only
  // after the message has left scope.
  c.clear(22, 3, 22, 78);
}

// Moves `qty` of `line` out of (into, for an incoming return) its card;
// `sign` -1 takes the movement back.
Move moveFor(const Context& ctx, const Line& line, int sign) {
  // For an outgoing line of 5 with sign 1, delta is -5; for an incoming return it is +5; sign -1
  // flips either, so -5 becomes +5 to undo.
  const double delta = (ctx.povr ? line.kolicina : -line.kolicina) * sign;
  return moveCard(line.sifPro1, delta);
}

// The same, telling on row 22 why the card did not move: a lock given up,
// or a quantity the card cannot hold. False then, nothing moved.
bool moved(const Context& ctx, const Line& line, int sign) {
  // Any other outcome, a missing card or no active warehouse among them, falls to default and
  // counts as moved.
  switch (moveFor(ctx, line, sign)) {
    case Move::GivenUp:
      row22(t852("Kartica nije zaključana: stavka nije promijenjena."));
      return false;
    case Move::TooLarge:
      // The message repeats the delta that moveFor tried, so it names the quantity the card
      // refused.
      row22(cardTooLargeText(line.sifPro1, (ctx.povr ? line.kolicina : -line.kolicina) * sign) +
            t852(" Stavka nije promijenjena."));
      return false;
    default:
      return true;
  }
}

// A line's number that its field in the line table cannot hold: the
// message, or "" when every one fits.
std::string fieldMessage(tb::WorkArea& a, const char* field, double value) {
  const core::AmountCheck c = core::tooLarge(a, field, value);
  // An empty check means the value fits the field.
  if (!c) return {};
  const std::string f = field;
  if (f == "KOLICINA") return t852("Količina je prevelika za stavku !");
  if (f == "CIJENA") return t852("Cijena je prevelika za stavku !");
  if (f == "IZNOS") return t852("Iznos stavke je prevelik !");
  // RABAT and POREZ are percentages, so their limit is shown with " %"; fields other than the
  // named ones appear under their own field name.
  const bool percent = f == "RABAT" || f == "POREZ";
  const std::string name = f == "RABAT" ? "Rabat" : f == "POREZ" ? "PDV" : f == "AMBALAZA" ? "Ambalaža" : f;
  const std::string limit = (c->negative ? "najmanje -" : "najviše ") + core::largestShown(*c) + (percent ? " %" : "");
  return t852(name + " stavke je " + (c->negative ? "premalen" : "prevelik") + " (" + limit + ") !");
}

// The row a line writes into its table, field by field.
core::RowFields rowOf(const Context& ctx, const Line& l) {
  core::RowFields r = {{"SIF_PRO1", Value::character(l.sifPro1)}};
  // SIF_PRO2 is written only for kinds with a second code; for other kinds the field is left as it
  // was.
  if (rules(ctx.kind).secondCode) r.emplace_back("SIF_PRO2", Value::character(l.sifPro2));
  r.insert(r.end(), {{"NAZIV1", Value::character(l.naziv1)},
                     {"KOLICINA", Value::number(l.kolicina)},
                     {"CIJENA", Value::number(l.cijena)},
                     {"RABAT", Value::number(l.rabat)},
                     {"POREZ", Value::number(l.prz)},
                     {"AMBALAZA", Value::number(l.ambalaza)},
                     {"IZNOS", Value::number(toNumber(l.iznos))},
                     {"SKLAD", Value::character(l.sklad)},
                     {"KONTO", Value::character(l.konto)},
                     {"USLUGA", Value::logical(l.usluga)}});
  return r;
}

// What the running total holds of the line now: the stored amount of its
// live row, 0 for a new line (read without moving the table's record).
Cents storedAmount(tb::WorkArea& a, const Line& line) {
  // A record number of 0 marks a line not yet written; a number past the end also counts as new.
  // The record is read raw so that the table's current record does not move.
  if (line.rbrStvk == 0 || line.rbrStvk > a.recordCount()) return 0;
  std::string rec;
  Value v;
  const int f = a.fieldIndex("IZNOS");
  // A row marked deleted is already out of the total, so it counts as 0.
  if (f < 0 || !a.table().readRecord(line.rbrStvk, rec).isOk() || tb::DbfTable::isDeleted(rec) ||
      !a.table().getValue(rec, f, v).isOk())
    return 0;
  return cents(v.num());
}

void notWrittenMessage() { row22(t852("Stavka se ne može upisati: ništa nije promijenjeno.")); }

}  // namespace

// SKLAD is a padded 10-character field, so it is trimmed before the comparison.
bool Line::outsideStock() const { return core::trim(sklad) == kOutsideStock; }

bool movesStock(const Context& ctx, const Line& line) {
  return ctx.movesStock() && !line.outsideStock() && !line.usluga;
}

std::vector<tb::FieldDef> lineFields(DocKind kind) {
  // SIF_PRO2 is always in the table, even for kinds whose rows never write it.
  std::vector<tb::FieldDef> f = {{"SIF_PRO1", 'C', 15, 0}, {"SIF_PRO2", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0},
                                 {"KOLICINA", 'N', 12, 2}, {"CIJENA", 'N', 16, 2},   {"RABAT", 'N', 5, 2},
                                 {"POREZ", 'N', 5, 2},     {"AMBALAZA", 'N', 7, 2},  {"IZNOS", 'N', 19, 2},
                                 {"SKLAD", 'C', 10, 0},    {"KONTO", 'C', 7, 0},     {"USLUGA", 'L', 1, 0}};
  // Offers carry an extra weight field.
  if (rules(kind).offer) f.push_back({"TEZINA", 'N', 10, 3});
  return f;
}

Line DOK_IN1(const Context& ctx) {
  Line l;
  // A new line starts with the context's default discount, and every other value is left at its
  // default.
  l.rabat = ctx.mRabb;
  return l;
}

Line DOK_REV1(const Context& ctx) {
  Line l;
  tb::WorkArea* a = lineTable(ctx);
  // With no line table, or the table at end of file, the result is an empty line.
  if (!a || a->eof()) return l;
  l.sifPro1 = a->get("SIF_PRO1").text();
  if (rules(ctx.kind).secondCode) l.sifPro2 = a->get("SIF_PRO2").text();
  l.naziv1 = a->get("NAZIV1").text();
  l.kolicina = a->get("KOLICINA").num();
  l.cijena = a->get("CIJENA").num();
  l.rabat = a->get("RABAT").num();
  l.prz = a->get("POREZ").num();
  l.ambalaza = a->get("AMBALAZA").num();
  l.iznos = cents(a->get("IZNOS").num());
  l.sklad = a->get("SKLAD").text();
  l.konto = a->get("KONTO").text();
  l.usluga = a->get("USLUGA").flag();
  // The record number tells the store paths which row to rewrite, and stvkObr carries the row's
  // deletion mark.
  l.rbrStvk = a->recno();
  l.stvkObr = a->isDeleted();
  return l;
}

bool DOK_POH1(const Context& ctx, Line& line, bool append) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a) return false;
  // Every value against its field before the row is touched: a line is
  // stored whole or not at all.
  const core::RowFields row = rowOf(ctx, line);
  // The whole row is checked first, so a value too large for its field changes nothing at all.
  if (core::tooLarge(*a, row)) return false;
  core::SelectGuard keep;
  (void)tb::workAreas().select(a->number());
  core::RowFields before;
  if (append) {
    if (!core::ADD_REC()) return false;
    // For an append, "before" holds the same fields with empty values, so rolling back blanks the
    // new row.
    for (const auto& [name, v] : row) before.emplace_back(name, Value());
  } else {
    if (!a->goTo(line.rbrStvk).isOk() || !core::REC_LOCK()) return false;
    // The table now stands on the line's record, so DOK_REV1 reads the row as it is stored.
    before = rowOf(ctx, DOK_REV1(ctx));
  }
  bool ok = core::putRow(*a, row);
  // A refused value leaves nothing of the line: the row as it was (a new
  // one blank and marked deleted, packed away with the others).
  if (!ok) {
    (void)core::putRow(*a, before);
    if (append) (void)a->remove();
  }
  // The record number is taken only when the write succeeded.
  if (ok) line.rbrStvk = a->recno();
  // Unlock and commit run even after a refused write; the result is false if any of the steps
  // failed.
  ok = a->unlock().isOk() && ok;
  return a->commit().isOk() && ok;
}

// The checks run in order: each stored field, the amount in floating point, the exact amount, and
// finally the running total. The first failure gives the message.
std::string tooBigMessage(const Context& ctx, const Line& line) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a) return {};
  for (const auto& [field, value] : std::initializer_list<std::pair<const char*, double>>{
           {"KOLICINA", line.kolicina}, {"CIJENA", line.cijena}, {"RABAT", line.rabat}, {"POREZ", line.prz},
           {"AMBALAZA", line.ambalaza}})
    if (std::string m = fieldMessage(*a, field, value); !m.empty()) return m;
  // in floating point first: the exact amount is computed only once it fits
  const double g = line.kolicina * line.cijena;
  // For example, quantity 10 at price 100 with rabat 10 and VAT 25 checks 1000 and then 1000 × 0.9
  // × 1.25 = 1125 against IZNOS.
  for (double v : {g, g * (1 - line.rabat / 100) * (1 + line.prz / 100)})
    if (std::string m = fieldMessage(*a, "IZNOS", v); !m.empty()) return m;
  if (std::string m = fieldMessage(*a, "IZNOS", toNumber(line.amount())); !m.empty()) return m;
  // The line's stored amount is swapped for its new one: a total of 5000 with a stored 1000 and a
  // new 1125 checks 5125. A new line has a stored amount of 0.
  if (ctx.totalTooBig) return ctx.totalTooBig(ctx.mZbroj - storedAmount(*a, line) + line.amount());
  return {};
}

std::string discountMessage(const Context& ctx, double rabat) {
  tb::WorkArea* a = lineTable(ctx);
  // Only RABAT is checked here; the result is empty when the line table is not open.
  return a ? fieldMessage(*a, "RABAT", rabat) : std::string();
}

// The active warehouse is the work area whose alias is held in SKL_AKT.
tb::WorkArea* activeWarehouse() { return tb::workAreas().find(core::varText("SKL_AKT")); }

bool PROM_SKL(std::string_view name) {
  const std::string wanted = core::trim(name);
  // A line outside the stock has no warehouse to activate.
  if (wanted == kOutsideStock) return false;
  const std::string dbf = core::varText("DBFVAR");
  // The register, opened here when the caller has not.
  std::string number;
  {
    core::SelectGuard keep;
    bool opened = false;
    // The flag tells whether this call opened skl_id, so the register is closed only in that case.
    if (!core::openTable(
            tableAt(core::joinWin(dbf, "skl_id"), "skl_id", {core::joinWin(dbf, "skl_id")}, false, &opened)))
      return false;
    tb::WorkArea& reg = tb::workAreas().current();
    PositionGuard pos(reg);
    (void)reg.setOrder(1);
    (void)reg.seek(Value::character(padded(core::upper(wanted), 10)));
    if (reg.found()) number = numberText(reg.get("IME_DBF").num());
    if (opened) core::closeTable("skl_id");
  }
  if (number.empty()) {
    rowMessage(t852("PAŽNJA ! SKLADIŠTE NIJE PRONAĐENO !!!"));
    return false;
  }
  // A register number N gives the alias skl_N and the index files s_s1_N, s_n1_N, s_s2_N and
  // s_ea_N.
  const std::string alias = "skl_" + number;
  const char* ix[] = {"s_s1_", "s_n1_", "s_s2_", "s_ea_"};
  const std::string oldAlias = core::varText("SKL_AKT");
  // The table is reopened when another warehouse is active or this warehouse's area is not open.
  if (core::upper(oldAlias) != core::upper(alias) || !tb::workAreas().find(alias)) {
    std::vector<std::string> indexes;
    for (const char* i : ix) indexes.push_back(core::joinWin(dbf, i + number));
    // The new table first: when it cannot be opened the old stays active.
    core::SelectGuard keep;
    if (!core::openTable(tableAt(core::joinWin(dbf, alias), alias, indexes, false))) return false;
    if (core::upper(oldAlias) != core::upper(alias)) core::closeTable(oldAlias);
  }
  core::setVarText("SKL_AKT", alias);
  core::setVarText("SKL_NAZ", wanted);
  // SKL_AKI1 to SKL_AKI4 record the index names in the order of ix.
  for (int i = 0; i < 4; ++i) core::setVarText("SKL_AKI" + std::to_string(i + 1), ix[i] + number);
  // The warehouse table is left as the selected area.
  if (tb::WorkArea* w = tb::workAreas().find(alias)) (void)tb::workAreas().select(w->number());
  return true;
}

std::string cardTooLargeText(std::string_view code, double delta) {
  tb::WorkArea* w = activeWarehouse();
  core::AmountCheck c;
  // Without an active warehouse, or when quantityTooLarge finds no limit, the generic text is
  // returned. The guard keeps the card table on its record.
  if (w) {
    PositionGuard pos(*w);
    c = warehouse::quantityTooLarge(*w, code, delta);
  }
  return c ? warehouse::cardTooLargeMessage(code, *c) : t852("Kartica ne može primiti tu količinu !");
}

Move moveCard(std::string_view code, double delta) {
  tb::WorkArea* w = activeWarehouse();
  if (!w) return Move::NoCard;
  const platform::DayNumber today = platform::dates::today();
  // The callback stamps DAT_IZL with today's date on the card that was moved. Any outcome other
  // than the three named ones is reported as NoCard.
  switch (warehouse::moveStockOn(*w, code, delta, nullptr, {},
                                 [today](tb::WorkArea& c) { (void)c.replace("DAT_IZL", Value::date(today)); })) {
    case warehouse::StockMove::Done:
      return Move::Done;
    case warehouse::StockMove::GivenUp:
      return Move::GivenUp;
    case warehouse::StockMove::TooLarge:
      return Move::TooLarge;
    default:
      return Move::NoCard;
  }
}

Warning stockWarning(std::string_view code) {
  tb::WorkArea* w = activeWarehouse();
  if (!w) return Warning::None;
  PositionGuard pos(*w);
  (void)w->setOrder(1);
  (void)w->seek(Value::character(padded(std::string(code), 15)));
  if (!w->found()) return Warning::None;
  const double qty = w->get("SKL_KOL").num();
  // A negative quantity is tested first, so it is never reported as below the signal level. A
  // missing warehouse or an unknown code gives None.
  if (qty < 0) return Warning::Negative;
  if (qty < w->get("SIG_KOL").num()) return Warning::BelowSignal;
  return Warning::None;
}

bool findProduct(std::string_view typed) {
  tb::WorkArea* w = activeWarehouse();
  if (!w) return false;
  const std::string code(typed);
  (void)w->setOrder(1);
  (void)w->seek(Value::character(padded(code, 15)));
  if (w->found()) return true;
  (void)w->setOrder(4);
  (void)w->seek(Value::character(padded(code, 13)));
  const bool found = w->found();
  const std::uint32_t at = w->recno();
  (void)w->setOrder(1);
  if (found) (void)w->goTo(at);
  return found;
}

Line lineFromCard(Context& ctx, tb::WorkArea& card, const Line& from) {
  Line l = from;
  l.sifPro1 = card.get("SIF_PRO1").text();
  l.sifPro2 = card.get("SIF_PRO2").text();
  l.naziv1 = card.get("NAZIV1").text();
  // The price is taken from NAB_CIJ2 when vrCij is "A", and from VELE_CIJ otherwise.
  l.cijena = card.get(ctx.vrCij == "A" ? "NAB_CIJ2" : "VELE_CIJ").num();
  // A card whose M_SKL starts with "USLUGA", in any case, is a service.
  l.usluga = core::upper(core::trim(card.get("M_SKL").text())).rfind("USLUGA", 0) == 0;
  l.konto = card.get("KONTO").text();
  const std::string konto = core::trim(l.konto);
  // For packaging (GR_PR "AMB") the KONTO text is read as a number, so "1.50" gives 1.5; for any
  // other group the value is 0.
  l.ambalaza = core::upper(core::trim(card.get("GR_PR").text())) == "AMB" && !konto.empty()
                   ? std::strtod(konto.c_str(), nullptr)
                   : 0;
  l.prz = lineVatRate(ctx.kind, card.get("POREZ").num(), ctx.mVr3);
  // SKL_NAZ holds the name that PROM_SKL gave the active warehouse.
  l.sklad = core::varText("SKL_NAZ");
  if (rules(ctx.kind).offer) ctx.mTezina = std::strtod(core::trim(card.get("SELEKT").text()).c_str(), nullptr);
  return l;
}

Levelling levellingFor(const Context& ctx, const Line& line, double cardPrice, double cardVat, bool change) {
  Levelling v;
  // A change is allowed unless vrCij is "N"; any other case is allowed unless vrCij is "A".
  const bool kindAllows = change ? ctx.vrCij != "N" : ctx.vrCij != "A";
  v.offered = !line.outsideStock() && !line.usluga && kindAllows && !rules(ctx.kind).offer &&
              cents(line.cijena) != cents(cardPrice);
  // The levelling is offered whenever the prices differ in cents, but it is called only when vrskl
  // is not "A".
  v.call = v.offered && ctx.vrskl != "A";
  if (ctx.vrskl == "M") {
    v.kind = "M";
    // Under "M" the price includes the card's VAT: 100.00 at 25 gives 100.00 plus percentOf's 25 %
    // of it.
    v.price = toNumber(cents(line.cijena) + percentOf(cents(line.cijena), cardVat));
  } else {
    v.kind = "V";
    v.price = line.cijena;
  }
  // The date is today when the kind's rules have no dateVar or the context has no date.
  v.date = rules(ctx.kind).dateVar.empty() || ctx.date == 0 ? platform::dates::today() : ctx.date;
  return v;
}

int MEM_FUN(const platform::forms::EditorEvent& e) {
  // F9 returns 23; keys other than Esc and F10 return 0.
  if (e.key == con::keys::kF9) return 23;
  if (e.key != con::keys::kEsc && e.key != con::keys::kF10) return 0;
  con::Console& c = con::console();
  bool leave = false;
  {
    con::ScreenGuard guard(c);
    c.clear(22, 0, 22, 79);
    c.say(22, 10, t852("Zaista želite prekinuti obradu teksta? "));
    // The answer proposed is no, and no answer at all counts as staying in the editor.
    leave = con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55, .yesProposed = false}, {"MEM_FUN", __LINE__, ""})
                .value_or(false);
  }
  // After a "no", the cursor goes back to the editor's position once the screen guard has gone,
  // and F10 is returned.
  if (leave) return 27;
  c.screen().setCursor(e.row, e.col);
  return con::keys::kF10;
}

bool storeNewLine(Context& ctx, Line& line) {
  core::RunGateHold gate;  // the card and the line together, never half in a backup
  if (const std::string m = tooBigMessage(ctx, line); !m.empty()) {
    row22(m);
    return false;
  }
  // The amount is fixed before the move and the write, so the row and the total use the same
  // figure.
  line.iznos = line.amount();
  if (movesStock(ctx, line) && !moved(ctx, line, 1)) return false;
  if (!DOK_POH1(ctx, line, true)) {
    // The row was not written, so the card movement is undone.
    if (movesStock(ctx, line)) (void)moveFor(ctx, line, -1);
    notWrittenMessage();
    return false;
  }
  // The total grows only after both the card and the row have been written.
  ctx.mZbroj += line.iznos;
  return true;
}

bool storeChangedLine(Context& ctx, const Line& before, Line& after) {
  core::RunGateHold gate;  // the card and the line together, never half in a backup
  if (const std::string m = tooBigMessage(ctx, after); !m.empty()) {
    row22(m);
    return false;
  }
  after.iznos = after.amount();
  // The old record number makes DOK_POH1 rewrite the same row.
  after.rbrStvk = before.rbrStvk;
  const bool moveNew = movesStock(ctx, after);
  // A line outside the stock file moved nothing: nothing goes back for it.
  const bool moveOld = movesStock(ctx, before);
  // The new quantity is moved first and then the old one is returned. An outgoing line changed
  // from 5 to 8 moves -8 then +5, a net -3. A failure undoes whatever has already moved.
  if (moveNew && !moved(ctx, after, 1)) return false;
  if (moveOld && !moved(ctx, before, -1)) {
    if (moveNew) (void)moveFor(ctx, after, -1);
    return false;
  }
  if (!DOK_POH1(ctx, after, false)) {
    if (moveOld) (void)moveFor(ctx, before, 1);
    if (moveNew) (void)moveFor(ctx, after, -1);
    notWrittenMessage();
    return false;
  }
  // The total moves by the difference between the new and old amounts.
  ctx.mZbroj += after.iznos - before.iznos;
  return true;
}

bool toggleDeleted(Context& ctx) {
  core::RunGateHold gate;  // the card and the line together, never half in a backup
  tb::WorkArea* a = lineTable(ctx);
  if (!a || a->eof()) return false;
  Line line = DOK_REV1(ctx);
  // The line's own warehouse is activated, so the card that moves is the one named in SKLAD.
  if (!line.outsideStock() && !PROM_SKL(line.sklad)) return false;
  const bool deleting = !line.stvkObr;
  // Recalling a line adds its amount back to the total, so that total is checked first; deleting
  // only lowers it.
  if (!deleting && ctx.totalTooBig)
    if (const std::string m = ctx.totalTooBig(ctx.mZbroj + line.iznos); !m.empty()) {
      row22(m);
      return false;
    }
  // Deleting returns the quantity to the card (sign -1); recalling takes it out again (sign 1).
  if (movesStock(ctx, line) && !moved(ctx, line, deleting ? -1 : 1)) return false;
  bool marked = false;
  {
    core::SelectGuard keep;
    (void)tb::workAreas().select(a->number());
    if (a->goTo(line.rbrStvk).isOk() && core::REC_LOCK()) {
      marked = (deleting ? a->remove() : a->recall()).isOk();
      // Unlock and commit run even after a failed mark; any failure leaves marked false.
      marked = a->unlock().isOk() && marked;
      marked = a->commit().isOk() && marked;
    }
  }
  // The mark not written: the card moved back, the line as it was.
  if (!marked) {
    if (movesStock(ctx, line)) (void)moveFor(ctx, line, deleting ? 1 : -1);
    notWrittenMessage();
    return false;
  }
  // The total loses the amount on deletion and gets it back on recall.
  ctx.mZbroj += deleting ? -line.iznos : line.iznos;
  return true;
}

}  // namespace zolt::partners::lines
