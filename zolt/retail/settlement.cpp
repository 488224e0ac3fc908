#include "zolt/retail/settlement.h"

#include "zolt/kit/posting.h"
#include "zolt/retail/line_table_bin.h"
#include "zolt/retail/mal_steps.h"
#include "zolt/retail/till.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/vat_rows/books.h"

namespace zolt::retail {
namespace tables = platform::tables;
namespace dates = platform::dates;
using platform::DayNumber;
using platform::Value;
using partners::lines::cents;
using partners::lines::toNumber;

namespace {

std::string receiptText(long n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%07ld", n);
  return buf;
}

// A receipt line as read once from its line table: the record's bytes and
// the table's fields (kept compact: a day may hold many thousand lines).
using Layout = std::shared_ptr<const std::vector<tables::Field>>;
struct LineRow {
  Layout layout;
  std::string rec;
  std::optional<Value> find(std::string_view name) const {
    Value v;
    for (const auto& f : *layout)
      if (f.name == name) return tables::decodeField(f, rec, v) ? std::optional<Value>(v) : std::nullopt;
    return std::nullopt;
  }
};

// The fields of line table `l`, shared with the tables read before it when they agree.
Layout layoutOf(const tables::WorkArea& l, Layout& last) {
  const auto& fields = l.table().fields();
  auto same = [&] {
    if (!last || last->size() != fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (static_cast<const tables::FieldDef&>((*last)[i]) != fields[i]) return false;
    return true;
  };
  if (!same()) last = std::make_shared<const std::vector<tables::Field>>(fields);
  return last;
}

LineRow readLineRow(const tables::WorkArea& l, const Layout& layout) {
  LineRow r{layout, {}};
  if (!l.table().readRecord(l.recno(), r.rec).isOk()) r.rec = l.table().blankRecord();
  return r;
}

Value field(const LineRow& r, std::string_view name, const Value& absent = Value::character("")) {
  return r.find(name).value_or(absent);
}
std::string text(const LineRow& r, std::string_view name) { return core::trim(field(r, name).text()); }
double numberOf(const LineRow& r, std::string_view name) { return field(r, name, Value::number(0)).num(); }

// One receipt's share of the day, fixed before anything is written.
struct Share {
  std::string number;
  bool business = false;
  bool kept = false;
  VatCents cash = 0, cheque = 0, card = 0, transfer = 0, other = 0;
  VatCents discounts = 0;
  ReceiptVat vat;
  std::string fiscal;   // its own fiscal number
  std::string partner;  // SIF_STR
  // The lines as the plan read them, and the line table's file as the
  // station folder's listing named it (not journalled: a resumed settlement
  // reads them from the line table again).
  std::optional<std::vector<LineRow>> lines;
  std::string linePath;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string encodeVat(const ReceiptVat& v) {
  std::string s;
  for (const auto& r : v.rates)
    s += "r" + std::to_string(r.rate) + ":" + std::to_string(r.gross) + ":" + std::to_string(r.base) + ":" +
         std::to_string(r.vat) + ";";
  for (const auto& f : v.fees) s += "f" + std::to_string(f.fee) + ":" + std::to_string(f.amount) + ";";
  s += "s" + std::to_string(v.services);
  return s;
}

ReceiptVat decodeVat(const std::string& s) {
  ReceiptVat v;
  for (const auto& item : split(s, ';')) {
    if (item.empty()) continue;
    auto f = split(item.substr(1), ':');
    if (item[0] == 'r' && f.size() == 4)
      v.rates.push_back({std::stoll(f[0]), std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3])});
    else if (item[0] == 'f' && f.size() == 2)
      v.fees.push_back({std::stoll(f[0]), std::stoll(f[1])});
    else if (item[0] == 's')
      v.services = std::stoll(item.substr(1));
  }
  return v;
}

// The station's settlement journal on the one posting journal, in the
// company folder beside the documents' journals, so that the owners' steps
// of every station settle a cut-off run's running totals before they change
// them. Named by the till (premises FISK_PROST and till number BR_NET, which
// the fiscal numbers keep unique) and the station folder's name, so that two
// stations never share one, also when their station folders are local and
// named alike: "MAL_KONT_1_1_DBF2". Earlier versions kept it as "MAL_KONT"
// in the station folder; one left there is moved over.
std::string nameTag(std::string s) {
  s = core::upper(core::trim(s));
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// The station folder's name, as the journal's name ends.
std::string stationTag() {
  std::string folder = core::trim(core::varText("DBF2VAR"));
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const std::size_t cut = folder.find_last_of("\\/:");
  return nameTag(cut == std::string::npos ? folder : folder.substr(cut + 1));
}

std::string journalName(const SettlementSetup& s) {
  return "MAL_KONT_" + nameTag(s.premises) + "_" + nameTag(s.tillNumber) + "_" + stationTag();
}
constexpr const char* kOldJournal = "MAL_KONT";

void adoptOldJournal(const SettlementSetup& s) {
  if (!core::PostingJournal::leftBehind("DBF2VAR", kOldJournal)) return;
  const std::string from = core::PostingJournal::pathOf("DBF2VAR", kOldJournal);
  const std::string to = core::PostingJournal::pathOf("DBFVAR", journalName(s));
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) return;  // the newer run's journal goes first
  std::filesystem::rename(from, to, ec);
  if (!ec) return;
  // Another file system: copied whole under a private name, then put in place.
  const std::string part = to + ".part";
  if (std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec) &&
      !std::filesystem::exists(to) && (std::filesystem::rename(part, to, ec), !ec))
    std::filesystem::remove(from, ec);
  else
    std::filesystem::remove(part, ec);
}

// The day's plan as the journal keeps it: the range, the date and every
// receipt's share of the day's sums, written before the first change.
struct Plan {
  // The records of a journal (its setup, shares and plan mark); false when
  // it holds no range.
  bool read(const std::vector<std::vector<std::string>>& records) {
    bool any = false;
    for (const auto& f : records) {
      if (f[0] == "RANGE" && f.size() >= 12) {
        setup.first = std::atol(f[1].c_str());
        setup.last = std::atol(f[2].c_str());
        setup.date = dates::stod(f[3]);
        setup.tillNumber = f[4];
        setup.premises = f[5];
        setup.separator = f[6];
        setup.paymentBasis = f[7] == "1";
        setup.r1r2 = f[8];
        setup.shop = f[9];
        setup.warehouse = f[10];
        setup.cards = f[11];
        setup.partners = f.size() > 12 ? f[12] : "";
        any = true;
      } else if (f[0] == "SHARE" && f.size() == 14) {
        Share s;
        s.number = f[1];
        s.business = f[2] == "1";
        s.kept = f[3] == "1";
        s.cash = std::stoll(f[4]);
        s.cheque = std::stoll(f[5]);
        s.card = std::stoll(f[6]);
        s.transfer = std::stoll(f[7]);
        s.other = std::stoll(f[8]);
        s.discounts = std::stoll(f[9]);
        s.vat = decodeVat(f[10]);
        s.fiscal = f[11];
        s.partner = f[12];
        shares.push_back(s);
      } else if (f[0] == "COUNTS") {
        for (std::size_t i = 1; i + 1 < f.size(); i += 2) counts[f[i]] = std::uint32_t(std::atol(f[i + 1].c_str()));
      } else if (f[0] == "PLANNED") {
        planned = true;
      }
    }
    return any;
  }

