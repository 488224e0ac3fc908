#include "zolt/retail/settlement.h"

#include "zolt/partners/documents/kind.h"
#include "zolt/retail/till.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/vat/books.h"

namespace zolt::retail {
namespace tables = platform::tables;
namespace dates = platform::dates;
using platform::DayNumber;
using platform::Value;
using partners::lines::cents;
using partners::lines::toNumber;

namespace {

// The settlement cannot go on (a table or lock given up); the journal stays.
struct Stopped {};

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
  // The lines as the plan read them (not journalled: a resumed settlement
  // reads them from the line table again).
  std::optional<std::vector<LineRow>> lines;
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

std::string journalName(const SettlementSetup& s) {
  std::string folder = core::trim(core::varText("DBF2VAR"));
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const std::size_t cut = folder.find_last_of("\\/:");
  return "MAL_KONT_" + nameTag(s.premises) + "_" + nameTag(s.tillNumber) + "_" +
         nameTag(cut == std::string::npos ? folder : folder.substr(cut + 1));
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

// The journal's own records: the range, the date and every receipt's share
// of the day's sums, then each write begun and done.
class Journal {
 public:
  // The records of a journal left behind (its setup, shares and plan
  // mark); false when there is none.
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
      } else if (f[0] == "PLANNED") {
        planned = true;
      }
    }
    return any;
  }

  // Takes the station's journal; a planned one is resumed, any other starts
  // again from `s`.
  void take(const SettlementSetup& s) {
    adoptOldJournal(s);
    const std::string name = journalName(s);
    const core::PostingJournal::Open o = run.open("DBFVAR", name);
    if (o != core::PostingJournal::Open::Resumed && o != core::PostingJournal::Open::Fresh) throw Stopped{};
    if (read(run.records()) && planned) return;
    run.finish();
    if (run.open("DBFVAR", name) != core::PostingJournal::Open::Fresh) throw Stopped{};
    shares.clear();
    planned = false;
    setup = s;
    run.record({"RANGE", std::to_string(s.first), std::to_string(s.last), dates::dtos(s.date), s.tillNumber,
                s.premises, s.separator, s.paymentBasis ? "1" : "0", s.r1r2, s.shop, s.warehouse, s.cards,
                s.partners});
  }

  // Shares go out together with the PLANNED record: a plan cut short is
  // made again from the start.
  void addShare(Share s) {
    run.queue({"SHARE", s.number, s.business ? "1" : "0", s.kept ? "1" : "0", std::to_string(s.cash),
               std::to_string(s.cheque), std::to_string(s.card), std::to_string(s.transfer),
               std::to_string(s.other), std::to_string(s.discounts), encodeVat(s.vat), s.fiscal, s.partner, "end"});
    shares.push_back(std::move(s));
  }
  void markPlanned() {
    run.record({"PLANNED"});
    planned = true;
  }

  SettlementSetup setup;
  std::vector<Share> shares;
  bool planned = false;
  core::PostingJournal run;
};

tables::WorkArea& area(std::string_view alias) {
  auto* a = tables::workAreas().find(alias);
  if (!a || !a->isOpen()) throw Stopped{};
  return *a;
}

std::string text(const tables::WorkArea& a, std::string_view field) { return core::trim(a.get(field).text()); }

using Fields = std::vector<std::pair<std::string, Value>>;


