// posting_steps.cpp - STATIST, TRGOVAC and card steps.
#include "zolt/warehouse/posting_steps.h"

#include <algorithm>
#include <set>

#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using platform::Value;

namespace {

std::string rightAligned(long n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

class TradeBookStep : public core::RowsStep {
 public:
  TradeBookStep(core::CompanyTable table, Matcher matches, Finder find, std::vector<core::RowFields> rows,
                bool numberEach)
      : RowsStep(std::move(table), std::move(matches), std::move(find), std::move(rows)), numberEach_(numberEach) {}
  void write(core::PostingJournal& j, const core::DocKey& key) override {
    tb::WorkArea& t = area();
    core::SelectGuard keep;
    (void)tb::workAreas().select(t.number());
    const std::string add = table_.name + "/add";
    if (!j.isDone(add)) {
      if (!core::FIL_LOCK()) throw core::StepStopped{table_.name};
      // The rows a cut-off run of this document appended go before the new
      // ones; on a first run every live row of the key (a write-only step's
      // earlier posting) keeps its number. A resumed run goes by the rows
      // found by key, not by its "begun" record: a power cut can keep the
      // row and lose the record. Rows of the key from before the cut-off
      // run's first write (an earlier document of the number) keep counting.
      const bool resumed = j.resumed();
      const std::optional<std::uint32_t> floor = resumed ? j.rowsBefore(t.table().path()) : std::nullopt;
      int rb = nextNumber(table_.alias(), "RB", [&](tb::WorkArea& a) {
        return resumed && (!floor || a.recno() > *floor) && matches_(a, key);
      });
      for (core::RowFields& r : rows_) {
        r.emplace_back("RB", Value::number(rb));
        if (numberEach_) ++rb;
      }
    }
    try {
      RowsStep::write(j, key);
    } catch (...) {
      (void)t.unlock();
      throw;
    }
    if (tb::WorkArea* a = core::areaOf(table_.alias())) (void)a->unlock();
  }

 private:
  bool numberEach_;
};

// The posting's trade rows of a key each get a reversing twin (see tradeTwinsStep).
class TradeTwinsStep : public core::PostingStep {
 public:
  TradeTwinsStep(core::DocKey posted, std::vector<std::string> descriptions, std::string numberField,
                 std::function<bool(tb::WorkArea&)> owns)
      : posted_(std::move(posted)), descriptions_(std::move(descriptions)), numberField_(std::move(numberField)),
        owns_(std::move(owns)) {}
  std::string table() const override { return tradeTable().name; }
  bool open() override { return opened_.ensure(tradeTable(), core::openWait()); }
  // A negated amount needs the sign's place in its field.
  core::AmountCheck checkAmounts() override {
    tb::WorkArea& t = *core::areaOf(tradeTable().alias());
    for (const core::RowFields& row : unreversed(t))
      if (core::AmountCheck c = core::tooLarge(t, twinOf(row))) return c;
    return std::nullopt;
  }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    tb::WorkArea& t = *core::areaOf(tradeTable().alias());
    const std::string op = tradeTable().name + "/twins";
    const bool resumed = j.isBegun(op) && !j.isDone(op);
    j.op(
        op,
        [&] {
          (void)t.table().recount();
          return std::to_string(t.table().recordCount());
        },
        [](const std::string&) { return false; },  // the pairing below finds what was written
        [&](const std::string& count) {
          core::SelectGuard keep;
          (void)tb::workAreas().select(t.number());
          if (resumed && !core::removeBlankAppends(t, std::uint32_t(std::stoul(count))))
            throw core::StepStopped{tradeTable().name};
          if (!core::FIL_LOCK()) throw core::StepStopped{tradeTable().name};
          struct Unlock {
            tb::WorkArea& t;
            ~Unlock() { (void)t.unlock(); }
          } unlock{t};
          for (const core::RowFields& row : unreversed(t)) {
            core::RowFields twin = twinOf(row);
            for (auto& [name, v] : twin)
              if (name == "RB") v = Value::number(nextTradeNumber());
            if (!t.appendBlank().isOk()) throw core::StepStopped{tradeTable().name};
            core::fillRow(t, twin);
            if (!t.writeBuffer().isOk()) throw core::StepStopped{tradeTable().name};
          }
          if (!t.commit().isOk()) throw core::StepStopped{tradeTable().name};
        });
  }

 private:
  static core::RowFields twinOf(core::RowFields row) {
    for (auto& [name, v] : row)
      if (name == "NAB_IZN" || name == "PROD_IZN") v = Value::number(-v.num());
    return row;
  }
  bool ofKey(tb::WorkArea& a) const {
    const core::DocKey& k = posted_;
    std::string number = core::trim(a.get(numberField_).text());
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - (number.empty() ? 0 : 1)));
    if (a.get("DATUM").day() != k.date || number != std::to_string(k.number)) return false;
    const std::string opis = core::trim(a.get("OPIS").text());
    return std::find(descriptions_.begin(), descriptions_.end(), opis) != descriptions_.end() && (!owns_ || owns_(a));
  }
  // The key's rows, in record order, that no later row reverses.
  std::vector<core::RowFields> unreversed(tb::WorkArea& t) const {
    struct Open {
      std::int64_t in, out;
      core::RowFields row;
    };
    std::vector<Open> open;
    (void)t.table().recount();
    for (std::uint32_t n = 1; n <= t.table().recordCount(); ++n) {
      if (!t.goTo(n).isOk() || t.isDeleted() || !ofKey(t)) continue;
      const std::int64_t in = money::cents(t.get("NAB_IZN").num()), out = money::cents(t.get("PROD_IZN").num());
      const auto twin = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.in == -in && o.out == -out; });
      if (twin != open.end()) {
        open.erase(twin);
        continue;
      }
      core::RowFields row;
      for (const tb::FieldDef& f : t.table().fields()) row.emplace_back(f.name, t.get(f.name));
      open.push_back({in, out, std::move(row)});
    }
    std::vector<core::RowFields> rows;
    for (Open& o : open) rows.push_back(std::move(o.row));
    return rows;
  }

  core::DocKey posted_;
  std::vector<std::string> descriptions_;
  std::string numberField_;
  std::function<bool(tb::WorkArea&)> owns_;
  core::OpenedHere opened_;
};

}  // namespace