  // The plan into the run's journal, once: the shares go out together with
  // the PLANNED record, so a plan cut short is made again from the start.
  void record(core::PostingJournal& j) {
    Plan there;
    if (there.read(j.records()) && there.planned) return;
    const SettlementSetup& s = setup;
    j.record({"RANGE", std::to_string(s.first), std::to_string(s.last), dates::dtos(s.date), s.tillNumber, s.premises,
              s.separator, s.paymentBasis ? "1" : "0", s.r1r2, s.shop, s.warehouse, s.cards, s.partners});
    for (const Share& sh : shares)
      j.queue({"SHARE", sh.number, sh.business ? "1" : "0", sh.kept ? "1" : "0", std::to_string(sh.cash),
               std::to_string(sh.cheque), std::to_string(sh.card), std::to_string(sh.transfer),
               std::to_string(sh.other), std::to_string(sh.discounts), encodeVat(sh.vat), sh.fiscal, sh.partner,
               "end"});
    // The rows of the tables this run appends to, before its first append:
    // a resumed run looks for its own rows after them.
    std::vector<std::string> c = {"COUNTS"};
    for (const std::string& alias : appendedTables())
      if (auto* a = tables::workAreas().find(alias); a && a->isOpen()) {
        if (!a->isFileLocked()) (void)a->table().recount();
        c.push_back(alias);
        c.push_back(std::to_string(a->table().recordCount()));
      }
    j.queue(c);
    j.record({"PLANNED"});
  }

  // Where a resumed run starts looking for its rows in the table of `alias`
  // (0: a journal without counts, the whole table).
  std::uint32_t countOf(const std::string& alias) const {
    const auto it = counts.find(alias);
    return it == counts.end() ? 0 : it->second;
  }
  // The count kept for the table of `alias`, when the journal holds one.
  std::optional<std::uint32_t> floorOf(const std::string& alias) const {
    const auto it = counts.find(alias);
    return it == counts.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
  }
  static std::vector<std::string> appendedTables() {
    std::vector<std::string> t = {"MALOPROD", "MALO_P", warehouse::tradeTable().alias(), vat::issuedBook().table.alias(),
                                  vat::issuedBook().payments.table.alias()};
    for (const std::string& alias : warehouse::levellingTables())
      if (std::find(t.begin(), t.end(), alias) == t.end()) t.push_back(alias);
    return t;
  }

  SettlementSetup setup;
  std::vector<Share> shares;
  std::map<std::string, std::uint32_t> counts;
  bool planned = false;
};

tables::WorkArea& area(std::string_view alias) {
  auto* a = tables::workAreas().find(alias);
  if (!a || !a->isOpen()) throw core::StepStopped{std::string(alias)};
  return *a;
}

std::string text(const tables::WorkArea& a, std::string_view field) { return core::trim(a.get(field).text()); }

// A row's fields by name: the names are literals, so that their field
// numbers are looked up once a run (FieldNumbers).
using Fields = std::vector<std::pair<const char*, Value>>;

// The field numbers of the names a run fills in a table, looked up once.
class FieldNumbers {
 public:
  int of(const tables::WorkArea& a, const char* name) {
    if (path_ != a.table().path()) {
      path_ = a.table().path();
      byName_.clear();
    }
    const auto [it, fresh] = byName_.try_emplace(name, -1);
    if (fresh) it->second = a.fieldIndex(name);
    return it->second;
  }

 private:
  std::string path_;
  std::unordered_map<const char*, int> byName_;
};

// Appends one row to a shared table under the append lock, or under the
// file lock held over a run of receipts: the run's rows then gather in the
// table's batch and go out together at its unlock (the journal marks them
// done only after that).
void appendRow(tables::WorkArea& a, const Fields& fields, FieldNumbers* numbers = nullptr) {
  (void)tables::workAreas().select(a.number());
  const bool held = a.isFileLocked();
  if (!core::ADD_REC()) throw core::StepStopped{a.alias()};
  for (const auto& [name, v] : fields)
    if (const int i = numbers ? numbers->of(a, name) : a.fieldIndex(name); i >= 0) (void)a.replace(i, v);
  if (!(held ? a.writeBuffer() : a.unlock()).isOk()) throw core::StepStopped{a.alias()};
}

// The archive tables, which only settlements append to, are locked for a
// run of receipts at a time: their appends then skip the per-row locks.
// Other stations wait for at most one run.
class ArchiveLocks {
 public:
  static constexpr std::size_t kRun = 64;
  ~ArchiveLocks() { release(); }
  void take() {
    for (const char* alias : {"MALOPROD", "MALO_P"}) {
      auto* a = tables::workAreas().find(alias);
      if (!a || !a->isOpen() || !a->table().shared()) continue;
      (void)tables::workAreas().select(a->number());
      if (!core::FIL_LOCK()) throw core::StepStopped{alias};
      held_.push_back(a);
      // The append lock came with the file lock; an index another station
      // is changing was waited for (given up: the run stops).
      if (!a->holdForBatch().isOk()) throw core::StepStopped{alias};
    }
  }
  // The locks go, the gathered rows and index pages with them: the alias of
  // a table whose batch could not be written, or empty.
  std::string release() {
    std::string failed;
    for (auto* a : held_)
      if (a->isOpen() && !a->unlock().isOk() && failed.empty()) failed = a->alias();
    held_.clear();
    return failed;
  }

