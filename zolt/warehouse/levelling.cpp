// levelling.cpp - SKL_NVII, SKL_NVI3, SKL_NVI2 and the take-over of niv1.
#include "zolt/warehouse/levelling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "zolt/core/build_variant.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

namespace {

std::function<void(const char*)> g_hook;
void written(const char* what) {
  if (g_hook) g_hook(what);
}

// The levelling's kind row.
const documents::DocumentKind& levellingKind() { return *documents::findKind("NIV"); }

// OPIS of its trade-book rows (CP852).
const std::string& levelText() {
  static const std::string text = t852(levellingKind().tradeDescription);
  return text;
}

// A figure as the journal keeps it.
std::string num6(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// Tables a routine opened itself; closed again when it ends.
class OpenedTables {
 public:
  ~OpenedTables() {
    for (const std::string& a : opened_) core::closeTable(a);
  }
  bool ensure(std::string_view folderVar, const std::string& name, const std::string& alias, bool exclusive,
              std::initializer_list<std::string_view> indexes) {
    if (tb::workAreas().find(alias)) return true;
    if (!core::openTable(folderVar, name, alias, exclusive, 10, indexes)) return false;
    opened_.push_back(alias);
    return true;
  }
  bool ensureCards(const std::string& table) {
    if (tb::workAreas().find(table)) return true;
    if (!openStockCards(table, false, 10)) return false;
    opened_.push_back(table);
    return true;
  }

 private:
  std::vector<std::string> opened_;
};

tb::WorkArea& area(std::string_view alias) { return *tb::workAreas().find(alias); }

// The card of exactly this code (not marked deleted) becomes current.
bool seekCard(tb::WorkArea& cards, const std::string& code) { return seekCode(cards, code) && !cards.isDeleted(); }

// Locks of the single-change routines, all taken before the first write and
// given back together.
class Locks {
 public:
  ~Locks() { release(); }
  bool record(tb::WorkArea& a) { return take(a, [] { return core::REC_LOCK(0); }); }
  bool file(tb::WorkArea& a) { return take(a, [] { return core::FIL_LOCK(0); }); }
  // Gives back the lock of one area before the others.
  void giveBack(tb::WorkArea& a) {
    const auto at = std::find(held_.begin(), held_.end(), &a);
    if (at == held_.end()) return;
    (void)a.unlock();
    held_.erase(at);
  }
  void release() {
    for (tb::WorkArea* a : held_) (void)a->unlock();
    held_.clear();
  }

 private:
  template <class F>
  bool take(tb::WorkArea& a, F lock) {
    AreaGuard keep;
    (void)tb::workAreas().select(a.number());
    if (!lock()) return false;
    held_.push_back(&a);
    return true;
  }
  std::vector<tb::WorkArea*> held_;
};

// Appends a blank row: directly under a held file lock or exclusive open,
// else through ADD_REC (the append lock, retried until Esc).
bool appendRow(tb::WorkArea& a) {
  if (a.isFileLocked() || !a.table().shared()) return a.appendBlank().isOk();
  AreaGuard keep;
  (void)tb::workAreas().select(a.number());
  return core::ADD_REC(0);
}

// Gives back the lock of a row appended without the file lock.
void done(tb::WorkArea& a) {
  if (!a.isFileLocked()) (void)a.unlock();
}

struct JournalRow {
  std::string code, warehouse;
  DayNumber date = 0;
  int number = 0;
  double quantity = 0, price = 0, purchase = 0, wholesale = 0, retail = 0;
};

// The journal row of `r`, as it is written.
core::RowFields journalFields(const JournalRow& r) {
  return {{"SIF_PRO1", Value::character(r.code)},         {"DATUM", Value::date(r.date)},
          {"DOK", Value::character("NIV")},               {"BR_DOK", Value::number(r.number)},
          {"ULAZ", Value::number(round2(r.quantity))},    {"CIJENA", Value::number(round2(r.price))},
          {"NAB_CIJ", Value::number(round2(r.purchase))}, {"VEL_CIJ", Value::number(round2(r.wholesale))},
          {"MAL_CIJ", Value::number(round2(r.retail))},   {"SKLAD", Value::character(r.warehouse)}};
}

bool writeJournal(tb::WorkArea& j, const JournalRow& r) {
  if (!appendRow(j)) return false;
  const bool ok = core::putRow(j, journalFields(r));
  done(j);
  return ok;
}

bool writeTrade(tb::WorkArea& t, int rb, DayNumber date, const std::string& pos, const std::string& doc, double amount) {
  if (!appendRow(t)) return false;
  const bool ok = core::putRow(t, {{"RB", Value::number(rb)},
                          {"DATUM", Value::date(date)},
                          {"OPIS", Value::character(levelText())},
                          {"BR_DOK", Value::character(doc)},
                          {"NAB_IZN", Value::number(round2(amount))},
                          {"BR_PROD", Value::character(pos)}});
  done(t);
  return ok;
}

// "Nivelacija 1001 odbijena: MALO_CIJ (SKL_1) najviše 999,999,999,999.99 !"
// (CP852), on one row.
std::string tooLargeText(const std::string& code, const core::TooLarge& t) {
  return t852("Nivelacija " + code + " odbijena: " + t.field + " (" + t.table + ") najviše ") +
         (t.negative ? "-" : "") + core::largestShown(t) + " !";
}

// A lock, a table's write or an append could not be had: the change stops
// there (under a run's journal the run is finished later).
struct Refused {};

// The writes of a levelling, each made once. Under a run's journal each is
// an op of its own, so a run cut off anywhere is finished by the same run
// again: what was done is skipped, what was begun is looked for first.
// Without a journal (a single change another routine asks for on its own)
// the writes are simply made.
class Writes {
 public:
  Writes(core::PostingJournal* j, std::string prefix) : j_(j), prefix_(std::move(prefix)) {}
  bool journalled() const { return j_ != nullptr; }
  // Whether the run finishes one a cut left behind.
  bool resumedRun() const { return j_ && j_->resumed(); }
  // Runs `write` once under `name`, handing it what `info` gave when the
  // write began (kept in the journal) and whether a cut-off run began it.
  void once(const std::string& name, const std::function<std::string()>& info,
            const std::function<void(const std::string&, bool resumed)>& write) {
    if (!j_) return write(info(), false);
    const std::string key = prefix_ + name;
    // A resumed run goes by what the tables hold: a power cut can keep a
    // write and lose the record that began it.
    const bool resumed = j_->resumed() && !j_->isDone(key);
    j_->op(key, info, [](const std::string&) { return false; }, [&](const std::string& i) { write(i, resumed); });
  }
  // Whether a cut-off run began the write `name` (its "info" is then the one
  // kept when it began).
  bool begun(const std::string& name) const { return j_ && j_->isBegun(prefix_ + name); }
  // The row of `table` after which a resumed run looks for the rows a write
  // whose beginning was lost appended (0: the whole table).
  void setFloor(const std::string& table, std::uint32_t row) { floors_[table] = row; }
  std::uint32_t floor(const std::string& table) const {
    const auto it = floors_.find(table);
    return it == floors_.end() ? 0 : it->second;
  }
  // The floors are the run's own, kept before its first write: a resumed
  // write looks after them even when its beginning was recorded.
  void floorsOfRun() { runFloors_ = true; }
  bool runFloors() const { return runFloors_; }
  // A figure the run found (a card's stock, a record's number), kept for a
  // resume that skips the write that found it; the last kept counts.
  void keep(const std::string& name, const std::string& value) {
    if (!j_) return;
    j_->record({prefix_ + name, value});
    if (kept_) (*kept_)[prefix_ + name] = value;
  }
  std::optional<std::string> kept(const std::string& name) {
    if (!j_) return std::nullopt;
    if (!kept_) {
      kept_.emplace();
      for (const std::vector<std::string>& r : j_->records())
        if (r.size() >= 2) (*kept_)[r[0]] = r[1];
    }
    const auto it = kept_->find(prefix_ + name);
    if (it == kept_->end()) return std::nullopt;
    return it->second;
  }

 private:
  core::PostingJournal* j_;
  std::string prefix_;
  std::optional<std::map<std::string, std::string>> kept_;
  std::map<std::string, std::uint32_t> floors_;
  bool runFloors_ = false;
};

// Takes the file lock of `a` (selected for the moment); false when refused.
bool fileLock(tb::WorkArea& a) {
  AreaGuard keep;
  (void)tb::workAreas().select(a.number());
  return core::FIL_LOCK(0);
}

// Appends `count` rows to `a` once under `name`: the table's record count is
// kept when the write begins; a resumed write first takes away a row a
// cut-off append left blank, then keeps the rows of the run it finds after
// that count (`is(a, i)` when the current record is row i; a power cut keeps
// any of a run's unsynced rows, not only the first ones) and appends the
// others (`append(i)`, false when refused). Every row reaches the table
// before the write is marked done. `equal` rows of the run's earlier writes
// that `is` takes for row i as well are passed over first (with the run's
// floors, rows of one run are counted, not told apart).
void appendOnce(Writes& w, const std::string& name, tb::WorkArea& a, std::size_t count,
                const std::function<bool(tb::WorkArea&, std::size_t)>& is,
                const std::function<bool(std::size_t)>& append, int equal = 0) {
  // Without the record that began it, the count it kept is lost too: the
  // rows are looked for after the table's floor for the run.
  const bool begun = w.begun(name) && !w.runFloors();
  const std::uint32_t floor = w.floor(a.alias());
  w.once(
      name,
      [&] {
        if (!a.isFileLocked()) (void)a.table().recount();
        return std::to_string(a.table().recordCount());
      },
      [&](const std::string& info, bool resumed) {
        std::vector<bool> there(count, false);
        if (resumed) {
          const bool held = a.isFileLocked();
          const std::uint32_t before = begun ? std::uint32_t(std::strtoul(info.c_str(), nullptr, 10)) : floor;
          if (!core::removeBlankAppends(a, before)) throw Refused{};
          if (held && !a.isFileLocked() && !fileLock(a)) throw Refused{};
          const int order = a.order();
          (void)a.setOrder(0);
          if (!a.isFileLocked()) (void)a.table().recount();
          std::vector<int> passOver(count, equal);
          for (std::uint32_t n = before + 1; n <= a.table().recordCount(); ++n) {
            if (!a.goTo(n).isOk() || a.isDeleted()) continue;
            for (std::size_t i = 0; i < count; ++i)
              if (!there[i] && is(a, i)) {
                if (passOver[i] > 0)
                  --passOver[i];
                else
                  there[i] = true;
                break;
              }
          }
          (void)a.setOrder(order);
        }
        for (std::size_t i = 0; i < count; ++i)
          if (!there[i] && !append(i)) throw Refused{};
        if (!a.writeOut().isOk()) throw Refused{};
      });
}

// A journal row of the levelling `evid` is row `i` of a change: the first
// at the old price, the second at the new.
bool isJournalRow(tb::WorkArea& a, const std::string& code, const std::string& warehouse, int evid, double price) {
  return trim(a.get("DOK").text()) == "NIV" && int(a.get("BR_DOK").num()) == evid &&
         trim(a.get("SIF_PRO1").text()) == code && trim(a.get("SKLAD").text()) == warehouse &&
         round2(a.get("CIJENA").num()) == round2(price);
}

// A single change as it was planned when it began: a resumed run levels
// with these figures, whatever the card shows now.
struct Plan {
  double oldPrice = 0, stock = 0, vat = 0, oldWholesale = 0, oldRetail = 0;
  // What the record and the journal rows take from the card, as it was: a
  // run finished after a cut writes them so whatever the card shows now.
  double purchase = -1;  // -1: not kept (an older journal), the card's
  std::string name, unit;
  std::string encode() const {
    std::string s;
    for (double v : {oldPrice, stock, vat, oldWholesale, oldRetail, purchase}) s += num6(v) + ' ';
    return s + '|' + name + '|' + unit;
  }
  static std::optional<Plan> decode(const std::string& s) {
    Plan p;
    const int n = std::sscanf(s.c_str(), "%lf %lf %lf %lf %lf %lf", &p.oldPrice, &p.stock, &p.vat, &p.oldWholesale,
                              &p.oldRetail, &p.purchase);
    if (n < 5) return std::nullopt;
    if (n < 6) p.purchase = -1;
    const std::size_t bar = s.find('|');
    if (bar != std::string::npos) {
      const std::size_t second = s.find('|', bar + 1);
      p.name = s.substr(bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1);
      if (second != std::string::npos) p.unit = s.substr(second + 1);
    }
    return p;
  }
};
constexpr const char* kNothing = "-";

// The plan of a change of the current card of `cards` to `newPrice`
// (kNothing when there is nothing to level).
std::string planOf(tb::WorkArea& cards, bool retail, double newPrice, bool whole) {
  Plan p;
  p.oldPrice = cards.get(retail ? "MALO_CIJ" : "VELE_CIJ").num();
  p.stock = cards.get("SKL_KOL").num();
  p.vat = cards.get("POREZ").num();
  p.oldWholesale = cards.get("VELE_CIJ").num();
  p.oldRetail = cards.get("MALO_CIJ").num();
  p.purchase = cards.get("NAB_CIJ2").num();
  p.name = cards.get("NAZIV1").text();
  p.unit = cards.get("MJ_JED").text();
  if (round2(newPrice) == round2(p.oldPrice) || p.oldPrice == 0 || (whole && p.stock <= 0)) return kNothing;
  return p.encode();
}

enum class Form { Whole, Quantity, DayEnd };

// The wholesale and retail prices a card takes for `newPrice`.
std::pair<double, double> twinPrices(Form form, bool retail, double newPrice, double vat) {
  if (form == Form::DayEnd) return {round2(newPrice / (1 + vat / 100)), newPrice};
  return {retail ? round2(newPrice / (1 + vat / 100)) : newPrice, retail ? newPrice : round2(newPrice * (1 + vat / 100))};
}

bool singleChange(const PriceChange& ch, Form form, Writes& w) {
  if (companyRule(CompanyRule::NoPriceLevelling)) return true;
  con::ScreenGuard screen(con::console());
  AreaGuard keep;
  OpenedTables opened;
  const std::string table = core::varText("SKL_AKT");
  const std::optional<Warehouse> wh = activeWarehouse();
  const bool retail = ch.kind == 'M';
  const bool trade = retail && ch.tradeRow;
  if (!wh || !opened.ensureCards(table) ||
      !opened.ensure("DBFVAR", "STATIST", "STATIST", false, {"statist", "statist2"}) ||
      !opened.ensure("DBFVAR", "NIVEL", "NIVEL", false, {"niv_dat"}) ||
      (trade && !opened.ensure("DBFVAR", "TRGOVAC", "TRGOVAC", false, {"trgovac"})))
    return false;
  if (retail) core::setVarText("MBRPROD", wh->pos);
  tb::WorkArea& cards = area(table);
  if (!seekCard(cards, ch.code)) return true;
  if (ch.inRun) {
    w.setFloor("NIVEL", ch.inRun->nivel);
    w.setFloor("STATIST", ch.inRun->statist);
    w.setFloor("TRGOVAC", ch.inRun->trade);
    w.floorsOfRun();
  }
  const int equalRecords = ch.inRun ? ch.inRun->equalRecords : 0;
  const int equalTradeRows = ch.inRun ? ch.inRun->equalTradeRows : 0;
  Locks locks;
  // The second build's SKL_NVI3 has no closing unlock: each lock goes back
  // right after the step written under it, so none is left either way.
  const bool stepwise = form == Form::Quantity && core::secondBuildForm("SKL_NVI3");
  auto stepDone = [&](tb::WorkArea& a) {
    if (stepwise) locks.giveBack(a);
  };
  if (!locks.record(cards)) return false;  // the lock reads the card again
  const double newPrice = round2(ch.newPrice);
  // What the change will do, from the card as it is before it.
  const auto planNow = [&]() -> std::string {
    const std::string planned = planOf(cards, retail, newPrice, form == Form::Whole);
    const std::optional<Plan> p = Plan::decode(planned);
    core::setVar("SCIJ", Value::number(p ? p->oldPrice : cards.get(retail ? "MALO_CIJ" : "VELE_CIJ").num()));
    core::setVar("SSTANJE", Value::number(p ? p->stock : cards.get("SKL_KOL").num()));
    // A finished run whose record of the change's beginning a cut lost
    // levels as its caller planned before the run's first write: the card
    // may show the change made by now.
    if (w.resumedRun() && !ch.plan.empty()) return ch.plan;
    return planned;
  };
  // Every figure the change would write fits its field, or nothing is written.
  if (!w.resumedRun())
    if (const std::optional<Plan> p = Plan::decode(planOf(cards, retail, newPrice, form == Form::Whole))) {
      const double quantity = form == Form::Whole ? p->stock : ch.quantity;
      const std::pair<double, double> twins = twinPrices(form, retail, newPrice, p->vat);
      const std::string code = trim(cards.get("SIF_PRO1").text());
      const JournalRow out{code, wh->name, 0, 0, -quantity, p->oldPrice, p->purchase, p->oldWholesale, p->oldRetail};
      const JournalRow in{code,       wh->name, 0,           0, quantity, newPrice, p->purchase,
                          ch.cardWholesale ? p->oldWholesale : twins.first, twins.second};
      core::AmountCheck big = core::tooLarge(area("NIVEL"), {{"KOLICINA", Value::number(quantity)},
                                                             {"S_CIJ", Value::number(p->oldPrice)},
                                                             {"N_CIJ", Value::number(newPrice)},
                                                             {"POREZ", Value::number(p->vat)}});
      if (!big && form == Form::Whole)
        big = core::tooLarge(cards, {{"VELE_CIJ", Value::number(twins.first)}, {"MALO_CIJ", Value::number(twins.second)}});
      if (!big) big = core::tooLarge(area("STATIST"), journalFields(out));
      if (!big) big = core::tooLarge(area("STATIST"), journalFields(in));
      if (!big && trade)
        big = core::tooLarge(area("TRGOVAC"), "NAB_IZN", round2(newPrice * quantity) - round2(p->oldRetail * quantity));
      if (big) {
        locks.release();
        // A run's caller names the run it stops; a change on its own says why.
        if (!w.journalled()) message24(tooLargeText(code, *big));
        return false;
      }
    }
  try {
    w.once(
        "", planNow,
        [&](const std::string& began, bool) {
          // A run begun before its plan was kept plans from the card now.
          const std::optional<Plan> plan = Plan::decode(began.empty() ? planNow() : began);
          if (!plan) return;  // nothing to level
          const Plan& p = *plan;
          core::setVar("SCIJ", Value::number(p.oldPrice));
          core::setVar("SSTANJE", Value::number(p.stock));
          tb::WorkArea& nivel = area("NIVEL");
          tb::WorkArea& journal = area("STATIST");
          if (!locks.file(nivel) || !locks.file(journal)) throw Refused{};
          tb::WorkArea* tradeBook = trade ? &area("TRGOVAC") : nullptr;
          if (tradeBook && !locks.file(*tradeBook)) throw Refused{};

          const DayNumber date = ch.date ? ch.date : platform::dates::today();
          const double quantity = form == Form::Whole ? p.stock : ch.quantity;
          const std::string code = trim(cards.get("SIF_PRO1").text());
          const std::pair<double, double> twins = twinPrices(form, retail, newPrice, p.vat);
          const double newWholesale = twins.first, newRetail = twins.second;
          // The record: its number is the next one when it is appended.
          int evid = 0;
          if (const std::optional<std::string> k = w.kept("EVID")) evid = std::atoi(k->c_str());
          appendOnce(
              w, "/NIVEL", nivel, 1,
              [&](tb::WorkArea& a, std::size_t) {
                if (trim(a.get("SIF_PRO1").text()) != code || trim(a.get("SKLAD").text()) != wh->name ||
                    a.get("DATUM").day() != date || round2(a.get("N_CIJ").num()) != newPrice ||
                    round2(a.get("S_CIJ").num()) != round2(p.oldPrice) ||
                    (ch.inRun && std::llround(a.get("KOLICINA").num() * 1000) != std::llround(quantity * 1000)))
                  return false;
                evid = int(a.get("BR_EVID").num());
                w.keep("EVID", std::to_string(evid));
                return true;
              },
              [&](std::size_t) {
                evid = nextLevellingNumber();
                if (!appendRow(nivel)) return false;
                const bool ok =
                    core::putRow(nivel, {{"BR_EVID", Value::number(evid)},
                                {"SIF_PRO1", cards.get("SIF_PRO1")},
                                {"NAZIV1", p.purchase < 0 ? cards.get("NAZIV1") : Value::character(p.name)},
                                {"DATUM", Value::date(date)},
                                {"JED_MJ", p.purchase < 0 ? cards.get("MJ_JED") : Value::character(p.unit)},
                                {"KOLICINA", Value::number(quantity)},
                                {"S_CIJ", Value::number(p.oldPrice)},
                                {"N_CIJ", Value::number(newPrice)},
                                {"STATUS", Value::character("P")},
                                {"POREZ", Value::number(p.vat)},
                                {"SKLAD", Value::character(wh->name)}});
                done(nivel);
                if (!ok) return false;
                w.keep("EVID", std::to_string(evid));
                return true;
              },
              equalRecords);
          stepDone(nivel);
          if (form == Form::Whole) {
            w.once(
                "/card", [] { return std::string(); },
                [&](const std::string&, bool resumed) {
                  // Found levelled, the card is not written again: a later
                  // write of the run may have set its other price since.
                  if (resumed && round2(cards.get(retail ? "MALO_CIJ" : "VELE_CIJ").num()) == newPrice) return;
                  if (!core::putRow(cards, {{"VELE_CIJ", Value::number(newWholesale)},
                                   {"MALO_CIJ", Value::number(newRetail)},
                                   {"DAT_CIJ", Value::date(platform::dates::today())}}) ||
                      !cards.writeOut().isOk())
                    throw Refused{};
                });
          }
          const double purchase = p.purchase < 0 ? cards.get("NAB_CIJ2").num() : p.purchase;
          stepDone(cards);
          const JournalRow out{code, wh->name, date, evid, -quantity, p.oldPrice, purchase, p.oldWholesale,
                               p.oldRetail};
          const JournalRow in{code,       wh->name, date,    evid, quantity,
                              newPrice,   purchase, ch.cardWholesale ? p.oldWholesale : newWholesale,
                              newRetail};
          appendOnce(
              w, "/STATIST", journal, 2,
              [&](tb::WorkArea& a, std::size_t i) {
                return isJournalRow(a, code, wh->name, evid, i == 0 ? p.oldPrice : newPrice);
              },
              [&](std::size_t i) { return writeJournal(journal, i == 0 ? out : in); });
          stepDone(journal);
          core::setVar("M_NAB_CIJ", Value::number(purchase));
          core::setVar("M_VEL_CIJ", Value::number(newWholesale));
          core::setVar("M_MAL_CIJ", Value::number(newRetail));
          if (tradeBook) {
            const double diff = round2(newPrice * quantity) - round2(p.oldRetail * quantity);
            const int rb = nextTradeNumber();
            core::setVar("M_RB", Value::number(rb - 1));
            if (round2(diff) != 0) {
              appendOnce(
                  w, "/TRGOVAC", *tradeBook, 1,
                  [&](tb::WorkArea& a, std::size_t) {
                    return trim(a.get("OPIS").text()) == levelText() && a.get("DATUM").day() == date &&
                           trim(a.get("BR_PROD").text()) == wh->pos && trim(a.get("BR_DOK").text()).empty() &&
                           round2(a.get("NAB_IZN").num()) == round2(diff);
                  },
                  [&](std::size_t) { return writeTrade(*tradeBook, nextTradeNumber(), date, wh->pos, "", diff); },
                  equalTradeRows);
              core::setVar("M_RB", Value::number(rb));
            }
            stepDone(*tradeBook);
          }
        });
  } catch (const Refused&) {
    return false;
  }
  if (!stepwise) locks.release();
  return true;
}

}  // namespace

std::string levellingPlan(platform::tables::WorkArea& cards, const PriceChange& change) {
  return planOf(cards, change.kind == 'M', round2(change.newPrice), true);
}

std::vector<std::string> levellingTables() { return {"NIVEL", "STATIST", tradeTable().alias()}; }

std::optional<PriceChange::InRun> levellingFloors(
    const std::function<std::optional<std::uint32_t>(const std::string&)>& countOf) {
  const auto nivel = countOf("NIVEL"), statist = countOf("STATIST"), trade = countOf(tradeTable().alias());
  if (!nivel || !statist || !trade) return std::nullopt;
  return PriceChange::InRun{*nivel, *statist, *trade, 0, 0};
}

LevellingWrites levellingWrites(const PriceChange& change, double oldPrice) {
  const double newPrice = round2(change.newPrice), qty = change.quantity;
  LevellingWrites w;
  w.record = change.code + "|" + std::to_string(money::cents(newPrice)) + "|" + std::to_string(std::llround(qty * 1000)) +
             "|" + std::to_string(money::cents(oldPrice));
  // As the change writes it: the difference of the amounts at the two prices.
  const double diff = round2(newPrice * qty) - round2(oldPrice * qty);
  if (change.tradeRow && round2(diff) != 0) w.tradeCents = money::cents(diff);
  return w;
}

int nextTradeNumber() { return nextNumber("TRGOVAC", "RB"); }
int nextLevellingNumber() { return nextNumber("NIVEL", "BR_EVID"); }

bool SKL_NVII(const PriceChange& change) {
  Writes w(nullptr, {});
  return singleChange(change, Form::Whole, w);
}
bool SKL_NVII(const PriceChange& change, core::PostingJournal& journal, const std::string& key) {
  Writes w(&journal, key);
  return singleChange(change, Form::Whole, w);
}
bool SKL_NVI3(const PriceChange& change) {
  Writes w(nullptr, {});
  return singleChange(change, Form::Quantity, w);
}
bool SKL_NVI2(const PriceChange& change) {
  Writes w(nullptr, {});
  return singleChange(change, Form::DayEnd, w);
}
bool SKL_NVI2(const PriceChange& change, core::PostingJournal& journal, const std::string& key) {
  Writes w(&journal, key);
  return singleChange(change, Form::DayEnd, w);
}

void setTakeOverHook(std::function<void(const char*)> hook) { g_hook = std::move(hook); }

std::string levellingJournal(int warehouseNumber) {
  return core::DocKey{std::string(levellingKind().code), warehouseNumber, 0}.fileName();
}

// ---------------------------------------------------------------- take-over

namespace {

// A row of niv1 to become a pending NIVEL record.
struct NewRecord {
  std::string code, name;
  DayNumber date = 0;
  double quantity = 0, oldPrice = 0, newPrice = 0, vat = 0;
};

std::string encodeRecord(const NewRecord& r) {
  return r.code + '\x1f' + r.name + '\x1f' + std::to_string(r.date) + '\x1f' + num6(r.quantity) +
         '\x1f' + num6(r.oldPrice) + '\x1f' + num6(r.newPrice) + '\x1f' +
         num6(r.vat);
}

std::optional<NewRecord> decodeRecord(const std::string& s) {
  std::vector<std::string> f;
  std::size_t from = 0;
  for (std::size_t end; (end = s.find('\x1f', from)) != std::string::npos; from = end + 1) f.push_back(s.substr(from, end - from));
  f.push_back(s.substr(from));
  if (f.size() != 7) return std::nullopt;
  NewRecord r;
  r.code = f[0];
  r.name = f[1];
  r.date = DayNumber(std::atol(f[2].c_str()));
  r.quantity = std::strtod(f[3].c_str(), nullptr);
  r.oldPrice = std::strtod(f[4].c_str(), nullptr);
  r.newPrice = std::strtod(f[5].c_str(), nullptr);
  r.vat = std::strtod(f[6].c_str(), nullptr);
  return r;
}

std::string joinNumbers(const std::vector<std::uint32_t>& ns) {
  std::string s;
  for (std::uint32_t n : ns) s += std::to_string(n) + ' ';
  return s;
}

std::vector<std::uint32_t> splitNumbers(const std::string& s) {
  std::vector<std::uint32_t> out;
  std::istringstream in(s);
  for (std::uint32_t n; in >> n;) out.push_back(n);
  return out;
}

// The take-over of niv1 as one run of kind "NIV" under the warehouse's
// journal. Before the run: niv1 read and checked, the rows to become records
// planned (kept in the journal's first record, so a resume on any station
// appends the same). The run: the records appended, niv1 emptied of them,
// then every pending record of the warehouse applied: the cards' prices,
// two journal rows each, a shop's one trade-book row, the records marked
// applied. Each is a write of its own, made once.
class LevellingTakeOver : public core::PostingStep {
 public:
  LevellingTakeOver(Warehouse w, std::vector<std::string>* refused) : w_(std::move(w)), refused_(refused) {}

