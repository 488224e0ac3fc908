// take_over.cpp - the take-over of delivery notes, issue slips and
// pro-formas into invoices: the menu, the lists, the creation under a
// posting journal and its undo.
#include "zolt/invoices/take_over.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "zolt/core/live_rows.h"
#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/numbers.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/common.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/posted_lines.h"
#include "zolt/kit/posting.h"
#include "zolt/kit/take_over_run.h"
#include "zolt/lines/editor.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
using core::t852;
using core::trim;
using documents::DocumentKind;
using platform::Value;

const DocumentKind& sourceKind(char kind) {
  return *documents::findKind(kind == 'I' ? "IZD" : kind == 'P' ? "PRE" : "OTP");
}

namespace {

constexpr std::string_view kAlreadyTaken = "DOKUMENT JE VEĆ PREUZET U FAKTURU !";
constexpr std::string_view kGone = "DOKUMENT VIŠE NE POSTOJI !";
constexpr std::string_view kNumberExists = "Uneseni broj fakture već postoji !";

std::string rightAligned(long n, int width) {
  const std::string s = std::to_string(n);
  return int(s.size()) >= width ? s : std::string(std::size_t(width - int(s.size())), ' ') + s;
}

// The live header record of `number` current in `h`; false when none.
bool seekNumber(tb::WorkArea& h, const DocumentKind& k, long number) {
  (void)h.setOrder(k.numberOrder);
  (void)h.seek(Value::character(rightAligned(number, k.numberWidth)));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  return h.found() && !h.eof() && !h.isDeleted() && long(h.get(k.numberField).num()) == number;
}

bool selectArea(tb::WorkArea& a) { return tb::workAreas().select(a.number()).isOk(); }

// The invoice header fields each kind of source gives (Part of the invoice
// the source already holds); the rest are the take-over's own.
const std::vector<std::string_view>& headerFieldsOf(char kind) {
  static const std::vector<std::string_view> note = {"SIF_STR", "NAZ_STR", "RABAT",   "RABAT2",   "VRSTA", "DOSTAV",
                                                     "DAT_OTP", "NARUD",   "NETTO",   "SKTO_DN",  "SKTO_PP",
                                                     "UK_IZNOS", "POREZ",  "TEKST",   "STATUS",   "KONTO"};
  static const std::vector<std::string_view> slip = {"SIF_STR", "NAZ_STR", "RABAT",    "VRSTA", "DOSTAV", "NARUD",
                                                     "UK_IZNOS", "POREZ",  "TEKST",    "STATUS", "KONTO"};
  static const std::vector<std::string_view> proForma = {"SIF_STR", "NAZ_STR", "RABAT",    "RABAT2", "SKTO_PP",
                                                         "SKTO_DN", "VRSTA",   "NETTO",    "DOSTAV", "NARUD",
                                                         "UK_IZNOS", "POREZ",  "TEKST",    "STATUS", "KONTO"};
  return kind == 'I' ? slip : kind == 'P' ? proForma : note;
}

// A source line, as the invoice's line table gets it, and what the cards need.
struct SourceLine {
  core::RowFields fields;
  std::string code, sklad;
  double qty = 0, amount = 0;  // KOLICINA, IZNOS
  bool service = false;
  bool onCard = false;  // found on its card (a warehouse's, not "!!!!!")
  std::string cardAlias;  // the open card table of its warehouse
  Value lastIssue;      // the card's DAT_IZL before the take-over (its undo puts it back)
  std::optional<double> cardPurchase;  // the card's NAB_CIJ2
};

// What a take-over reads from its source before it writes anything.
struct Source {
  TakeOverSource src;
  const DocumentKind* kind = nullptr;
  platform::DayNumber date = 0;
  bool retail = false;                  // a note saved in a retail warehouse: its trade-book row
  core::RowFields header;               // the invoice header's fields from the source
  std::vector<SourceLine> lines;
  std::optional<core::RowFields> tradeRow;  // the note's trade-book row (put back by an undo)
  // The lines as the kit's reservation step sees them (a pro-forma).
  documents::Document reserving;
};

// A table this scope opened exclusively, closed when it ends.
struct ClosedAfter {
  std::string alias;
  ~ClosedAfter() { core::closeTable(alias); }
};

std::string tradeDescription() { return t852(documents::findKind("OTP")->tradeDescription); }

// The endings of a source's journals: its take-over's ("OTP_15_TO") and the undo's.
constexpr const char* kCreationJournal = "_TO";
constexpr const char* kUndoJournal = "_TU";

// The note's trade-book row, read as it stands (put back whole by an undo).
std::optional<core::RowFields> readTradeRow(const Source& s) {
  core::OpenedHere opened;
  if (!opened.ensure(warehouse::tradeTable(), core::openWait())) return std::nullopt;
  tb::WorkArea& t = *core::areaOf(warehouse::tradeTable().alias());
  const std::string desc = trim(tradeDescription()), number = std::to_string(s.src.number);
  std::optional<core::RowFields> found;
  core::forEachLive(t, [&](const core::RowView& row) {
    if (row.day("DATUM") != s.date || row.text("OPIS") != desc || row.text("BR_DOK") != number) return true;
    core::RowFields r;
    for (const tb::Field& f : t.table().fields()) r.emplace_back(f.name, row.get(f.name));
    found = std::move(r);
    return false;
  });
  return found;
}

// The current record written out: a write the disk refuses stops the run
// there (its journal kept), so the op is not taken as done.
void stored(tb::WorkArea& a, const std::string& table) {
  (void)a.unlock();
  if (!a.writeOut().isOk()) throw core::StepStopped{table};
}

// The invoice's own writes: in a creation its header and line table and the
// source marked taken over, in an undo the mark cleared and the header and
// line table taken away.
class InvoiceWrites : public core::PostingStep {
 public:
  InvoiceWrites(const Source& s, int number, bool undo) : s_(s), number_(number), undo_(undo) {}
  std::string table() const override { return headerTable().name; }