core::CompanyTable cardTable(const Warehouse& w) {
  core::CompanyTable t{w.table(), {}};
  for (const IndexFile& ix : stockCardIndexes(w.number)) t.indexes.push_back(ix.file);
  return t;
}

const core::CompanyTable& journalTable() {
  static const core::CompanyTable s{"STATIST", {"statist", "statist2"}};
  return s;
}

const core::CompanyTable& tradeTable() {
  static const core::CompanyTable s{"TRGOVAC", {"trgovac"}};
  return s;
}

std::unique_ptr<core::RowsStep> journalStep(std::vector<core::RowFields> rows, bool byDate) {
  // Numbers start again each year: a key with a date takes only its year's rows.
  auto matches = [byDate](tb::WorkArea& a, const core::DocKey& k) {
    if (core::trim(a.get("DOK").text()) != k.kind || long(a.get("BR_DOK").num()) != k.number) return false;
    if (k.date == 0) return true;
    const platform::DayNumber d = a.get("DATUM").day();
    return byDate ? d == k.date : core::DocKey{k.kind, k.number, d}.year() == k.year();
  };
  auto find = [matches](tb::WorkArea& a, const core::DocKey& k, std::vector<std::uint32_t>& found) {
    // The second index orders by DOK and BR_DOK.
    (void)a.setOrder(2);
    std::string kind = k.kind;
    kind.resize(3, ' ');
    for (tb::Status s = a.seek(Value::character(kind + rightAligned(k.number, 8))); s.isOk() && !a.eof();
         s = a.skip(1)) {
      if (core::trim(a.get("DOK").text()) != k.kind || long(a.get("BR_DOK").num()) != k.number) break;
      if (!a.isDeleted() && matches(a, k)) found.push_back(a.recno());
    }
  };
  return std::make_unique<core::RowsStep>(journalTable(), matches, find, std::move(rows));
}