// Appends one row to a shared table under the append lock, or under the
// file lock held over a run of receipts. The row is written before the
// journal can say so.
void appendRow(tables::WorkArea& a, const Fields& fields) {
  (void)tables::workAreas().select(a.number());
  const bool held = a.isFileLocked();
  if (held ? !a.appendBlank().isOk() : !core::ADD_REC()) throw Stopped{};
  for (const auto& [name, v] : fields)
    if (a.fieldIndex(name) >= 0) (void)a.replace(name, v);
  if (!(held ? a.writeBuffer() : a.unlock()).isOk()) throw Stopped{};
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
      if (!core::FIL_LOCK()) throw Stopped{};
      (void)a->holdForBatch();  // not held (another station mid-append): each append takes its own locks
      held_.push_back(a);
    }
  }
  void release() {
    for (auto* a : held_)
      if (a->isOpen()) (void)a->unlock();
    held_.clear();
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

// A live row after record `count` that `match` accepts (an append of an
// interrupted run that did reach the table).
bool appendedAfter(tables::WorkArea& a, std::uint32_t count, const std::function<bool(tables::WorkArea&)>& match) {
  (void)a.table().recount();
  for (std::uint32_t n = count + 1; n <= a.table().recordCount(); ++n) {
    if (!a.goTo(n).isOk()) break;
    if (a.isDeleted()) continue;
    if (match(a)) return true;
    dropIfUnfilled(a, n);
  }
  return false;
}

class Settlement {
 public:
  explicit Settlement(Journal& j) : j_(j), s_(j.setup) {}

  // Runs a step of a table's owner under the journal: its stop stops the
  // settlement, with the journal kept.
  template <class Step>
  void ownersStep(Step&& step) {
    try {
      step();
    } catch (const core::StepStopped&) {
      throw Stopped{};
    } catch (const core::PostingStopped&) {
      throw Stopped{};
    }
  }

  // Runs one write under the journal (see core::PostingJournal::op).
  void op(const std::string& key, const std::function<std::string()>& info,
          const std::function<bool(const std::string&)>& already, const std::function<void(const std::string&)>& write) {
    try {
      j_.run.op(key, info, already, write);
    } catch (const core::PostingStopped&) {
      throw Stopped{};
    }
  }

  // An append checked by the rows after the count at its beginning.
  void appendOp(const std::string& key, tables::WorkArea& a, const Fields& fields,
                const std::function<bool(tables::WorkArea&)>& match) {
    op(
        key,
        [&] {
          if (!a.isFileLocked()) (void)a.table().recount();
          return std::to_string(a.table().recordCount());
        },
        [&](const std::string& i) { return appendedAfter(a, std::uint32_t(std::stoul(i)), match); },
        [&](const std::string&) { appendRow(a, fields); });
  }

  void receipt(const Share& sh) {
    const std::string& n = sh.number;
    auto& malo = area("MALO");
    (void)tables::workAreas().select(malo.number());
    if (!malo.seek(Value::character(n)).isOk() || !malo.found()) {
      if (!j_.run.isDone(n + "/del") && !j_.run.isBegun(n + "/del")) throw Stopped{};
    }
    const std::uint32_t header = malo.found() ? malo.recno() : 0;
    const std::string alias = "M" + n;
    const std::string file = core::joinWin(core::varText("DBF2VAR"), alias + ".dbf");
    const bool dropped =
        j_.run.isDone(n + "/drop") || (j_.run.isBegun(n + "/drop") && !platform::os::fileExists(file));
    if (!dropped) {
      std::vector<LineRow> read;
      if (!sh.lines) {
        if (!core::openTable("DBF2VAR", alias, alias, true, 10, {})) throw Stopped{};
        auto& lines = area(alias);
        Layout layout;
        for ((void)lines.goTop(); !lines.eof(); (void)lines.skip())
          if (!lines.isDeleted()) read.push_back(readLineRow(lines, layoutOf(lines, layout)));
      }
      int i = 0;
      for (const LineRow& l : sh.lines ? *sh.lines : read) line(sh, malo, header, l, i++);
    }
    if (header) (void)malo.goTo(header);
    auto& hdr = area("MALO_P");
    if (header) {
      Fields f;
      for (const char* name : {"BR_MALO", "DATUM", "VRACENO", "IZN_CASH", "IZN_CEK", "IZN_CARD", "IZN_TRANS", "IZN_OST",
                               "R1", "SIF_STR", "VRIJEME", "FISK_PROST", "FISK_NAPL", "BLAGAJNIK", "BLAG_OIB", "JIR",
                               "UUID", "ZKI", "NAC_PLAC", "PARAGON"})
        if (malo.fieldIndex(name) >= 0) f.emplace_back(name, malo.get(name));
      const DayNumber date = malo.get("DATUM").day();
      appendOp(n + "/hdr", hdr, f, [&](tables::WorkArea& a) {
        return text(a, "BR_MALO") == n && a.get("DATUM").day() == date;
      });
    }
    if (sh.business) businessBooks(sh);
    op(n + "/drop", [] { return std::string("-"); },
       [&](const std::string&) { return !platform::os::fileExists(file); },
       [&](const std::string&) {
         zolt::core::closeTable(alias);
         std::error_code ec;
         std::filesystem::remove(platform::os::mapPathForOpen(file), ec);
       });
    op(n + "/del", [] { return std::string("-"); }, [](const std::string&) { return false; },
       [&](const std::string&) {
         if (!header) return;
         (void)tables::workAreas().select(malo.number());
         (void)malo.goTo(header);
         (void)malo.remove();
         (void)malo.unlock();  // the mark reaches the file before the journal says done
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

  void line(const Share& sh, tables::WorkArea& malo, std::uint32_t header, const LineRow& l, int i) {
    const std::string key = sh.number + "/L" + std::to_string(i);
    const std::string code = text(l, "SIF_PRO1");
    const double qty = numberOf(l, "KOLICINA");
    const double price = numberOf(l, "CIJENA"), fee = numberOf(l, "AMBALAZA"), disc = numberOf(l, "RABAT");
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
      warehouse::PriceChange ch;
      ch.code = code;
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
      if (record) {
        auto& nivel = area("NIVEL");
        appendOpCustom(key + "/niv", nivel, [&] {
          if (!warehouse::SKL_NVI2(ch)) throw Stopped{};
        }, [&](tables::WorkArea& a) {
          return text(a, "SIF_PRO1") == code && a.get("DATUM").day() == s_.date &&
                 warehouse::round2(a.get("KOLICINA").num()) == warehouse::round2(qty);
        });
      }
    }
    if (marked && sh.business && card) {
      (void)cards.goTo(cardRec);
      warehouse::StockMove moved = warehouse::StockMove::GivenUp;
      ownersStep([&] { moved = warehouse::moveStockOn(cards, code, qty, &j_.run, key + "/kol"); });
      if (moved != warehouse::StockMove::Done && moved != warehouse::StockMove::NoCard) throw Stopped{};
      markedGoods(key, code, field(l, "NAZIV1"), qty);
    }
    auto& prod = area("MALOPROD");
    appendOp(key + "/arch", prod, arch, [&](tables::WorkArea& a) {
      return text(a, "BR_MALO") == sh.number && text(a, "SIF_PRO1") == code && a.get("DATUM").day() == rdate;
    });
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
    if (j_.run.isDone(key + "/x")) return;
    std::uint32_t row = find();
    if (!row) {
      ownersStep([&] {
        j_.run.appendOp(key + "/x/new", x, ours, [&] {
          appendRow(x, {{"DATUM", Value::date(s_.date)}, {"SIF_PRO1", Value::character(code)}, {"NAZIV1", name},
                        {"KOLICINA", Value::number(0)}});
        });
      });
      if (!(row = find())) throw Stopped{};
    }
    (void)x.goTo(row);
    ownersStep([&] {
      if (!core::applyTotal(&j_.run, key + "/x", x, "KOLICINA", qty)) throw Stopped{};
    });
  }

  // A write that appends through another routine, checked like an append.
  void appendOpCustom(const std::string& key, tables::WorkArea& a, const std::function<void()>& write,
                      const std::function<bool(tables::WorkArea&)>& match) {
    op(
        key, [&] { (void)a.table().recount(); return std::to_string(a.table().recordCount()); },
        [&](const std::string& i) { return appendedAfter(a, std::uint32_t(std::stoul(i)), match); },
        [&](const std::string&) { write(); });
  }

  // Rows of the trade book under its file lock with the next trade number.
  void tradeRows(const std::string& key, const std::vector<std::pair<std::string, VatCents>>& rows, bool sameRb) {
    std::vector<warehouse::TradeRow> out;
    for (const auto& [opis, amount] : rows) out.push_back({opis, "PROD_IZN", toNumber(amount)});
    tradeRows(key, out, sameRb);
  }
  void tradeRows(const std::string& key, const std::vector<warehouse::TradeRow>& rows, bool sameRb = false) {
    ownersStep([&] { warehouse::appendTradeRows(j_.run, key, s_.date, s_.shop, rows, sameRb); });
  }

  // The takings' KIR and KIR_UPL rows, through the book's own writer.
  void books(const std::string& key, const std::string& brIfa, const std::string& kupac, const std::string& code,
             const std::string& mb, const ReceiptVat& v) {
    vat::TakingsRow t = kirRow(v, brIfa, kupac, s_.date);
    t.partner = code;
    t.partnerFile = code.empty() ? "" : s_.partners;
    t.registration = mb;
    t.basis = s_.r1r2;
    ownersStep([&] { vat::appendTakings(j_.run, key, vat::issuedBook(), t); });
  }

  void businessBooks(const Share& sh) {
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
    books(sh.number, sh.fiscal, name + ", " + place, sh.partner, mb, sh.vat);
  }

  // A day row of the trade book: the date's row of the text and shop is
  // increased, or appended (the warehouse's step, a running total).
  void dayRow(const std::string& opis, VatCents amount) {
    if (amount == 0) return;
    ownersStep([&] { warehouse::addToDayRow(j_.run, "day/" + opis, s_.date, s_.shop, opis, toNumber(amount)); });
  }

  void day(const DayTakings& d, const DayTakings& plain) {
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
    books("day", d.firstFiscal + "-" + d.lastFiscal, "BLAGAJNA", "", "", plain.vat);
  }

 private:
  Journal& j_;
  const SettlementSetup& s_;
  std::map<std::string, Card> cards_;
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
// first write; the message when one is too large.
std::string dayTooLarge(const std::vector<Share>& shares) {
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
    if (const core::AmountCheck c = core::tooLarge(sum.table, sum.field, toNumber(sum.amount)))
      return core::tooLargeMessage(documents::findKind("MAL")->genitive, *c);
  return {};
}

// Every receipt's share, read before anything is written.
void plan(Journal& j) {
  const auto& s = j.setup;
  Layout layout;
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
    const std::string file = core::joinWin(core::varText("DBF2VAR"), alias + ".dbf");
    if (!platform::os::fileExists(file) || !core::openTable("DBF2VAR", alias, alias, true, 2, {})) {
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
    j.addShare(std::move(sh));
  }
  j.markPlanned();
}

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
  Journal j;
  adoptOldJournal(setup);
  const std::string name = journalName(setup);
  if (!core::PostingJournal::leftBehind("DBFVAR", name) || !j.read(core::PostingJournal::peek("DBFVAR", name)))
    return false;
  setup = j.setup;
  return true;
}

SettlementResult settleReceipts(SettlementSetup setup) {
  SettlementResult result;
  warehouse::AreaGuard keep;
  Journal j;
  try {
    j.take(setup);
    const bool planned = j.planned;
    if (!planned) plan(j);
    if (std::string tooLarge = dayTooLarge(j.shares); !tooLarge.empty()) {
      // Nothing of this plan was written: its journal goes with it.
      if (planned) j.run.close();
      else j.run.finish();
      result.tooLarge = std::move(tooLarge);
      return result;
    }
    Settlement run(j);
    DayTakings all, plain;
    all.firstFiscal = plain.firstFiscal =
        fiscalNumber(receiptText(j.setup.first), j.setup.premises, j.setup.tillNumber, j.setup.separator);
    all.lastFiscal = plain.lastFiscal =
        fiscalNumber(receiptText(j.setup.last), j.setup.premises, j.setup.tillNumber, j.setup.separator);
    ArchiveLocks locks;
    std::size_t inRun = 0;
    for (const auto& sh : j.shares) {
      if (sh.kept) {
        result.kept.push_back(sh.number);
        continue;
      }
      if (inRun++ % ArchiveLocks::kRun == 0) {
        locks.release();
        locks.take();
      }
      run.receipt(sh);
      addShare(all, sh);
      if (!sh.business) addShare(plain, sh);
    }
    locks.release();
    run.day(all, plain);
    auto& malo = area("MALO");
    (void)tables::workAreas().select(malo.number());
    (void)malo.pack();
    j.run.finish();
    result.takings = all;
    result.completed = true;
  } catch (const Stopped&) {
    result.completed = false;
  }
  return result;
}

}  // namespace zolt::retail