  bool open() override {
    return opened_.ensure(headerTable(), core::openWait()) && opened_.ensure(s_.kind->header.table(), core::openWait());
  }
  // The header and every line value against the field it goes into.
  core::AmountCheck checkAmounts() override {
    if (undo_) return std::nullopt;
    if (core::AmountCheck c = core::tooLarge(*core::areaOf(headerTable().alias()), s_.header)) return c;
    const std::string lines = documents::lineTableName(invoiceKind(), number_);
    for (const SourceLine& l : s_.lines)
      for (const auto& [field, v] : l.fields)
        if (v.isNumber())
          if (core::AmountCheck c = core::tooLarge(lines, field, v.num())) return c;
    return std::nullopt;
  }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    if (undo_) {
      flag(j, false);
      removeHeader(j);
      eraseLines(j);
    } else {
      appendHeader(j);
      fillLines(j);
      flag(j, true);
    }
  }

 private:
  void appendHeader(core::PostingJournal& j) {
    tb::WorkArea& f = *core::areaOf(headerTable().alias());
    j.appendOp(
        "FAKTURE/add", f, [this](tb::WorkArea& a) { return int(a.get("BR_FAK").num()) == number_; },
        [&] {
          if (!selectArea(f) || !core::ADD_REC()) throw core::StepStopped{headerTable().name};
          // Numbers were checked against their fields before the run (checkAmounts).
          bool filled = core::fillRow(f, s_.header);
          filled = f.replace("BR_FAK", Value::number(number_)).isOk() && filled;
          stored(f, headerTable().name);
          if (!filled) throw core::StepStopped{headerTable().name};
        });
  }

  void removeHeader(core::PostingJournal& j) {
    j.op(
        "FAKTURE/rm", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          tb::WorkArea& f = *core::areaOf(headerTable().alias());
          if (!seekNumber(f, invoiceKind(), number_)) return;
          if (!selectArea(f) || !core::REC_LOCK()) throw core::StepStopped{headerTable().name};
          (void)f.remove();
          stored(f, headerTable().name);
        });
  }

  // The invoice's line table made afresh with the source's lines: the op
  // runs again whole when it was cut off.
  void fillLines(core::PostingJournal& j) {
    const std::string name = documents::lineTableName(invoiceKind(), number_);
    j.op(
        name + "/fill", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          if (!documents::createLineTable(invoiceKind(), number_)) throw core::StepStopped{name};
          if (!core::ensureOpen(core::CompanyTable{name, {}}, true, core::openWait())) throw core::StepStopped{name};
          ClosedAfter closed{core::upper(name)};
          tb::WorkArea& t = *core::areaOf(closed.alias);
          for (const SourceLine& l : s_.lines) {
            if (!t.appendBlank().isOk() || !core::fillRow(t, l.fields)) throw core::StepStopped{name};
          }
          if (!t.commit().isOk()) throw core::StepStopped{name};
        });
  }

  void eraseLines(core::PostingJournal& j) {
    const std::string name = documents::lineTableName(invoiceKind(), number_);
    j.op(
        name + "/erase", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          core::closeTable(core::upper(name));
          std::error_code ec;
          std::filesystem::remove(core::tableFile(core::joinWin(core::varText("DBFVAR"), name)), ec);
        });
  }

  void flag(core::PostingJournal& j, bool on) {
    j.op(
        on ? "PREU/set" : "PREU/clear", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          tb::WorkArea& h = *core::areaOf(s_.kind->header.table().alias());
          if (!seekNumber(h, *s_.kind, s_.src.number)) return;
          if (!selectArea(h) || !core::REC_LOCK()) throw core::StepStopped{std::string(s_.kind->header.name)};
          (void)h.replace("PREU", Value::logical(on));
          if (!on) (void)h.unlock();
          if (!h.writeOut().isOk()) throw core::StepStopped{std::string(s_.kind->header.name)};
        });
  }

  const Source& s_;
  int number_;
  bool undo_;
  core::OpenedHere opened_;
};

// The source's step on its cards: a note's and a pro-forma's lines give the
// card the day of the last issue, a pro-forma's sale takes its goods off the
// card; the undo puts back both. An issue slip's cards stay as they are.
class SourceCards : public core::PostingStep {
 public:
  SourceCards(const Source& s, bool undo) : s_(s), undo_(undo) {}
  std::string table() const override { return table_; }

  // Every warehouse the lines name, checked once, its cards open for the run
  // (an undo runs after the creation closed them).
  bool open() override {
    for (const SourceLine& l : s_.lines) {
      if (!l.onCard || cardAreas_.count(trim(l.sklad))) continue;
      const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(trim(l.sklad));
      if (!w) {
        table_ = trim(l.sklad);
        return false;
      }
      const core::CompanyTable cards = warehouse::cardTable(*w);
      if (!opened_.ensure(cards, core::openWait())) {
        table_ = cards.name;
        return false;
      }
      cardAreas_[trim(l.sklad)] = cards.alias();
    }
    return true;
  }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    const platform::DayNumber today = platform::dates::today();
    const int sign = undo_ ? +1 : -1;
    for (std::size_t i = 0; i < s_.lines.size(); ++i) {
      const SourceLine& l = s_.lines[i];
      if (!l.onCard || s_.src.kind == 'I') continue;
      const bool sale = s_.src.kind == 'P' && !l.service;
      const auto lastIssue = [today, &l, this](tb::WorkArea& c) {
        if (c.fieldIndex("DAT_IZL") >= 0) (void)c.replace("DAT_IZL", undo_ ? l.lastIssue : Value::date(today));
      };
      // The card tables were opened when the source was read (a resumed run opens them again).
      tb::WorkArea* cards = core::areaOf(l.cardAlias);
      if (!cards) cards = core::areaOf(cardAreas_[trim(l.sklad)]);
      const std::string key = "CARD/" + std::to_string(i);
      const double change = sale ? sign * l.qty : 0;
      if (change == 0 && cards) {
        // Only the date: written again whole when cut off (a total that does
        // not change cannot tell a resumed run whether it was written).
        j.op(
            key + "/DAT_IZL", [] { return std::string(); }, [](const std::string&) { return false; },
            [&](const std::string&) {
              core::SelectGuard keep;
              const int order = cards->order();
              const bool found = selectArea(*cards) && warehouse::seekCode(*cards, trim(l.code));
              (void)cards->setOrder(order);
              if (!found || cards->isDeleted()) return;
              if (!core::REC_LOCK()) throw core::StepStopped{trim(l.sklad) + " / " + trim(l.code)};
              lastIssue(*cards);
              stored(*cards, trim(l.sklad) + " / " + trim(l.code));
            });
        continue;
      }
      const warehouse::StockMove r =
          cards ? warehouse::moveStockOn(*cards, trim(l.code), change, &j, key, lastIssue)
                : warehouse::moveStock(trim(l.sklad), trim(l.code), change, &j, key, lastIssue);
      if (r == warehouse::StockMove::NotOpen || r == warehouse::StockMove::GivenUp ||
          r == warehouse::StockMove::NoWarehouse)
        throw core::StepStopped{trim(l.sklad) + " / " + trim(l.code)};
    }
  }

 private:
  const Source& s_;
  bool undo_;
  std::string table_ = "SKL_KOL";
  std::map<std::string, std::string> cardAreas_;  // warehouse name -> alias of its cards
  core::OpenedHere opened_;
};

