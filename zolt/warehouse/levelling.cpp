// levelling.cpp - SKL_NVII, SKL_NVI3, SKL_NVI2 and the take-over of niv1.
#include "zolt/warehouse/levelling.h"

#include <algorithm>
#include <set>
#include <vector>

#include "zolt/core/build_variant.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"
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

const char* const kLevelText = "Nivelacija cijena";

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

bool writeJournal(tb::WorkArea& j, const JournalRow& r) {
  if (!appendRow(j)) return false;
  (void)j.replace("SIF_PRO1", Value::character(r.code));
  (void)j.replace("DATUM", Value::date(r.date));
  (void)j.replace("DOK", Value::character("NIV"));
  (void)j.replace("BR_DOK", Value::number(r.number));
  (void)j.replace("ULAZ", Value::number(round2(r.quantity)));
  (void)j.replace("CIJENA", Value::number(round2(r.price)));
  (void)j.replace("NAB_CIJ", Value::number(round2(r.purchase)));
  (void)j.replace("VEL_CIJ", Value::number(round2(r.wholesale)));
  (void)j.replace("MAL_CIJ", Value::number(round2(r.retail)));
  (void)j.replace("SKLAD", Value::character(r.warehouse));
  done(j);
  return true;
}

bool writeTrade(tb::WorkArea& t, int rb, DayNumber date, const std::string& pos, const std::string& doc, double amount) {
  if (!appendRow(t)) return false;
  (void)t.replace("RB", Value::number(rb));
  (void)t.replace("DATUM", Value::date(date));
  (void)t.replace("OPIS", Value::character(kLevelText));
  (void)t.replace("BR_DOK", Value::character(doc));
  (void)t.replace("NAB_IZN", Value::number(round2(amount)));
  (void)t.replace("BR_PROD", Value::character(pos));
  done(t);
  return true;
}

enum class Form { Whole, Quantity, DayEnd };

