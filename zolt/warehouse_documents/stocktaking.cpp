// stocktaking.cpp - the count table, the count writes and the take-over of
// the counts as the posting of the kind "INV".
#include "zolt/warehouse_documents/stocktaking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "zolt/core/net.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/kit/posting.h"
#include "zolt/kit/take_over_run.h"
#include "zolt/warehouse/card_intake.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/rules.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using core::t852;
using core::trim;
using platform::Value;

namespace {

constexpr const char* kCounts = "INVENT";

const documents::DocumentKind& stocktakingKind() { return *documents::findKind("INV"); }

// Closes what it opened when the scope ends.
struct Closing {
  std::vector<std::string> aliases;
  ~Closing() {
    for (const std::string& a : aliases) core::closeTable(a);
  }
};

// `s` cut at every `sep`, empty parts kept.
std::vector<std::string> splitAt(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Opens `t` (exclusively when asked) unless it is open already; remembered for closing.
bool openFor(Closing& c, const core::CompanyTable& t, bool exclusive) {
  if (tb::WorkArea* a = core::areaOf(t.alias())) {
    if (!exclusive || !a->table().shared()) return true;
    core::closeTable(t.alias());
  }
  if (!core::ensureOpen(t, exclusive, core::openWait())) return false;
  c.aliases.push_back(t.alias());
  return true;
}

}  // namespace

const core::CompanyTable& stocktakingTable() {
  static const core::CompanyTable t{"INVENTUR", {"inv_sif", "inv_naz"}};
  return t;
}

core::CompanyTable countTable() {
  return {kCounts, {"INV_POM"}, companyRule(CompanyRule::SharedCount) ? "DBFVAR" : "DBF2VAR"};
}

bool openCountTable(bool exclusive, double wait) {
  const core::CompanyTable t = countTable();
  const bool shared = t.folder == "DBFVAR";
  if (tb::WorkArea* a = core::areaOf(t.alias())) {
    if (!a->table().shared() || (shared && !exclusive)) return true;
    core::closeTable(t.alias());
  }
  // A new station (or a company just switched to one shared table) has none yet.
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(kCounts);
  if (!def) return false;
  const std::string win = core::joinWin(core::varText(t.folder), kCounts);
  const std::filesystem::path dbf = platform::os::mapPathForCreate(win + ".dbf");
  if (!std::filesystem::exists(core::tableFile(win))) {
    const tb::Status s = core::tabledefs::create(*def, dbf);
    if (!s.isOk() && s.code() != tb::Code::Exists) return false;
  } else {
    // The shared table's index is built once, when it is missing.
    bool missing = false;
    for (const std::filesystem::path& p : core::tabledefs::indexPaths(*def, dbf))
      missing = missing || !std::filesystem::exists(p);
    if (missing && !core::tabledefs::createMissingIndexes(*def, dbf).isOk()) return false;
  }
  return core::ensureOpen(t, exclusive || !shared, wait);
}

CountValues countValues(const Warehouse& w, tb::WorkArea& card) {
  CountValues v;
  v.price = card.get(w.kind == 'V' ? "VELE_CIJ" : w.kind == 'M' ? "MALO_CIJ" : "NAB_CIJ2").num();
  // A deposit only where the card rule gives one: group "AMB" in a shop,
  // never the number some other card's KONTO (an account) holds.
  const std::string konto = trim(card.get("KONTO").text());
  if (w.kind == 'M' && trim(card.get("GR_PR").text()) == "AMB" && !konto.empty()) v.deposit = textValue(konto);
  v.vat = card.get("POREZ").num();
  return v;
}

std::vector<CountRow> readCounts(tb::WorkArea& counts) {
  std::vector<CountRow> out;
  std::unordered_map<std::string, std::size_t> at;
  for (std::uint32_t n = 1; n <= counts.recordCount(); ++n) {
    if (!counts.goTo(n).isOk() || counts.isDeleted()) continue;
    CountRow r{trim(counts.get("SIF_PRO1").text()), trim(counts.get("NAZIV1").text()), counts.get("S_KOLIC").num(),
               counts.get("N_KOLIC").num(), counts.get("CIJENA").num(), counts.get("AMBALAZA").num(),
               counts.get("POREZ").num()};
    if (r.code.empty()) continue;
    // A code typed twice in the browse is one product: its counts add up, its stock counts once.
    if (const auto [it, added] = at.try_emplace(r.code, out.size()); !added) {
      out[it->second].count = money::round2(out[it->second].count + r.count);
      continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// A count row's values from its card: code, name, stock, price, deposit, VAT.
core::RowFields countRowOf(const Warehouse& w, tb::WorkArea& card) {
  const CountValues v = countValues(w, card);
  return {{"SIF_PRO1", card.get("SIF_PRO1")},       {"NAZIV1", card.get("NAZIV1")},
          {"S_KOLIC", card.get("SKL_KOL")},         {"CIJENA", Value::number(v.price)},
          {"AMBALAZA", Value::number(v.deposit)},   {"POREZ", Value::number(v.vat)}};
}

bool fillCountRow(tb::WorkArea& counts, const Warehouse& w, tb::WorkArea& card) {
  return core::putRow(counts, countRowOf(w, card));
}

}  // namespace

bool startCount(const Warehouse& w, bool zeroCounts, bool byName) {
  AreaGuard keep;
  Closing closing;
  if (!openCountTable(true, core::openWait()) || !openFor(closing, cardTable(w), false)) return false;
  tb::WorkArea& counts = *core::areaOf(kCounts);
  tb::WorkArea& cards = *core::areaOf(cardTable(w).alias());
  if (!counts.zap().isOk()) return false;
  const int order = cards.order();
  (void)cards.setOrder(byName ? 2 : 1);
  for (tb::Status s = cards.goTop(); s.isOk() && !cards.eof(); s = cards.skip()) {
    if (cards.isDeleted() || !cards.get("SELECT2").flag()) continue;
    if (!counts.appendBlank().isOk()) return false;
    // Card values into fields of the same width: a refusal is a damaged card.
    if (!fillCountRow(counts, w, cards) ||
        !counts.replace("N_KOLIC", Value::number(zeroCounts ? 0 : cards.get("SKL_KOL").num())).isOk())
      return false;
  }
  (void)cards.setOrder(order);
  const bool ok = counts.commit().isOk();
  // The forms open it again as they need it (a shared table is held alone only while it is emptied).
  core::closeTable(kCounts);
  return ok;
}

std::optional<double> recordCount(tb::WorkArea& counts, const Warehouse& w, tb::WorkArea& cards, double quantity,
                                  bool add, std::string* refused) {
  core::SelectGuard keep;
  (void)tb::workAreas().select(counts.number());
  // Under the file lock, so two stations counting one product never make two rows of it.
  if (!core::FIL_LOCK()) return std::nullopt;
  struct Unlock {
    tb::WorkArea& a;
    ~Unlock() { (void)a.unlock(); }
  } unlock{counts};
  const auto refuse = [&](std::string m) -> std::optional<double> {
    if (refused) *refused = std::move(m);
    return std::nullopt;
  };
  const std::string code = trim(cards.get("SIF_PRO1").text());
  const bool rowThere = seekCode(counts, code);
  const double before = rowThere ? counts.get("N_KOLIC").num() : 0;
  const double after = money::round2(add ? before + quantity : quantity);
  // Every value against its field before the row is touched.
  core::RowFields row = countRowOf(w, cards);
  row.emplace_back("N_KOLIC", Value::number(after));
  if (const core::AmountCheck c = core::tooLarge(counts, row))
    return refuse(c->field == "N_KOLIC" ? core::quantityTooLargeMessage("", *c)
                                        : t852("Vrijednost za ") + c->field + t852(" je prevelika !"));
  if (!rowThere && !counts.appendBlank().isOk()) return refuse(t852("Brojanje se ne može upisati !"));
  if (!core::putRow(counts, row) || !counts.commit().isOk()) return refuse(t852("Brojanje se ne može upisati !"));
  return after;
}

// ---------------------------------------------------------------- take-over

namespace {

class TakeOver : public documents::TakeOverRun {
 public:
  explicit TakeOver(Warehouse w) : w_(std::move(w)), kind_(stocktakingKind()) {}

  TakeOverResult run() {
    TakeOverResult r;
    journal_ = documents::journalName(kind_, w_.number);
    resume_ = core::PostingJournal::leftBehind("DBFVAR", journal_);
    const std::optional<core::PostingOutcome> posted = carryOut();
    if (!posted) {
      r.missing = missingTable_;
      r.outcome.failedTable = missingTable_.empty() ? w_.table() : missingTable_;
      r.outcome.written = resume_;  // a cut-off run stays to be finished
      return r;
    }
    r.rows = int(rows_.size());
    r.differences = differences_;
    r.outcome = *posted;
    return r;
  }

 private:
  std::string journal_;
  bool resume_ = false;
  std::string missingTable_;  // a table that could not be had
  int differences_ = 0;

  // Every table the take-over writes is had before the first write; the
  // cards as they are; on a resume, what the cut-off run kept in its
  // journal: the codes that had no card when it began, and its counts with
  // the count table they came from (so any station finishes it whole and
  // empties that table, not its own).
  bool read() override {
    if (resume_) readJournal();
    if (!openCounts()) missingTable_ = kCounts;
    else if (!openFor(closing_, stocktakingTable(), true)) missingTable_ = stocktakingTable().name;
    else if (!openFor(closing_, cardTable(w_), false)) missingTable_ = w_.table();
    else if (!openFor(closing_, journalTable(), false)) missingTable_ = journalTable().name;
    else if (w_.kind == 'M' && !openFor(closing_, tradeTable(), false)) missingTable_ = tradeTable().name;
    if (!missingTable_.empty()) return refuse(missingTable_);
    closing_.aliases.push_back(kCounts);
    readCards();
    return true;
  }

  // The stock each count replaces (not on a resume: the run keeps what it
  // began with), then the counts (a resume's from its journal).
  bool compute() override {
    if (kept_) {
      rows_ = *kept_;
      return true;
    }
    tb::WorkArea* counts = core::areaOf(kCounts);
    if (!counts) return true;  // the other station's count table is gone: nothing to empty
    if (!resume_ && !takeStock(*counts)) return refuse(w_.table());
    rows_ = readCounts(*counts);
    return true;
  }

  // The journal's first record: the key, then the codes without a card,
  // the count table's folder and the counts (fields apart by kField).
  static constexpr char kField = '\x1f';
  static constexpr const char* kCountsFrom = "COUNTS";

  void readJournal() {
    for (const std::vector<std::string>& rec : core::PostingJournal::peek("DBFVAR", journal_)) {
      if (rec.size() < 4 || rec[0] != "KEY") continue;
      for (auto it = rec.begin() + 4; it != rec.end(); ++it) {
        const std::vector<std::string> f = splitAt(*it, kField);
        if (f.size() == 1) missing_.insert(*it);
        else if (f.size() == 2 && f[0] == kCountsFrom) countsFrom_ = f[1];
        else if (f.size() == 7) {
          if (!kept_) kept_.emplace();
          kept_->push_back({f[0], f[1], std::strtod(f[2].c_str(), nullptr), std::strtod(f[3].c_str(), nullptr),
                            std::strtod(f[4].c_str(), nullptr), std::strtod(f[5].c_str(), nullptr),
                            std::strtod(f[6].c_str(), nullptr)});
        }
      }
      break;
    }
    // A run that counted nothing still names its table.
    if (countsFrom_ && !kept_) kept_.emplace();
  }

  std::vector<std::string> journalContext() const {
    std::vector<std::string> out(missing_.begin(), missing_.end());
    out.push_back(std::string(kCountsFrom) + kField + core::varText(countTable().folder));
    const auto n = [](double v) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return std::string(buf);
    };
    for (const CountRow& c : rows_)
      out.push_back(c.code + kField + c.name + kField + n(c.stock) + kField + n(c.count) + kField + n(c.price) +
                    kField + n(c.deposit) + kField + n(c.vat));
    return out;
  }

  // The count table the take-over empties: the station's own (or the
  // company's shared one), or on a resume the one the cut-off run read,
  // another station's own where that station began it (when that station's
  // table is gone, there is nothing left to empty).
  bool openCounts() {
    const core::CompanyTable own = countTable();
    if (!countsFrom_ || *countsFrom_ == core::varText(own.folder)) return openCountTable(true, core::openWait());
    const std::optional<core::CompanyTable> other = core::stationsOwnTable(own, *countsFrom_, kOtherCounts);
    return !other || core::ensureOpen(*other, true, core::openWait());
  }
  static constexpr const char* kOtherCounts = "INVDBFVAR";

  std::unique_ptr<core::PostingStep> cardStep() override { return std::make_unique<CardsStep>(*this); }

  documents::Document document(core::PostingStep& cards) override {
    documents::Document d = differences();
    if (!resume_) d.context = journalContext();
    differences_ = int(d.lines.size());
    d.firstSteps = {&cards};
    d.ownSteps = {keep(std::make_unique<core::InPlaceStep>(stocktakingTable().name, "INV", [] { return true; },
                                                           [this] { writeArchive(); }))};
    d.lastSteps = {keep(std::make_unique<EmptyCountsStep>())};
    return d;
  }

  // The stock each count replaces: the card's as it is now (a sale on
  // another station since the counting is in it), 0 for a card to be made.
  bool takeStock(tb::WorkArea& counts) {
    for (std::uint32_t n = 1; n <= counts.recordCount(); ++n) {
      if (!counts.goTo(n).isOk() || counts.isDeleted()) continue;
      const std::string code = trim(counts.get("SIF_PRO1").text());
      if (code.empty()) continue;
      const auto card = cards_.find(code);
      if (card == cards_.end()) missing_.insert(code);
      (void)counts.replace("S_KOLIC", Value::number(card == cards_.end() ? 0 : card->second.stock));
    }
    return counts.commit().isOk();
  }

  // The live cards' figures in one pass, cheaper than a seek per count.
  void readCards() {
    tb::WorkArea& cards = *core::areaOf(cardTable(w_).alias());
    const int order = cards.order();
    (void)cards.setOrder(0);
    for (std::uint32_t n = 1; n <= cards.recordCount(); ++n) {
      if (!cards.goTo(n).isOk() || cards.isDeleted()) continue;
      const std::string code = trim(cards.get("SIF_PRO1").text());
      if (!code.empty())
        cards_.try_emplace(code, CardFigures{cards.get("SKL_KOL").num(), cards.get("NAB_CIJ2").num(),
                                             cards.get("VELE_CIJ").num()});
    }
    (void)cards.setOrder(order);
  }

  // The document of the differences: a journal movement each, a shop's trade row.
  documents::Document differences() {
    documents::Document d;
    d.kind = &kind_;
    d.number = w_.number;
    d.date = platform::dates::today();
    d.replacesEarlier = false;
    d.warehouseKind = w_.kind;
    money::Cents net = 0, vat = 0;
    for (const CountRow& c : rows_) {
      const double diff = money::round2(c.count - c.stock);
      if (diff == 0) continue;
      // A card the take-over makes remembers no prices.
      const auto card = missing_.count(c.code) ? cards_.end() : cards_.find(c.code);
      const bool found = card != cards_.end();
      documents::Document::Movement m{c.code, w_.name, diff, {}};
      m.fields = {{"STANJE", Value::number(c.count)},
                  {"CIJENA", Value::number(c.price)},
                  {"MAL_CIJ", Value::number(c.price)},
                  {"NAB_CIJ", Value::number(found ? card->second.purchase : 0)},
                  {"VEL_CIJ", Value::number(found ? card->second.wholesale : 0)},
                  {"AMBALAZA", Value::number(c.deposit)}};
      d.lines.push_back(std::move(m));
      // The value of the difference with its deposit, split into VAT and the rest.
      const double gross = c.price + c.deposit;
      const double vatPart = gross - gross / (1 + c.vat / 100);
      net += money::cents(money::round2((gross - vatPart) * diff));
      vat += money::cents(money::round2(vatPart * diff));
    }
    const double total = money::toNumber(net + vat);
    if (w_.kind == 'M' && total != 0)
      d.tradeRows.push_back({{"DATUM", Value::date(d.date)},
                             {"OPIS", Value::character(t852(kind_.tradeDescription))},
                             {"BR_DOK", Value::character(std::to_string(d.number))},
                             {"NAB_IZN", Value::number(total)},
                             {"BR_PROD", Value::character(w_.pos)}});
    return d;
  }

  // A counted product without a card gets one (its stock comes with the
  // stock step), each found again on a resume; then every counted
  // card carries the day of the count.
  class CardsStep : public core::PostingStep {
   public:
    explicit CardsStep(TakeOver& t) : t_(t) {}
    std::string table() const override { return t_.w_.table(); }
    bool open() override { return core::areaOf(cardTable(t_.w_).alias()) != nullptr; }
    void remove(core::PostingJournal&, const core::DocKey&) override {}
    void write(core::PostingJournal& j, const core::DocKey&) override {
      tb::WorkArea& cards = *core::areaOf(cardTable(t_.w_).alias());
      core::SelectGuard keep;
      (void)tb::workAreas().select(cards.number());
      for (const CountRow& c : t_.rows_) {
        if (!t_.missing_.count(c.code)) continue;
        makeCard(j, cards, "CARD/" + c.code, c.code, t_.w_.table(), [&](tb::WorkArea& a) {
          (void)a.replace("NAZIV1", Value::character(c.name));
          (void)a.replace("VELE_CIJ", Value::number(c.price / (1 + c.vat / 100)));
          (void)a.replace("MALO_CIJ", Value::number(c.price));
          (void)a.replace("POREZ", Value::number(c.vat));
        });
      }
      j.op(
          "DAT_INV", [] { return std::string(); }, [](const std::string&) { return false; },
          [&](const std::string&) {
            // One short file lock and one flush for the whole count, not one per card.
            if (!core::FIL_LOCK()) throw core::StepStopped{t_.w_.table()};
            const Value today = Value::date(platform::dates::today());
            for (const CountRow& c : t_.rows_)
              if (seekCode(cards, c.code) && !cards.isDeleted()) (void)cards.replace("DAT_INV", today);
            const bool written = cards.commit().isOk();
            (void)cards.unlock();
            if (!written) throw core::StepStopped{t_.w_.table()};
          });
    }

   private:
    TakeOver& t_;
  };

  // The counts emptied, the run's last write. A resumed run reads its rows
  // from the counts, so what it wrote before is on the disk first, its done
  // marks confirmed: a run cut off while the counts go finishes from those
  // marks and does not write its differences again from emptied counts.
  class EmptyCountsStep : public core::PostingStep {
   public:
    std::string table() const override { return kCounts; }
    bool open() override { return true; }
    void remove(core::PostingJournal&, const core::DocKey&) override {}
    void write(core::PostingJournal& j, const core::DocKey&) override {
      const std::string key = std::string(kCounts) + "/INV";
      if (j.isDone(key)) return;
      j.flush();
      j.op(
          key, [] { return std::string(); }, [](const std::string&) { return false; },
          [](const std::string&) {
            tb::WorkArea* counts = core::areaOf(kCounts);
            if (counts && !counts->zap().isOk()) throw core::StepStopped{kCounts};
          });
    }
  };

  // The archive keeps one row per code: overwritten, or appended.
  void writeArchive() {
    tb::WorkArea& a = *core::areaOf(stocktakingTable().alias());
    for (const CountRow& c : rows_) {
      if (!seekCode(a, c.code) || a.isDeleted())
        if (!a.appendBlank().isOk()) throw core::StepStopped{stocktakingTable().name};
      (void)a.replace("SIF_PRO1", Value::character(c.code));
      (void)a.replace("NAZIV1", Value::character(c.name));
      (void)a.replace("S_KOLIC", Value::number(c.stock));
      (void)a.replace("N_KOLIC", Value::number(c.count));
      (void)a.replace("CIJENA", Value::number(c.price));
      (void)a.replace("SKLAD", Value::character(w_.table()));
      (void)a.replace("POREZ", Value::number(c.vat));
      (void)a.replace("AMBALAZA", Value::number(c.deposit));
    }
    if (!a.commit().isOk()) throw core::StepStopped{stocktakingTable().name};
  }

  Warehouse w_;
  const documents::DocumentKind& kind_;
  std::vector<CountRow> rows_;
  std::set<std::string> missing_;  // codes without a card when the take-over began
  std::optional<std::vector<CountRow>> kept_;  // a resume's counts, as its journal kept them
  std::optional<std::string> countsFrom_;       // the folder of the count table they came from
  struct CardFigures {
    double stock, purchase, wholesale;
  };
  std::unordered_map<std::string, CardFigures> cards_;
  Closing closing_;
};

}  // namespace

TakeOverResult takeOverCounts() {
  core::RunOpens waiting;  // every table of the take-over waited for as a lock is
  AreaGuard keep;
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) {
    TakeOverResult r;
    r.missing = "SKL_ID";
    r.outcome.failedTable = r.missing;
    return r;
  }
  return TakeOver(*w).run();
}

bool finishCutOffTakeOver() {
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w || !core::PostingJournal::leftBehind("DBFVAR", documents::journalName(stocktakingKind(), w->number)))
    return true;
  const TakeOverResult r = takeOverCounts();
  if (!r.outcome.complete) {
    core::ZVUK();
    message24(takeOverFailure(r));
    return false;
  }
  message24(core::finishedMessage(t852("inventure skladišta ") + w->name), 3);
  return true;
}

void registerStocktakingResume() {
  std::string prefix = documents::journalName(stocktakingKind(), 0);
  prefix.pop_back();  // "INV_"
  // Finished as the take-over of the counts finishes it.
  registerWarehouseResume(prefix, stocktakingKind().genitive, [] {
    const TakeOverResult r = takeOverCounts();
    return r.outcome.complete ? std::string() : takeOverFailure(r);
  });
}

std::string takeOverFailure(const TakeOverResult& r) {
  if (r.outcome.busy) return t852("Preuzimanje ovog skladišta upravo radi druga stanica ! (tipka)");
  if (!r.missing.empty() && !r.outcome.written)
    return t852("Datoteka ") + r.missing + t852(" nije dostupna - ništa nije preneseno ! (tipka)");
  const std::optional<Warehouse> w = activeWarehouse();
  return documents::stoppedMessage(stocktakingKind(), t852("skladišta ") + (w ? w->name : std::string()),
                                   r.outcome.failedTable, r.outcome.written) +
         t852(" (tipka)");
}

}  // namespace zolt::warehouse