namespace {

// A document's trade-book rows: by date, number and the beginning of OPIS.
std::pair<core::RowsStep::Matcher, core::RowsStep::Finder> tradeRowsOf(std::vector<std::string> descriptions,
                                                                       std::string numberField) {
  auto matches = [descriptions, numberField](tb::WorkArea& a, const core::DocKey& k) {
    // A number written with leading zeros ("00001", a transfer's) is the same number.
    std::string number = core::trim(a.get(numberField).text());
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - (number.empty() ? 0 : 1)));
    if (a.get("DATUM").day() != k.date || number != std::to_string(k.number)) return false;
    const std::string opis = core::trim(a.get("OPIS").text());
    for (const std::string& d : descriptions)
      if (opis.rfind(d, 0) == 0) return true;
    return false;
  };
  auto find = [matches](tb::WorkArea& a, const core::DocKey& k, std::vector<std::uint32_t>& found) {
    (void)a.setOrder(1);
    for (tb::Status s = a.seek(Value::date(k.date)); s.isOk() && !a.eof(); s = a.skip(1)) {
      if (a.get("DATUM").day() != k.date) break;
      if (!a.isDeleted() && matches(a, k)) found.push_back(a.recno());
    }
  };
  return {matches, find};
}

}  // namespace

std::unique_ptr<core::RowsStep> tradeBookStep(std::vector<core::RowFields> rows, std::vector<std::string> descriptions,
                                              std::string numberField, bool numberEach) {
  auto [matches, find] = tradeRowsOf(std::move(descriptions), std::move(numberField));
  return std::make_unique<TradeBookStep>(tradeTable(), matches, find, std::move(rows), numberEach);
}

std::unique_ptr<core::PostingStep> tradeTwinsStep(core::DocKey posted, std::vector<std::string> descriptions,
                                                  std::string numberField, std::function<bool(tb::WorkArea&)> owns) {
  return std::make_unique<TradeTwinsStep>(std::move(posted), std::move(descriptions), std::move(numberField),
                                          std::move(owns));
}

std::unique_ptr<core::RowsStep> tradeRowsBackStep(std::vector<core::RowFields> rows,
                                                  std::vector<std::string> descriptions, std::string numberField) {
  auto [matches, find] = tradeRowsOf(std::move(descriptions), std::move(numberField));
  auto step = std::make_unique<core::RowsStep>(tradeTable(), matches, find, std::move(rows));
  step->setWriteOnly();
  return step;
}

void appendTradeRows(core::PostingJournal& j, const std::string& key, platform::DayNumber date, const std::string& shop,
                     const std::vector<TradeRow>& rows, bool sameNumber, std::optional<std::uint32_t> floor) {
  tb::WorkArea* area = core::areaOf(tradeTable().alias());
  if (!area) throw core::StepStopped{tradeTable().name};
  tb::WorkArea& t = *area;
  // A resumed run first takes away a row its cut-off append left blank.
  // With the run's floor it goes by the rows found, whatever the journal
  // kept of the write's beginning.
  const bool resumed = !j.isDone(key) && (floor ? j.resumed() : j.isBegun(key));
  j.op(
      key,
      [&] {
        (void)t.table().recount();
        return std::to_string(t.table().recordCount());
      },
      [](const std::string&) { return false; },  // each row is looked for below
      [&](const std::string& i) {
        const std::uint32_t after = floor ? *floor : std::uint32_t(std::stoul(i));
        core::SelectGuard keep;
        (void)tb::workAreas().select(t.number());
        if (resumed && !core::removeBlankAppends(t, after)) throw core::StepStopped{tradeTable().name};
        if (!core::FIL_LOCK()) throw core::StepStopped{tradeTable().name};
        (void)t.table().recount();
        // The rows already there, each taken once: a power cut keeps any of
        // the write's rows, so their number is read before any is appended.
        std::vector<bool> there(rows.size(), false);
        int rb = 0;
        if (resumed || !floor) {
          std::set<std::uint32_t> taken;
          for (std::size_t k = 0; k < rows.size(); ++k) {
            const TradeRow& r = rows[k];
            for (std::uint32_t n = after + 1; n <= t.table().recordCount() && !there[k]; ++n) {
              if (taken.count(n) || !t.goTo(n).isOk() || t.isDeleted()) continue;
              if (core::trim(t.get("OPIS").text()) != r.description || t.get("DATUM").day() != date ||
                  core::trim(t.get("BR_PROD").text()) != shop || core::trim(t.get("BR_DOK").text()) != r.document ||
                  (floor && money::cents(t.get(r.field).num()) != money::cents(r.amount)))
                continue;
              if (r.numbered && rb == 0) rb = int(t.get("RB").num());
              taken.insert(n);
              there[k] = true;
            }
          }
        }
        for (std::size_t k = 0; k < rows.size(); ++k) {
          const TradeRow& r = rows[k];
          if (there[k]) continue;
          if (r.numbered && (!sameNumber || rb == 0)) rb = nextTradeNumber();
          bool ok = t.appendBlank().isOk();
          if (ok && r.numbered) ok = t.replace("RB", Value::number(rb)).isOk();
          ok = ok && t.replace("DATUM", Value::date(date)).isOk() &&
               t.replace("OPIS", Value::character(r.description)).isOk() &&
               t.replace(r.field, Value::number(r.amount)).isOk() &&
               t.replace("BR_PROD", Value::character(shop)).isOk() &&
               (r.document.empty() || t.replace("BR_DOK", Value::character(r.document)).isOk()) &&
               t.writeBuffer().isOk();
          if (!ok) {
            (void)t.unlock();
            throw core::StepStopped{tradeTable().name};
          }
        }
        (void)t.unlock();
      });
}