 private:
  std::vector<tables::WorkArea*> held_;
};

// A record still blank that no one holds: appended by a station stopped
// before it wrote the fields. It is marked deleted, so that no empty row
// stays in the books.
void dropIfUnfilled(tables::WorkArea& a, std::uint32_t n) {
  const std::string blank = a.table().blankRecord();
  std::string rec;
  if (!a.table().readRecord(n, rec).isOk() || rec != blank) return;
  const bool held = a.isFileLocked();
  if (!a.lockRecord().isOk()) return;  // another station is filling it now
  if (a.table().readRecord(n, rec).isOk() && rec == blank) (void)a.remove();
  if (!held) (void)a.unlock();
}

// Where a receipt's steps stand: its header in MALO (0: removed already).
struct ReceiptState {
  std::uint32_t header = 0;
};

// What identifies an archive row of a receipt line, and a receipt's header
// row: a resumed run finds its own rows by these, among the rows appended
// since its plan. Equal lines of one receipt give equal rows: they are
// counted, not told apart.
std::string lineSignature(const std::string& number, DayNumber date, const std::string& code, double qty,
                          double amount) {
  return number + "|" + std::to_string(date) + "|" + code + "|" + std::to_string(std::llround(qty * 1000)) + "|" +
         std::to_string(std::llround(amount * 100));
}
std::string headerSignature(const std::string& number, DayNumber date, const std::string& time) {
  return number + "|" + std::to_string(date) + "|" + core::trim(time);
}

// The settlement's writes, each a table owner's routine under the run's
// journal; the steps below call them receipt by receipt.
//
// The receipts' own writes (archive rows, headers, line tables and headers
// leaving the station) are found again from the tables, not from the
// journal's begin records, which a power cut may lose while the write they
// announce survives: an archive row by its receipt's key among the rows
// appended since the plan, a line table or header by whether it is still
// there. They therefore write nothing to the journal but their done marks,
// and an archive row is marked done only once its table's batch is written.
class Settlement {
 public:
  explicit Settlement(const Plan& p) : p_(p), s_(p.setup) {}

  // The run's journal, for the step now writing.
  void use(core::PostingJournal& j) { j_ = &j; }

  // Runs one write under the journal (see core::PostingJournal::op).
  void op(const std::string& key, const std::function<std::string()>& info,
          const std::function<bool(const std::string&)>& already, const std::function<void(const std::string&)>& write) {
    j_->op(key, info, already, write);
  }

  // The archive rows written since the last call: their done marks may go.
  std::vector<std::string> takeWritten() { return std::exchange(written_, {}); }

  // The receipt's header found. A header gone while its archive rows are not
  // all marked done cannot be: the headers leave only after every receipt's
  // rows are on the disk.
  ReceiptState locate(const Share& sh, std::size_t lineCount) {
    const std::string& n = sh.number;
    ReceiptState st;
    auto& malo = area("MALO");
    (void)tables::workAreas().select(malo.number());
    if (malo.seek(Value::character(n)).isOk() && malo.found() && !malo.isDeleted()) st.header = malo.recno();
    if (st.header) return st;
    bool open = !j_->isDone(n + "/hdr");
    for (std::size_t i = 0; i < lineCount && !open; ++i) open = !j_->isDone(n + "/L" + std::to_string(i) + "/arch");
    if (open) throw core::StepStopped{"MALO"};
    return st;
  }

  // The receipt's lines into MALOPROD, with their price differences and a
  // business customer's marked goods back to stock; then its header into
  // MALO_P.
  void archive(const Share& sh) {
    const std::string& n = sh.number;
    // The header's row is the receipt's last, marked done with its lines.
    if (j_->isDone(n + "/hdr")) return;
    std::vector<LineRow> read;
    if (!sh.lines) {
      const std::string alias = "M" + n;
      if (!core::openTable("DBF2VAR", alias, alias, true, 10, {})) throw core::StepStopped{alias};
      auto& ls = area(alias);
      Layout layout;
      for ((void)ls.goTop(); !ls.eof(); (void)ls.skip())
        if (!ls.isDeleted()) read.push_back(readLineRow(ls, layoutOf(ls, layout)));
    }
    const std::vector<LineRow>& lines = sh.lines ? *sh.lines : read;
    const ReceiptState st = locate(sh, lines.size());
    auto& malo = area("MALO");
    if (j_->resumed()) {
      // The rows of the lines marked done are taken first, so that an equal
      // line not done never claims one of them.
      readFound();
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (j_->isDone(n + "/L" + std::to_string(i) + "/arch")) take(foundLines_, signatureOf(sh, malo, st.header, lines[i]));
    }
    int i = 0;
    for (const LineRow& l : lines) line(sh, malo, st.header, l, i++);
    header(sh, st);
  }

  // The line table leaves the station when still there: into the station
  // folder's bin, emptied once the day-end is done (line_table_bin.h).
  void drop(const Share& sh) {
    const std::string key = sh.number + "/drop";
    if (j_->isDone(key)) return;
    hook("+" + key);
    zolt::core::closeTable("M" + sh.number);
    (void)binLineTable(sh.linePath.empty() ? platform::os::mapPathForOpen(lineFile(sh.number)) : sh.linePath);
    hook("-" + key);
    j_->markDone(key);
  }

  // The header leaves MALO: marked deleted when still there.
  void removeHeader(const Share& sh) {
    const std::string key = sh.number + "/del";
    if (j_->isDone(key)) return;
    auto& malo = area("MALO");
    (void)tables::workAreas().select(malo.number());
    hook("+" + key);
    if (malo.seek(Value::character(sh.number)).isOk() && malo.found() && !malo.isDeleted()) {
      (void)malo.remove();
      if (!malo.writeBuffer().isOk()) throw core::StepStopped{"MALO"};
    }
    hook("-" + key);
    j_->markDone(key);
  }

  // The receipt's header into MALO_P.
  void header(const Share& sh, const ReceiptState& st) {
    const std::string& n = sh.number;
    const std::string key = n + "/hdr";
    if (!st.header || j_->isDone(key)) return;
    auto& malo = area("MALO");
    (void)malo.goTo(st.header);
    Fields f;
    for (const char* name : {"BR_MALO", "DATUM", "VRACENO", "IZN_CASH", "IZN_CEK", "IZN_CARD", "IZN_TRANS", "IZN_OST",
                             "R1", "SIF_STR", "VRIJEME", "FISK_PROST", "FISK_NAPL", "BLAGAJNIK", "BLAG_OIB", "JIR",
                             "UUID", "ZKI", "NAC_PLAC", "PARAGON"})
      if (const int i = numbers_["MALO"].of(malo, name); i >= 0) {
        Value v;
        const tables::Status got = malo.get(i, v);
        f.emplace_back(name, got.isOk() ? std::move(v) : Value::error(got.message()));
      }
    archived(key, area("MALO_P"), f, headerSignature(n, malo.get("DATUM").day(), malo.get("VRIJEME").text()),
             foundHeaders_);
  }

