// take_over_storno.cpp - the storno of a taken-over goods receipt and its
// reopening under a new number.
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

namespace zolt::receipts::takeover {

// Reverses a taken-over goods receipt and reopens it under a new number, as a posting run built
// from steps. stornoDocument assembles that run. Its context holds the new number, whether the
// received-invoice book is reversed, the partner file and every line's stored fields. Its steps
// move stock back on the cards, write reversing book rows, add trade-book twins for a shop, and
// finish with reopenReceipt, which copies the header and lines to the new number and removes the
// old register row. When a storno's journal is left behind, stornoCutOff recognises it,
// linesOfCutOffStorno rebuilds the lines from the journal's line entries, and
// finishStornoWithoutRegisterRow closes a run that had already reached its register row.
// stornoReceipt is the entry point: it refuses non-positive numbers and packs the register and
// posted-header tables after a successful run.
class TakeOver::CardsBackStep : public TakeOver::LinesOnCards {
 public:
  using LinesOnCards::LinesOnCards;

  // Every line's stock back as one batch of running totals: one sync for
  // all their announcements (a card on several lines moves back line by
  // line, each change from the one before).
  void write(core::PostingJournal& j, const core::DocKey& key) override {
    // The batch collects the running-total changes made by the base class's per-line writes, and
    // commit applies them together; if line() throws, commit is never reached.
    core::TotalsBatch batch(j);
    LinesOnCards::write(j, key);
    batch.commit();
  }

