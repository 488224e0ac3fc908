// posting.cpp - the kit's posting runner.
#include "zolt/kit/posting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/kit/posted_lines.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/vat_rows/books.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace tb = platform::tables;
using platform::Value;

namespace {

struct Move {
  std::string code, warehouse;
  double quantity = 0;  // signed: + into stock
};

std::string encode(const std::vector<Move>& ms) {
  std::string out;
  for (const Move& m : ms) out += m.code + '\x1f' + m.warehouse + '\x1f' + std::to_string(m.quantity) + '\x1e';
  return out;
}

std::vector<Move> decode(const std::string& s) {
  std::vector<Move> out;
  std::size_t from = 0;
  for (std::size_t end; (end = s.find('\x1e', from)) != std::string::npos; from = end + 1) {
    const std::string rec = s.substr(from, end - from);
    const std::size_t a = rec.find('\x1f'), b = rec.find('\x1f', a + 1);
    if (b == std::string::npos) continue;
    out.push_back({rec.substr(0, a), rec.substr(a + 1, b - a - 1), std::strtod(rec.c_str() + b + 1, nullptr)});
  }
  return out;
}

using Owns = std::function<bool(tb::WorkArea&)>;

// The document's own rows of `table` among those of its key (Document::owns).
Owns ownsIn(const Document& d, const std::string& table) {
  if (!d.owns) return {};
  return [owns = d.owns, table](tb::WorkArea& a) { return owns(table, a); };
}

// Of a key's journal rows found, the document's now under the number: a
// number given again after a storno also holds the earlier document's rows,
// each before its storno's reversing twins, and all of them before the later
// document's own. In a storno (`ownTwins`) the document's own twins may
// follow its rows already: only twins before its last row count. A twin
// counts only where it mirrors a row found before it (the same product and
// warehouse, its quantities negated): a reversing code several kinds share
// also marks the other kinds' stornos of the number.
core::RowsStep::Filter afterEarlierStornos(const DocumentKind& k, bool ownTwins) {
  if (k.stornoCode.empty()) return {};
  return [&k, ownTwins](tb::WorkArea& a, const core::DocKey& key, std::vector<std::uint32_t>& found) {
    if (found.empty()) return;
    std::vector<std::uint32_t> twins;
    warehouse::journalStep({})->rowsOf(a, core::DocKey{std::string(k.stornoCode), key.number, key.date}, twins);
    if (twins.empty()) return;
    struct Movement {
      std::uint32_t record;
      std::string product, warehouse;
      double in, out;
    };
    const int order = a.order();
    (void)a.setOrder(0);
    const auto movementAt = [&a](std::uint32_t n) {
      Movement m{n, {}, {}, 0, 0};
      if (!a.goTo(n).isOk()) return m;
      m.product = core::trim(a.get("SIF_PRO1").text());
      m.warehouse = core::trim(a.get("SKLAD").text());
      m.in = a.get("ULAZ").num();
      m.out = a.get("IZLAZ").num();
      return m;
    };
    std::vector<Movement> rows;
    for (std::uint32_t n : found) rows.push_back(movementAt(n));
    const std::uint32_t last = *std::max_element(found.begin(), found.end());
    std::uint32_t cut = 0;
    for (std::uint32_t t : twins) {
      if (t <= cut || (ownTwins && t >= last)) continue;
      const Movement twin = movementAt(t);
      const bool mirrors = std::any_of(rows.begin(), rows.end(), [&](const Movement& r) {
        return r.record < t && r.product == twin.product && r.warehouse == twin.warehouse &&
               std::abs(r.in + twin.in) < 1e-9 && std::abs(r.out + twin.out) < 1e-9;
      });
      if (mirrors) cut = t;
    }
    (void)a.setOrder(order);
    std::erase_if(found, [cut](std::uint32_t n) { return n <= cut; });
  };
}

tb::WorkArea& journalArea() {
  tb::WorkArea* st = core::areaOf(warehouse::journalTable().alias());
  if (!st) throw core::StepStopped{warehouse::journalTable().name};
  return *st;
}

// The records of the live STATIST rows of a key (its kind and number, in its
// year) that `owns` accepts and `keep` leaves, in record order, as posted.
std::vector<std::uint32_t> postedRecords(const core::DocKey& key, const Owns& owns,
                                         core::RowsStep::Filter keep = {}) {
  std::unique_ptr<core::RowsStep> step = warehouse::journalStep({});
  step->narrow(owns);
  step->keepOnly(std::move(keep));
  tb::WorkArea& st = journalArea();
  const int order = st.order();
  std::vector<std::uint32_t> found;
  step->rowsOf(st, key, found);
  (void)st.setOrder(order);
  std::sort(found.begin(), found.end());
  return found;
}

// The STATIST rows at `records`.
std::vector<core::RowFields> journalRowsAt(const std::vector<std::uint32_t>& records) {
  std::vector<core::RowFields> out;
  tb::WorkArea* st = &journalArea();
  const int order = st->order();
  (void)st->setOrder(0);
  for (std::uint32_t n : records) {
    if (!st->goTo(n).isOk()) continue;
    core::RowFields r;
    for (const tb::Field& f : st->table().fields()) r.emplace_back(f.name, st->get(f.name));
    out.push_back(std::move(r));
  }
  (void)st->setOrder(order);
  return out;
}

// The live STATIST rows of a key that `owns` accepts, of the document now under its number.
std::vector<core::RowFields> postedRows(const DocumentKind& k, const core::DocKey& key, const Owns& owns, bool storno) {
  return journalRowsAt(postedRecords(key, owns, afterEarlierStornos(k, storno)));
}

platform::Value fieldOf(const core::RowFields& r, std::string_view name) {
  for (const auto& [n, v] : r)
    if (n == name) return v;
  return platform::Value::number(0);
}

// What goes back to stock when the posted rows of `key` are taken back.
std::vector<Move> postedBack(const DocumentKind& k, const core::DocKey& key, const Owns& owns, bool storno) {
  std::vector<Move> back;
  for (const core::RowFields& r : postedRows(k, key, owns, storno))
    back.push_back({core::trim(fieldOf(r, "SIF_PRO1").text()), core::trim(fieldOf(r, "SKLAD").text()),
                    fieldOf(r, "IZLAZ").num() - fieldOf(r, "ULAZ").num()});
  return back;
}

// The reversing rows of a storno: the posted rows with the storno's kind
// and their quantities negated.
class TwinsStep : public core::RowsStep {
 public:
  TwinsStep(const DocumentKind& k, core::DocKey posted, Owns owns)
      : RowsStep(warehouse::journalTable(), warehouse::journalStep({}, true)->matcher()), kind_(k), posted_(std::move(posted)),
        owns_(std::move(owns)) {
    setWriteOnly();
    narrow(owns_);
  }
  void write(core::PostingJournal& j, const core::DocKey& key) override {
    setRows(twins());
    RowsStep::write(j, key);
  }
  core::AmountCheck checkAmounts() override {
    setRows(twins());
    return RowsStep::checkAmounts();
  }