void addToDayRow(core::PostingJournal& j, const std::string& key, platform::DayNumber date, const std::string& shop,
                 const std::string& description, double amount, std::optional<std::uint32_t> floor) {
  if (j.isDone(key)) return;
  tb::WorkArea* area = core::areaOf(tradeTable().alias());
  if (!area) throw core::StepStopped{tradeTable().name};
  tb::WorkArea& t = *area;
  core::SelectGuard keep;
  (void)tb::workAreas().select(t.number());
  if (!core::FIL_LOCK()) throw core::StepStopped{tradeTable().name};
  struct Unlock {
    tb::WorkArea& t;
    ~Unlock() { (void)t.unlock(); }
  } unlock{t};
  const auto ours = [&](tb::WorkArea& a) {
    return a.get("DATUM").day() == date && core::trim(a.get("OPIS").text()) == description &&
           core::trim(a.get("BR_PROD").text()) == shop;
  };
  // The first such row: among the day's rows by the date index, so that the
  // look-up does not grow with the year the book holds.
  const auto find = [&] {
    (void)t.table().recount();
    if (t.indexCount() == 0 || core::upper(core::trim(t.index(0).keyInfo().expression)) != "DATUM" || t.hasFilter()) {
      for (std::uint32_t n = 1; n <= t.table().recordCount(); ++n)
        if (t.goTo(n).isOk() && !t.isDeleted() && ours(t)) return n;
      return std::uint32_t(0);
    }
    std::uint32_t first = 0;
    (void)t.setOrder(1);
    for (tb::Status s = t.seek(Value::date(date)); s.isOk() && !t.eof() && t.get("DATUM").day() == date; s = t.skip(1))
      if (!t.isDeleted() && ours(t) && (first == 0 || t.recno() < first)) first = t.recno();
    return first;
  };
  // The day's row first, empty (whichever station appends it, every one
  // then adds to it); the addition gives it the next number, except to the
  // row this run appended, which got its number then.
  const std::string append = key + "/new";
  std::uint32_t row = find();
  // Appended by this run: by this call, or (with the run's floor) a row
  // after it that nothing was added to yet, whatever the journal kept of
  // the append's beginning (another station appends and adds under one lock).
  bool numbered = floor ? j.isDone(append) : j.isBegun(append);
  if (floor && row && !numbered && j.resumed() && row > *floor && t.goTo(row).isOk())
    numbered = money::cents(t.get("PROD_IZN").num()) == 0;
  if (!row) {
    const int rb = nextTradeNumber();
    numbered = true;
    j.appendOp(append, t, ours, [&] {
      (void)tb::workAreas().select(t.number());
      if (!t.appendBlank().isOk()) throw core::StepStopped{tradeTable().name};
      (void)t.replace("RB", Value::number(rb));
      (void)t.replace("DATUM", Value::date(date));
      (void)t.replace("OPIS", Value::character(description));
      (void)t.replace("BR_PROD", Value::character(shop));
      if (!t.writeBuffer().isOk()) throw core::StepStopped{tradeTable().name};
    });
    row = find();
    if (!row) throw core::StepStopped{tradeTable().name};
  }
  const int rb = numbered ? 0 : nextTradeNumber();
  (void)tb::workAreas().select(t.number());
  (void)t.goTo(row);
  if (!core::applyTotal(&j, key, t, "PROD_IZN", amount, [&](tb::WorkArea& a) {
        if (!numbered) (void)a.replace("RB", Value::number(rb));
      }))
    throw core::StepStopped{tradeTable().name};
}