// The invoice header fields a cut-off run cannot read again from the source
// or the settings: kept in its journal's first record, after the kind and number.
constexpr std::string_view kCarried[] = {"SKL_VR", "R1_R2", "PODN1", "PODN2", "PODN3", "PODN4", "PODN5", "PODN6"};

// After them, what the creation found before it wrote (its undo puts it
// back): each line's DAT_IZL, then kTradeMark and the note's trade-book row
// as field and value pairs. A run finished by another station, or after a
// restart, takes them from there, not from tables the run had changed.
constexpr std::string_view kTradeMark = "TRADE_ROW";

// The journal's key record: "KEY", kind, number, date, then the context.
constexpr std::size_t kNumberAt = 5, kCarriedAt = 6;

std::string encodeValue(const Value& v) {
  char buf[40];
  if (v.isNumber()) {
    std::snprintf(buf, sizeof buf, "N%.17g", v.num());
    return buf;
  }
  if (v.isDate()) return "D" + std::to_string(v.day());
  if (v.isLogical()) return v.flag() ? "LT" : "LF";
  if (v.isText()) return "C" + v.text();
  return {};
}

Value decodeValue(const std::string& e) {
  if (e.empty()) return {};
  const std::string rest = e.substr(1);
  switch (e[0]) {
    case 'N': return Value::number(std::strtod(rest.c_str(), nullptr));
    case 'D': return Value::date(platform::DayNumber(std::atol(rest.c_str())));
    case 'L': return Value::logical(rest == "T");
    case 'C': return Value::character(rest);
  }
  return {};
}

void carryPreImage(const Source& s, std::vector<std::string>& context) {
  for (const SourceLine& l : s.lines) context.push_back(encodeValue(l.lastIssue));
  if (!s.tradeRow) return;
  context.emplace_back(kTradeMark);
  for (const auto& [f, v] : *s.tradeRow) {
    context.push_back(f);
    context.push_back(encodeValue(v));
  }
}

// The pre-image of a journal's key record (`from`: its first field after
// the carried ones) put into `s`, read again from the changed tables.
void takePreImage(const std::vector<std::string>& key, std::size_t from, Source& s) {
  std::size_t i = from;
  for (SourceLine& l : s.lines)
    if (i < key.size() && key[i] != kTradeMark) l.lastIssue = decodeValue(key[i++]);
  s.tradeRow.reset();
  if (i < key.size() && key[i] == kTradeMark) {
    core::RowFields row;
    for (++i; i + 1 < key.size(); i += 2) row.emplace_back(key[i], decodeValue(key[i + 1]));
    s.tradeRow = std::move(row);
  }
}

// The fields a source line gives the invoice's line table.
core::RowFields copiedFields(const core::RowView& src) {
  static const std::vector<std::string_view> copied = {"SIF_PRO1", "NAZIV1", "KOLICINA", "CIJENA", "RABAT",
                                                       "POREZ",    "IZNOS",  "VELVR",    "NABVR",  "MJ_JED",
                                                       "KONTO",    "SKLAD",  "USLUGA"};
  core::RowFields r;
  for (std::string_view f : copied)
    if (src.field(f) >= 0) r.emplace_back(std::string(f), src.get(f));
  return r;
}

// A slip's or a pro-forma's line gets its unit values from its amount: the
// selling value by the quantity, the purchase price the card's (the selling
// value where the card is not found); a note's keeps its own.
void unitValues(SourceLine& l, char kind) {
  if (kind == 'O') return;
  // A quantity of 0 gives no unit price: both stay 0.
  const money::Cents unit = money::unitPrice(money::cents(l.amount), l.qty);
  const money::Cents purchase = l.qty == 0 ? 0 : l.cardPurchase ? money::cents(*l.cardPurchase) : unit;
  std::erase_if(l.fields, [](const auto& f) { return f.first == "VELVR" || f.first == "NABVR"; });
  l.fields.emplace_back("VELVR", Value::number(money::toNumber(unit)));
  l.fields.emplace_back("NABVR", Value::number(money::toNumber(purchase)));
}