bool singleChange(const PriceChange& ch, Form form) {
  if (companyRule(CompanyRule::NoPriceLevelling)) return true;
  con::ScreenGuard screen(con::console());
  AreaGuard keep;
  OpenedTables opened;
  const std::string table = core::varText("SKL_AKT");
  const std::optional<Warehouse> w = activeWarehouse();
  const bool retail = ch.kind == 'M';
  const bool trade = retail && ch.tradeRow;
  if (!w || !opened.ensureCards(table) ||
      !opened.ensure("DBFVAR", "STATIST", "STATIST", false, {"statist", "statist2"}) ||
      !opened.ensure("DBFVAR", "NIVEL", "NIVEL", false, {"niv_dat"}) ||
      (trade && !opened.ensure("DBFVAR", "TRGOVAC", "TRGOVAC", false, {"trgovac"})))
    return false;
  if (retail) core::setVarText("MBRPROD", w->pos);
  tb::WorkArea& cards = area(table);
  if (!seekCard(cards, ch.code)) return true;
  Locks locks;
  // The second build's SKL_NVI3 has no closing unlock: each lock goes back
  // right after the step written under it, so none is left either way.
  const bool stepwise = form == Form::Quantity && core::secondBuildForm("SKL_NVI3");
  auto stepDone = [&](tb::WorkArea& a) {
    if (stepwise) locks.giveBack(a);
  };
  if (!locks.record(cards)) return false;  // the lock reads the card again
  const double oldPrice = cards.get(retail ? "MALO_CIJ" : "VELE_CIJ").num();
  const double stock = cards.get("SKL_KOL").num();
  core::setVar("SCIJ", Value::number(oldPrice));
  core::setVar("SSTANJE", Value::number(stock));
  const double newPrice = round2(ch.newPrice);
  if (newPrice == round2(oldPrice) || oldPrice == 0 || (form == Form::Whole && stock <= 0)) return true;
  tb::WorkArea& nivel = area("NIVEL");
  tb::WorkArea& journal = area("STATIST");
  if (!locks.file(nivel) || !locks.file(journal)) return false;
  tb::WorkArea* tradeBook = trade ? &area("TRGOVAC") : nullptr;
  if (tradeBook && !locks.file(*tradeBook)) return false;

  const DayNumber date = ch.date ? ch.date : platform::dates::today();
  const double quantity = form == Form::Whole ? stock : ch.quantity;
  const double vat = cards.get("POREZ").num();
  const double oldWholesale = cards.get("VELE_CIJ").num(), oldRetail = cards.get("MALO_CIJ").num();
  double newWholesale, newRetail;
  switch (form) {
    case Form::Whole:
      newWholesale = retail ? round2(newPrice / (1 + vat / 100)) : newPrice;
      newRetail = retail ? newPrice : round2(newPrice * (1 + vat / 100));
      break;
    case Form::Quantity:
      newWholesale = retail ? round2(newPrice / (1 + vat / 100)) : newPrice;
      newRetail = retail ? newPrice : round2(newPrice * (1 + vat / 100));
      break;
    case Form::DayEnd:
    default:
      newWholesale = round2(newPrice / (1 + vat / 100));
      newRetail = newPrice;
      break;
  }
  const int evid = nextLevellingNumber();
  if (!appendRow(nivel)) return false;
  (void)nivel.replace("BR_EVID", Value::number(evid));
  (void)nivel.replace("SIF_PRO1", cards.get("SIF_PRO1"));
  (void)nivel.replace("NAZIV1", cards.get("NAZIV1"));
  (void)nivel.replace("DATUM", Value::date(date));
  (void)nivel.replace("JED_MJ", cards.get("MJ_JED"));
  (void)nivel.replace("KOLICINA", Value::number(quantity));
  (void)nivel.replace("S_CIJ", Value::number(oldPrice));
  (void)nivel.replace("N_CIJ", Value::number(newPrice));
  (void)nivel.replace("STATUS", Value::character("P"));
  (void)nivel.replace("POREZ", Value::number(vat));
  (void)nivel.replace("SKLAD", Value::character(w->name));
  stepDone(nivel);
  if (form == Form::Whole) {
    (void)cards.replace("VELE_CIJ", Value::number(newWholesale));
    (void)cards.replace("MALO_CIJ", Value::number(newRetail));
    (void)cards.replace("DAT_CIJ", Value::date(platform::dates::today()));
    newWholesale = cards.get("VELE_CIJ").num();
    newRetail = cards.get("MALO_CIJ").num();
  }
  const double purchase = cards.get("NAB_CIJ2").num();
  stepDone(cards);
  JournalRow r{trim(cards.get("SIF_PRO1").text()), w->name, date, evid, -quantity, oldPrice, purchase, oldWholesale,
               oldRetail};
  if (!writeJournal(journal, r)) return false;
  r.quantity = quantity;
  r.price = newPrice;
  r.wholesale = ch.cardWholesale ? oldWholesale : newWholesale;
  r.retail = newRetail;
  if (!writeJournal(journal, r)) return false;
  stepDone(journal);
  core::setVar("M_NAB_CIJ", Value::number(purchase));
  core::setVar("M_VEL_CIJ", Value::number(newWholesale));
  core::setVar("M_MAL_CIJ", Value::number(newRetail));
  if (tradeBook) {
    const double diff = round2(newPrice * quantity) - round2(oldRetail * quantity);
    const int rb = nextTradeNumber();
    core::setVar("M_RB", Value::number(rb - 1));
    if (round2(diff) != 0) {
      if (!writeTrade(*tradeBook, rb, date, w->pos, "", diff)) return false;
      core::setVar("M_RB", Value::number(rb));
    }
    stepDone(*tradeBook);
  }
  if (!stepwise) locks.release();
  return true;
}

}  // namespace

int nextTradeNumber() { return nextNumber("TRGOVAC", "RB"); }
int nextLevellingNumber() { return nextNumber("NIVEL", "BR_EVID"); }

bool SKL_NVII(const PriceChange& change) { return singleChange(change, Form::Whole); }
bool SKL_NVI3(const PriceChange& change) { return singleChange(change, Form::Quantity); }
bool SKL_NVI2(const PriceChange& change) { return singleChange(change, Form::DayEnd); }

void setTakeOverHook(std::function<void(const char*)> hook) { g_hook = std::move(hook); }