StockMove moveStock(std::string_view warehouseName, std::string_view code, double change, core::PostingJournal* journal,
                    const std::string& key, const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  const std::optional<Warehouse> w = findWarehouse(core::trim(warehouseName));
  if (!w) return StockMove::NoWarehouse;
  const core::CompanyTable cards = cardTable(*w);
  if (!core::ensureOpen(cards, false, core::openWait())) return StockMove::NotOpen;
  return moveStockOn(*core::areaOf(cards.alias()), code, change, journal, key, alsoUnderLock);
}

namespace {

StockMove moveOn(tb::WorkArea& c, std::string_view code, std::string_view field, double change,
                 core::PostingJournal* journal, const std::string& key,
                 const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  core::SelectGuard keep;
  (void)tb::workAreas().select(c.number());
  const int order = c.order();
  const bool found = seekCode(c, core::trim(code));
  (void)c.setOrder(order);
  if (!found) return StockMove::NoCard;
  const auto tooLarge = [&] {
    return core::tooLarge(c, field, money::round(c.get(field).num() + change, 2)).has_value();
  };
  // Without a journal (a line typed), a change the card cannot hold is
  // refused as such: the table layer refuses the figure and nothing of the
  // card is written. A run's callers check its figures before their first
  // write; for them a refused write stops the run as a lock given up does.
  // The lock reads the card again: a change made meanwhile elsewhere is kept.
  if (!core::applyTotal(journal, key, c, field, change, alsoUnderLock))
    return !journal && tooLarge() ? StockMove::TooLarge : StockMove::GivenUp;
  (void)c.writeOut();
  return StockMove::Done;
}

}  // namespace

core::AmountCheck quantityTooLarge(tb::WorkArea& c, std::string_view code, double change, std::string_view field) {
  if (!seekCode(c, core::trim(code)) || c.isDeleted()) return std::nullopt;
  return core::tooLarge(c, field, money::round(c.get(field).num() + change, 2));
}

std::string cardTooLargeMessage(std::string_view code, const core::TooLarge& t) {
  return core::quantityTooLargeMessage("na kartici " + core::trim(code), t);
}

StockMove moveStockOn(tb::WorkArea& c, std::string_view code, double change, core::PostingJournal* journal,
                      const std::string& key, const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  return moveOn(c, code, "SKL_KOL", change, journal, key, alsoUnderLock);
}

StockMove moveQuantity(std::string_view warehouseName, std::string_view code, std::string_view field, double change,
                       core::PostingJournal* journal, const std::string& key) {
  const std::optional<Warehouse> w = findWarehouse(core::trim(warehouseName));
  if (!w) return StockMove::NoWarehouse;
  const core::CompanyTable cards = cardTable(*w);
  if (!core::ensureOpen(cards, false, core::openWait())) return StockMove::NotOpen;
  return moveOn(*core::areaOf(cards.alias()), code, field, change, journal, key, {});
}

namespace {

class StockStep : public core::PostingStep {
 public:
  StockStep(std::string warehouse, std::string code, double change)
      : warehouse_(std::move(warehouse)), code_(std::move(code)), change_(change) {}
  std::string table() const override { return warehouse_; }
  bool open() override { return true; }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    if (moveStock(warehouse_, code_, change_, &j, "SKL_KOL/" + code_) != StockMove::Done)
      throw core::StepStopped{warehouse_};
  }

 private:
  std::string warehouse_, code_;
  double change_;
};

}  // namespace

std::unique_ptr<core::PostingStep> stockStep(std::string warehouse, std::string code, double change) {
  return std::make_unique<StockStep>(std::move(warehouse), std::move(code), change);
}

}  // namespace zolt::warehouse