// Reads the source whose line table `lines` is open exclusively and whose
// header record is current and locked in `h`.
Source readSource(const TakeOverSource& src, tb::WorkArea& h, tb::WorkArea& lines, core::OpenedHere& opened,
                  const std::array<std::string, 6>& footer) {
  Source s;
  s.src = src;
  s.kind = &sourceKind(src.kind);
  s.date = h.get(s.kind->dateField).day();
  for (std::string_view f : headerFieldsOf(src.kind))
    if (h.fieldIndex(f) >= 0) s.header.emplace_back(std::string(f), h.get(f));
  const platform::DayNumber today = platform::dates::today();
  s.header.insert(s.header.end(), {{"DAT_FAK", Value::date(today)},
                                   {"RAZLIKA", Value::number(0)},
                                   {"PLACENO", Value::number(0)},
                                   {"SKL_VR", Value::character(trim(core::varText("VRSKL")))},
                                   {"R1_R2", Value::character(trim(core::varText("R1_R2")))}});
  // The delivery date of a slip or pro-forma is the day of the invoice, as a new invoice's.
  if (src.kind == 'O') s.header.emplace_back("BR_OTP", Value::character(std::to_string(src.number)));
  else s.header.emplace_back("DAT_OTP", Value::date(today));
  s.header.insert(s.header.end(), {{"DOKVR", Value::character(std::string(1, src.kind))},
                                   {"BRDOK", Value::number(src.number)}});
  for (int i = 0; i < 6; ++i) s.header.emplace_back("PODN" + std::to_string(i + 1), Value::character(footer[std::size_t(i)]));
  if (src.kind == 'O' && h.fieldIndex("SKL_VR") >= 0) s.retail = trim(h.get("SKL_VR").text()) == "M";

  std::vector<documents::PostLine> cardsOf = documents::readPostLines(lines);
  (void)documents::prepareCards(cardsOf, opened);
  std::size_t i = 0;
  core::forEachLive(lines, [&](const core::RowView& row) {
    SourceLine l;
    l.code = row.text("SIF_PRO1");
    l.sklad = row.text("SKLAD");
    l.qty = row.num("KOLICINA");
    l.amount = row.num("IZNOS");
    l.service = row.field("USLUGA") >= 0 && row.flag("USLUGA");
    tb::WorkArea* card = nullptr;
    if (i < cardsOf.size() && !cardsOf[i].cardAlias.empty()) {
      card = core::areaOf(cardsOf[i].cardAlias);
      if (card && !(warehouse::seekCode(*card, l.code) && !card->isDeleted())) card = nullptr;
    }
    l.onCard = card != nullptr;
    if (card) {
      l.cardAlias = cardsOf[i].cardAlias;
      l.cardPurchase = card->get("NAB_CIJ2").num();
    }
    if (card && card->fieldIndex("DAT_IZL") >= 0) l.lastIssue = card->get("DAT_IZL");
    l.fields = copiedFields(row);
    s.reserving.lines.push_back({l.code, l.sklad, l.qty, {}});
    s.lines.push_back(std::move(l));
    ++i;
    return true;
  });
  s.reserving.kind = s.kind;
  s.reserving.number = src.number;
  s.reserving.date = s.date;
  if (s.retail) s.tradeRow = readTradeRow(s);
  return s;
}

TakeOverOutcome outcome(TakeOverResult r, std::string_view utf8) { return {r, t852(utf8)}; }

// A take-over of `src` (or its undo) in the genitive: "preuzimanja otpremnice 15" (CP852).
std::string takeOverWhat(bool undo, const TakeOverSource& src) {
  return t852(undo ? "poništavanja preuzimanja " : "preuzimanja ") + t852(sourceKind(src.kind).genitive) + " " +
         std::to_string(src.number);
}

// A creation of invoice `number` from a source, or its undo, as a run of the
// document kit: the source read (and, for a creation, checked), the
// invoice's unit values computed; then the invoice's writes, the source's
// cards, a pro-forma's reservation and a retail note's trade-book row under
// one journal of the source ("OTP_15_TO", the undo's "OTP_15_TU"), which a
// cut-off run leaves for the next touch of the document to finish.
class SourceRun : public documents::TakeOverRun {
 public:
  SourceRun(const TakeOverSource& src, int number, bool undo) : src_(src), number_(number), undo_(undo) {}

  // The source read from its tables, held as withSourceHeld holds them; the invoice's footer.
  void readFrom(tb::WorkArea& h, tb::WorkArea& lines, core::OpenedHere& opened,
                const std::array<std::string, 6>& footer) {
    header_ = &h;
    lines_ = &lines;
    opened_ = &opened;
    footer_ = footer;
  }
  // The source as this station's creation read it (its undo).
  void readAs(Source s) { given_ = std::move(s); }
  // Finishes a cut-off run: `key` is its journal's key record.
  void resume(std::vector<std::string> key) { key_ = std::move(key); }

  // What the run ended as; `done` when it was carried out.
  TakeOverOutcome outcomeOf(const std::optional<core::PostingOutcome>& o, TakeOverOutcome done) const {
    if (!o) return {refusedAs_, refusal()};
    if (o->tooLarge) return {TakeOverResult::Failed, core::tooLargeMessage("fakture", *o->tooLarge)};
    if (!o->complete)
      return {TakeOverResult::Failed, core::stoppedMessage(takeOverWhat(undo_, src_), o->failedTable, o->written)};
    return done;
  }
  const Source& source() const { return s_; }

 protected:
  bool read() override {
    if (given_) {
      s_ = std::move(*given_);
      return true;
    }
    if (!undo_ && !key_) {
      // The header, read again under its lock.
      const DocumentKind& k = sourceKind(src_.kind);
      const std::string status = trim(header_->get("STATUS").text());
      if (header_->isDeleted() || long(header_->get(k.numberField).num()) != src_.number ||
          (status != "P" && status != "p"))
        return refuseAs(TakeOverResult::Gone, t852(kGone));
      if (header_->get("PREU").flag()) return refuseAs(TakeOverResult::TakenOver, t852(kAlreadyTaken));
    }
    s_ = readSource(src_, *header_, *lines_, *opened_, footer_);
    if (key_) {
      const std::vector<std::string>& key = *key_;
      for (std::size_t i = 0; i < std::size(kCarried) && kCarriedAt + i < key.size(); ++i)
        for (auto& [f, v] : s_.header)
          if (f == kCarried[i]) v = Value::character(key[kCarriedAt + i]);
      // The run changed card dates and the trade book already: what they held before is in the journal.
      if (key.size() >= kCarriedAt + std::size(kCarried)) takePreImage(key, kCarriedAt + std::size(kCarried), s_);
      if (s_.src.kind == 'O') s_.retail = s_.retail || s_.tradeRow.has_value();
    }
    return true;
  }