 private:
  // Only the last posting's rows: a number taken over again after a storno
  // keeps the earlier posting's rows, and their twins after them, before the
  // last posting (this run's own twins, if cut off, come after it).
  std::vector<core::RowFields> twins() const {
    const std::vector<std::uint32_t> posted = postedRecords(posted_, owns_, afterEarlierStornos(kind_, true));
    std::vector<core::RowFields> out;
    for (core::RowFields r : journalRowsAt(posted)) {
      for (auto& [n, v] : r) {
        if (n == "ULAZ" || n == "IZLAZ") v = Value::number(-v.num());
        if (n == "DOK") v = Value::character(std::string(kind_.stornoCode));
      }
      out.push_back(std::move(r));
    }
    return out;
  }

  const DocumentKind& kind_;
  core::DocKey posted_;
  Owns owns_;
};

bool outsideStock(const std::string& warehouse) { return core::trim(warehouse).rfind("!!!!!", 0) == 0; }

int signOf(const Document& d) {
  switch (d.kind->movement) {
    case Movement::In:
      return +1;
    case Movement::ByDirection:
      return d.direction;
    case Movement::ByDifference:
      return +1;  // the line's quantity is the signed difference
    default:
      return -1;
  }
}

// Stock moved at posting: a posting again first gives back what the
// earlier posting's journal rows took, then takes the new lines; each move
// is kept in the journal, so a resumed run moves nothing twice.
class StockStep : public core::PostingStep {
 public:
  StockStep(const Document& d, bool storno) : d_(d), storno_(storno) {}
  std::string table() const override { return "SKL_KOL"; }
  bool open() override {
    for (const Document::Movement& l : d_.lines) {
      if (outsideStock(l.warehouse)) continue;
      const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(core::trim(l.warehouse));
      if (!w) {
        missing_ = l.warehouse;
        return false;
      }
    }
    return true;
  }
  void remove(core::PostingJournal& j, const core::DocKey& key) override {
    if (!storno_)
      run(j, "SKL/rm", [&] { return postedBack(*d_.kind, key, ownsIn(d_, warehouse::journalTable().name), false); });
  }
  void write(core::PostingJournal& j, const core::DocKey&) override {
    if (storno_) {
      run(j, "SKL/back", [&] {
        if (d_.stockBackFromLines) return moves(-1);
        return postedBack(*d_.kind, core::DocKey{std::string(d_.kind->code), d_.number, d_.date},
                          ownsIn(d_, warehouse::journalTable().name), true);
      });
      return;
    }
    run(j, "SKL/add", [&] { return moves(+1); });
  }