  // A business customer's takings in the trade book: one RB for its rows by kind of payment.
  void businessTrade(const Share& sh) {
    const std::string prefix = std::string(s_.paymentBasis ? "R2" : "R1") + " račun " + sh.fiscal;
    const VatCents cash = sh.vat.total() - sh.cheque - sh.card - sh.transfer - sh.other;
    std::vector<std::pair<std::string, VatCents>> rows;
    auto add = [&](const char* suffix, VatCents v) {
      if (v != 0) rows.emplace_back(core::t852(prefix + suffix), v);
    };
    add(" got.", cash);
    add(" ček", sh.cheque);
    add(" kart.", sh.card);
    add(" trans", sh.transfer);
    add(" ostalo", sh.other);
    tradeRows(sh.number + "/trg", rows, true);
  }

  // The takings' rows of the book of issued invoices and its payments found
  // again on a resume (see adopt), before their owners' steps run.
  void adoptTakings(const std::string& key, const vat::TakingsRow& t) {
    const vat::Book& b = vat::issuedBook();
    const auto same = [&t](std::string_view number, std::string_view partnerText, std::string_view date) {
      return [&t, number, partnerText, date](tables::WorkArea& a) {
        return core::trim(a.get(number).text()) == core::trim(t.number) &&
               core::trim(a.get(partnerText).text()) == core::trim(t.partnerText) && a.get(date).day() == t.date;
      };
    };
    adopt(key + "/kirupl", b.payments.table.alias(), same(b.payments.number, b.payments.partnerText, "DAT_RAC"));
    adopt(key + "/kir", b.table.alias(), same(b.number, b.partnerText, b.date));
  }

  // A business customer's takings row of the book of issued invoices, the
  // customer's name, place and registration from the partner table.
  vat::TakingsRow businessRow(const Share& sh) {
    std::string name, place, mb;
    if (!s_.partners.empty() && tables::workAreas().find(s_.partners)) {
      auto& p = area(s_.partners);
      (void)tables::workAreas().select(p.number());
      (void)p.setOrder(1);
      if (p.seek(Value::character(sh.partner)).isOk() && p.found()) {
        name = text(p, "PODUZECE");
        place = text(p, "MJESTO");
        mb = text(p, "MAT_BR");
      }
    }
    return takingsRow(sh.fiscal, name + ", " + place, sh.partner, mb, sh.vat);
  }

  // The day's other receipts in one row of the book of issued invoices.
  vat::TakingsRow dayBookRow(const DayTakings& d, const DayTakings& plain) {
    return takingsRow(d.firstFiscal + "-" + d.lastFiscal, "BLAGAJNA", "", "", plain.vat);
  }

  vat::TakingsRow takingsRow(const std::string& brIfa, const std::string& kupac, const std::string& code,
                             const std::string& mb, const ReceiptVat& v) {
    vat::TakingsRow t = kirRow(v, brIfa, kupac, s_.date);
    t.partner = code;
    t.partnerFile = code.empty() ? "" : s_.partners;
    t.registration = mb;
    t.basis = s_.r1r2;
    return t;
  }

  // The day rows of the trade book: the takings by kind of payment, the
  // services and the discounts granted.
  void dayRows(const DayTakings& d, const DayTakings& plain) {
    adoptTakings("day", dayBookRow(d, plain));
    const VatCents plainCash = plain.vat.total() - plain.cheque - plain.card - plain.transfer - plain.other;
    dayRow(core::t852("Dnevni utržak"), plainCash);
    dayRow(core::t852("Obračun čekova"), plain.cheque);
    dayRow(core::t852("Obračun kred.kart."), plain.card);
    dayRow(core::t852("Obračun trans.rač."), plain.transfer);
    dayRow(core::t852("Obračun ostalo"), plain.other);
    dayRow(core::t852("Naplaćene usluge u rač."), -d.vat.services);
    if (d.discounts != 0) {
      warehouse::TradeRow popusti{"Odobreni popusti", "NAB_IZN", toNumber(-d.discounts)};
      popusti.numbered = false;
      tradeRows("day/popusti", {popusti});
    }
  }

 private:
  std::string lineFile(const std::string& number) const {
    return core::joinWin(core::varText("DBF2VAR"), "M" + number + ".dbf");
  }

  // On a resumed run, an owner's append whose row `match` finds among the
  // rows appended since the plan is marked done, whatever the journal kept
  // of its beginning: a power cut may lose the record and keep the row.
  void adopt(const std::string& key, const std::string& alias, const std::function<bool(tables::WorkArea&)>& match) {
    if (!j_->resumed() || j_->isDone(key)) return;
    if (adoptWhere(alias, match)) j_->markDone(key);
  }
  bool adoptWhere(const std::string& alias, const std::function<bool(tables::WorkArea&)>& match) {
    auto* a = tables::workAreas().find(alias);
    if (!a || !a->isOpen()) return false;
    core::SelectGuard keep;
    (void)tables::workAreas().select(a->number());
    if (!a->isFileLocked()) (void)a->table().recount();
    for (std::uint32_t n = p_.countOf(alias) + 1; n <= a->table().recordCount(); ++n)
      if (a->goTo(n).isOk() && !a->isDeleted() && match(*a)) return true;
    return false;
  }

  void hook(const std::string& point) const {
    if (const auto& h = core::postingHook()) h(point);
  }

  // An archive row of the receipt, found again on a resume or appended: its
  // done mark waits for the table's batch (takeWritten).
  void archived(const std::string& key, tables::WorkArea& a, const Fields& fields, const std::string& signature,
                std::multiset<std::string>& found) {
    if (j_->isDone(key)) return;
    if (j_->resumed()) {
      readFound();
      if (take(found, signature)) {
        written_.push_back(key);
        return;
      }
    }
    hook("+" + key);
    appendRow(a, fields, &numbers_[a.alias()]);
    hook("-" + key);
    written_.push_back(key);
  }

  static bool take(std::multiset<std::string>& found, const std::string& signature) {
    const auto it = found.find(signature);
    if (it == found.end()) return false;
    found.erase(it);
    return true;
  }

  std::string signatureOf(const Share& sh, tables::WorkArea& malo, std::uint32_t header, const LineRow& l) {
    (void)malo.goTo(header);
    const DayNumber rdate = header ? malo.get("DATUM").day() : s_.date;
    return lineSignature(sh.number, rdate, text(l, "SIF_PRO1"), numberOf(l, "KOLICINA"), numberOf(l, "IZNOS"));
  }