  // The number is checked against FAKTURE once more, before the first write
  // (a cut-off run being finished may have made its header already).
  bool check() override {
    if (undo_ || key_) return true;
    if (!fakture_.ensure(headerTable(), core::openWait()))
      return refuseAs(TakeOverResult::Failed, core::stoppedMessage(takeOverWhat(false, src_), headerTable().name, false));
    if (seekNumber(*core::areaOf(headerTable().alias()), invoiceKind(), number_))
      return refuseAs(TakeOverResult::NumberExists, t852(kNumberExists));
    return true;
  }

  bool compute() override {
    if (!undo_)
      for (SourceLine& l : s_.lines) unitValues(l, src_.kind);
    return true;
  }

  std::unique_ptr<core::PostingStep> cardStep() override { return std::make_unique<SourceCards>(s_, undo_); }

  documents::Document document(core::PostingStep& cards) override {
    documents::Document d;
    d.kind = s_.kind;
    d.number = src_.number;
    d.date = s_.date;
    d.journalSuffix = undo_ ? kUndoJournal : kCreationJournal;
    // The creation first takes away the note's trade-book row (the trade
    // step's rows of the key); the undo only writes, putting it back as it was.
    d.replacesEarlier = !undo_;
    d.ownSteps = {keep(std::make_unique<InvoiceWrites>(s_, number_, undo_)), &cards};
    if (src_.kind == 'P') d.ownSteps.push_back(keep(documents::reservationStep(s_.reserving, !undo_)));
    if (s_.retail && !undo_) d.ownSteps.push_back(keep(warehouse::tradeBookStep({}, {tradeDescription()})));
    if (undo_ && s_.tradeRow)
      d.ownSteps.push_back(keep(warehouse::tradeRowsBackStep({*s_.tradeRow}, {tradeDescription()})));
    d.context = {std::string(1, src_.kind), std::to_string(number_)};
    for (std::string_view f : kCarried) {
      const auto it = std::find_if(s_.header.begin(), s_.header.end(), [f](const auto& e) { return e.first == f; });
      d.context.push_back(it == s_.header.end() ? std::string() : it->second.text());
    }
    carryPreImage(s_, d.context);
    return d;
  }

  core::PostingOutcome post(const documents::Document& d) override {
    return documents::post(d, documents::Run::OwnersSteps);
  }

 private:
  bool refuseAs(TakeOverResult r, std::string cp852) {
    refusedAs_ = r;
    return refuse(std::move(cp852));
  }

  TakeOverSource src_;
  int number_;
  bool undo_;
  tb::WorkArea* header_ = nullptr;
  tb::WorkArea* lines_ = nullptr;
  core::OpenedHere* opened_ = nullptr;
  std::array<std::string, 6> footer_;
  std::optional<Source> given_;
  std::optional<std::vector<std::string>> key_;
  Source s_;
  core::OpenedHere fakture_;
  TakeOverResult refusedAs_ = TakeOverResult::Failed;
};

// The sources of the last creations of this station, for their undo.
std::vector<Source>& pending() {
  static std::vector<Source> p;
  return p;
}

// Runs `then` with the source's line table held exclusively (a station
// editing, deleting or taking over the same document holds it) and its
// header current in `h` under its record lock, held to the end.
template <class Then>
TakeOverOutcome withSourceHeld(const TakeOverSource& src, Then then) {
  core::RunOpens waiting;  // every table of the take-over waited for as a lock is
  core::SelectGuard keep;
  const DocumentKind& k = sourceKind(src.kind);
  core::OpenedHere opened;
  const std::string lineName = documents::lineTableName(k, src.number);
  const std::string lineAlias = core::upper(lineName);
  core::closeTable(lineAlias);
  if (!core::ensureOpen(core::CompanyTable{lineName, {}}, true, core::openWait()))
    return outcome(TakeOverResult::Failed,
                   "Datoteka " + lineName + " nije dostupna (druga stanica?) - ništa nije promijenjeno.");
  ClosedAfter linesHeld{lineAlias};
  if (!opened.ensure(k.header.table(), core::openWait()))
    return outcome(TakeOverResult::Failed, "Datoteka " + std::string(k.header.name) + " nije dostupna.");
  tb::WorkArea& h = *core::areaOf(k.header.table().alias());
  if (!seekNumber(h, k, src.number)) return outcome(TakeOverResult::Gone, kGone);
  if (!selectArea(h) || !core::REC_LOCK())
    return outcome(TakeOverResult::Failed, "Dokument je zauzet na drugoj stanici - ništa nije promijenjeno.");
  struct Unlock {
    tb::WorkArea& a;
    ~Unlock() { (void)a.unlock(); }
  } unlock{h};
  return then(h, *core::areaOf(lineAlias), opened);
}

bool cutOffLeft(const TakeOverSource& src) {
  const std::string name = documents::journalName(sourceKind(src.kind), src.number);
  return core::PostingJournal::leftBehind("DBFVAR", name + kCreationJournal) ||
         core::PostingJournal::leftBehind("DBFVAR", name + kUndoJournal);
}