  core::PostingOutcome run() {
    core::PostingOutcome out;
    const std::string name = levellingJournal(w_.number);
    const bool resume = core::PostingJournal::leftBehind("DBFVAR", name);
    resume_ = resume;
    // A resume goes on from its journal: another station's cut-off run
    // needs nothing of this station's own niv1.
    std::vector<std::string> head;
    if (resume) {
      const std::vector<std::vector<std::string>> records = core::PostingJournal::peek("DBFVAR", name);
      if (!records.empty()) head = records.front();
      for (std::size_t i = 4; i < head.size(); ++i)
        if (head[i].rfind("ST=", 0) == 0) station_ = head[i].substr(3);
    }
    ownList_ = station_.empty() || station_ == core::varText("DBF2VAR");
    if (!open()) {
      out.failedTable = failed_;
      return out;
    }
    date_ = platform::dates::today();
    {
      tb::WorkArea& nivel = area("NIVEL");
      (void)nivel.table().recount();
      nivelRows_ = nivel.table().recordCount();
    }
    if (ownList_) readList(resume);
    if (resume) {
      if (!head.empty()) planOfCutOffRun(head);
    } else if (plan_.empty() && listDone_.empty() && !anyPending()) {
      out.complete = true;  // nothing to take over
      return out;
    }
    core::StepRun how;
    how.remove = false;
    how.context = context();
    try {
      out = core::runSteps(name, core::DocKey{std::string(levellingKind().code), w_.number, date_}, {this}, how);
    } catch (const Refused&) {
      out.failedTable = failed_.empty() ? std::string("NIVEL") : failed_;
      // Its journal stays: the run is finished later.
      out.written = core::PostingJournal::leftBehind("DBFVAR", name);
    }
    return out;
  }