  // The archive rows and headers appended since the plan, read once by a
  // resumed run. A row left blank by an append cut off before its filling is
  // marked deleted.
  void readFound() {
    if (found_) return;
    found_ = true;
    const auto scan = [this](const char* alias, std::multiset<std::string>& into, auto&& signature) {
      auto& a = area(alias);
      (void)tables::workAreas().select(a.number());
      if (!a.isFileLocked()) (void)a.table().recount();
      for (std::uint32_t n = p_.countOf(alias) + 1; n <= a.table().recordCount(); ++n) {
        if (!a.goTo(n).isOk()) break;
        if (a.isDeleted()) continue;
        if (text(a, "BR_MALO").empty()) {
          dropIfUnfilled(a, n);
          continue;
        }
        into.insert(signature(a));
      }
    };
    scan("MALOPROD", foundLines_, [](tables::WorkArea& a) {
      return lineSignature(text(a, "BR_MALO"), a.get("DATUM").day(), text(a, "SIF_PRO1"), a.get("KOLICINA").num(),
                           a.get("IZNOS").num());
    });
    scan("MALO_P", foundHeaders_, [](tables::WorkArea& a) {
      return headerSignature(text(a, "BR_MALO"), a.get("DATUM").day(), a.get("VRIJEME").text());
    });
  }

  // A stock card's figures the settlement reads, looked up once per code.
  struct Card {
    std::uint32_t recno = 0;  // 0: no card
    double retail = 0, purchase = 0, wholesale = 0;
    std::string group;
  };
  const Card& cardOf(tables::WorkArea& cards, const std::string& code) {
    auto [it, fresh] = cards_.try_emplace(code);
    if (fresh && !code.empty() && warehouse::seekCode(cards, code) && !cards.isDeleted())
      it->second = {cards.recno(), cards.get("MALO_CIJ").num(), cards.get("NAB_CIJ2").num(),
                    cards.get("VELE_CIJ").num(), cards.get("GR_PR").text()};
    return it->second;
  }


  // The price change of a line sold away from its card's retail price, or none.
  std::optional<warehouse::PriceChange> priceChange(const LineRow& l, double cardRetail) const {
    const double qty = numberOf(l, "KOLICINA");
    const double price = numberOf(l, "CIJENA"), fee = numberOf(l, "AMBALAZA"), disc = numberOf(l, "RABAT");
    warehouse::PriceChange ch;
    ch.code = text(l, "SIF_PRO1");
    ch.kind = 'M';
    ch.date = s_.date;
    ch.quantity = qty;
    bool record = false;
    if (disc == 0) {
      ch.newPrice = price - fee;
      record = warehouse::round2(price - fee) != warehouse::round2(cardRetail);
    } else {
      // The goods' price sold, without the fee, as the card's price is kept.
      const double p = goodsUnitPrice(cents(numberOf(l, "IZNOS")), qty, fee);
      ch.newPrice = p;
      ch.tradeRow = false;
      ch.cardWholesale = true;
      record = warehouse::round2(p) != warehouse::round2(cardRetail) && cardRetail != 0;
    }
    if (!record) return std::nullopt;
    return ch;
  }

  // Where the levelling of line `key` ("<receipt>/L<i>") stands in the run:
  // the plan's counts of the tables it appends to and, on a resume, how many
  // lines before it level with an equal record and trade-book row. None for
  // a journal without those counts (the levelling then goes by its records).
  std::optional<warehouse::PriceChange::InRun> levellingInRun(const std::string& key) {
    std::optional<warehouse::PriceChange::InRun> floors =
        warehouse::levellingFloors([this](const std::string& alias) { return p_.floorOf(alias); });
    if (!floors) return std::nullopt;
    warehouse::PriceChange::InRun in = *floors;
    if (j_->resumed()) {
      if (!equalBefore_) countEqualLevellings();
      if (const auto it = equalBefore_->find(key); it != equalBefore_->end()) {
        in.equalRecords = it->second.first;
        in.equalTradeRows = it->second.second;
      }
    }
    return in;
  }

  // Every line's levelling in the plan's order: how many lines before it
  // write an equal NIVEL record and an equal trade-book row. Rows of one run
  // that are equal cannot be told apart: a resumed run counts them. (Read
  // before any line table leaves the station: those go only after every
  // levelling is done.)
  void countEqualLevellings() {
    core::SelectGuard keep;
    equalBefore_.emplace();
    std::map<std::string, int> records;
    std::map<long long, int> tradeRows;
    auto& cards = area(s_.cards);
    Layout layout;
    for (const Share& sh : p_.shares) {
      if (sh.kept) continue;
      std::vector<LineRow> read;
      if (!sh.lines) {
        const std::string alias = "M" + sh.number;
        auto* open = tables::workAreas().find(alias);
        const bool here = open && open->isOpen();
        if (!here && !core::openTable("DBF2VAR", alias, alias, true, 10, {})) continue;
        auto& ls = area(alias);
        (void)tables::workAreas().select(ls.number());
        for ((void)ls.goTop(); !ls.eof(); (void)ls.skip())
          if (!ls.isDeleted()) read.push_back(readLineRow(ls, layoutOf(ls, layout)));
        if (!here) zolt::core::closeTable(alias);
      }
      const std::vector<LineRow>& lines = sh.lines ? *sh.lines : read;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineRow& l = lines[i];
        if (text(l, "X") == "X") continue;
        const Card& c = cardOf(cards, text(l, "SIF_PRO1"));
        if (!c.recno) continue;
        const std::optional<warehouse::PriceChange> ch = priceChange(l, c.retail);
        if (!ch) continue;
        const warehouse::LevellingWrites w = warehouse::levellingWrites(*ch, c.retail);
        const int trade = w.tradeCents ? tradeRows[*w.tradeCents]++ : 0;
        (*equalBefore_)[sh.number + "/L" + std::to_string(i)] = {records[w.record]++, trade};
      }
    }
  }

