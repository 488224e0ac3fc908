// take_over.cpp - the take-over of a goods receipt into stock.
#include "zolt/receipts/take_over.h"


#include <algorithm>
#include <cstdio>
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

namespace zolt::receipts::takeover {

namespace {

// ---------------------------------------------------------------- company rules

enum class ReceiptRule {
  MaterialPricesKept,   // "TAGRON": a material warehouse keeps the receipt's prices
  NoLevellingTradeRow,  // "MIRK": the levelling row of the trade book is not written
};

// Built once on first use.
const core::CompanyRules<ReceiptRule>& receiptRules() {
  static const core::CompanyRules<ReceiptRule> rules = {
      {ReceiptRule::MaterialPricesKept, {"TAGRON"}},
      {ReceiptRule::NoLevellingTradeRow, {"MIRK"}},
  };
  return rules;
}

// Only rates whose value, as money::scaled gives it with two decimals, equals one of the listed
// values pass; zero is among them.
bool allowedRate(double r) {
  const std::int64_t h = money::scaled(r, 2);
  return h == 0 || h == 500 || h == 1300 || h == 2200 || h == 2300 || h == 2500;
}

// Whether `v` can be written into numeric field `field` of `a`.
bool fits(const tb::WorkArea& a, std::string_view field, double v) { return !core::tooLarge(a, field, v); }

}  // namespace

// ------------------------------------------------------- a cut-off run's journal

// The first record of a receipt's journal: its key and what the run keeps
// of its context ("NIV=", "IZB=", "NOVI=", "KUR=", "ADR=", the lines).
std::vector<std::string> journalHead(const std::string& journal) {
  // No journal gives an empty head, in which no context field is found.
  auto records = core::PostingJournal::peek("DBFVAR", journal);
  return records.empty() ? std::vector<std::string>{} : std::move(records.front());
}

// The value of context field `name` ("NIV") in a journal's head.
std::optional<std::string> contextField(const std::vector<std::string>& head, std::string_view name) {
  // Only a field that starts with the name followed directly by '=' matches, and the first such
  // field wins: in {"NIV=1250", "IZB=101"} the name "IZB" gives "101", while "NIVX=5" does not
  // match "NIV"; "NIV=" gives an empty value.
  for (const std::string& f : head)
    if (f.size() > name.size() && f.compare(0, name.size(), name) == 0 && f[name.size()] == '=')
      return f.substr(name.size() + 1);
  return std::nullopt;
}

// ---------------------------------------------------------------- the receipt

const documents::DocumentKind& kindRow(ReceiptKind kind) { return *tablesOf(kind).row; }

// Only the ASCII letters A to Z are lowered; every other byte, code-page letters too, stays as it
// is.
std::string lowerName(std::string_view s) {
  std::string t(s);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return t;
}

// The alias is the file name in lower case, for example "KLK_IMNK" gives "klk_imnk".
core::CompanyTable tableOf(const std::string& name) { return {name, {lowerName(name)}}; }

using Fields = std::map<std::string, Value>;

// A copy of every field of the area's current row, by field name.
Fields fieldsOf(const tb::WorkArea& a) {
  Fields f;
  for (const tb::FieldDef& d : a.table().fields()) f[d.name] = a.get(d.name);
  return f;
}

core::RowFields rowOf(const Fields& f) { return core::RowFields(f.begin(), f.end()); }

// A field the row does not have reads as empty text.
std::string text(const Fields& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? std::string() : it->second.text();
}

// Packs `tbl` when no station has it open (this one's own area closed
// first); a refused pack changes nothing, as readers skip deleted rows.
void packWhenFree(const core::CompanyTable& tbl) {
  // A table that was not open here before is closed again after the pack, so only tables open
  // before stay open.
  const bool wasOpen = core::areaOf(tbl.alias()) != nullptr;
  (void)core::packTable(tbl, 0);
  if (!wasOpen) core::closeTable(tbl.alias());
}

void packOpenTables(const KindTables& t) {
  for (const core::CompanyTable& tbl : {tableOf(t.header), tableOf(t.lines)}) packWhenFree(tbl);
}

const core::CompanyTable& registerTable() {
  static const core::CompanyTable t{"KLK_IMNK", {"klk_imnk"}};
  return t;
}

class TakeOver::CardStep : public TakeOver::LinesOnCards {
 public:
  CardStep(TakeOver& o, bool material) : LinesOnCards(o), material_(material) {}

  // The lines go in stretches. First each line's card is made where it is
  // missing and its stock levelled, line by line (journal ops of their own,
  // under the card's own lock); then the stretch's stock moves go as one
  // batch of running totals, their announcements synced once. The ops run
  // while no batch holds card locks: a levelling's lock on the area would
  // give back the batch's. A levelled line whose card an earlier line of the
  // stretch moves starts the next stretch, as its levelling must see that
  // stock; without levelling a card may move several times in one batch.
  void write(core::PostingJournal& j, const core::DocKey&) override {
    // The cards are the area named by the warehouse's table in upper case.
    tb::WorkArea& cards = *core::areaOf(core::upper(o_.warehouse_.table()));
    const std::vector<Line>& lines = o_.lines_;
    for (std::size_t from = 0; from < lines.size();) {
      std::set<std::string> moved;
      std::size_t to = from;
      for (; to < lines.size(); ++to) {
        if (levels() && !moved.insert(cardKey(lines[to].code)).second) break;
        prepare(j, cards, to, lines[to]);
      }
      core::TotalsBatch batch(j);
      for (std::size_t i = from; i < to; ++i) {
        const Line& x = lines[i];
        // Any outcome other than Done stops the whole step with the table and the line's code.
        if (warehouse::moveStockOn(cards, x.code, x.quantity, &j, lineKey(i),
                                   [this, &x](tb::WorkArea& c) { prices(c, x); }) != warehouse::StockMove::Done)
          throw core::StepStopped{o_.warehouse_.table() + " / " + x.code};
      }
      batch.commit();
      from = to;
    }
  }