  std::string table() const override { return "NIVEL"; }
  // Every table the take-over writes, had before the run.
  bool open() override {
    if (tried_) return failed_.empty();
    tried_ = true;
    const bool retail = w_.kind == 'M';
    if (retail && !opened_.ensure("DBFVAR", "TRGOVAC", "TRGOVAC", false, {"trgovac"})) failed_ = "TRGOVAC";
    else if (!opened_.ensure("DBFVAR", "STATIST", "STATIST", false, {"statist", "statist2"})) failed_ = "STATIST";
    else if (ownList_ && !opened_.ensure("DBF2VAR", "niv1", "niv1", true, {})) failed_ = "niv1";
    else if (!opened_.ensureCards(w_.table())) failed_ = w_.table();
    else if (!opened_.ensure("DBFVAR", "NIVEL", "NIVEL", false, {"niv_dat"})) failed_ = "NIVEL";
    return failed_.empty();
  }
  void remove(core::PostingJournal&, const core::DocKey&) override {}

  // Before the first write of a new run: every figure the records, the
  // cards, the journal and the trade book will take fits its field. A run
  // finished after a cut goes on as it began.
  core::AmountCheck checkAmounts() override {
    if (resume_) return std::nullopt;
    tb::WorkArea& nivel = area("NIVEL");
    tb::WorkArea& cards = area(w_.table());
    tb::WorkArea& journal = area("STATIST");
    struct Change {
      std::string code;
      double oldPrice, newPrice, vat;
    };
    std::vector<Change> changes;
    for (const NewRecord& r : plan_) {
      if (core::AmountCheck c = core::tooLarge(nivel, recordFields(r))) return c;
      changes.push_back({r.code, round2(r.oldPrice), round2(r.newPrice), r.vat});
    }
    for (std::uint32_t n = 1; n <= nivel.recordCount(); ++n)
      if (nivel.goTo(n).isOk() && !nivel.isDeleted() && isPending(nivel))
        changes.push_back({trim(nivel.get("SIF_PRO1").text()), round2(nivel.get("S_CIJ").num()),
                           round2(nivel.get("N_CIJ").num()), nivel.get("POREZ").num()});
    double trade = 0;
    for (const Change& c : changes) {
      if (!seekCard(cards, c.code)) continue;
      const core::RowFields prices = cardPrices(c.newPrice, c.vat);
      if (core::AmountCheck big = core::tooLarge(cards, prices)) return big;
      const double stock = cards.get("SKL_KOL").num(), purchase = cards.get("NAB_CIJ2").num();
      const core::RowFields oldPrices = cardPrices(c.oldPrice, c.vat);
      const JournalRow out{c.code, w_.name, date_, 0, -stock, c.oldPrice, purchase, oldPrices[0].second.num(),
                           oldPrices[1].second.num()};
      const JournalRow in{c.code, w_.name, date_, 0, stock, c.newPrice, purchase, prices[0].second.num(),
                          prices[1].second.num()};
      if (core::AmountCheck big = core::tooLarge(journal, journalFields(out))) return big;
      if (core::AmountCheck big = core::tooLarge(journal, journalFields(in))) return big;
      trade += round2((c.newPrice - c.oldPrice) * stock);
    }
    if (w_.kind == 'M') return core::tooLarge(area("TRGOVAC"), "NAB_IZN", round2(trade));
    return std::nullopt;
  }