 protected:
  // Each line takes its quantity off the card of x.code under its own journal key built from the
  // line index, e.g. "SKL/back/0" for the first line.
  void line(core::PostingJournal& j, tb::WorkArea& cards, std::size_t i, const Line& x) override {
    const std::string key = "SKL/back/" + std::to_string(i);
    const warehouse::StockMove r = warehouse::moveStockOn(cards, x.code, -x.quantity, &j, key, [&](tb::WorkArea& c) {
      // SKL_KOL is read inside the move, and adding the quantity back gives the stock held before
      // this line's reversal: SKL_KOL 10 with quantity 4 gives 14.
      const double stockBefore = c.get("SKL_KOL").num() + x.quantity;
      // NAB_CIJ2 is recomputed only when that earlier stock was positive, otherwise it keeps its
      // value; DAT_ULA is set to the receipt's date in both cases.
      if (stockBefore > 0)
        (void)c.replace("NAB_CIJ2", Value::number(PROS_MAR2(c.get("NAB_CIJ2").num(), stockBefore, x.purchase, x.quantity)));
      (void)c.replace("DAT_ULA", Value::date(o_.date()));
    });
    // Any outcome other than Done stops the whole step, with the warehouse table and the product
    // code as the reason.
    if (r != warehouse::StockMove::Done) throw core::StepStopped{o_.warehouse_.table() + " / " + x.code};
  }
};

// Claims newNumber_ on the kind's counter in KLK_RBR, passing the counter value just read; when
// the counter cannot be read, nothing is claimed.
void TakeOver::followCounter() const {
  const documents::Counter counter{"KLK_RBR", t_.counterField};
  if (const std::optional<int> seen = documents::readCounter(counter))
    (void)documents::claimNumber(counter, int(newNumber_), *seen);
}

// Accepts the journal head only as a storno of this kind: at least two entries, the first "KEY"
// and the second the kind's storno code. A missing or unparsable NOVI becomes 0, so the context is
// rejected.
std::optional<TakeOver::StornoContext> TakeOver::stornoContext() const {
  const std::vector<std::string> head = journalHead(documents::journalName(k_, number_));
  if (head.size() < 2 || head[0] != "KEY" || head[1] != k_.stornoCode) return std::nullopt;
  StornoContext c;
  c.newNumber = std::atol(contextField(head, "NOVI").value_or("0").c_str());
  c.receivedBook = contextField(head, "KUR") != "0";
  if (c.newNumber <= 0) return std::nullopt;
  return c;
}

// Both conditions must hold, so a left-behind journal whose head is not this kind's storno is not
// taken for a cut-off storno.
bool TakeOver::stornoCutOff() const {
  return core::PostingJournal::leftBehind("DBFVAR", documents::journalName(k_, number_)) && stornoContext();
}

// Requires stornoCutOff() to be true, because the context is dereferenced unchecked. If the
// journal file still exists after discard, the run fails with the other-station message. Otherwise
// only the counter is left to follow, since the register row was the run's last step.
TakeOverOutcome TakeOver::finishStornoWithoutRegisterRow() {
  newNumber_ = stornoContext()->newNumber;
  core::PostingJournal::discard("DBFVAR", documents::journalName(k_, number_));
  TakeOverOutcome out;
  std::error_code ec;
  if (std::filesystem::exists(core::PostingJournal::pathOf("DBFVAR", documents::journalName(k_, number_)), ec))
    return fail("Kalkulaciju br. " + std::to_string(number_) + " upravo stornira druga stanica !");
  followCounter();
  out.done = true;
  out.finishedCutOff = true;
  out.message = "Prekinuto storniranje kalkulacije br. " + std::to_string(number_) + " je dovršeno.";
  return out;
}

// Turns a line's fields into one journal context entry: "L", then for each field a 0x1F separator
// and name=value. Numbers use width 20 with 6 decimals, dates go through dtos, logicals become T
// or F. {SIF_PRO1: "1003"} gives "L\x1fSIF_PRO1=1003".
std::string TakeOver::lineContext(const Fields& f) {
  std::string out = "L";
  for (const auto& [name, v] : f) {
    std::string value = v.isNumber() ? nf::str(v.num(), 20, 6)
                        : v.isDate()  ? platform::dates::dtos(v.day())
                        : v.isLogical() ? std::string(v.flag() ? "T" : "F")
                                        : v.text();
    out += "\x1f" + name + "=" + value;
  }
  return out;
}

// Rebuilds lines_ from the first record of the left-behind journal, undoing lineContext: each
// entry that starts with 'L' becomes one line. Pairs without '=' and names the lines table l lacks
// are skipped, and each value is converted by that table's field type.
void TakeOver::linesOfCutOffStorno(const tb::WorkArea& l) {
  const auto records = core::PostingJournal::peek("DBFVAR", documents::journalName(k_, number_));
  if (records.empty()) return;
  for (const std::string& field : records.front()) {
    if (field.empty() || field[0] != 'L') continue;
    Line x;
    std::size_t at = 1;
    // Each pass reads from one separator to the next. For "L\x1fA=1\x1fB=x", the first pass takes
    // "A=1" and stops at the second separator; the second pass takes "B=x" and moves to the end,
    // which ends the loop.
    while (at < field.size() && field[at] == '\x1f') {
      const std::size_t end = field.find('\x1f', at + 1);
      const std::string pair = field.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end == std::string::npos ? field.size() : end;
      // The split is at the first '=', so a value may itself contain '='.
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
      const int i = l.fieldIndex(name);
      if (i < 0) continue;
      switch (l.table().fields()[std::size_t(i)].type) {
        case 'N': x.stored[name] = Value::number(nf::val(value)); break;
        case 'D': x.stored[name] = Value::date(platform::dates::stod(value)); break;
        case 'L': x.stored[name] = Value::logical(value == "T"); break;
        default: x.stored[name] = Value::character(value);
      }
    }
    // Apart from stored, only the code is filled in here, taken trimmed from SIF_PRO1.
    x.code = trim(text(x.stored, "SIF_PRO1"));
    lines_.push_back(std::move(x));
  }
}

std::unique_ptr<core::PostingStep> TakeOver::cardsBackStep() { return std::make_unique<CardsBackStep>(*this); }

// The context written here is what stornoContext and linesOfCutOffStorno read back from a
// left-behind journal. The received-book step is narrowed to areas this run owns, and the
// trade-twins step is added only for a warehouse of kind 'M'.
void TakeOver::stornoDocument(documents::Document& d, core::PostingStep& cards) {
  d.context = {"NOVI=" + std::to_string(newNumber_), c_.receivedBook ? "KUR=1" : "KUR=0", "ADR=" + partnerFile_};
  for (const Line& x : lines_) d.context.push_back(lineContext(x.stored));
  d.ownSteps.push_back(&cards);
  if (c_.receivedBook) {
    std::unique_ptr<vat::ReceiptBookStep> book = vat::receiptBookStep(reversingBookRows(), true);
    book->narrow([this](tb::WorkArea& a) { return owns(std::string(vat::receivedBook().name), a); });
    d.ownSteps.push_back(keep(std::move(book)));
  }
  // A shop's trade book keeps the receipt's row and gets its reversing
  // twin; the levelling row stays as it is (the prices stay levelled).
  if (warehouse_.kind == 'M')
    d.ownSteps.push_back(keep(warehouse::tradeTwinsStep(
        {std::string(k_.code), number_, date()}, {trim(supplier().substr(0, 30))}, "BR_KALK",
        [this](tb::WorkArea& a) { return owns(warehouse::tradeTable().name, a); })));
  // The register row goes last, after every book: a storno cut off once
  // it went has nothing left to write (see finishStornoWithoutRegisterRow).
  d.lastSteps.push_back(
      keep(std::make_unique<core::InPlaceStep>("KLK_IMNK", "reopen", nullptr, [this] { reopenReceipt(); })));
}

// Builds the rows that cancel this receipt in the received-invoice book; if that table cannot be
// opened, the result is empty and no row is written.
std::vector<core::RowFields> TakeOver::reversingBookRows() {
  std::vector<core::RowFields> out;
  const core::CompanyTable& kurTable = vat::receivedBook().table;
  if (!tables_.ensure(kurTable, core::openWait())) return out;
  tb::WorkArea& k = *core::areaOf(kurTable.alias());
  Fields posted;
  bool found = false;
  (void)core::forEachLive(k, [&](const core::RowView& r) {
    // A match is this receipt's row with the same invoice number, not of kind C, with a
    // non-negative total, and of kind R exactly when the receipt is domestic. Negated rows like
    // the ones built here are passed over; among several matches, the last one scanned wins.
    if (r.flag("KALKULAC") && long(r.num("RBR_KALK")) == number_ && r.text("VRSTA") != "C" && r.num("UK_IZNOS") >= 0 &&
        r.text("BR_UFA") == trim(text(header_, "RACUN")) && (r.text("VRSTA") == "R") != import()) {
      (void)k.goTo(r.recno());
      posted = fieldsOf(k);
      found = true;
    }
    return true;
  });
  core::RowFields row;
  if (found) {
    // RBR is dropped and every other number except RBR_KALK changes sign, so UK_IZNOS 75.60
    // becomes -75.60.
    for (auto& [name, v] : posted) {
      if (name == "RBR") continue;
      if (v.isNumber() && name != "RBR_KALK") v = Value::number(-v.num());
      row.emplace_back(name, v);
    }
    // PLAC_IZN reverses the amount only if the original row was marked paid: UK_IZNOS 75.60 with
    // PLACENO true gives -75.60, otherwise 0.
    const bool paid = posted["PLACENO"].flag();
    row.emplace_back("PLAC_IZN", Value::number(paid ? -posted["UK_IZNOS"].num() : 0));
  } else {
    // When no posted row matches, the row the receipt would post now is negated instead.
    row = bookRow();
    for (auto& [name, v] : row)
      if (v.isNumber() && name != "RBR_KALK") v = Value::number(-v.num());
  }
  out.push_back(row);
  // An import gets a second row of kind C. Its UK_IZNOS is the negated sum of invoice, customs,
  // VAT and customs VAT, and its POR_10_M is the negated byRate entry.
  if (import()) {
    core::RowFields c = row;
    for (auto& [name, v] : c) {
      if (name == "VRSTA") v = Value::character("C");
      if (name == "UK_IZNOS")
        v = Value::number(-money::toNumber(totals_.invoice + totals_.customs + totals_.vat + totals_.customsVat));
      if (name == "POR_10_M") v = Value::number(-money::toNumber(totals_.byRate[1300].second));
    }
    out.push_back(c);
  }
  return out;
}

// Each part checks what already exists before adding anything, so rerunning it after a cut-off run
// does not add rows twice.
void TakeOver::reopenReceipt() {
  core::SelectGuard keep;
  tb::WorkArea& oh = *core::areaOf(t_.header);
  tb::WorkArea& ol = *core::areaOf(t_.lines);
  tb::WorkArea& ph = *core::areaOf(t_.postedHeader);
  tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  // True when any live row carries RBR_KALK n; the scan stops at the first hit.
  auto has = [&](tb::WorkArea& a, long n) {
    bool any = false;
    (void)core::forEachLive(a, [&](const core::RowView& r) {
      any = any || long(r.num("RBR_KALK")) == n;
      return !any;
    });
    return any;
  };
  // `commit`: the table on the disk at once (the lines go together, after the last).
  auto appendTo = [&](tb::WorkArea& a, Fields f, const std::string& name, bool commit = true) {
    (void)tb::workAreas().select(a.number());
    // A failed append, write or commit throws StepStopped with the table's name, which stops the
    // run.
    if (!core::ADD_REC()) throw core::StepStopped{name};
    f["RBR_KALK"] = Value::number(double(newNumber_));
    core::fillRow(a, rowOf(f));
    if (!a.writeBuffer().isOk()) throw core::StepStopped{name};
    (void)a.unlock();
    if (commit && !a.commit().isOk()) throw core::StepStopped{name};
  };
  // Rows a cut-off run appended and could not fill go; what it appended stays.
  for (tb::WorkArea* a : {&oh, &ol, &reg}) {
    (void)tb::workAreas().select(a->number());
    // An appended row keeps RBR_KALK 0 until it is filled, so such rows in the header, lines and
    // register are a cut-off run's leftovers. They are collected first and removed after the scan.
    std::vector<std::uint32_t> unfilled;
    (void)core::forEachLive(*a, [&](const core::RowView& r) {
      if (r.num("RBR_KALK") == 0) unfilled.push_back(r.recno());
      return true;
    });
    for (std::uint32_t n : unfilled) {
      (void)a->goTo(n);
      if (!core::REC_LOCK()) throw core::StepStopped{"KALK"};
      (void)a->remove();
      (void)a->unlock();
    }
  }
  // The header is appended only when no live header carries the new number yet.
  if (!has(oh, newNumber_)) appendTo(oh, header_, t_.header);
  // Lines already copied under the new number are known by BR_STVK; only the rest are appended,
  // and one commit covers all of them.
  std::set<long> copied;
  (void)core::forEachLive(ol, [&](const core::RowView& r) {
    if (long(r.num("RBR_KALK")) == newNumber_) copied.insert(long(r.num("BR_STVK")));
    return true;
  });
  bool appended = false;
  for (const Line& x : lines_)
    if (!copied.count(long(x.stored.at("BR_STVK").num()))) {
      appendTo(ol, x.stored, t_.lines, false);
      appended = true;
    }
  if (appended && !ol.commit().isOk()) throw core::StepStopped{t_.lines};
  (void)tb::workAreas().select(ph.number());
  // Every record number is visited, and each non-deleted row of the old number is locked and
  // removed; one commit follows the loop.
  for (std::uint32_t n = 1; n <= ph.recordCount(); ++n) {
    (void)ph.goTo(n);
    if (ph.isDeleted() || long(ph.get("RBR_KALK").num()) != number_) continue;
    if (!core::REC_LOCK()) throw core::StepStopped{t_.postedHeader};
    (void)ph.remove();
    (void)ph.unlock();
  }
  if (!ph.commit().isOk()) throw core::StepStopped{t_.postedHeader};
  // A result of 0 means the new number has no register row yet. The new row copies the old row's
  // fields, marked not taken over, with RAC_IZN, RAZLIKA and SCTO at zero.
  if (findRegisterRow(reg, t_, newNumber_) == 0) {
    Fields r = register_;
    r["PREUZETA"] = Value::logical(false);
    r["RAC_IZN"] = Value::number(0);
    r["RAZLIKA"] = Value::number(0);
    r["SCTO"] = Value::number(0);
    appendTo(reg, r, "KLK_IMNK");
  }
  (void)tb::workAreas().select(reg.number());
  (void)reg.goTo(registerRow_);
  // The old register row goes last; a rerun finds it already deleted and skips this block.
  if (!reg.isDeleted()) {
    if (!core::REC_LOCK(core::openWait()) || !reg.remove().isOk() || !reg.commit().isOk())
      throw core::StepStopped{"KLK_IMNK"};
    (void)reg.goTo(registerRow_);
    (void)core::REC_LOCK(core::openWait());  // held to the end, as the take-over's
  }
}

}  // namespace zolt::receipts::takeover

namespace zolt::receipts {

using namespace takeover;

// A non-positive new number is refused before any table is touched, and done stays false.
// Otherwise a TakeOver is run with newNumber and only receivedBook chosen, and after success the
// register table and the kind's posted-header table are packed.
TakeOverOutcome stornoReceipt(ReceiptKind kind, long number, long newNumber, bool receivedBook) {
  if (newNumber <= 0) {
    TakeOverOutcome out;
    out.message = "Uneseni broj nije ispravan !";
    return out;
  }
  TakeOverChoices c;
  c.receivedBook = receivedBook;
  const TakeOverOutcome out = TakeOver(kind, number, c, newNumber).run();
  // The reversed receipt's register row and posted header go for good.
  if (out.done) {
    packWhenFree(registerTable());
    packWhenFree(tableOf(tablesOf(kind).postedHeader));
  }
  return out;
}

}  // namespace zolt::receipts