// Finishes a creation or an undo of `src` that was cut off (its journal left
// behind), with the source held as withSourceHeld holds it: the same run
// again on the source read again (an undo on the creation's own reading
// while this station still has it), the invoice number and the carried
// header fields from the journal. Its row-24 message; nullopt when no run
// was left.
std::optional<TakeOverOutcome> finishLeftBehind(const TakeOverSource& src, tb::WorkArea& h, tb::WorkArea& lines,
                                                core::OpenedHere& opened) {
  const DocumentKind& k = sourceKind(src.kind);
  for (const bool undo : {false, true}) {
    const std::string name = documents::journalName(k, src.number) + (undo ? kUndoJournal : kCreationJournal);
    if (!core::PostingJournal::leftBehind("DBFVAR", name)) continue;
    const auto records = core::PostingJournal::peek("DBFVAR", name);
    const auto key = std::find_if(records.begin(), records.end(),
                                  [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "KEY"; });
    if (key == records.end() || key->size() <= kNumberAt) {
      core::PostingJournal::discard("DBFVAR", name);  // cut off before its first record: nothing written
      continue;
    }
    SourceRun run(src, std::atoi((*key)[kNumberAt].c_str()), undo);
    std::vector<Source>& p = pending();
    const auto mine = [&](const Source& e) { return e.src.kind == src.kind && e.src.number == src.number; };
    const auto held = std::find_if(p.begin(), p.end(), mine);
    if (undo && held != p.end()) {
      run.readAs(*held);  // the card dates and the trade-book row the creation read
    } else {
      run.readFrom(h, lines, opened, {});
      run.resume(*key);
    }
    const TakeOverOutcome o = run.outcomeOf(
        run.carryOut(), {TakeOverResult::Finished,
                         core::finishedMessage(takeOverWhat(undo, src))});
    if (undo && o.result == TakeOverResult::Finished) std::erase_if(p, mine);
    return o;
  }
  return std::nullopt;
}

// A cut-off creation or undo of `src` finished before anything else touches
// it; its outcome (message "" when none was left).
TakeOverOutcome finishCutOffTakeOver(const TakeOverSource& src) {
  if (!cutOffLeft(src)) return {TakeOverResult::Finished, {}};
  return withSourceHeld(src, [&](tb::WorkArea& h, tb::WorkArea& lines, core::OpenedHere& opened) {
    return finishLeftBehind(src, h, lines, opened).value_or(TakeOverOutcome{TakeOverResult::Finished, {}});
  });
}

}  // namespace

TakeOverOutcome createFromSource(const TakeOverSource& src, int number, const std::array<std::string, 6>& footer) {
  return withSourceHeld(src, [&](tb::WorkArea& h, tb::WorkArea& lines, core::OpenedHere& opened) {
    // A cut-off run of the source is finished first, and nothing else is done.
    if (std::optional<TakeOverOutcome> finished = finishLeftBehind(src, h, lines, opened)) return *finished;
    SourceRun run(src, number, false);
    run.readFrom(h, lines, opened, footer);
    const TakeOverOutcome o = run.outcomeOf(run.carryOut(), {TakeOverResult::Created, {}});
    if (o.result != TakeOverResult::Created) return o;
    // The latest creation of a source is the one its undo takes back.
    std::vector<Source>& p = pending();
    std::erase_if(p, [&](const Source& e) { return e.src.kind == src.kind && e.src.number == src.number; });
    p.push_back(run.source());
    return o;
  });
}

bool undoTakeOver(const TakeOverSource& src, int number) {
  core::SelectGuard keep;
  std::vector<Source>& p = pending();
  auto it = std::find_if(p.begin(), p.end(),
                         [&](const Source& s) { return s.src.kind == src.kind && s.src.number == src.number; });
  if (it == p.end()) return false;
  SourceRun run(src, number, true);
  run.readAs(*it);
  const std::optional<core::PostingOutcome> o = run.carryOut();
  const TakeOverOutcome said = run.outcomeOf(o, {TakeOverResult::Finished, {}});
  if (said.result != TakeOverResult::Finished) {
    warehouse::message24(said.message);
    return false;
  }
  if (o->finishedCutOff)
    warehouse::message24(core::finishedMessage(takeOverWhat(true, src)));
  p.erase(it);
  return true;
}

TakeOverOutcome takeOver(const TakeOverSource& src, int number, const std::array<std::string, 6>& footer) {
  TakeOverOutcome o = createFromSource(src, number, footer);
  if (o.result != TakeOverResult::Created) return o;
  Invoice& inv = current();
  inv = Invoice{};
  inv.number = number;
  inv.existing = true;
  inv.takenFrom = src;
  core::setVar("M_BR_FAK", Value::number(number));
  core::setVar("M_STARA", Value::logical(true));
  core::setVar("BRDOK", Value::number(src.number));
  {
    core::SelectGuard keep;
    // The entry reads the invoice's header where the module opened it.
    if (!core::ensureOpen(headerTable(), false, core::openWait())) {
      (void)undoTakeOver(src, number);
      return outcome(TakeOverResult::Failed, "Datoteka FAKTURE nije dostupna - preuzimanje je poništeno.");
    }
    tb::WorkArea& f = *areaOf(headerTable().alias());
    (void)seekNumber(f, invoiceKind(), number);
    (void)selectArea(f);
    FAK_UNAD();
  }
  if (!current().postingRan) {
    (void)undoTakeOver(src, number);
  } else {
    std::erase_if(pending(), [&](const Source& s) { return s.src.kind == src.kind && s.src.number == src.number; });
  }
  return o;
}

TakeOverOutcome FAK_PRO2(int source, int number, const std::array<std::string, 6>& footer) {
  return takeOver({'O', source}, number, footer);
}
TakeOverOutcome FAK_PRI2(int source, int number, const std::array<std::string, 6>& footer) {
  return takeOver({'I', source}, number, footer);
}
TakeOverOutcome FAK_PRP2(int source, int number, const std::array<std::string, 6>& footer) {
  return takeOver({'P', source}, number, footer);
}

// ---------------------------------------------------------------- lists