  void write(core::PostingJournal& j, const core::DocKey&) override {
    Writes w(&j, "NIV/");
    w.setFloor("NIVEL", nivelRows_);
    appendRecords(w);
    emptyList(w);
    // The records are on the disk before the run keeps their places (PEND)
    // and applies them: a resume after a power cut then finds them where
    // the run found them, and none of the applying is read from a record
    // list a cut could have changed.
    j.flush();
    applyPending(w, j);
  }

 private:
  // niv1 read: the rows with a new price become planned records, rows of
  // equal prices are dropped, rows naming no card or a negative price stay
  // and are named.
  void readList(bool resume) {
    tb::WorkArea& niv1 = area("niv1");
    tb::WorkArea& cards = area(w_.table());
    for (tb::Status s = niv1.goTop(); s.isOk() && !niv1.eof(); s = niv1.skip(1)) {
      if (niv1.isDeleted()) continue;
      ++listRows_;
      const std::string code = trim(niv1.get("SIF_PRO1").text());
      const double oldP = round2(niv1.get("S_CIJ").num()), newP = round2(niv1.get("N_CIJ").num());
      if (oldP == newP) {
        listDone_.push_back(niv1.recno());
        continue;
      }
      if (code.empty() || newP < 0 || !seekCard(cards, code)) {
        if (refused_) refused_->push_back(code);
        continue;
      }
      listDone_.push_back(niv1.recno());
      if (resume) continue;
      NewRecord r;
      r.code = code;
      r.name = niv1.get("NAZIV1").text();
      r.date = niv1.get("DATUM").day() ? niv1.get("DATUM").day() : date_;
      r.quantity = niv1.get("KOLICINA").num();
      r.oldPrice = oldP;
      r.newPrice = newP;
      r.vat = niv1.get("POREZ").num();
      plan_.push_back(std::move(r));
    }
  }