 protected:
  // Not used: write takes the lines in stretches.
  void line(core::PostingJournal&, tb::WorkArea&, std::size_t, const Line&) override {}

 private:
  // Each line's journal ops get keys of their own ("SKL/3", "SKL/3/new", "SKL/3/niv"), so a
  // repeated run can match each write to the line that made it.
  static std::string lineKey(std::size_t i) { return "SKL/" + std::to_string(i); }
  // A card as the code index finds it (the first 15 characters).
  static std::string cardKey(const std::string& code) { return code.substr(0, 15); }
  // Levelling happens only when it was chosen and the warehouse is not of kind 'A'.
  bool levels() const { return o_.c_.levelPrices && o_.warehouse_.kind != 'A'; }

  // Line `i`'s card made when missing, then its old stock levelled.
  void prepare(core::PostingJournal& j, tb::WorkArea& cards, std::size_t i, const Line& x) {
    const std::string key = lineKey(i);
    if (!warehouse::seekCode(cards, x.code)) warehouse::makeCard(j, cards, key + "/new", x.code, o_.warehouse_.table());
    if (levels()) level(j, key, x);
  }
  // The stock's price levelled to the receipt's: its writes are ops of
  // this run, so a run cut off inside the levelling is finished by the
  // take-over run again, each write once.
  void level(core::PostingJournal& j, const std::string& key, const Line& x) {
    const warehouse::PriceChange pc = o_.levelChange(x);
    // The active warehouse is remembered by its name in SKL_NAZ and set back after the levelling,
    // when that name is still found, before a failed levelling stops the step.
    const std::string saved = core::varText("SKL_NAZ");
    warehouse::setActiveWarehouse(o_.warehouse_);
    const bool ok = warehouse::SKL_NVII(pc, j, key + "/niv");
    if (const auto back = warehouse::findWarehouse(saved)) warehouse::setActiveWarehouse(*back);
    if (!ok) throw core::StepStopped{"NIVEL"};
  }
  // The receipt's prices and the new average on card `c`, its stock moved.
  void prices(tb::WorkArea& c, const Line& x) {
    // The card's stock already includes this line's quantity here: a card at 30 after a move of 10
    // had 20 before.
    const double stockBefore = c.get("SKL_KOL").num() - x.quantity;
    // A card with no purchase price yet takes the receipt's; otherwise PROS_MAR gets the old price
    // and stock and the new price and quantity.
    const double average = c.get("NAB_CIJ2").num() == 0 ? x.purchase
                                                         : PROS_MAR(c.get("NAB_CIJ2").num(), stockBefore, x.purchase, x.quantity);
    double wholesale = x.wholesale, retail = x.retail;
    // A material warehouse prices from the new average: an average of 10.00 at a rate of 10 gives
    // a wholesale of 10.00 and a retail of 11.00.
    if (material_) {
      wholesale = average;
      retail = wholesale * (1 + x.rate / 100);
    }
    const Fields& s = x.stored;
    (void)c.replace("NAZIV1", s.at("NAZIV1"));
    (void)c.replace("DAT_ULA", Value::date(o_.date()));
    (void)c.replace("SELECT6", Value::character(std::to_string(o_.number_)));
    (void)c.replace("NAB_CIJ", Value::number(x.invoicePrice));
    (void)c.replace("ZAV_TR", Value::number(x.costs));
    (void)c.replace("NAB_CIJ2", Value::number(average));
    (void)c.replace("VELE_CIJ", Value::number(wholesale));
    (void)c.replace("MALO_CIJ", Value::number(retail));
    (void)c.replace("NAB_KOL", Value::number(x.quantity));
    (void)c.replace("MJ_JED", s.at("MJ"));
    (void)c.replace("DIO_MJ_JED", s.at("DIO_MJ_JED"));
    (void)c.replace("MJ2", s.at("MJ2"));
    (void)c.replace("GR_PR", s.at("GP"));
    // Only a domestic receipt writes KONTO, from the line's AMBALAZA text.
    if (!o_.import()) (void)c.replace("KONTO", Value::character(trim(text(s, "AMBALAZA"))));
    (void)c.replace("POREZ", Value::number(x.rate));
    (void)c.replace("DOBAVLJ", Value::character(o_.supplier()));
    (void)c.replace("SELECT2", Value::logical(true));
    // The five currency prices, in the order compute worked them out.
    if (o_.c_.currencyPrices) {
      const char* names[5] = {"B_NAB", "B_ZAV", "B_NAB2", "B_VELE", "B_MALO"};
      for (int k = 0; k < 5; ++k) (void)c.replace(names[k], Value::number(x.currency[k]));
    }
  }