 private:
  // The lines as the kind moves them (`way` +1), or that movement reversed (-1).
  std::vector<Move> moves(int way) const {
    std::vector<Move> out;
    const int sign = signOf(d_);
    for (const Document::Movement& l : d_.lines)
      out.push_back({l.code, l.warehouse, way * (l.sign ? l.sign : sign) * l.quantity});
    return out;
  }
  template <class Moves>
  void run(core::PostingJournal& j, const std::string& op, Moves moves) {
    j.op(
        op, [&] { return encode(moves()); }, [](const std::string&) { return false; },
        [&](const std::string& info) {
          const std::vector<Move> ms = decode(info);
          core::TotalsBatch cards(j);  // one sync for the lines' cards
          for (std::size_t i = 0; i < ms.size(); ++i) {
            const Move& m = ms[i];
            if (outsideStock(m.warehouse) || m.quantity == 0) continue;
            const warehouse::StockMove r =
                warehouse::moveStock(m.warehouse, m.code, m.quantity, &j, op + "/" + std::to_string(i));
            if (r == warehouse::StockMove::NotOpen || r == warehouse::StockMove::GivenUp ||
                r == warehouse::StockMove::NoWarehouse)
              throw core::StepStopped{m.warehouse + " / " + m.code};
          }
          cards.commit();
        });
  }
  const Document& d_;
  bool storno_;
  std::string missing_;
};

// The key under which a document's journal holds what its last save reserved.
constexpr const char* kHeldReservation = "RES";

// Per card, the quantity of all the lines naming it.
std::vector<Move> aggregate(const std::vector<Document::Movement>& ls) {
  std::vector<Move> out;
  for (const Document::Movement& l : ls) {
    const std::string code = core::trim(l.code), w = core::trim(l.warehouse);
    auto it = std::find_if(out.begin(), out.end(), [&](const Move& m) { return m.code == code && m.warehouse == w; });
    if (it == out.end()) out.push_back({code, w, l.quantity});
    else it->quantity += l.quantity;
  }
  return out;
}

// The quantities a document keeps reserved on the cards (NAR_KOL, REZ_KOL).
// Between its saves the document's lines are what it reserved; from the
// reopen until the next save its journal holds them (holdReservations), so a
// save books the difference from there, a deletion takes back exactly that,
// and an editing ended half-way leaves the cards as the last save left them.
class ReservationStep : public core::PostingStep {
 public:
  ReservationStep(const Document& d, bool release) : d_(d), release_(release) {}
  std::string table() const override { return field(); }
  bool open() override {
    for (const Move& m : aggregate(d_.lines))
      if (!outsideStock(m.warehouse) && !warehouse::findWarehouse(core::trim(m.warehouse))) return false;
    return true;
  }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    j.op(
        "RES", [&] { return encode(moves(j)); }, [](const std::string&) { return false; },
        [&](const std::string& info) {
          const std::vector<Move> ms = decode(info);
          core::TotalsBatch cards(j);
          for (std::size_t i = 0; i < ms.size(); ++i) {
            const Move& m = ms[i];
            if (outsideStock(m.warehouse) || m.quantity == 0) continue;
            const warehouse::StockMove r =
                warehouse::moveQuantity(m.warehouse, m.code, field(), m.quantity, &j, "RES/" + std::to_string(i));
            if (r == warehouse::StockMove::NotOpen || r == warehouse::StockMove::GivenUp ||
                r == warehouse::StockMove::NoWarehouse)
              throw core::StepStopped{m.warehouse + " / " + m.code};
          }
          cards.commit();
        });
  }

 private:
  std::string field() const { return d_.kind->reserved == Reserved::Ordered ? "NAR_KOL" : "REZ_KOL"; }
  // The lines as saved now less what is reserved: what the journal holds
  // from the reopen, else (a new document) nothing, or for a release the
  // lines themselves.
  std::vector<Move> moves(const core::PostingJournal& j) const {
    const std::optional<std::string> held = j.held(kHeldReservation);
    const std::vector<Move> kept = held ? decode(*held) : release_ ? aggregate(d_.lines) : std::vector<Move>{};
    std::vector<Move> out = release_ ? std::vector<Move>{} : aggregate(d_.lines);
    for (const Move& k : kept) {
      auto it = std::find_if(out.begin(), out.end(),
                             [&](const Move& m) { return m.code == k.code && m.warehouse == k.warehouse; });
      if (it == out.end()) out.push_back({k.code, k.warehouse, -k.quantity});
      else it->quantity -= k.quantity;
    }
    return out;
  }
  const Document& d_;
  bool release_;
};