bool takeOverLevelling(std::vector<std::string>* refused) {
  AreaGuard keep;
  OpenedTables opened;
  tb::WorkAreas& wa = tb::workAreas();
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return false;
  const bool retail = w->kind == 'M';
  const bool wholesale = w->kind == 'V';
  const std::string table = w->table();
  if ((retail && !opened.ensure("DBFVAR", "TRGOVAC", "TRGOVAC", false, {"trgovac"})) ||
      !opened.ensure("DBFVAR", "STATIST", "STATIST", false, {"statist", "statist2"}) ||
      !opened.ensure("DBF2VAR", "niv1", "niv1", true, {}) || !opened.ensureCards(table) ||
      !opened.ensure("DBFVAR", "NIVEL", "NIVEL", false, {"niv_dat"}))
    return false;
  tb::WorkArea& niv1 = area("niv1");
  tb::WorkArea& nivel = area("NIVEL");
  tb::WorkArea& cards = area(table);
  tb::WorkArea& journal = area("STATIST");
  const DayNumber today = platform::dates::today();

  // Step 3: the new rows of niv1 become pending records (a row already
  // moved by an interrupted run is recognised and not moved twice).
  {
    (void)wa.select(nivel.number());
    if (!core::FIL_LOCK(0)) return false;
    struct Key {
      std::string code;
      DayNumber date;
      double oldP, newP;
      bool operator<(const Key& o) const {
        return std::tie(code, date, oldP, newP) < std::tie(o.code, o.date, o.oldP, o.newP);
      }
    };
    std::set<Key> present;
    (void)nivel.setOrder(0);
    (void)nivel.table().recount();
    for (std::uint32_t n = 1; n <= nivel.table().recordCount(); ++n) {
      if (!nivel.goTo(n).isOk()) break;
      if (nivel.isDeleted() || trim(nivel.get("SKLAD").text()) != w->name) continue;
      present.insert({trim(nivel.get("SIF_PRO1").text()), nivel.get("DATUM").day(), round2(nivel.get("S_CIJ").num()),
                      round2(nivel.get("N_CIJ").num())});
    }
    int evid = nextLevellingNumber();
    std::vector<std::uint32_t> done;
    for (tb::Status s = niv1.goTop(); s.isOk() && !niv1.eof(); s = niv1.skip(1)) {
      if (niv1.isDeleted()) continue;
      const std::string code = trim(niv1.get("SIF_PRO1").text());
      const double oldP = round2(niv1.get("S_CIJ").num()), newP = round2(niv1.get("N_CIJ").num());
      if (oldP == newP) {
        done.push_back(niv1.recno());
        continue;
      }
      if (code.empty() || newP < 0 || !seekCard(cards, code)) {
        if (refused) refused->push_back(code);
        continue;
      }
      const DayNumber date = niv1.get("DATUM").day() ? niv1.get("DATUM").day() : today;
      if (present.insert({code, date, oldP, newP}).second) {
        if (!appendRow(nivel)) break;
        (void)nivel.replace("BR_EVID", Value::number(evid++));
        (void)nivel.replace("SIF_PRO1", Value::character(code));
        (void)nivel.replace("NAZIV1", niv1.get("NAZIV1"));
        (void)nivel.replace("DATUM", Value::date(date));
        (void)nivel.replace("KOLICINA", niv1.get("KOLICINA"));
        (void)nivel.replace("S_CIJ", Value::number(oldP));
        (void)nivel.replace("N_CIJ", Value::number(newP));
        (void)nivel.replace("POREZ", niv1.get("POREZ"));
        (void)nivel.replace("JED_MJ", cards.get("MJ_JED"));
        (void)nivel.replace("SKLAD", Value::character(w->name));
        (void)nivel.replace("STATUS", Value::character(" "));
        written("nivel");
      }
      done.push_back(niv1.recno());
    }
    (void)nivel.unlock();
    for (std::uint32_t n : done)
      if (niv1.goTo(n).isOk()) (void)niv1.remove();
    (void)niv1.pack();
    written("niv1");
  }

  // Step 4: every pending record of the warehouse is applied.
  std::vector<std::uint32_t> pending;
  (void)nivel.setOrder(1);
  for (tb::Status s = nivel.goTop(); s.isOk() && !nivel.eof(); s = nivel.skip(1))
    if (!nivel.isDeleted() && trim(nivel.get("SKLAD").text()) == w->name && trim(nivel.get("STATUS").text()) != "P")
      pending.push_back(nivel.recno());
  if (pending.empty()) return true;
  // The cards, the records and the journal are held for the few moments the
  // take-over writes them (no prompt waits meanwhile), which spares a lock
  // per row; every write below finds its lock already held.
  Locks held;
  if (!held.file(cards) || !held.file(nivel) || !held.file(journal)) return false;
  // Records already counted in a trade-book row by an interrupted run carry "T".
  double net = 0, vatTotal = 0;
  std::vector<std::pair<int, std::uint32_t>> uncovered;  // (BR_EVID, record)
  for (std::uint32_t n : pending) {
    if (!nivel.goTo(n).isOk()) return false;
    const int evid = int(nivel.get("BR_EVID").num());
    const bool covered = trim(nivel.get("STATUS").text()) == "T";
    if (!covered) uncovered.push_back({evid, n});
    const std::string code = trim(nivel.get("SIF_PRO1").text());
    const double oldP = round2(nivel.get("S_CIJ").num()), newP = round2(nivel.get("N_CIJ").num());
    const double vat = nivel.get("POREZ").num();
    double stock = 0;
    if (seekCard(cards, code)) {
      (void)wa.select(cards.number());
      if (!core::REC_LOCK(0)) return false;
      stock = cards.get("SKL_KOL").num();
      if (wholesale) {
        (void)cards.replace("VELE_CIJ", Value::number(newP));
        (void)cards.replace("MALO_CIJ", Value::number(round2(newP * (1 + vat / 100))));
      } else {
        (void)cards.replace("MALO_CIJ", Value::number(newP));
        (void)cards.replace("VELE_CIJ", Value::number(round2(newP / (1 + vat / 100))));
      }
      (void)cards.replace("DAT_CIJ", Value::date(today));
      written("card");
      if (oldP != newP) {
        // Journal rows an interrupted run wrote already are not written twice.
        bool haveOut = false, haveIn = false;
        (void)journal.setOrder(2);
        const std::string key = "NIV" + platform::numfmt::str(evid, 8);
        for (tb::Status s = journal.seek(Value::character(key)); s.isOk() && !journal.eof(); s = journal.skip(1)) {
          if (journal.get("DOK").text() != "NIV" || int(journal.get("BR_DOK").num()) != evid) break;
          if (journal.isDeleted() || trim(journal.get("SKLAD").text()) != w->name ||
              trim(journal.get("SIF_PRO1").text()) != code || journal.get("DATUM").day() != today)
            continue;
          (journal.get("ULAZ").num() < 0 ? haveOut : haveIn) = true;
        }
        const double purchase = cards.get("NAB_CIJ2").num();
        // The wholesale and retail twins of a price of the kind.
        const double oldVel = wholesale ? oldP : round2(oldP / (1 + vat / 100));
        const double oldMal = wholesale ? round2(oldP * (1 + vat / 100)) : oldP;
        const double newVel = cards.get("VELE_CIJ").num(), newMal = cards.get("MALO_CIJ").num();
        if (!haveOut) {
          if (!writeJournal(journal, {code, w->name, today, evid, -stock, oldP, purchase, oldVel, oldMal})) return false;
          written("journal out");
        }
        if (!haveIn) {
          if (!writeJournal(journal, {code, w->name, today, evid, stock, newP, purchase, newVel, newMal})) return false;
          written("journal in");
        }
      }
      if (retail && !covered) {
        const double d = newP - oldP;
        const double vatPart = d - d / (1 + vat / 100);
        net += round2((d - vatPart) * stock);
        vatTotal += round2(vatPart * stock);
      }
    }
    (void)nivel.goTo(n);
    (void)wa.select(nivel.number());
    if (!core::REC_LOCK(0)) return false;
    (void)nivel.replace("KOLICINA", Value::number(stock));
    written("kolicina");
  }

  // Step 5: one trade-book row for the retail warehouse; its BR_DOK names
  // the first record it counts, and the records it counts are marked "T"
  // from the last to the first, so a repeated run after a break finds the
  // row and never counts a record twice.
  std::sort(uncovered.begin(), uncovered.end());
  const double total = round2(net + vatTotal);
  if (retail && total != 0 && !uncovered.empty()) {
    tb::WorkArea& t = area("TRGOVAC");
    const std::string doc = "NIV " + std::to_string(uncovered.front().first);
    bool present = false;
    for (tb::Status s = t.seek(Value::date(today)); s.isOk() && !t.eof(); s = t.skip(1)) {
      if (t.get("DATUM").day() != today) break;
      if (!t.isDeleted() && trim(t.get("OPIS").text()) == kLevelText && trim(t.get("BR_DOK").text()) == doc &&
          trim(t.get("BR_PROD").text()) == w->pos)
        present = true;
    }
    if (!present) {
      (void)wa.select(t.number());
      if (!core::FIL_LOCK(0)) return false;
      const bool ok = writeTrade(t, nextTradeNumber(), today, w->pos, doc, total);
      (void)t.unlock();
      if (!ok) return false;
      written("trade");
    }
  }
  auto mark = [&](std::uint32_t n, const char* status) {
    (void)nivel.goTo(n);
    (void)wa.select(nivel.number());
    if (!core::REC_LOCK(0)) return false;
    (void)nivel.replace("STATUS", Value::character(status));
    written(status);
    return true;
  };
  for (auto it = uncovered.rbegin(); it != uncovered.rend(); ++it)
    if (!mark(it->second, "T")) return false;
  for (std::uint32_t n : pending) {
    if (!mark(n, "P")) return false;
  }
  return true;
}

}  // namespace zolt::warehouse