  bool material_;
};

TakeOverOutcome TakeOver::run() {
  core::RunOpens waiting;  // every table of the take-over waited for as a lock is
  TakeOverOutcome out;
  // The register row is looked up, locked and checked before anything else is read.
  if (!tables_.ensure({"KLK_IMNK", {"klk_imnk"}}, core::openWait())) return fail("Registar kalkulacija se ne može otvoriti !");
  tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  const std::uint32_t row = findRegisterRow(reg, t_, number_);
  // A cut-off storno whose register row is already gone is finished by its own path.
  if (row == 0 && storno_ && stornoCutOff()) return finishStornoWithoutRegisterRow();
  if (row == 0) return fail("Kalkulacija br. " + std::to_string(number_) + " ne postoji !");
  // The register row stays locked for the whole take-over; whether it is
  // taken over already is read again under the lock.
  core::SelectGuard keep;
  (void)tb::workAreas().select(reg.number());
  (void)reg.goTo(row);
  if (!core::REC_LOCK(core::openWait())) return fail("Kalkulacija br. " + std::to_string(number_) + " je zauzeta na drugom mjestu !");
  // The guard gives the register row's lock back on every return and on any exception out of the
  // run.
  struct Unlock {
    tb::WorkArea& a;
    ~Unlock() { (void)a.unlock(); }
  } unlock{reg};
  (void)reg.goTo(row);
  // A journal left behind marks a run cut off midway; such a run goes on past the flag checks, as
  // its flag may already have changed.
  const bool cutOff = core::PostingJournal::leftBehind("DBFVAR", documents::journalName(k_, number_));
  if (!storno_ && reg.get("PREUZETA").flag() && !cutOff)
    return fail("Kalkulacija br. " + std::to_string(number_) + " je već preuzeta !");
  if (storno_ && !reg.get("PREUZETA").flag() && !cutOff)
    return fail("Kalkulacija br. " + std::to_string(number_) + " nije preuzeta !");
  // A storno to another number is refused when that number is already in the register; the search
  // moves the area, so the receipt's row is selected again.
  if (storno_ && !cutOff && newNumber_ != number_) {
    const std::uint32_t taken = findRegisterRow(reg, t_, newNumber_);
    (void)reg.goTo(row);
    if (taken != 0) return fail("Uneseni broj već postoji !");
  }
  register_ = fieldsOf(reg);
  registerRow_ = row;
  cutOff_ = cutOff;
  // A cut-off run goes on as it began: a storno's new number and book
  // choice, a take-over's three answers are the journal's, whatever was
  // typed or answered this time.
  if (storno_ && cutOff)
    if (const std::optional<StornoContext> was = stornoContext()) {
      newNumber_ = was->newNumber;
      c_.receivedBook = was->receivedBook;
    }
  if (!storno_ && cutOff) answersOfCutOffRun();
  // No outcome means one of read, check or compute refused, and the refusal is the message.
  const std::optional<core::PostingOutcome> posted = carryOut();
  if (!posted) return fail(refusal());
  const core::PostingOutcome& r = *posted;
  out.done = r.complete;
  // Only a storno that completes moves the counter.
  if (r.complete && storno_) followCounter();
  out.finishedCutOff = r.finishedCutOff;
  // One message at most, first matching of busy, a value too large, a stop, a finished cut-off
  // run; a complete fresh run has none.
  if (r.busy) out.message = "Kalkulaciju br. " + std::to_string(number_) + " upravo preuzima druga stanica !";
  else if (r.tooLarge) out.message = platform::cp::cp852ToUtf8(documents::tooLargeMessage(k_, *r.tooLarge));
  else if (!r.complete)
    out.message = platform::cp::cp852ToUtf8(
        documents::stoppedMessage(k_, "br. " + std::to_string(number_), r.failedTable, r.written));
  else if (r.finishedCutOff)
    out.message = std::string(storno_ ? "Prekinuto storniranje" : "Prekinuto preuzimanje") + " kalkulacije br. " +
                  std::to_string(number_) + " je dovršeno.";
  return out;
}

// Three digits after "IZB=": currency prices, levelling, received book; yes, no, yes gives
// "IZB=101".
std::string TakeOver::answers() const {
  return std::string("IZB=") + (c_.currencyPrices ? "1" : "0") + (c_.levelPrices ? "1" : "0") +
         (c_.receivedBook ? "1" : "0");
}

void TakeOver::answersOfCutOffRun() {
  const std::optional<std::string> a = contextField(journalHead(documents::journalName(k_, number_)), "IZB");
  // A missing or malformed record leaves the answers given this time.
  if (!a || a->size() != 3) return;
  c_.currencyPrices = (*a)[0] == '1';
  c_.levelPrices = (*a)[1] == '1';
  c_.receivedBook = (*a)[2] == '1';
}

namespace {

// The rows of `a` to look at for receipt `number`, ascending: those its
// index on the receipt's number (its key starting with RBR_KALK) finds, so
// that a take-over does not read every receipt of the year; every row when
// the area has no such index, or for a cut-off run, whose rows marked
// deleted count too.
std::vector<std::uint32_t> candidateRows(tb::WorkArea& a, long number, bool cutOff) {
  std::vector<std::uint32_t> rows;
  int order = 0;
  bool text = false;
  // The first index on the receipt's number is used; a cut-off run looks at no index, as deleted
  // rows count there.
  for (int i = 0; !cutOff && i < a.indexCount() && !order; ++i) {
    std::string e = core::upper(a.index(i).keyInfo().expression);
    std::erase(e, ' ');
    // Expressions are compared upper-cased without spaces, so "str(rbr_kalk, 8) + br_stvk" is
    // found as a text key.
    if (e == "RBR_KALK") order = i + 1;
    else if (e.rfind("STR(RBR_KALK,8)+", 0) == 0) order = i + 1, text = true;
  }
  if (!order) {
    for (std::uint32_t n = 1; n <= a.recordCount(); ++n) rows.push_back(n);
    return rows;
  }
  const int before = a.order();
  (void)a.setOrder(order);
  char key[16];
  // The text key is the number right-aligned in eight characters, as STR(RBR_KALK,8) makes it: 42
  // gives six spaces and "42".
  std::snprintf(key, sizeof key, "%8ld", number);
  const Value seek = text ? Value::character(key) : Value::number(double(number));
  for (tb::Status st = a.seek(seek, true); st.isOk() && !a.eof(); st = a.skip(1)) {
    // The index keeps a receipt's rows together, so the first row of another number ends them.
    if (long(a.get("RBR_KALK").num()) != number) break;
    rows.push_back(a.recno());
  }
  (void)a.setOrder(before);
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

bool TakeOver::read() {
  const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(trim(text(register_, "SKLAD")));
  if (!w) return refuse("SKLADIŠTE NIJE PRONAĐENO !");
  warehouse_ = *w;
  // A storno reads the receipt from the posted tables, a take-over from the open ones; all four
  // are opened either way.
  const std::string& headerTable = storno_ ? t_.postedHeader : t_.header;
  const std::string& lineTable = storno_ ? t_.postedLines : t_.lines;
  for (const std::string& name : {t_.header, t_.lines, t_.postedHeader, t_.postedLines})
    if (!tables_.ensure(tableOf(name), core::openWait()))
      return refuse("Datoteka " + name + " se ne može otvoriti !");
  tb::WorkArea& h = *core::areaOf(headerTable);
  // A live row ends the search; in a cut-off run a deleted row is taken until a live one is found,
  // a later deleted row replacing an earlier.
  for (std::uint32_t n : candidateRows(h, number_, cutOff_)) {
    (void)h.goTo(n);
    if (long(h.get("RBR_KALK").num()) != number_ || (h.isDeleted() && !cutOff_)) continue;
    headerRow_ = n;
    header_ = fieldsOf(h);
    if (!h.isDeleted()) break;
  }
  if (!headerRow_) return refuse(receipt() + " nema zaglavlja !");
  tb::WorkArea& l = *core::areaOf(lineTable);
  // Lines are taken in line-number order; two rows with the same BR_STVK keep the one with the
  // higher record number.
  std::map<long, std::uint32_t> byLine;
  for (std::uint32_t n : candidateRows(l, number_, cutOff_)) {
    (void)l.goTo(n);
    if (long(l.get("RBR_KALK").num()) != number_ || (l.isDeleted() && !cutOff_)) continue;
    byLine[long(l.get("BR_STVK").num())] = n;
  }
  for (const auto& [line, n] : byLine) {
    (void)l.goTo(n);
    lineRows_.push_back(n);
    Line x;
    x.stored = fieldsOf(l);
    x.code = trim(text(x.stored, "SIF_PRO1"));
    lines_.push_back(std::move(x));
  }
  // A cut-off storno may have removed every line already; its lines are then rebuilt from the
  // journal.
  if (lines_.empty() && storno_ && cutOff_) linesOfCutOffStorno(l);
  if (lines_.empty()) return refuse(receipt() + " nema stavaka !");
  return true;
}

bool TakeOver::check() {
  const SheetDef& sheet = sheetOf(kind_);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& x = lines_[i];
    const std::string where = receipt() + ", stavka " + nf::str(x.stored.at("BR_STVK").num(), 1, 0) + ": polje ";
    for (const SheetRow& r : sheet.rows) {
      // Rows with no field or with text input are not checked.
      if (r.field.empty() || r.input == Input::Text) continue;
      const std::string t = text(x.stored, std::string(r.field).c_str());
      // An amount field takes only amounts; a rate field takes a rate, or a non-blank amount; any
      // other takes either.
      const bool ok = r.input == Input::Amount   ? isAmount(t)
                      : r.input == Input::Rate   ? isRate(t) || (isAmount(t) && !trim(t).empty())
                                                 : isAmount(t) || isRate(t);
      if (!ok) return refuse(where + std::string(r.field) + " nije " + (r.input == Input::Amount ? "iznos" : "iznos ni postotak") + " !");
      // A field marked as not zero is refused when its text reads as 0.
      if (r.notZero && textNumber(t) == 0) return refuse(where + std::string(r.field) + " je 0 !");
    }
    if (x.code.empty()) return refuse(where + "SIF_PRO1 je prazno !");
    const double rate = textNumber(text(x.stored, "POREZ"));
    if (!allowedRate(rate)) return refuse(where + "POREZ: stopa " + trim(text(x.stored, "POREZ")) + " nije dopuštena !");
  }
  // The exchange rate is needed only with currency prices.
  if (c_.currencyPrices) {
    exchangeRate_ = lastRate();
    if (exchangeRate_ <= 0) return refuse("Tečajna lista nema tečaja većeg od 0 !");
  }
  // The supplier, in the active partner file; a cut-off run goes on in the
  // file it began with (it may be finished where another file is active).
  partnerFile_ = trim(core::varText("ADR_AKT"));
  if (cutOff_)
    if (const std::optional<std::string> f = contextField(journalHead(documents::journalName(k_, number_)), "ADR"))
      partnerFile_ = *f;
  partnerCode_ = trim(text(header_, "SIF_DOB"));
  const core::CompanyTable pt = partners::partnerTable(partnerFile_);
  if (!tables_.ensure(pt, core::openWait())) return refuse("Datoteka " + pt.name + " se ne može otvoriti !");
  tb::WorkArea& p = *core::areaOf(pt.alias());
  (void)p.setOrder(1);
  (void)p.seek(Value::character(partners::padded(partnerCode_, 8)));
  // Found means a non-blank code, an exact hit on its code padded to eight, and a live row.
  partnerFound_ = !partnerCode_.empty() && p.found() && !p.isDeleted();
  // A payable to no partner's balance would be booked: refused, with what to do.
  if (!partnerFound_) return refuse(supplierNotInPartnerFile(partnerCode_));
  registration_ = trim(p.get("MAT_BR").text());
  const std::string mb2 = trim(p.get("MAT_BR2").text());
  // The VAT number is the country before MAT_BR2, and stays empty when MAT_BR2 is blank.
  vatNumber_ = mb2.empty() ? std::string() : trim(p.get("DRZAVA").text()) + mb2;
  fullName_ = trim(p.get("PODUZECE").text()) + ", " + trim(p.get("MJESTO").text());
  // Only a fresh take-over looks for the same receipt of the other kind.
  if (!storno_ && !cutOff_)
    if (std::string twin = twinOfOtherKind(); !twin.empty()) return refuse(twin);
  return true;
}

// The rate of the last live row in record order; 0 when the table cannot be opened or has no live
// row, which check refuses.
double TakeOver::lastRate() {
  core::OpenedHere t;
  if (!t.ensure({"TECAJ", {}}, core::openWait())) return 0;
  double rate = 0;
  (void)core::forEachLive(*core::areaOf("TECAJ"), [&](const core::RowView& r) {
    rate = r.num("TECAJ");
    return true;
  });
  return rate;
}

bool TakeOver::compute() {
  if (!warehouse::openStockCards(warehouse_.table(), false, core::openWait())) return refuse("Skladište " + warehouse_.name + " se ne može otvoriti !");
  tb::WorkArea& cards = *core::areaOf(core::upper(warehouse_.table()));
  if (!tables_.ensure(warehouse::journalTable(), core::openWait()))
    return refuse(platform::cp::cp852ToUtf8(
        documents::stoppedMessage(k_, "br. " + std::to_string(number_), warehouse::journalTable().name, false)));
  tb::WorkArea& journal = *core::areaOf(warehouse::journalTable().alias());
  // Keyed by the first 15 characters of the code, as the card index finds a card.
  std::map<std::string, double> moved;  // by card: the stock the lines so far add
  for (Line& x : lines_) {
    x.v = recompute(kind_, textsOf(x.stored));
    x.quantity = x.v.kolicina;
    x.rate = x.v.porezRate;
    const double q = x.quantity;
    // Unit prices are the line's values over its quantity, rounded to the cent: an invoice value
    // of 100.00 over 3 gives 33.33.
    x.invoicePrice = money::round2(x.v.fakVr / q);
    x.costs = money::round2(x.v.ukTro / q);
    x.purchase = money::round2(x.v.nabVr / q);
    x.wholesale = money::round2(x.v.veleCij);
    x.retail = money::round2(x.v.proCij);
    if (c_.currencyPrices) {
      const double p[5] = {x.invoicePrice, x.costs, x.purchase, x.wholesale, x.retail};
      // Each currency price is the price over the exchange rate, rounded: 33.33 at 7.5 gives 4.44.
      for (int i = 0; i < 5; ++i) x.currency[i] = money::round2(p[i] / exchangeRate_);
    }
    const std::string where = receipt() + ", stavka " + nf::str(x.stored.at("BR_STVK").num(), 1, 0) + ": ";
    // Every value is checked against its card field before anything is written, so a value too
    // large refuses the take-over instead of stopping it midway.
    for (const auto& [field, value] : std::initializer_list<std::pair<const char*, double>>{
             {"SKL_KOL", q}, {"NAB_CIJ", x.invoicePrice}, {"ZAV_TR", x.costs}, {"NAB_CIJ2", x.purchase},
             {"VELE_CIJ", x.wholesale}, {"MALO_CIJ", x.retail}, {"NAB_KOL", q}})
      if (!fits(cards, field, value)) return refuse(where + "vrijednost za " + field + " ne stane u karticu !");
    if (c_.currencyPrices) {
      const char* names[5] = {"B_NAB", "B_ZAV", "B_NAB2", "B_VELE", "B_MALO"};
      for (int i = 0; i < 5; ++i)
        if (!fits(cards, names[i], x.currency[i]))
          return refuse(where + "devizna vrijednost za " + names[i] + " ne stane u karticu !");
    }
    if (!fits(journal, "ULAZ", q)) return refuse(where + "količina ne stane u dnevnik !");
    // The card's stock after this and the receipt's earlier lines of the code.
    const double stockChange = money::round2(moved[x.code.substr(0, 15)] += q);
    if (const core::AmountCheck c = warehouse::quantityTooLarge(cards, x.code, stockChange))
      return refuse(where + platform::cp::cp852ToUtf8(warehouse::cardTooLargeMessage(x.code, *c)));
    // The levelling value from the card as it stands.
    double oldStock = 0, oldPrice = 0;
    // The cards still stand as before the take-over, so the levelling uses the old stock and the
    // price field of the warehouse's kind.
    if (warehouse::seekCode(cards, x.code) && !cards.isDeleted()) {
      oldStock = cards.get("SKL_KOL").num();
      oldPrice = cards.get(warehouse_.kind == 'V' ? "VELE_CIJ" : warehouse_.kind == 'M' ? "MALO_CIJ" : "NAB_CIJ2").num();
      if (c_.levelPrices && warehouse_.kind != 'A') x.levelPlan = warehouse::levellingPlan(cards, levelChange(x));
    }
    Totals& s = totals_;
    // The levelling grows by the old stock times the step from its price to the new retail price:
    // 4 units from 12.00 to 12.50 add 200 cents.
    s.levelling += money::cents(oldStock * (x.retail - oldPrice));
    s.retailNet += money::cents(x.v.proVr - x.v.iPorez);
    s.retailVat += money::cents(x.v.iPorez);
    // VAT is taken per line from the invoice value in cents and summed overall and per rate, keyed
    // by the rate scaled to two decimals.
    const Cents invoice = money::cents(x.v.fakVr), vat = money::percentOf(invoice, x.rate);
    s.invoice += invoice;
    s.vat += vat;
    auto& r = s.byRate[money::scaled(x.rate, 2)];
    r.first += invoice;
    r.second += vat;
    if (!import()) s.packaging += money::cents(x.v.ambalaza * q);
    s.cashDiscount += money::cents(x.v.csSco.amount);
    if (import()) {
      s.customs += money::cents(x.v.carina.amount);
      s.customsVat += money::partOf(x.v.carina.amount, x.rate);
    }
  }
  // A cut-off run's levelling is replaced from its journal, so it does not reflect cards it has
  // already changed.
  levellingOfCutOffRun();
  // The register row's amounts, written when the receipt is closed.
  const tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  // A register without PLACENO counts as nothing paid.
  const Cents paid = register_.count("PLACENO") ? money::cents(register_.at("PLACENO").num()) : 0;
  // The register row's amounts are checked here, as closeReceipt writes them at the end of the
  // run.
  for (const auto& [field, value] : std::initializer_list<std::pair<const char*, Cents>>{
           {"RAC_IZN", amount()}, {"RAZLIKA", amount() - paid},
           {"SCTO", totals_.cashDiscount}})
    if (const core::AmountCheck c = core::tooLarge(reg, field, money::toNumber(value)))
      return refuse(platform::cp::cp852ToUtf8(documents::tooLargeMessage(k_, *c)));
  return true;
}

void TakeOver::levellingOfCutOffRun() {
  if (!cutOff_) return;
  const std::vector<std::string> head = journalHead(documents::journalName(k_, number_));
  // NIV holds the total as the first run stored it, in cents.
  if (const std::optional<std::string> v = contextField(head, "NIV")) totals_.levelling = std::stoll(*v);
  // The levelling of each line as the cut-off run planned it from the cards
  // before its first write (they may show it made by now).
  for (std::size_t i = 0; i < lines_.size(); ++i)
    lines_[i].levelPlan = contextField(head, "P" + std::to_string(i)).value_or(std::string());
}

// A shop levels its retail price, every other warehouse its wholesale price; no trade row comes
// from the levelling itself.
warehouse::PriceChange TakeOver::levelChange(const Line& x) const {
  warehouse::PriceChange pc;
  pc.code = x.code;
  pc.newPrice = warehouse_.kind == 'M' ? x.retail : x.wholesale;
  pc.kind = warehouse_.kind == 'M' ? 'M' : 'V';
  pc.date = date();
  pc.tradeRow = false;
  pc.plan = x.levelPlan;
  return pc;
}

LineTexts TakeOver::textsOf(const Fields& f) {
  LineTexts t;
  t.cjVal = text(f, "CJ_VAL");
  t.cjKn = text(f, "CJ_KN");
  t.kolicina = text(f, "KOLICINA");
  t.rabat = text(f, "RABAT");
  t.csSco = text(f, "CS_SCO");
  t.ostCo = text(f, "OST_CO");
  t.troSped = text(f, "TRO_SPED");
  t.devPra = text(f, "DEV_PRA");
  t.troPrev = text(f, "TRO_PREV");
  t.carina = text(f, "CARINA");
  t.troTra = text(f, "TRO_TRA");
  t.troOst = text(f, "TRO_OST");
  t.ambalaza = text(f, "AMBALAZA");
  t.marza = text(f, "MARZA");
  t.velCij = text(f, "VEL_CIJ");
  t.porez = text(f, "POREZ");
  t.prCij = text(f, "PR_CIJ");
  return t;
}

// An import owes the invoice value alone; a domestic receipt adds its VAT and packaging: 100.00,
// 10.00 and 2.00 give 112.00.
Cents TakeOver::amount() const {
  return import() ? totals_.invoice : totals_.invoice + totals_.vat + totals_.packaging;
}

std::unique_ptr<core::PostingStep> TakeOver::cardStep() {
  if (storno_) return cardsBackStep();
  // A material warehouse sets its prices from the average unless the company rule keeps the
  // receipt's prices.
  const bool material = warehouse_.kind == 'A' && !receiptRules().holds(ReceiptRule::MaterialPricesKept);
  return std::make_unique<CardStep>(*this, material);
}

core::PostingOutcome TakeOver::post(const documents::Document& d) {
  return documents::post(d, storno_ ? documents::Run::Storno : documents::Run::Post);
}

documents::Document TakeOver::document(core::PostingStep& cards) {
  documents::Document d;
  d.kind = &k_;
  d.number = number_;
  d.date = date();
  d.partnerFile = partnerFile_;
  d.partnerCode = partnerCode_;
  // The total leaves VAT out; the balance is what amount gives.
  d.total = money::toNumber(totals_.invoice + totals_.packaging);
  d.balance = money::toNumber(amount());
  d.owns = [this](const std::string& table, tb::WorkArea& a) { return owns(table, a); };
  if (storno_) {
    stornoDocument(d, cards);
    return d;
  }
  d.replacesEarlier = false;
  // The context stores what a cut-off run reads back: the levelling, the three answers, the
  // partner file and each line's non-empty plan.
  d.context = {"NIV=" + std::to_string(totals_.levelling), answers(), "ADR=" + partnerFile_};
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (!lines_[i].levelPlan.empty()) d.context.push_back("P" + std::to_string(i) + "=" + lines_[i].levelPlan);
  for (const Line& x : lines_) {
    documents::Document::Movement m;
    m.code = x.code;
    m.warehouse = warehouse_.name;
    m.quantity = x.quantity;
    // The price of the movement is the one of the warehouse's kind: wholesale, retail or purchase.
    const double cijena = warehouse_.kind == 'V' ? x.wholesale : warehouse_.kind == 'M' ? x.retail : x.purchase;
    m.fields = {{"PODUZECE", Value::character(supplier().substr(0, 30))},
                {"NAB_CIJ", Value::number(x.purchase)},
                {"VEL_CIJ", Value::number(x.wholesale)},
                {"MAL_CIJ", Value::number(x.retail)},
                {"AMBALAZA", Value::number(import() ? 0 : x.v.ambalaza)},
                {"CIJENA", Value::number(cijena)}};
    d.lines.push_back(std::move(m));
    // Each line goes into the archive with its fields as stored.
    Fields posted = x.stored;
    d.archiveRows.push_back(rowOf(posted));
  }
  // Tax rows.
  core::RowFields tax = {{"DATUM", Value::date(d.date)},
                         {"VRSTA", Value::character("V")},
                         {"DOK", Value::character("KALKULAC.")},
                         {"BR_DOK", Value::character(std::to_string(number_))},
                         {"IZNOS", Value::number(money::toNumber(totals_.invoice))},
                         {"VRSTA2", Value::character(import() ? "KU" : "KD")}};
  // A domestic receipt's VAT goes in its own tax row; an import gets a second row of customs with
  // its value and VAT.
  if (!import()) tax.emplace_back("POREZ", Value::number(money::toNumber(totals_.vat)));
  d.taxRows.push_back(tax);
  if (import())
    d.taxRows.push_back({{"DATUM", Value::date(d.date)},
                         {"VRSTA", Value::character("V")},
                         {"VRSTA2", Value::character("CA")},
                         {"DOK", Value::character("CARINA")},
                         {"BR_DOK", Value::character(std::to_string(number_))},
                         {"IZNOS", Value::number(money::toNumber(totals_.invoice + totals_.customs))},
                         {"POREZ", Value::number(money::toNumber(totals_.vat + totals_.customsVat))}});
  // Trade rows of a shop: the receipt's own step, as each row takes a
  // trade number of its own.
  std::vector<core::RowFields> tradeRows;
  // Only a shop writes trade rows.
  if (warehouse_.kind == 'M') {
    const std::string opis = supplier().substr(0, 30);
    tradeRows.push_back({{"DATUM", Value::date(d.date)},
                           {"BR_PROD", Value::character(warehouse_.pos)},
                           {"OPIS", Value::character(opis)},
                           {"BR_DOK", Value::character(trim(text(header_, "RACUN")).substr(0, 7))},
                           {"BR_KALK", Value::character(std::to_string(number_))},
                           {"NAB_IZN", Value::number(money::toNumber(totals_.retailNet + totals_.retailVat + totals_.packaging))}});
    // The levelling row needs levelling chosen, a levelling other than zero and no company rule
    // against it.
    if (c_.levelPrices && totals_.levelling != 0 && !receiptRules().holds(ReceiptRule::NoLevellingTradeRow))
      tradeRows.push_back({{"DATUM", Value::date(d.date)},
                             {"BR_PROD", Value::character(warehouse_.pos)},
                             {"OPIS", Value::character("Nivelac. cijena - klk." + std::to_string(number_))},
                             {"BR_KALK", Value::character(std::to_string(number_))},
                             {"NAB_IZN", Value::number(money::toNumber(totals_.levelling))}});
  }
  // The receipt's own steps: the cards, the book row, the groups, and at
  // the end the posted header and the register row.
  d.ownSteps.push_back(&cards);
  if (c_.receivedBook) {
    std::unique_ptr<vat::ReceiptBookStep> book = vat::receiptBookStep({bookRow()});
    book->narrow([this](tb::WorkArea& a) { return owns(std::string(vat::receivedBook().name), a); });
    d.ownSteps.push_back(keep(std::move(book)));
  }
  if (!tradeRows.empty()) {
    std::unique_ptr<core::RowsStep> trade = warehouse::tradeBookStep(
        std::move(tradeRows), {supplier().substr(0, 30), "Nivelac. cijena - klk."}, "BR_KALK", true);
    trade->narrow([this](tb::WorkArea& a) { return owns(warehouse::tradeTable().name, a); });
    d.ownSteps.push_back(keep(std::move(trade)));
  }
  d.ownSteps.push_back(keep(std::make_unique<core::InPlaceStep>(
      "GRPR", "groups", [this] { return tables_.ensure({"GRPR", {"grpr"}}, core::openWait()); },
      [this] { addGroups(); })));
  d.ownSteps.push_back(keep(std::make_unique<core::InPlaceStep>(
      t_.postedHeader, "close", [this] { return tables_.ensure(tableOf(t_.postedHeader), core::openWait()); },
      [this] { closeReceipt(); })));
  return d;
}

// Which rows of a shared table belong to this receipt; a table not named here is owned whole.
bool TakeOver::owns(const std::string& table, tb::WorkArea& a) const {
  if (table == warehouse::journalTable().name)
    return a.get("DATUM").day() == date() && trim(a.get("SKLAD").text()) == trim(warehouse_.name) &&
           trim(a.get("PODUZECE").text()) == trim(supplier().substr(0, 30));
  if (table == partners::ledgerTable().name)
    return a.get("DATUM").day() == date() && trim(a.get("ADR").text()) == partnerFile_ &&
           trim(a.get("SIFRA1").text()) == partnerCode_;
  if (table == documents::taxBookTable().name) {
    const std::string kind = trim(a.get("VRSTA2").text());
    return import() ? kind == "KU" || kind == "CA" : kind == "KD";
  }
  if (table == warehouse::tradeTable().name) return trim(a.get("BR_PROD").text()) == trim(warehouse_.pos);
  // For the received book, a domestic receipt owns rows of kind "R" and an import every other
  // kind.
  if (table == vat::receivedBook().name) return (trim(a.get("VRSTA").text()) == "R") != import();
  return true;
}

// A taken-over receipt of the same number in the other kind's lines, dated the same, with the same
// supplier code, or the same warehouse and supplier name, refuses the take-over; the first one
// found ends the search.
std::string TakeOver::twinOfOtherKind() {
  const KindTables& other = tablesOf(import() ? ReceiptKind::Domestic : ReceiptKind::Import);
  std::string out;
  const Value number = Value::number(double(number_));
  (void)core::forEachLiveOfKey(*core::areaOf("KLK_IMNK"), "RBR_KALK", number, [&](const core::RowView& r) {
    if (r.text("BAZA_ZAP") != other.lines || !r.flag("PREUZETA") || r.day("DAT_KALK") != date())
      return true;
    const bool sameSupplier = r.text("SIF_DOB") == partnerCode_;
    const bool sameShop = r.text("SKLAD") == trim(warehouse_.name) && r.text("DOBAV") == trim(supplier().substr(0, 30));
    if (sameSupplier || sameShop)
      out = receipt() + ": " + (import() ? "domaća" : "inozemna") + std::string(" kalkulacija br. ") +
            std::to_string(number_) + " preuzeta je s istim datumom i dobavljačem; promijenite datum kalkulacije !";
    return out.empty();
  });
  return out;
}

core::RowFields TakeOver::bookRow() const {
  const std::string origin = trim(text(header_, "VR_DRZ"));
  const std::string kind = import() ? (origin == "2" ? "E" : origin == "3" ? "V" : " ") : "R";
  // A domestic receipt with no VAT books the invoice value alone, without its packaging.
  const Cents total = import() ? totals_.invoice
                      : totals_.vat != 0 ? totals_.invoice + totals_.vat + totals_.packaging
                                         : totals_.invoice;
  core::RowFields r = {{"VRSTA", Value::character(kind)},
                       {"BR_UFA", Value::character(trim(text(header_, "RACUN")))},
                       {"DATUM", header_.at("DAT_RAC")},
                       {"VALUTA", header_.at("VALUTA")},
                       {"R1_R2", Value::character(text(header_, "R1_R2"))},
                       {"DOBAV", Value::character(fullName_)},
                       {"MB_DOBAV", Value::character(registration_)},
                       {"PDV_BROJ", Value::character(vatNumber_)},
                       {"UK_IZNOS", Value::number(money::toNumber(total))},
                       {"SIF_DOBAV", Value::character(partnerCode_)},
                       {"ADR", Value::character(partnerFile_)},
                       {"KALKULAC", Value::logical(true)},
                       {"RBR_KALK", Value::number(double(number_))}};
  std::vector<vat::RateAmount> rates;
  // The rate key goes back to a rate over 100: a key of 1000 gives a rate of 10.
  for (const auto& [rate, sums] : totals_.byRate) rates.push_back({double(rate) / 100, sums.first, sums.second});
  for (const auto& [field, cents] : vat::rateColumnAmounts(vat::receivedBook(), rates))
    r.emplace_back(field, Value::number(money::toNumber(cents)));
  return r;
}

void TakeOver::addGroups() {
  tb::WorkArea& g = *core::areaOf("GRPR");
  core::SelectGuard keep;
  (void)tb::workAreas().select(g.number());
  // A row a cut-off run appended and could not fill goes.
  for (std::uint32_t n = 1; n <= g.recordCount(); ++n) {
    (void)g.goTo(n);
    if (g.isDeleted() || !trim(g.get("GR_PR").text()).empty() || !core::REC_LOCK(core::openWait())) continue;
    (void)g.remove();
    (void)g.unlock();
  }
  for (const Line& x : lines_) {
    const std::string group = trim(text(x.stored, "GP"));
    if (group.empty()) continue;
    (void)g.seek(Value::character(group));
    if (g.found()) continue;
    if (!core::ADD_REC()) throw core::StepStopped{"GRPR"};
    (void)g.replace("GR_PR", Value::character(group));
    if (!g.writeBuffer().isOk()) throw core::StepStopped{"GRPR"};
    (void)g.unlock();
  }
  if (!g.commit().isOk()) throw core::StepStopped{"GRPR"};
}

void TakeOver::closeReceipt() {
  tb::WorkArea& ph = *core::areaOf(t_.postedHeader);
  core::SelectGuard keep;
  (void)tb::workAreas().select(ph.number());
  bool posted = false;
  std::vector<std::uint32_t> unfilled;  // rows a cut-off run appended and could not fill
  (void)core::forEachLiveOfKey(ph, "RBR_KALK", Value::number(double(number_)), [&](const core::RowView&) {
    posted = true;
    return false;
  });
  (void)core::forEachLiveOfKey(ph, "RBR_KALK", Value::number(0), [&](const core::RowView& r) {
    unfilled.push_back(r.recno());
    return true;
  });
  for (std::uint32_t n : unfilled) {
    // A row another station holds is being filled there, not left by a cut-off run.
    if (!ph.goTo(n).isOk() || !ph.lockRecord().isOk()) continue;
    if (ph.get("RBR_KALK").num() == 0) (void)ph.remove();
    (void)ph.unlock();
  }
  if (!posted) {
    if (!core::ADD_REC()) throw core::StepStopped{t_.postedHeader};
    Fields h = header_;
    // With the currency prices the rate they were worked out at; else the rate typed in the header.
    if (import() && c_.currencyPrices) h["TECAJ"] = Value::number(exchangeRate_);
    core::fillRow(ph, rowOf(h));
    if (!ph.writeBuffer().isOk()) throw core::StepStopped{t_.postedHeader};
    (void)ph.unlock();
    if (!ph.commit().isOk()) throw core::StepStopped{t_.postedHeader};
  }
  // The open header and lines are removed; rows already deleted are passed over, so a repeated run
  // removes nothing twice.
  for (const auto& [name, rows] : {std::pair{t_.header, std::vector<std::uint32_t>{headerRow_}}, std::pair{t_.lines, lineRows_}}) {
    tb::WorkArea& a = *core::areaOf(name);
    (void)tb::workAreas().select(a.number());
    for (std::uint32_t n : rows) {
      (void)a.goTo(n);
      if (a.isDeleted()) continue;
      if (!core::REC_LOCK()) throw core::StepStopped{name};
      (void)a.remove();
      if (!a.writeBuffer().isOk()) throw core::StepStopped{name};
      (void)a.unlock();
    }
    if (!a.commit().isOk()) throw core::StepStopped{name};
  }
  // The register row is written last and marks the receipt taken over; the balance uses PLACENO as
  // it reads now.
  tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  (void)tb::workAreas().select(reg.number());
  // Checked before the run (compute): a value refused here stops it.
  if (!reg.goTo(registerRow_).isOk() ||
      !core::putRow(reg, {{"RAC_IZN", Value::number(money::toNumber(amount()))},
                          {"RAZLIKA", Value::number(money::toNumber(amount() - money::cents(reg.get("PLACENO").num())))},
                          {"SCTO", Value::number(money::toNumber(totals_.cashDiscount))},
                          {"PREUZETA", Value::logical(true)}}) ||
      !reg.commit().isOk())
    throw core::StepStopped{"KLK_IMNK"};
}

}  // namespace zolt::receipts::takeover

namespace zolt::receipts {

using takeover::TakeOver;

// One take-over of receipt `number`, its outcome returned.
TakeOverOutcome takeOver(ReceiptKind kind, long number, const TakeOverChoices& choices) {
  return TakeOver(kind, number, choices).run();
}

}  // namespace zolt::receipts