  bool anyPending() {
    tb::WorkArea& nivel = area("NIVEL");
    (void)nivel.setOrder(0);
    for (std::uint32_t n = 1; n <= nivel.recordCount(); ++n)
      if (nivel.goTo(n).isOk() && !nivel.isDeleted() && isPending(nivel)) return true;
    return false;
  }

  // A planned record's fields as it is written (its number and unit apart).
  core::RowFields recordFields(const NewRecord& r) const {
    return {{"SIF_PRO1", Value::character(r.code)}, {"NAZIV1", Value::character(r.name)},
            {"DATUM", Value::date(r.date)},         {"KOLICINA", Value::number(r.quantity)},
            {"S_CIJ", Value::number(r.oldPrice)},   {"N_CIJ", Value::number(r.newPrice)},
            {"POREZ", Value::number(r.vat)},        {"SKLAD", Value::character(w_.name)},
            {"STATUS", Value::character(" ")}};
  }

  // A card's wholesale and retail prices for a price of the warehouse's kind.
  core::RowFields cardPrices(double price, double vat) const {
    if (w_.kind == 'V')
      return {{"VELE_CIJ", Value::number(price)}, {"MALO_CIJ", Value::number(round2(price * (1 + vat / 100)))}};
    return {{"VELE_CIJ", Value::number(round2(price / (1 + vat / 100)))}, {"MALO_CIJ", Value::number(price)}};
  }