  void line(const Share& sh, tables::WorkArea& malo, std::uint32_t header, const LineRow& l, int i) {
    const std::string key = sh.number + "/L" + std::to_string(i);
    const std::string code = text(l, "SIF_PRO1");
    const double qty = numberOf(l, "KOLICINA");
    const double price = numberOf(l, "CIJENA");
    const bool marked = text(l, "X") == "X";
    auto& cards = area(s_.cards);
    const Card& c = cardOf(cards, code);
    const bool card = c.recno != 0;
    const std::uint32_t cardRec = c.recno;
    const double cardRetail = card ? c.retail : price;
    Fields arch;
    (void)malo.goTo(header);
    const DayNumber rdate = header ? malo.get("DATUM").day() : s_.date;
    const std::string rtime = header ? malo.get("VRIJEME").text() : "";
    arch.emplace_back("BR_MALO", Value::character(sh.number));
    arch.emplace_back("DATUM", Value::date(rdate));
    arch.emplace_back("VRIJEME", Value::character(rtime));
    for (const char* name : {"SIF_PRO1", "NAZIV1", "KOLICINA", "CIJENA", "AMBALAZA", "RABAT", "POREZ", "IZNOS", "X",
                             "BLAGAJNIK", "VJER_SIF"})
      if (auto v = l.find(name)) arch.emplace_back(name, std::move(*v));
    auto usl = field(l, "USLUGA", Value::logical(false));
    const bool service = usl.isLogical() ? usl.flag() : core::trim(usl.text()) == "T";
    arch.emplace_back("USLUGA", Value::character(service ? "T" : "F"));
    arch.emplace_back("STATUS", Value::character(service ? "U" : field(l, "STATUS", Value::character(" ")).text()));
    arch.emplace_back("GRPR", Value::character(card ? c.group : std::string(10, ' ')));
    arch.emplace_back("NABVR", Value::number(card ? c.purchase : price, 18, 2));
    arch.emplace_back("VELVR", Value::number(card ? c.wholesale : price, 18, 2));
    arch.emplace_back("NAC_PLAC", header ? malo.get("NAC_PLAC") : Value::character(" "));

    if (!marked && card) {
      // Price differences of the goods sold.
      if (std::optional<warehouse::PriceChange> ch = priceChange(l, cardRetail)) {
        // Each write of the levelling an op of this run: a cut after its record
        // still writes the journal rows, once.
        ch->inRun = levellingInRun(key);
        if (!warehouse::SKL_NVI2(*ch, *j_, key + "/niv")) throw core::StepStopped{"NIVEL"};
      }
    }
    if (marked && sh.business && card) {
      (void)cards.goTo(cardRec);
      warehouse::StockMove moved = warehouse::StockMove::GivenUp;
      moved = warehouse::moveStockOn(cards, code, qty, j_, key + "/kol");
      if (moved != warehouse::StockMove::Done && moved != warehouse::StockMove::NoCard)
        throw core::StepStopped{s_.cards + " / " + code};
      markedGoods(key, code, field(l, "NAZIV1"), qty);
    }
    archived(key + "/arch", area("MALOPROD"), arch, lineSignature(sh.number, rdate, code, qty, numberOf(l, "IZNOS")),
             foundLines_);
  }

  // MALO_X: the day's quantity of a product taken back, a running total:
  // the day's row appended empty when there is none, then added to under
  // its record lock (core::applyTotal), so a cut-off run adds exactly once.
  void markedGoods(const std::string& key, const std::string& code, const Value& name, double qty) {
    auto& x = area("MALO_X");
    const auto ours = [&](tables::WorkArea& a) { return a.get("DATUM").day() == s_.date && text(a, "SIF_PRO1") == code; };
    const auto find = [&]() -> std::uint32_t {
      (void)x.table().recount();
      for (std::uint32_t r = 1; r <= x.table().recordCount(); ++r)
        if (x.goTo(r).isOk() && !x.isDeleted() && ours(x)) return r;
      return 0;
    };
    if (j_->isDone(key + "/x")) return;
    std::uint32_t row = find();
    if (!row) {
      j_->appendOp(key + "/x/new", x, ours, [&] {
        appendRow(x, {{"DATUM", Value::date(s_.date)}, {"SIF_PRO1", Value::character(code)}, {"NAZIV1", name},
                      {"KOLICINA", Value::number(0)}});
      });
      if (!(row = find())) throw core::StepStopped{"MALO_X"};
    }
    (void)x.goTo(row);
    if (!core::applyTotal(j_, key + "/x", x, "KOLICINA", qty)) throw core::StepStopped{"MALO_X"};
  }

  // A write that appends through another routine, checked like an append.
  // Rows of the trade book under its file lock with the next trade number.
  void tradeRows(const std::string& key, const std::vector<std::pair<std::string, VatCents>>& rows, bool sameRb) {
    std::vector<warehouse::TradeRow> out;
    for (const auto& [opis, amount] : rows) out.push_back({opis, "PROD_IZN", toNumber(amount)});
    tradeRows(key, out, sameRb);
  }
  void tradeRows(const std::string& key, const std::vector<warehouse::TradeRow>& rows, bool sameRb = false) {
    warehouse::appendTradeRows(*j_, key, s_.date, s_.shop, rows, sameRb,
                               p_.floorOf(warehouse::tradeTable().alias()));
  }


  // A day row of the trade book: the date's row of the text and shop is
  // increased, or appended (the warehouse's step, a running total).
  void dayRow(const std::string& opis, VatCents amount) {
    if (amount == 0) return;
    warehouse::addToDayRow(*j_, "day/" + opis, s_.date, s_.shop, opis, toNumber(amount),
                           p_.floorOf(warehouse::tradeTable().alias()));
  }

  core::PostingJournal* j_ = nullptr;
  const Plan& p_;
  const SettlementSetup& s_;
  std::map<std::string, Card> cards_;
  std::map<std::string, FieldNumbers> numbers_;  // by alias
  std::vector<std::string> written_;  // archive rows waiting for their batch
  std::multiset<std::string> foundLines_, foundHeaders_;
  bool found_ = false;
  // On a resume: per line, the lines before it levelling equally (see countEqualLevellings).
  std::optional<std::map<std::string, std::pair<int, int>>> equalBefore_;
};

void addShare(DayTakings& d, const Share& s) {
  d.vat.add(s.vat);
  d.cash += s.vat.total() - s.cheque - s.card - s.transfer - s.other;
  d.cheque += s.cheque;
  d.card += s.card;
  d.transfer += s.transfer;
  d.other += s.other;
  d.discounts += s.discounts;
}