namespace {

void say(int row, int col, std::string_view utf8) { con::console().say(row, col, t852(utf8)); }

// A message centred on row 24 after a tone, until a key (at most `seconds`
// when given); the key read.
int centred24(std::string_view cp852, void (*tone)(), double seconds = 0) {
  tone();
  return core::rowMessageKey(cp852, seconds);
}

struct ListLayout {
  char kind;
  std::vector<std::pair<std::string_view, std::string_view>> columns;  // field, heading
  std::string_view hint, question;
  std::string_view warning;  // an active warehouse that is not wholesale
};

const ListLayout& listLayout(char kind) {
  static const ListLayout layouts[] = {
      {'O',
       {{"BR_OTP", "Br.otpr"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_OTP", "Datum otpreme"}, {"UK_IZNOS", "Uk.iznos"},
        {"SIF_STR", "Šifra stranke"}},
       "RETURN - preuzimanje otpremnice, (Esc) - izlaz",
       "Želite li preuzeti ovu otpremnicu? ",
       "  PAŽNJA ! AKTIVNO SKLADIŠTE NIJE VELEPRODAJNO !  "},
      {'I',
       {{"BR_IZD", "Br.izd."}, {"NAZ_STR", "Naziv stranke"}, {"DAT_IZD", "Datum izdavanja"}, {"UK_IZNOS", "Uk.iznos"},
        {"SIF_STR", "Šifra stranke"}},
       "RETURN - preuzimanje izdatnice, (Esc) - izlaz",
       "Želite li preuzeti ovu izdatnicu? ",
       "PAŽNJA ! AKTIVNO SKLADIŠTE NIJE VELEPRODAJNO !"},
      {'P',
       {{"BR_PRE", "Br.pre"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_PRE", "Datum predrač."}, {"UK_IZNOS", "Uk.iznos"},
        {"SIF_STR", "Šifra stranke"}},
       "RETURN - preuzimanje predračuna, (Esc) - izlaz",
       "Želite li preuzeti ovaj predračun? ",
       "PAŽNJA ! AKTIVNO SKLADIŠTE NIJE VELEPRODAJNO !"},
  };
  for (const ListLayout& s : layouts)
    if (s.kind == kind) return s;
  return layouts[0];
}

// The invoice number: proposed from the counter, typed on row 22, claimed;
// nullopt after Esc, a counter that cannot be had, or a number that exists
// (its message shown: the list ends).
std::optional<int> invoiceNumber(char kind) {
  con::Console& c = con::console();
  for (;;) {
    const std::optional<int> seen = readCounter();
    if (!seen) {
      (void)centred24(t852("Brojač dokumenata (DOK_RBR) nije dostupan - preuzimanje nije moguće."), core::ZVUK_UPOZ);
      return std::nullopt;
    }
    c.clear(22, 1, 22, 78);
    say(22, 1, "Unesite broj fakture: ");
    Value number = Value::number(*seen + 1);
    const fm::FormResult r =
        fm::editField(c, 22, 25, fm::bindValue("M_BR_FAK", number), "99999", {"DB_PROT", __LINE__, "M_BR_FAK"});
    if (r.exitKey == keys::kEsc) return std::nullopt;
    const int typed = int(number.num());
    if (typed <= 0) continue;
    tb::WorkArea& f = *areaOf(headerTable().alias());
    const auto exists = [&] { return seekNumber(f, invoiceKind(), typed); };
    if (exists()) {
      (void)centred24(t852(kNumberExists), core::ZVUK_UPOZ, kind == 'I' ? 5 : 0);
      return std::nullopt;
    }
    const ClaimResult claim = documents::claimNumber(invoiceCounter(), typed, *seen, [&] { return !exists(); });
    if (claim.claim == Claim::Failed) {
      (void)centred24(t852("Brojač dokumenata (DOK_RBR) nije dostupan - preuzimanje nije moguće."), core::ZVUK_UPOZ);
      return std::nullopt;
    }
    if (claim.claim == Claim::Refused) {
      (void)centred24(t852(kNumberExists), core::ZVUK_UPOZ, kind == 'I' ? 5 : 0);
      return std::nullopt;
    }
    if (claim.claim == Claim::Taken) {
      core::ZVUK();
      continue;  // another station took it meanwhile: the next is proposed
    }
    return typed;
  }
}

int handler(char kind, tb::WorkArea& list) {
  const ListLayout& kindList = listLayout(kind);
  const std::string hint = t852(kindList.hint);
  if (!documents::askRow22(t852(kindList.question), 50, 55, true)) {
    documents::listHint(hint);
    return fm::kBrowseContinue;
  }
  const DocumentKind& k = sourceKind(kind);
  const int source = int(list.get(k.numberField).num());
  core::setVar("BRDOK", Value::number(source));
  // A cut-off take-over or undo of the document is finished first, and said so.
  if (const TakeOverOutcome f = finishCutOffTakeOver({kind, source}); !f.message.empty()) {
    (void)centred24(f.message, f.result == TakeOverResult::Finished ? core::ZVUK : core::ZVUK_UPOZ);
    documents::listHint(hint);
    return fm::kBrowseRedraw;
  }
  const std::optional<int> number = invoiceNumber(kind);
  if (!number) return fm::kBrowseLeave;
  const std::array<std::string, 6> footer = documents::footerByCode(invoiceKind(), "DB_PROT");
  const TakeOverOutcome o = kind == 'I' ? FAK_PRI2(source, *number, footer)
                            : kind == 'P' ? FAK_PRP2(source, *number, footer)
                                          : FAK_PRO2(source, *number, footer);
  if (o.result == TakeOverResult::Created) return fm::kBrowseLeave;
  (void)centred24(o.message, core::ZVUK_UPOZ);
  if (o.result == TakeOverResult::NumberExists) return fm::kBrowseLeave;
  documents::listHint(hint);
  return fm::kBrowseRedraw;  // the list drawn again, as the headers now stand
}

void sourceList(char kind) {
  const DocumentKind& k = sourceKind(kind);
  const ListLayout& kindList = listLayout(kind);
  core::TableUse headers(k.header.table());
  if (!headers.ok()) return;
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) {
    (void)centred24(t852("SKLADIŠTE NIJE PRONAĐENO !"), core::ZVUK_UPOZ);
    return;
  }
  if (w->kind != 'V') {
    if (centred24(t852(kindList.warning), core::ZVUK_UPOZ) == keys::kEsc) return;
  } else {
    core::setVarText("VR_CIJ", "V");
  }
  core::setVar("DINI", Value::logical(kind != 'P'));
  if (kind == 'O') core::setVarText("M_VRST_SKL", std::string(1, w->kind));
  tb::WorkArea& h = *headers;
  (void)h.setOrder(k.numberOrder);
  std::vector<documents::ListColumn> columns;
  for (const auto& [field, heading] : kindList.columns) {
    const std::string f(field);
    columns.push_back({t852(heading), [&h, f] { return h.get(f); }, f == k.numberField ? "99999" : ""});
  }
  // The saved documents not taken over, as they stand when the list is
  // drawn: a row another station takes over meanwhile stays on the list, and
  // Enter on it says so (the decision is the creation's, under the lock).
  std::set<long> shown;
  const auto refresh = [&] {
    shown.clear();
    core::forEachLive(h, [&](const core::RowView& r) {
      const std::string s = r.text("STATUS");
      if ((s == "P" || s == "p") && !r.flag("PREU")) shown.insert(long(r.num(k.numberField)));
      return true;
    });
  };
  refresh();
  const auto listed = [&] { return !h.isDeleted() && shown.count(long(h.get(k.numberField).num())) != 0; };
  documents::documentList(h, listed, std::move(columns), t852(kindList.hint), [&](fm::Browser&) {
    const int r = handler(kind, h);
    if (r == fm::kBrowseRedraw) refresh();
    return r;
  });
}

}  // namespace

int DB_PROT(tb::WorkArea& list) { return handler('O', list); }
int DB_PRIZ(tb::WorkArea& list) { return handler('I', list); }
int DB_PRPR(tb::WorkArea& list) { return handler('P', list); }

void FAK_PROT() { sourceList('O'); }
void FAK_PRIZ() { sourceList('I'); }
void FAK_PRPR() { sourceList('P'); }

void FAK_PREU() {
  con::Console& c = con::console();
  core::setVar("MRABPOR", Value::logical(false));
  core::setVar("DINI", Value::logical(false));
  core::setVarText("DOKVR", " ");
  core::setVar("BRDOK", Value::number(0));
  // Lines of invoices that stations left unsaved give their stock back first.
  if (const std::string given = documents::giveBackAbandoned(invoiceKind()); !given.empty()) {
    core::ZVUK();
    core::rowMessage(given, 24);
    (void)c.keyboard().waitSeconds(0);
  }
  // The active warehouse, announced as the invoice header announces it.
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) {
    (void)centred24(t852("SKLADIŠTE NIJE PRONAĐENO !"), core::ZVUK_UPOZ);
    return;
  }
  const char* notice = w->kind == 'V'   ? "VELEPRODAJNA FAKTURA !"
                       : w->kind == 'M' ? "IZDAVANJE MALOPRODAJNOG BEZGOTOVINSKOG RAČUNA !"
                                        : "PAŽNJA! SKLADIŠTE JE MATERIJALNE VRSTE !";
  if (centred24(t852(notice), core::ZVUK) == keys::kEsc) return;
  core::setVarText("VR_CIJ", "V");
  core::setVarText("VRSKL", std::string(1, w->kind));
  core::setVarText("MBRPROD", w->kind == 'M' ? w->pos : std::string());
  int choice = 1;
  for (;;) {
    con::ScreenGuard guard(c);
    core::SM("fak_pre1");
    const std::vector<con::MenuItem> items =
        con::columnMenu(16, 47, {t852("Otpremnice"), t852("Izdatnice "), t852("Predračuna")});
    choice = con::menuChoose(c, items, choice, {"FAK_PREU", __LINE__, ""});
    if (choice <= 0) return;
    const char kind = choice == 2 ? 'I' : choice == 3 ? 'P' : 'O';
    core::setVarText("DOKVR", std::string(1, kind));
    if (kind == 'O') FAK_PROT();
    else if (kind == 'I') FAK_PRIZ();
    else FAK_PRPR();
  }
}