  bool isPending(tb::WorkArea& nivel) const {
    return trim(nivel.get("SKLAD").text()) == w_.name && trim(nivel.get("STATUS").text()) != "P";
  }

  // What a resume needs: the run's date, the station whose niv1 it empties,
  // its rows there and the records planned from them.
  std::vector<std::string> context() const {
    std::vector<std::string> c = {"ST=" + core::varText("DBF2VAR"),
                                  "N1=" + std::to_string(listRows_) + ":" + joinNumbers(listDone_),
                                  "NC=" + std::to_string(nivelRows_)};
    for (const NewRecord& r : plan_) c.push_back("R=" + encodeRecord(r));
    return c;
  }

  void planOfCutOffRun(const std::vector<std::string>& head) {
    if (head.size() > 3 && head[0] == "KEY") date_ = DayNumber(std::atol(head[3].c_str()));
    plan_.clear();
    for (std::size_t i = 4; i < head.size(); ++i) {
      const std::string& f = head[i];
      if (f.rfind("R=", 0) == 0) {
        if (std::optional<NewRecord> r = decodeRecord(f.substr(2))) plan_.push_back(std::move(*r));
      } else if (f.rfind("NC=", 0) == 0) {
        nivelRows_ = std::uint32_t(std::strtoul(f.c_str() + 3, nullptr, 10));
      } else if (f.rfind("ST=", 0) == 0) {
        station_ = f.substr(3);
      } else if (f.rfind("N1=", 0) == 0) {
        const std::string v = f.substr(3);
        const std::size_t colon = v.find(':');
        listRows_ = std::atoi(v.c_str());
        listDone_ = splitNumbers(colon == std::string::npos ? std::string() : v.substr(colon + 1));
      }
    }
  }