std::vector<core::RowFields> journalRows(const Document& d) {
  std::vector<core::RowFields> rows;
  const bool negated = d.kind->journalNegated;
  for (const Document::Movement& l : d.lines) {
    const int sign = l.sign ? l.sign : signOf(d);
    core::RowFields r = {{"SIF_PRO1", Value::character(l.code)},
                         {"DATUM", Value::date(d.date)},
                         {"DOK", Value::character(std::string(d.kind->code))},
                         {"BR_DOK", Value::number(double(d.number))},
                         {(sign > 0) != negated ? "ULAZ" : "IZLAZ", Value::number(negated ? -l.quantity : l.quantity)},
                         {"SKLAD", Value::character(l.warehouse)}};
    r.insert(r.end(), l.fields.begin(), l.fields.end());
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

std::unique_ptr<core::PostingStep> reservationStep(const Document& d, bool release) {
  return std::make_unique<ReservationStep>(d, release);
}

core::RowsStep::Matcher archiveMatcher(const DocumentKind& k) {
  const std::string number(k.archiveNumberField), date(k.archiveDateField);
  return [number, date](tb::WorkArea& a, const core::DocKey& key) {
    if (long(a.get(number).num()) != key.number) return false;
    return key.date == 0 || date.empty() || core::DocKey{key.kind, key.number, a.get(date).day()}.year() == key.year();
  };
}

core::RowsStep::Finder archiveFinder(const DocumentKind& k) {
  if (k.archiveNumberOrder <= 0) return {};
  const std::string number(k.archiveNumberField);
  const int order = k.archiveNumberOrder;
  return [number, order, matches = archiveMatcher(k)](tb::WorkArea& a, const core::DocKey& key,
                                                      std::vector<std::uint32_t>& found) {
    (void)a.setOrder(order);
    for (tb::Status s = a.seek(Value::number(double(key.number))); s.isOk() && !a.eof(); s = a.skip(1)) {
      if (long(a.get(number).num()) != key.number) break;
      if (!a.isDeleted() && matches(a, key)) found.push_back(a.recno());
    }
  };
}

namespace {

std::unique_ptr<core::RowsStep> archiveStep(const DocumentKind& k, std::vector<core::RowFields> rows) {
  return std::make_unique<core::RowsStep>(k.archive.table(), archiveMatcher(k), archiveFinder(k), std::move(rows));
}

// `anyYear`: the rows of the number whatever their date (a payment's may be of a later year).
std::unique_ptr<core::RowsStep> taxStep(const DocumentKind& k, std::vector<core::RowFields> rows, bool anyYear = false) {
  const std::array<std::string_view, 2> kinds = k.taxBookKinds;
  return std::make_unique<core::RowsStep>(
      taxBookTable(),
      [kinds, anyYear](tb::WorkArea& a, const core::DocKey& key) {
        const std::string dok = core::trim(a.get("DOK").text());
        return core::trim(a.get("BR_DOK").text()) == std::to_string(key.number) &&
               (dok == kinds[0] || (!kinds[1].empty() && dok == kinds[1])) &&
               (anyYear || key.date == 0 ||
                core::DocKey{key.kind, key.number, a.get("DATUM").day()}.year() == key.year());
      },
      core::RowsStep::Finder{}, std::move(rows));
}

}  // namespace

const core::CompanyTable& taxBookTable() { return vat::taxBook(); }

namespace {

class RemovalStep : public core::PostingStep {
 public:
  RemovalStep(const DocumentKind& k, std::string lineFile, std::string lineAlias, tb::WorkArea& header)
      : kind_(k), lineFile_(std::move(lineFile)), lineAlias_(std::move(lineAlias)), header_(header) {}
  std::string table() const override { return std::string(kind_.header.name); }
  bool open() override { return true; }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    const std::string name = std::filesystem::path(lineFile_).filename().string();
    j.op(
        name + "/erase", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          core::closeTable(lineAlias_);
          std::filesystem::path path = core::tableFile(lineFile_);
          std::error_code ec;
          if (std::filesystem::exists(path) && !std::filesystem::remove(path, ec)) throw core::StepStopped{name};
          path.replace_extension(".dbt");
          std::filesystem::remove(path, ec);
        });
    j.op(
        table() + "/rm", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          (void)tb::workAreas().select(header_.number());
          const bool removed = header_.isDeleted() || header_.remove().isOk();
          if (!header_.unlock().isOk() || !removed || !header_.commit().isOk()) throw core::StepStopped{table()};
        });
  }

 private:
  const DocumentKind& kind_;
  std::string lineFile_, lineAlias_;
  tb::WorkArea& header_;
};

}  // namespace

std::unique_ptr<core::PostingStep> removalStep(const DocumentKind& k, std::string lineFile, std::string lineAlias,
                                               tb::WorkArea& header) {
  return std::make_unique<RemovalStep>(k, std::move(lineFile), std::move(lineAlias), header);
}