void registerTakeOverRoutines() {
  // A delivery note, issue slip or pro-forma opened, reversed or deleted
  // in its own menu first finishes a take-over of it that was cut off.
  documents::addCutOffFinisher("take-over", [](const DocumentKind& k, long number) -> std::string {
    char kind = 0;
    for (const char source : {'O', 'I', 'P'})
      if (&sourceKind(source) == &k) kind = source;
    if (!kind) return {};
    return finishCutOffTakeOver({kind, int(number)}).message;
  });
  // The same finish when the company opens, by the journals' own names.
  for (const char source : {'O', 'I', 'P'}) {
    const DocumentKind& k = sourceKind(source);
    std::string prefix = documents::journalName(k, 0);
    prefix.pop_back();  // "OTP_"
    for (const bool undo : {false, true}) {
      const std::string ending = undo ? kUndoJournal : kCreationJournal;
      core::registerCutOffResume(prefix, ending, [source, prefix, ending, undo, &k](std::string_view, const std::string& name) {
        const long n = core::journalNumber(name, prefix, ending);
        if (n <= 0) return core::ResumeOutcome{};
        core::ResumeOutcome o{t852(undo ? "poništavanja preuzimanja " : "preuzimanja ") + core::documentWhat(k.genitive, n), {}};
        if (const TakeOverOutcome r = finishCutOffTakeOver({source, int(n)}); r.result != TakeOverResult::Finished)
          o.todo = o.what + " - " + r.message;
        return o;
      });
    }
  }
  core::registerRoutine("FAK_PREU", FAK_PREU);
  core::registerRoutine("FAK_PROT", FAK_PROT);
  core::registerRoutine("FAK_PRIZ", FAK_PRIZ);
  core::registerRoutine("FAK_PRPR", FAK_PRPR);
}

}  // namespace zolt::invoices