// The day's sums against the fields the day-end writes them into (the
// takings' book row, the trade book's day rows, the payments), before the
// first write: the first one too large.
core::AmountCheck dayTooLarge(const std::vector<Share>& shares) {
  DayTakings all, plain;
  for (const Share& sh : shares) {
    if (sh.kept) continue;
    addShare(all, sh);
    if (!sh.business) addShare(plain, sh);
  }
  const VatCents plainCash = plain.vat.total() - plain.cheque - plain.card - plain.transfer - plain.other;
  // The owners' tables: the book of issued invoices, its payments, the trade book.
  const std::string_view book = vat::issuedBook().name, paid = vat::issuedBook().payments.table.name,
                         trade = warehouse::tradeTable().name;
  const struct {
    std::string_view table;
    const char* field;
    VatCents amount;
  } sums[] = {
      {book, "UK_IZNOS", plain.vat.total()},  {trade, "PROD_IZN", plainCash},
      {trade, "PROD_IZN", plain.cheque},      {trade, "PROD_IZN", plain.card},
      {trade, "PROD_IZN", plain.transfer},    {trade, "PROD_IZN", plain.other},
      {trade, "PROD_IZN", -all.vat.services}, {trade, "NAB_IZN", -all.discounts},
      {paid, "UPL_IZN", all.vat.total()},
  };
  for (const auto& sum : sums)
    if (core::AmountCheck c = core::tooLarge(sum.table, sum.field, toNumber(sum.amount))) return c;
  return std::nullopt;
}

// Every receipt's share, read before anything is written.
// The station folder as one listing shows it: its receipts' line tables
// (by upper-case name) and the tables with a side file of a pack or tail
// replacement cut short. One listing instead of a probe per file and side
// file: a day may hold thousands of receipts.
struct StationFolder {
  std::string path;  // as the file layer opens it
  std::map<std::string, std::string> tables;  // "M1000001" -> the file's name as listed
  std::set<std::string> sideFiles;            // upper-case names of tables with a side file
  bool listed = false;

  StationFolder() {
    std::string folder = core::trim(core::varText("DBF2VAR"));
    path = platform::os::mapPathForOpen(folder.empty() ? "." : folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::size_t dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string stem = core::upper(name.substr(0, dot)), ext = core::upper(name.substr(dot));
      if (ext == ".DBF")
        tables[stem] = name;
      else if (ext == ".$PK" || ext == ".$PM" || ext == ".$PJ" || ext == ".$PT")
        sideFiles.insert(stem);
    }
    listed = !ec;
  }

  // Opens the line table `alias` exclusively in a free area; false when it
  // is not there or cannot be had (told as the table layer tells it). One
  // another station holds is waited for as any table is.
  bool openLines(const std::string& alias, std::string& file) const {
    const std::string key = core::upper(alias);
    const auto it = tables.find(key);
    if (listed && it == tables.end()) return false;
    if (!listed) return core::openTable("DBF2VAR", alias, alias, true, 2, {}) != nullptr;
    file = path + "/" + it->second;
    tables::WorkAreas& wa = tables::workAreas();
    (void)wa.select(0);
    tables::UseOptions o;
    o.alias = alias;
    o.share = tables::lock::Share::Exclusive;
    o.noSideFiles = !sideFiles.count(key);
    const tables::Status st = wa.use(file, o);
    if (st.isOk()) return true;
    return st.isConflict() && core::openTable("DBF2VAR", alias, alias, true, 2, {}) != nullptr;
  }
};

void makePlan(Plan& p) {
  const auto& s = p.setup;
  Layout layout;
  const StationFolder station;
  auto& malo = area("MALO");
  for (long n = s.first; n <= s.last; ++n) {
    const std::string number = receiptText(n);
    (void)tables::workAreas().select(malo.number());
    if (!malo.seek(Value::character(number)).isOk() || !malo.found() || malo.isDeleted()) continue;
    Share sh;
    sh.number = number;
    sh.business = malo.get("R1").flag();
    sh.cheque = cents(malo.get("IZN_CEK").num());
    sh.card = cents(malo.get("IZN_CARD").num());
    sh.transfer = cents(malo.get("IZN_TRANS").num());
    sh.other = cents(malo.get("IZN_OST").num());
    sh.cash = cents(malo.get("IZN_CASH").num());
    sh.partner = text(malo, "SIF_STR");
    sh.fiscal = fiscalNumber(number, malo.get("FISK_PROST").text(), malo.get("FISK_NAPL").text(), s.separator);
    const std::string alias = "M" + number;
    if (!station.openLines(alias, sh.linePath)) {
      sh.kept = true;
    } else {
      auto& l = area(alias);
      std::vector<VatLine> lines;
      sh.lines.emplace();
      for ((void)l.goTop(); !l.eof(); (void)l.skip()) {
        if (l.isDeleted()) continue;
        lines.push_back(readVatLine(l));
        sh.lines->push_back(readLineRow(l, layoutOf(l, layout)));
        sh.discounts += goodsDiscount(l.get("KOLICINA").num(), l.get("CIJENA").num(), l.get("AMBALAZA").num(),
                                      l.get("RABAT").num());
      }
      sh.vat = receiptVat(lines);
      zolt::core::closeTable(alias);
    }
    p.shares.push_back(std::move(sh));
  }
  p.planned = true;
}

// The run's steps, in the order of the writes: the plan; each receipt's
// lines, header and business books; once all of them are on the disk, each
// receipt's line table and header removed; then the day's rows and MALO
// packed. Nothing leaves the station before its archive rows are synced, so
// that a power cut never keeps a removal and loses the rows.
class DaySteps {
 public:
  DaySteps(Plan& p, const DayTakings& all, const DayTakings& plain) : plan_(p), run_(p), all_(all), plain_(plain) {
    const auto step = [&](std::string table, OwnerStep::Write w, std::function<core::AmountCheck()> check = {}) {
      owned_.push_back(std::make_unique<OwnerStep>(std::move(table), std::move(w), std::function<bool()>{},
                                                   std::move(check)));
    };
    // The plan on the disk before the first table write.
    step("MALO", [this](core::PostingJournal& j) {
      plan_.record(j);
      j.announce();
    }, [this] { return dayTooLarge(plan_.shares); });
    step("MALO_P", [](core::PostingJournal&) {});  // the headers' table, written with the lines
    for (const Share& sh : p.shares) {
      if (sh.kept) continue;
      step("MALOPROD", [this, &sh](core::PostingJournal& j) {
        run_.use(j);
        if (inRun_++ % ArchiveLocks::kRun == 0) {
          endRun(j);
          locks_.take();
        }
        run_.archive(sh);
      });
      if (sh.business) {
        step(warehouse::tradeTable().name, [this, &sh](core::PostingJournal& j) {
          run_.use(j);
          run_.businessTrade(sh);
          run_.adoptTakings(sh.number, run_.businessRow(sh));
        });
        addTakingsSteps(owned_, sh.number, [this, &sh] { return run_.businessRow(sh); });
      }
    }
    step("MALOPROD", [this](core::PostingJournal& j) {
      endRun(j);
      j.flush();
    });
    for (const Share& sh : p.shares) {
      if (sh.kept) continue;
      step("M" + sh.number, [this, &sh](core::PostingJournal& j) {
        run_.use(j);
        run_.drop(sh);
      });
      step("MALO", [this, &sh](core::PostingJournal& j) {
        run_.use(j);
        run_.removeHeader(sh);
      });
    }
    step(warehouse::tradeTable().name, [this](core::PostingJournal& j) {
      run_.use(j);
      run_.dayRows(all_, plain_);
    });
    addTakingsSteps(owned_, "day", [this] { return run_.dayBookRow(all_, plain_); });
    step("MALO", [](core::PostingJournal&) {
      auto& malo = area("MALO");
      (void)tables::workAreas().select(malo.number());
      (void)malo.pack();
    });
  }
  std::vector<core::PostingStep*> list() const {
    std::vector<core::PostingStep*> out;
    out.reserve(owned_.size());
    for (const auto& s : owned_) out.push_back(s.get());
    return out;
  }