  // The planned records, status blank, numbered on from the last.
  void appendRecords(Writes& w) {
    if (plan_.empty()) return;
    tb::WorkArea& nivel = area("NIVEL");
    tb::WorkArea& cards = area(w_.table());
    if (!fileLock(nivel)) throw core::StepStopped{"NIVEL"};
    struct Unlock {
      tb::WorkArea& a;
      ~Unlock() { (void)a.unlock(); }
    } unlock{nivel};
    const auto planned = [&](tb::WorkArea& a, std::size_t i) {
      const NewRecord& r = plan_[i];
      return trim(a.get("SKLAD").text()) == w_.name && trim(a.get("SIF_PRO1").text()) == r.code &&
             a.get("DATUM").day() == r.date && round2(a.get("S_CIJ").num()) == r.oldPrice &&
             round2(a.get("N_CIJ").num()) == r.newPrice;
    };
    // The records are numbered in plan order from the number after the last
    // record not the run's: one a cut lost takes its own number again.
    int first = 0;
    appendOnce(
        w, "NIVEL", nivel, plan_.size(), planned,
        [&](std::size_t i) {
          const NewRecord& r = plan_[i];
          if (first == 0)
            first = nextNumber(nivel.alias(), "BR_EVID", [&](tb::WorkArea& a) {
              if (a.recno() <= nivelRows_) return false;
              for (std::size_t k = 0; k < plan_.size(); ++k)
                if (planned(a, k)) return true;
              return false;
            });
          const int evid = first + int(i);
          if (!appendRow(nivel)) return false;
          core::RowFields row = recordFields(r);
          row.insert(row.begin(), {"BR_EVID", Value::number(evid)});
          if (seekCard(cards, r.code)) row.emplace_back("JED_MJ", cards.get("MJ_JED"));
          if (!core::putRow(nivel, row)) return false;
          written("nivel");
          return true;
        });
  }

  // niv1 keeps only the rows not taken over. It is the station's own table:
  // a run another station began is finished on that station's niv1.
  void emptyList(Writes& w) {
    if (listDone_.empty()) return;
    const std::size_t left = std::size_t(listRows_) - listDone_.size();
    w.once(
        "niv1", [&] { return std::to_string(left); },
        [&](const std::string&, bool resumed) {
          const bool other = !station_.empty() && station_ != core::varText("DBF2VAR");
          OpenedTables theirs;
          std::string alias = "niv1";
          if (other) {
            // That station's list gone (its folder emptied) leaves nothing to take out.
            if (!std::filesystem::exists(core::tableFile(core::joinWin(station_, "niv1")))) return;
            core::setVarText("NIV1_STANICA", station_);
            alias = "niv1_st";
            if (!theirs.ensure("NIV1_STANICA", "niv1", alias, true, {})) throw core::StepStopped{"niv1"};
          }
          tb::WorkArea& niv1 = area(alias);
          (void)niv1.table().recount();
          if (resumed && niv1.table().recordCount() == left) return;  // packed already
          for (std::uint32_t n : listDone_)
            if (niv1.goTo(n).isOk() && !niv1.remove().isOk()) throw core::StepStopped{"niv1"};
          if (!niv1.pack().isOk()) throw core::StepStopped{"niv1"};
          written("niv1");
        });
  }

  // Every pending record of the warehouse, in date order, as the run found
  // them (kept for a resume: records it marked applied are still its own).
  std::vector<std::uint32_t> pendingRecords(Writes& w) {
    if (const std::optional<std::string> k = w.kept("PEND")) return splitNumbers(*k);
    tb::WorkArea& nivel = area("NIVEL");
    std::vector<std::uint32_t> pending;
    (void)nivel.setOrder(1);
    for (tb::Status s = nivel.goTop(); s.isOk() && !nivel.eof(); s = nivel.skip(1))
      if (!nivel.isDeleted() && isPending(nivel)) pending.push_back(nivel.recno());
    w.keep("PEND", joinNumbers(pending));
    return pending;
  }

  struct Pending {
    std::uint32_t record = 0;
    int evid = 0;
    std::string code;
    double oldPrice = 0, newPrice = 0, vat = 0;
    double stock = 0;
    bool card = false;
  };