bool holdReservations(const DocumentKind& kind, long number, tb::WorkArea& lines) {
  if (kind.reserved == Reserved::None) return true;
  std::vector<Document::Movement> ls;
  for (const PostLine& l : readPostLines(lines))
    if (!(kind.reserved == Reserved::Ordered && l.service)) ls.push_back({l.code, l.sklad, l.qty, {}});
  return core::PostingJournal::hold("DBFVAR", journalName(kind, number), kHeldReservation, encode(aggregate(ls)));
}

std::string journalName(const DocumentKind& kind, long number) {
  return core::DocKey{std::string(kind.journalFile.empty() ? kind.code : kind.journalFile), number, 0}.fileName();
}

std::vector<long> cutOffStornos(const DocumentKind& kind) {
  const std::string stornoKind = kind.stornoCode.empty() ? std::string(kDeletionKind) : std::string(kind.stornoCode);
  std::string prefix = journalName(kind, 0);
  prefix.pop_back();  // "FAK_"
  std::vector<long> out;
  for (const std::filesystem::path& file : core::journalFiles(platform::os::mapPathForOpen(core::varText("DBFVAR")))) {
    const std::string name = core::upper(file.stem().string());
    if (name.size() <= prefix.size() || name.rfind(prefix, 0) != 0 ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
      continue;
    if (!core::PostingJournal::leftBehind("DBFVAR", name)) continue;
    const auto records = core::PostingJournal::peek("DBFVAR", name);
    if (!records.empty() && records.front().size() > 1 && records.front()[0] == "KEY" &&
        records.front()[1] == stornoKind)
      out.push_back(std::atol(name.c_str() + prefix.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {
std::map<std::string, CutOffFinisher>& finishers() {
  static std::map<std::string, CutOffFinisher> f;
  return f;
}
}  // namespace

void addCutOffFinisher(const std::string& name, CutOffFinisher finisher) { finishers()[name] = std::move(finisher); }

std::string finishOtherRuns(const DocumentKind& kind, long number) {
  std::string said;
  for (const auto& [name, f] : finishers())
    if (const std::string m = f(kind, number); !m.empty()) said += (said.empty() ? "" : " ") + m;
  return said;
}

std::string ledgerField(const DocumentKind& kind, int direction) {
  switch (kind.ledger) {
    case LedgerSide::Supplier:
      return "DOBAV";
    case LedgerSide::ByDirection:
      // A return: goods a customer brings back (in) lower what the customer
      // owes, goods sent back to a supplier (out) what is owed to it; the
      // row and the balance are of the same side.
      return direction > 0 ? "KUPAC" : "DOBAV";
    default:
      return "KUPAC";
  }
}

namespace {

Value money(money::Cents c) { return Value::number(money::toNumber(c)); }
Value text(std::string_view s) { return Value::character(std::string(s)); }

std::vector<core::RowFields> archiveRowsOf(const Document& d) {
  if (!d.archive) return d.archiveRows;
  const DocumentKind& k = *d.kind;
  const Document::ArchiveSource& a = *d.archive;
  std::vector<core::RowFields> rows;
  for (const PostLine& l : a.lines) {
    core::RowFields r = {{std::string(k.archiveNumberField), Value::number(double(d.number))},
                         {"SIF_PRO1", text(l.code)},
                         {"NAZIV1", text(l.name)},
                         {"USLUGA", Value::logical(l.service)},
                         {"KOLICINA", Value::number(l.qty)},
                         {"CIJENA", money(l.price)},
                         {"POREZ", Value::number(a.taxed ? l.porez : 0)},
                         {std::string(k.archiveDateField), Value::date(d.date)},
                         {"NABVR", money(l.nabvr)},
                         {"VELVR", money(l.velvr)},
                         {"GRPR", text(l.onCard ? l.group : std::string(10, ' '))},
                         {"SKLAD", text(l.sklad)}};
    r.insert(r.end(), a.header.begin(), a.header.end());
    r.emplace_back("RABAT",
                   Value::number(a.compounded ? (1 - (1 - l.rabat / 100) * (1 - *a.compounded / 100)) * 100 : l.rabat));
    if (a.beforeDiscounts) {
      r.emplace_back("IZNOS", money(money::times(l.price, l.qty)));
      r.emplace_back("AMBALAZA", money(l.packaging));
    } else {
      r.emplace_back("IZNOS", money(l.amount));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

core::RowFields issuedBookRow(const Document& d) {
  const Document::IssuedBookSource& s = *d.issuedBook;
  const auto partner = [&](std::string_view field) {
    for (const auto& [n, v] : s.partner)
      if (n == field) return v;
    return Value::character("");
  };
  const vat::Book& book = vat::issuedBook();
  core::RowFields r = {
      {"BR_IFA", text(std::to_string(d.number))},
      {"DATUM", Value::date(d.date)},
      {"VALUTA", Value::date(s.due)},
      {"ADR", text(core::trim(d.partnerFile))},
      {"SIF_KUP", partner("SIFRA1")},
      {"KUPAC", text(core::trim(partner("PODUZECE").text()) + ", " + core::trim(partner("MJESTO").text()))},
      {"MB_KUPAC", partner("MAT_BR")},
      {"PDV_BROJ", text(core::trim(partner("DRZAVA").text()) + core::trim(partner("MAT_BR2").text()))},
      {"UK_IZNOS", money(s.total)},
      {"NEOP_VR", text(s.exemption)},
      {"VRSTA", text(s.kind2)},
      {"VRST_DOK", text(s.documentKind)}};
  if (s.r1r2) r.emplace_back("R1_R2", text(*s.r1r2));
  if (s.packagingColumns) r.emplace_back("NPOR_UK", money(s.packaging));
  // The rate columns from the one rate map; a row without VAT holds its
  // amount as not taxable instead, the packaging fee booked once (in
  // NPOR_UK where the row holds it).
  if (s.taxed) {
    r.emplace_back("NEOPOREZIV", money(0));
  } else {
    r.emplace_back("NEOPOREZIV", money(s.total - s.vat - (s.packagingColumns ? s.packaging : 0)));
    r.emplace_back("NPOR_OST", money(0));
  }
  r.emplace_back("NPOR_TUZ", money(0));
  if (s.packagingColumns && s.taxed) r.emplace_back("NPOR_IZV", money(0));
  for (const auto& [field, amount] : vat::rateColumnAmounts(book, s.taxed ? s.rates : std::vector<vat::RateAmount>{}))
    if (s.packagingColumns || field != book.zeroBase) r.emplace_back(field, money(amount));
  return r;
}

std::vector<core::RowFields> tradeRowsOf(const Document& d) {
  if (d.trade.empty()) return d.tradeRows;
  std::vector<core::RowFields> rows;
  for (const Document::TradeEntry& t : d.trade)
    rows.push_back({{"BR_PROD", text(d.shop)},
                    {"DATUM", Value::date(d.date)},
                    {d.tradeNumberField, text(std::to_string(d.number))},
                    {"OPIS", text(t.description)},
                    {t.field, money(t.amount)}});
  return rows;
}

}  // namespace

bool seekHeader(const DocumentKind& k, tb::WorkArea& h, long number) {
  (void)h.setOrder(k.numberOrder);
  const std::string n = std::to_string(number);
  const std::size_t w = std::size_t(k.numberWidth);
  (void)h.seek(text(n.size() >= w ? n : std::string(w - n.size(), ' ') + n));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  return h.found() && !h.eof() && !h.isDeleted() && long(h.get(k.numberField).num()) == number;
}

bool storeHeader(const DocumentKind& k, tb::WorkArea& h, long number, const core::RowFields& fields,
                 platform::DayNumber* oldDate) {
  const bool fresh = !seekHeader(k, h, number);
  if (oldDate) *oldDate = fresh ? 0 : h.get(k.dateField).day();
  // A number its field cannot hold: nothing is appended or changed.
  if (core::tooLarge(h, fields)) return false;
  if (!tb::workAreas().select(h.number()).isOk() || !(fresh ? core::ADD_REC() : core::REC_LOCK())) return false;
  const bool filled = core::fillRow(h, fields);
  writeOut(h);
  return filled;
}

namespace {

// A value's text in a journal record: the separators escaped.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

}  // namespace

std::vector<std::string> rowRecord(std::string tag, const core::RowFields& row) {
  std::vector<std::string> r = {std::move(tag)};
  for (const auto& [name, v] : row) {
    std::string text;
    char type = 'C';
    switch (v.type()) {
      case platform::ValueType::Number: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.num());
        type = 'N';
        text = buf;
        break;
      }
      case platform::ValueType::Date:
        type = 'D';
        text = std::to_string(v.day());
        break;
      case platform::ValueType::Logical:
        type = 'L';
        text = v.flag() ? "T" : "F";
        break;
      case platform::ValueType::Memo:
        type = 'M';
        text = v.text();
        break;
      default:
        text = v.text();
    }
    r.push_back(name + "=" + type + escaped(text));
  }
  return r;
}

core::RowFields rowOfRecord(const std::vector<std::string>& record) {
  core::RowFields row;
  for (std::size_t i = 1; i < record.size(); ++i) {
    const std::size_t eq = record[i].find('=');
    if (eq == std::string::npos || eq + 1 >= record[i].size()) continue;
    const char type = record[i][eq + 1];
    const std::string text = unescaped(record[i].substr(eq + 2));
    Value v = type == 'N'   ? Value::number(std::strtod(text.c_str(), nullptr))
              : type == 'D' ? Value::date(platform::DayNumber(std::atol(text.c_str())))
              : type == 'L' ? Value::logical(text == "T")
              : type == 'M' ? Value::memo(text)
                            : Value::character(text);
    row.emplace_back(record[i].substr(0, eq), std::move(v));
  }
  return row;
}

bool restoreHeader(const DocumentKind& k, tb::WorkArea& h, long number, const std::string& journal) {
  if (seekHeader(k, h, number)) return true;
  if (!core::PostingJournal::leftBehind("DBFVAR", journal)) return false;
  for (const std::vector<std::string>& r : core::PostingJournal::peek("DBFVAR", journal))
    if (!r.empty() && r[0] == "HEAD") return storeHeader(k, h, number, rowOfRecord(r));
  return false;
}

namespace {

struct Steps {
  std::vector<std::unique_ptr<core::PostingStep>> owned;
  std::vector<core::PostingStep*> list;
  partners::LedgerStep* ledger = nullptr;
};

// The owners' steps of a run of `d`, in their order.
Steps buildSteps(const Document& d, Run run) {
  const DocumentKind& k = *d.kind;
  const bool write = run == Run::Post;
  const bool storno = run == Run::Storno;
  Steps out;
  std::vector<core::PostingStep*>& steps = out.list;
  const auto add = [&](std::unique_ptr<core::PostingStep> s) {
    steps.push_back(s.get());
    out.owned.push_back(std::move(s));
  };
  const auto narrowed = [&](std::unique_ptr<core::RowsStep> s) {
    s->narrow(ownsIn(d, s->table()));
    return s;
  };
  steps.insert(steps.end(), d.firstSteps.begin(), d.firstSteps.end());
  // A storno keeps the posted journal rows and adds their reversing twins;
  // stock goes back whoever moved it.
  if (k.stockMovedBy == StockMovedBy::Posting || (storno && k.stockMovedBy == StockMovedBy::LineEditor && d.stockBack))
    add(std::make_unique<StockStep>(d, storno));
  if (k.reserved != Reserved::None) add(std::make_unique<ReservationStep>(d, run != Run::Post));
  if (storno && k.writes(kStockJournal))
    add(std::make_unique<TwinsStep>(k, core::DocKey{std::string(k.code), d.number, d.date},
                                    ownsIn(d, warehouse::journalTable().name)));
  else if (k.writes(kStockJournal)) {
    std::unique_ptr<core::RowsStep> journal =
        narrowed(warehouse::journalStep(write ? journalRows(d) : std::vector<core::RowFields>{}));
    journal->keepOnly(afterEarlierStornos(k, false));
    add(std::move(journal));
  }
  const auto writes = [&](Book b) { return k.writes(b, d.warehouseKind); };
  if (writes(kArchive) && !k.archive.empty()) add(narrowed(archiveStep(k, write ? archiveRowsOf(d) : std::vector<core::RowFields>{})));
  if (writes(kLedger)) {
    const std::string field = ledgerField(k, d.direction);
    core::RowFields row = {{"ADR", Value::character(core::trim(d.partnerFile))},
                           {"DOK", Value::character(std::string(k.code))},
                           {"BR_DOK", Value::character(std::to_string(d.number))},
                           {"SIFRA1", Value::character(d.partnerCode)},
                           {"DATUM", Value::date(d.date)},
                           {field, Value::number(d.total)}};
    row.insert(row.end(), d.ledgerRow.begin(), d.ledgerRow.end());
    auto ledger = std::make_unique<partners::LedgerStep>(write ? d.partnerFile : std::string(),
                                                         write ? d.partnerCode : std::string(), std::move(row), field,
                                                         d.balance.value_or(d.total));
    if (d.balance) ledger->setBalanceTakenBack(*d.balance);
    ledger->narrow(ownsIn(d, partners::ledgerTable().name));
    out.ledger = ledger.get();
    add(std::move(ledger));
  }
  steps.insert(steps.end(), d.ownSteps.begin(), d.ownSteps.end());
  // The book row is put in place of the earlier posting's; a storno or
  // deletion takes it with the owner's own step, where the owner asks.
  if (write && d.issuedBook && writes(kIssuedBook)) {
    auto book = std::make_unique<vat::DocumentRowStep>(vat::issuedBook());
    book->setRow(issuedBookRow(d), d.previousDate ? d.previousDate : d.date);
    add(std::move(book));
  }
  if (writes(kTaxBook)) {
    // A tax row is found again by its key: the kit gives it one where the owner did not.
    std::vector<core::RowFields> tax = write ? d.taxRows : std::vector<core::RowFields>{};
    for (core::RowFields& r : tax) {
      const auto has = [&](const char* f) {
        return std::any_of(r.begin(), r.end(), [f](const auto& p) { return p.first == f; });
      };
      if (!has("DATUM")) r.emplace_back("DATUM", Value::date(d.date));
      if (!has("BR_DOK")) r.emplace_back("BR_DOK", Value::character(std::to_string(d.number)));
      if (!has("DOK")) r.emplace_back("DOK", Value::character(std::string(k.taxBookKinds[0])));
    }
    add(narrowed(taxStep(k, std::move(tax))));
  } else if (storno && !k.writes(kTaxBook) && !k.taxBookKinds[0].empty()) {
    // Tax rows the kind's posting never writes (an invoice's payments and
    // cash discount) go with its storno.
    add(narrowed(taxStep(k, {}, true)));
  }
  std::vector<std::string> trade = d.tradeDescriptions;
  if (trade.empty() && !k.tradeDescription.empty()) trade.push_back(core::t852(k.tradeDescription));
  if (writes(kTradeBook) && (!d.tradeRows.empty() || !d.trade.empty() || !trade.empty()))
    add(narrowed(warehouse::tradeBookStep(write ? tradeRowsOf(d) : std::vector<core::RowFields>{}, std::move(trade),
                                          d.tradeNumberField)));

  steps.insert(steps.end(), d.lastSteps.begin(), d.lastSteps.end());
  return out;
}

// The header's amounts against the header table (open or by its definition).
core::AmountCheck headerTooLarge(const Document& d) {
  const DocumentKind& k = *d.kind;
  if (k.header.empty()) return std::nullopt;
  if (const tb::WorkArea* h = core::areaOf(core::upper(std::string(k.header.name)))) return core::tooLarge(*h, d.headerAmounts);
  for (const auto& [field, v] : d.headerAmounts)
    if (v.isNumber())
      if (core::AmountCheck c = core::tooLarge(k.header.name, field, v.num())) return c;
  return std::nullopt;
}

}  // namespace

core::AmountCheck checkAmounts(const Document& d) {
  if (core::AmountCheck c = headerTooLarge(d)) return c;
  Steps steps = buildSteps(d, Run::Post);
  try {
    for (core::PostingStep* s : steps.list)
      if (s->open())
        if (core::AmountCheck c = s->checkAmounts()) return c;
  } catch (const core::StepStopped&) {
    // A table that cannot be had is the posting's to tell.
  }
  return std::nullopt;
}

core::PostingOutcome post(const Document& d, Run run) {
  core::RunOpens waiting;
  const DocumentKind& k = *d.kind;
  if (run == Run::OwnersSteps) {
    std::vector<core::PostingStep*> steps = d.firstSteps;
    steps.insert(steps.end(), d.ownSteps.begin(), d.ownSteps.end());
    steps.insert(steps.end(), d.lastSteps.begin(), d.lastSteps.end());
    core::StepRun how;
    how.remove = d.replacesEarlier;
    how.removeKey = core::DocKey{std::string(k.code), d.number, d.previousDate ? d.previousDate : d.date};
    how.context = d.context;
    return core::runSteps(journalName(k, d.number) + d.journalSuffix,
                          core::DocKey{std::string(k.code), d.number, d.date}, steps, how);
  }
  const bool storno = run == Run::Storno;
  if (run == Run::Post)
    if (core::AmountCheck c = headerTooLarge(d)) {
      core::PostingOutcome refused;
      refused.failedTable = c->table;
      refused.tooLarge = c;
      return refused;
    }
  // The warehouse register stays open for the run: each line's warehouse is
  // looked up in it, and opening it once a line costs more than the writes.
  core::OpenedHere registerOpen;
  (void)registerOpen.ensure(core::CompanyTable{"SKL_ID", {"skl_id"}}, core::openWait());
  Steps built = buildSteps(d, run);

  // A kind without reversing rows is deleted: its run's key says so.
  const std::string stornoKind = k.stornoCode.empty() ? std::string(kDeletionKind) : std::string(k.stornoCode);
  const core::DocKey key{storno ? stornoKind : std::string(k.code), d.number, d.date};
  core::StepRun how;
  how.remove = run != Run::Post || d.replacesEarlier;
  how.write = run != Run::Delete;
  how.removeKey = core::DocKey{std::string(k.code), d.number, d.previousDate ? d.previousDate : d.date};
  how.context = d.context;
  if (run == Run::Post) {
    how.first = d.headerSteps;
    if (!d.headerRow.empty()) how.intent.push_back(rowRecord("HEAD", d.headerRow));
    how.storeFirst = d.storeHeaderAnyway;
    how.cutOffAt = d.cutOffAt;
  }
  const core::PostingOutcome o = core::runSteps(d.journal.empty() ? journalName(k, d.number) : d.journal, key, built.list, how);
  if (d.ledgerRemoved) *d.ledgerRemoved = built.ledger ? built.ledger->removed() : 0;
  return o;
}

}  // namespace zolt::documents