 private:
  // The archive's batch written and its locks released: the rows it held
  // are marked done (a table whose batch could not be written stops the run).
  void endRun(core::PostingJournal& j) {
    const std::string failed = locks_.release();
    const std::vector<std::string> written = run_.takeWritten();
    if (!failed.empty()) throw core::StepStopped{failed};
    for (const std::string& key : written) j.markDone(key);
  }

  Plan& plan_;
  Settlement run_;
  const DayTakings& all_;
  const DayTakings& plain_;
  ArchiveLocks locks_;
  std::size_t inRun_ = 0;
  std::vector<std::unique_ptr<core::PostingStep>> owned_;
};

}  // namespace

vat::TakingsRow kirRow(const ReceiptVat& v, std::string number, std::string partnerText, DayNumber date) {
  vat::TakingsRow t;
  t.number = std::move(number);
  t.partnerText = std::move(partnerText);
  t.date = date;
  t.packaging = v.packaging();
  for (const auto& x : v.rates) t.rates.push_back({double(x.rate) / 100, x.base, x.vat});
  return t;
}

void setSettlementHook(std::function<void(const std::string&)> hook) { core::setPostingHook(std::move(hook)); }

bool pendingSettlement(SettlementSetup& setup) {
  Plan p;
  adoptOldJournal(setup);
  const std::string name = journalName(setup);
  if (!core::PostingJournal::leftBehind("DBFVAR", name) || !p.read(core::PostingJournal::peek("DBFVAR", name)))
    return false;
  setup = p.setup;
  return true;
}

void registerSettlementResume() {
  // The day-end prints its report when it is finished: a run cut off is
  // finished by 'Obračun utrška' at its own till, which goes on where it
  // stopped. The sweep names this station's (its old journal in the station
  // folder too), and another station's as waiting for that station.
  core::registerCutOffResume(kOldJournal, "", [](std::string_view folderVar, const std::string& name) {
    const std::string station = "_" + stationTag();
    const bool mine = folderVar == "DBF2VAR" ? name == kOldJournal
                                             : name.size() > station.size() &&
                                                   name.compare(name.size() - station.size(), station.size(), station) == 0;
    const std::size_t tag = name.find_last_of('_');
    if (!mine && (folderVar != "DBFVAR" || name.rfind("MAL_KONT_", 0) != 0 || tag < 9)) return core::ResumeOutcome{};
    Plan p;
    std::string range;
    if (p.read(core::PostingJournal::peek(folderVar, name)))
      range = " " + std::to_string(p.setup.first) + "-" + std::to_string(p.setup.last);
    const std::string what = core::t852(std::string(dayKind().genitive)) + range;
    if (!mine)
      return core::ResumeOutcome{what, core::t852("Obračun utrška") + range + core::t852(" prekinut je na stanici ") +
                                           name.substr(tag + 1) +
                                           core::t852(" - dovršit će ga 'Obračun utrška' na toj stanici.")};
    return core::ResumeOutcome{what, core::t852("Obračun utrška") + range +
                                         core::t852(" je prekinut - pokrenite 'Obračun utrška' u blagajni: "
                                                    "nastavit će se gdje je stao.")};
  });
}

SettlementResult settleReceipts(SettlementSetup setup) {
  core::RunOpens waiting;
  SettlementResult result;
  warehouse::AreaGuard keep;
  adoptOldJournal(setup);
  const std::string name = journalName(setup);
  Plan p;
  // A cut-off run is finished on its own plan; one cut off before its plan
  // was complete wrote nothing and is made again from the start.
  if (core::PostingJournal::leftBehind("DBFVAR", name) &&
      (!p.read(core::PostingJournal::peek("DBFVAR", name)) || !p.planned)) {
    core::PostingJournal::discard("DBFVAR", name);
    p = Plan{};
  }
  try {
    if (!p.planned) {
      p.setup = setup;
      makePlan(p);
    }
  } catch (const core::StepStopped&) {
    return result;
  }
  const SettlementSetup& s = p.setup;
  DayTakings all, plain;
  all.firstFiscal = plain.firstFiscal = fiscalNumber(receiptText(s.first), s.premises, s.tillNumber, s.separator);
  all.lastFiscal = plain.lastFiscal = fiscalNumber(receiptText(s.last), s.premises, s.tillNumber, s.separator);
  for (const Share& sh : p.shares) {
    if (sh.kept) {
      result.kept.push_back(sh.number);
      continue;
    }
    addShare(all, sh);
    if (!sh.business) addShare(plain, sh);
  }
  DaySteps steps(p, all, plain);
  documents::Document d;
  d.kind = &dayKind();
  d.number = s.first;
  d.date = s.date;
  d.replacesEarlier = false;  // nothing of an earlier run is taken away
  d.journal = name;
  d.ownSteps = steps.list();
  const core::PostingOutcome o = documents::post(d);
  if (o.tooLarge) result.tooLarge = core::tooLargeMessage(dayKind().genitive, *o.tooLarge);
  result.completed = o.complete;
  if (o.complete) {
    const std::string folder = core::trim(core::varText("DBF2VAR"));
    std::size_t moved = 0;
    for (const Share& sh : p.shares) moved += sh.kept ? 0 : 1;
    emptyLineTableBin(platform::os::mapPathForOpen(folder.empty() ? "." : folder), moved);
  }
  if (!o.complete) result.failedTable = o.busy ? name : o.failedTable;
  result.written = o.written;
  if (o.complete) result.takings = all;
  return result;
}

}  // namespace zolt::retail