  void applyPending(Writes& w, core::PostingJournal& j) {
    const std::vector<std::uint32_t> records = pendingRecords(w);
    if (records.empty()) return;
    tb::WorkAreas& wa = tb::workAreas();
    tb::WorkArea& nivel = area("NIVEL");
    tb::WorkArea& cards = area(w_.table());
    tb::WorkArea& journal = area("STATIST");
    const bool wholesale = w_.kind == 'V';
    std::vector<Pending> pending;
    for (std::uint32_t n : records) {
      if (!nivel.goTo(n).isOk()) throw core::StepStopped{"NIVEL"};
      Pending p;
      p.record = n;
      p.evid = int(nivel.get("BR_EVID").num());
      p.code = trim(nivel.get("SIF_PRO1").text());
      p.oldPrice = round2(nivel.get("S_CIJ").num());
      p.newPrice = round2(nivel.get("N_CIJ").num());
      p.vat = nivel.get("POREZ").num();
      pending.push_back(std::move(p));
    }
    // The cards, the records and the journal are held for the few moments
    // the take-over writes them (no prompt waits meanwhile), which spares a
    // lock per row; every write below finds its lock already held.
    Locks held;
    if (!held.file(cards)) throw core::StepStopped{w_.table()};
    if (!held.file(nivel)) throw core::StepStopped{"NIVEL"};
    if (!held.file(journal)) throw core::StepStopped{"STATIST"};

    // The cards take the new prices; the stock each change applies to is
    // kept as the cards showed it.
    w.once(
        "cards", [] { return std::string(); },
        [&](const std::string&, bool) {
          std::string stocks;
          for (Pending& p : pending) {
            p.card = seekCard(cards, p.code);
            if (p.card) {
              (void)wa.select(cards.number());
              if (!core::REC_LOCK(0)) throw core::StepStopped{w_.table()};
              p.stock = cards.get("SKL_KOL").num();
              core::RowFields prices = cardPrices(p.newPrice, p.vat);
              prices.emplace_back("DAT_CIJ", Value::date(platform::dates::today()));
              if (!core::putRow(cards, prices)) throw core::StepStopped{w_.table()};
              written("card");
            }
            stocks += (p.card ? num6(p.stock) : std::string("-")) + ' ';
          }
          if (!cards.writeOut().isOk()) throw core::StepStopped{w_.table()};
          w.keep("STK", stocks);
        });
    if (const std::optional<std::string> k = w.kept("STK")) {
      std::istringstream in(*k);
      for (Pending& p : pending) {
        std::string s;
        in >> s;
        p.card = !s.empty() && s != "-";
        p.stock = p.card ? std::strtod(s.c_str(), nullptr) : 0;
      }
    }

    // Two journal rows for each changed price of a card.
    struct RowOf {
      const Pending* p;
      bool in;
    };
    std::vector<RowOf> rows;
    for (const Pending& p : pending)
      if (p.card && p.oldPrice != p.newPrice) {
        rows.push_back({&p, false});
        rows.push_back({&p, true});
      }
    if (!rows.empty())
      appendOnce(
          w, "STATIST", journal, rows.size(),
          [&](tb::WorkArea& a, std::size_t i) {
            const Pending& p = *rows[i].p;
            return isJournalRow(a, p.code, w_.name, p.evid, rows[i].in ? p.newPrice : p.oldPrice);
          },
          [&](std::size_t i) {
            const Pending& p = *rows[i].p;
            if (!seekCard(cards, p.code)) return false;
            const double purchase = cards.get("NAB_CIJ2").num();
            bool ok;
            if (!rows[i].in) {
              // The wholesale and retail twins of a price of the kind.
              const double oldVel = wholesale ? p.oldPrice : round2(p.oldPrice / (1 + p.vat / 100));
              const double oldMal = wholesale ? round2(p.oldPrice * (1 + p.vat / 100)) : p.oldPrice;
              ok = writeJournal(journal, {p.code, w_.name, date_, p.evid, -p.stock, p.oldPrice, purchase, oldVel, oldMal});
              if (ok) written("journal out");
            } else {
              ok = writeJournal(journal, {p.code, w_.name, date_, p.evid, p.stock, p.newPrice, purchase,
                                          cards.get("VELE_CIJ").num(), cards.get("MALO_CIJ").num()});
              if (ok) written("journal in");
            }
            return ok;
          });

    // One trade-book row for a shop: its BR_DOK names the first record it counts.
    if (w_.kind == 'M') {
      money::Cents net = 0, vatTotal = 0;
      int first = 0;
      for (const Pending& p : pending) {
        if (first == 0 || p.evid < first) first = p.evid;
        if (!p.card) continue;
        const double d = p.newPrice - p.oldPrice;
        const double vatPart = d - d / (1 + p.vat / 100);
        net += money::cents(round2((d - vatPart) * p.stock));
        vatTotal += money::cents(round2(vatPart * p.stock));
      }
      const double total = money::toNumber(net + vatTotal);
      if (total != 0) {
        tb::WorkArea& t = area("TRGOVAC");
        const std::string doc = "NIV " + std::to_string(first);
        if (!fileLock(t)) throw core::StepStopped{"TRGOVAC"};
        struct Unlock {
          tb::WorkArea& a;
          ~Unlock() { (void)a.unlock(); }
        } unlock{t};
        appendOnce(
            w, "TRGOVAC", t, 1,
            [&](tb::WorkArea& a, std::size_t) {
              return trim(a.get("OPIS").text()) == levelText() && trim(a.get("BR_DOK").text()) == doc &&
                     trim(a.get("BR_PROD").text()) == w_.pos && a.get("DATUM").day() == date_;
            },
            [&](std::size_t) {
              if (!writeTrade(t, nextTradeNumber(), date_, w_.pos, doc, total)) return false;
              written("trade");
              return true;
            });
      }
    }

    // The records applied, with the stock they applied to. What the marks
    // leave to find again (the records' places, the journal and trade rows
    // from them) is on the disk first: a run cut off while marking goes on
    // from the places it kept.
    j.flush();
    w.once(
        "P", [] { return std::string(); },
        [&](const std::string&, bool) {
          for (const Pending& p : pending) {
            if (!nivel.goTo(p.record).isOk()) throw core::StepStopped{"NIVEL"};
            (void)wa.select(nivel.number());
            if (!core::REC_LOCK(0)) throw core::StepStopped{"NIVEL"};
            if (!core::putRow(nivel, {{"KOLICINA", Value::number(p.stock)}, {"STATUS", Value::character("P")}}))
              throw core::StepStopped{"NIVEL"};
            written("P");
          }
          if (!nivel.writeOut().isOk()) throw core::StepStopped{"NIVEL"};
        });
  }

  Warehouse w_;
  std::vector<std::string>* refused_;
  OpenedTables opened_;
  bool tried_ = false;
  bool resume_ = false;
  std::string failed_;
  DayNumber date_ = 0;
  int listRows_ = 0;                     // live rows of niv1 when read
  std::vector<std::uint32_t> listDone_;  // its rows that go (taken over, or of equal prices)
  std::vector<NewRecord> plan_;
  std::string station_;  // the DBF2VAR of the station that began a cut-off run
  bool ownList_ = true;  // the run's list is this station's niv1
  // NIVEL's rows when the run began: its records are looked for after them.
  std::uint32_t nivelRows_ = 0;
};

}  // namespace

bool takeOverLevelling(std::vector<std::string>* refused, core::PostingOutcome* outcome) {
  core::RunOpens waiting;
  AreaGuard keep;
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return false;
  LevellingTakeOver run(*w, refused);
  const core::PostingOutcome o = run.run();
  if (outcome) *outcome = o;
  return o.complete;
}

bool levellingLeftCutOff() {
  const std::optional<Warehouse> w = activeWarehouse();
  return w && core::PostingJournal::leftBehind("DBFVAR", levellingJournal(w->number));
}

std::string levellingStoppedMessage(const core::PostingOutcome& o) {
  if (o.busy) return t852("Preuzimanje ovog skladišta upravo radi druga stanica ! (tipka)");
  if (o.tooLarge)
    return t852("Nije preuzeto: " + o.tooLarge->field + " (" + o.tooLarge->table + ") prima najviše ") +
           (o.tooLarge->negative ? "-" : "") + core::largestShown(*o.tooLarge) + t852(" ! (tipka)");
  if (o.failedTable.empty()) return t852("Preuzimanje nije dovršeno: tablica ili slog nisu dostupni. (tipka)");
  return documents::stoppedMessage(levellingKind(), t852("skladišta ") + core::varText("SKL_NAZ"), o.failedTable,
                                   o.written) +
         t852(" (tipka)");
}

void registerLevellingResume() {
  std::string prefix = levellingJournal(0);
  prefix.pop_back();  // "NIV_"
  // Finished as the levelling menu finishes it.
  registerWarehouseResume(prefix, levellingKind().genitive, [] {
    core::PostingOutcome out;
    return takeOverLevelling(nullptr, &out) ? std::string() : levellingStoppedMessage(out);
  });
}

std::string levellingFinishedMessage() {
  return core::finishedMessage(t852(std::string(levellingKind().genitive) + " skladišta ") + core::varText("SKL_NAZ"));
}

}  // namespace zolt::warehouse
