// takings.cpp - manual daily takings (MAL_UUTR2, MAL_UUTR, MUTR3) and the
// takings of a past day from the archive (MAL_NOBU).
#include "zolt/retail/takings.h"

#include <cctype>
#include <filesystem>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/posting.h"
#include "zolt/retail/common.h"
#include "zolt/retail/mal_steps.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/settlement.h"
#include "zolt/vat_rows/books.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

Cents MUTR3(Cents gross, double percent) { return gross - money::baseFromGross(gross, percent); }

ReceiptVat manualVat(const ManualTakings& t) {
  std::vector<VatLine> lines;
  const auto add = [&](Cents gross, VatCents rate) {
    if (gross != 0) lines.push_back({gross, 1, 0, rate, false});
  };
  add(t.gross25, 2500);
  add(t.gross13, 1300);
  add(t.gross5, 500);
  add(t.zero, 0);
  ReceiptVat v = receiptVat(lines);
  if (t.packaging != 0) v.fees.push_back({t.packaging, t.packaging});
  return v;
}

std::vector<TakingsTradeRow> manualTradeRows(const ManualTakings& t) {
  std::vector<TakingsTradeRow> rows;
  const auto add = [&](std::string_view text, Cents amount) {
    if (amount != 0) rows.push_back({t852(text), amount});
  };
  add("Dnevni utržak", t.cash);
  add("Obračun čekova", t.cheque);
  add("Obračun kred.kart.", t.card);
  return rows;
}

namespace {

constexpr std::string_view kJournalPrefix = "MAL_UUTR_";
// The receipt range as the trade book's BR_DOK holds it.
constexpr std::size_t kDocumentWidth = 10;

std::string tag(std::string_view s) {
  std::string t = core::upper(trim(s));
  for (char& c : t)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return t;
}

// One journal per entry: two stations posting different entries never meet;
// the same entry twice is the same journal (the second sees it busy).
std::string journalName(const ManualTakings& t) {
  return std::string(kJournalPrefix) + tag(t.shop) + "_" + dates::dtos(t.date) + "_" + tag(t.first) + "_" +
         tag(t.last);
}

std::vector<std::string> encode(const ManualTakings& t) {
  std::vector<std::string> f{"TAKINGS", dates::dtos(t.date), t.shop, t.first, t.last};
  for (Cents c : {t.cash, t.cheque, t.card, t.gross25, t.gross13, t.gross5, t.zero, t.packaging})
    f.push_back(std::to_string(c));
  return f;
}

// The entry as a journal holds it: the context of the run's key record
// ("KEY", kind, number, date, then the entry's fields), or the record of
// its own that earlier versions wrote.
bool decode(const std::vector<std::vector<std::string>>& records, ManualTakings& t) {
  for (const auto& r : records) {
    const std::size_t at = !r.empty() && r[0] == "KEY" ? 4 : 0;
    if (r.size() < at + 13 || r[at] != "TAKINGS") continue;
    const auto f = r.begin() + std::ptrdiff_t(at);
    t.date = dates::stod(f[1]);
    t.shop = f[2];
    t.first = f[3];
    t.last = f[4];
    Cents* slots[] = {&t.cash, &t.cheque, &t.card, &t.gross25, &t.gross13, &t.gross5, &t.zero, &t.packaging};
    for (std::size_t i = 0; i < 8; ++i) *slots[i] = std::stoll(f[5 + std::ptrdiff_t(i)]);
    return true;
  }
  return false;
}

// The trade book's record count the run kept in its key record before its
// first write ("TC="): a resumed run looks for its rows after it. None in a
// journal of an earlier version.
std::optional<std::uint32_t> tradeFloor(const std::vector<std::vector<std::string>>& records) {
  for (const auto& r : records)
    if (!r.empty() && r[0] == "KEY")
      for (const std::string& f : r)
        if (f.rfind("TC=", 0) == 0) return std::uint32_t(std::strtoul(f.c_str() + 3, nullptr, 10));
  return std::nullopt;
}

// The entry's amounts against the fields they go into, before the first write.
core::AmountCheck tooLarge(const ManualTakings& t) {
  const std::string_view book = vat::issuedBook().name, paid = vat::issuedBook().payments.table.name,
                         trade = warehouse::tradeTable().name;
  const struct {
    std::string_view table;
    const char* field;
    Cents amount;
  } sums[] = {{book, "UK_IZNOS", t.payments()}, {paid, "UPL_IZN", t.payments()}, {trade, "PROD_IZN", t.cash},
              {trade, "PROD_IZN", t.cheque},    {trade, "PROD_IZN", t.card}};
  for (const auto& s : sums)
    if (core::AmountCheck c = core::tooLarge(s.table, s.field, money::toNumber(s.amount))) return c;
  return std::nullopt;
}

// The book holds a takings row of these receipts and day already (an entry
// made twice, on this station or another).
bool alreadyBooked(const ManualTakings& t) {
  core::TableUse book(vat::issuedBook().table);
  if (!book.ok()) return false;
  const vat::Book& b = vat::issuedBook();
  const std::string number = trim(t.first) + "-" + trim(t.last);
  bool found = false;
  (void)core::forEachLive(*book, [&](const core::RowView& r) {
    found = trim(r.get(b.number).text()) == number && r.get(b.date).day() == t.date &&
            trim(r.get(b.partnerText).text()) == "BLAGAJNA";
    return !found;
  });
  return found;
}

// Whether a live row of `tbl` matches: a resumed run's write found in its
// table. A power cut may keep a row and lose the journal's record of the
// write's beginning; the entry's key (its range, date and shop) finds it.
bool rowThere(const core::CompanyTable& tbl, const std::function<bool(const core::RowView&)>& match) {
  core::TableUse t(tbl);
  if (!t.ok()) return false;
  bool found = false;
  (void)core::forEachLive(*t, [&](const core::RowView& r) {
    found = match(r);
    return !found;
  });
  return found;
}

// One entry's run of kind "MAL": the trade book's rows, then the takings'
// payment and book rows. The entry written is the one the journal's key
// record holds, so a run finishing a cut-off one posts that run's entry; a
// new run finding the entry booked already writes nothing.
class TakingsRun {
 public:
  explicit TakingsRun(const ManualTakings& t) : entry_(t) {
    for (const core::CompanyTable* tbl :
         {&warehouse::tradeTable(), &vat::issuedBook().table, &vat::issuedBook().payments.table})
      owned_.push_back(std::make_unique<OwnerStep>(
          tbl->name, [this, tbl](core::PostingJournal& j) {
            if (tbl == &warehouse::tradeTable()) trade(j);
          },
          [this, tbl] { return opened_.ensure(*tbl, core::openWait()); },
          [this, tbl]() -> core::AmountCheck {
            if (tbl == &warehouse::tradeTable()) return tooLarge(entry_);
            return std::nullopt;
          }));
    addTakingsSteps(
        owned_, "kir", [this] { return kirRow(manualVat(entry_), number(), "BLAGAJNA", entry_.date); },
        [this] { return booked_; });
  }

  TakingsPosting post() {
    core::RunOpens waiting;
    documents::Document d;
    d.kind = &dayKind();
    d.number = std::atol(trim(entry_.first).c_str());
    d.date = entry_.date;
    d.replacesEarlier = false;
    d.journal = journalName(entry_);
    d.context = encode(entry_);
    if (opened_.ensure(warehouse::tradeTable(), core::openWait()))
      if (tb::WorkArea* a = core::areaOf(warehouse::tradeTable().alias())) {
        if (!a->isFileLocked()) (void)a->table().recount();
        d.context.push_back("TC=" + std::to_string(a->table().recordCount()));
      }
    for (const auto& s : owned_) d.ownSteps.push_back(s.get());
    const core::PostingOutcome o = documents::post(d);
    TakingsPosting out;
    out.busy = o.busy;
    out.failedTable = o.busy ? std::string() : o.failedTable;
    out.written = o.written;
    if (o.tooLarge) out.tooLarge = core::tooLargeMessage("utrška", *o.tooLarge);
    out.posted = booked_;
    out.complete = o.complete && !booked_;
    return out;
  }

 private:
  std::string number() const { return trim(entry_.first) + "-" + trim(entry_.last); }

  // The first write: the entry as the journal holds it; a new run's entry
  // booked already leaves the run with nothing to write.
  void trade(core::PostingJournal& j) {
    (void)decode(j.records(), entry_);
    // A cut-off run that wrote nothing yet is a new one: an entry booked
    // already is an earlier run's, and this one is refused all the same.
    if (alreadyBooked(entry_) && (!j.resumed() || !wroteAny(j))) booked_ = true;
    if (booked_) return;
    std::vector<warehouse::TradeRow> rows;
    for (const TakingsTradeRow& r : manualTradeRows(entry_))
      rows.push_back({r.description, "PROD_IZN", money::toNumber(r.amount), true, number().substr(0, kDocumentWidth)});
    if (j.resumed()) takeFound(j);
    // The rows a cut-off run kept are found after the run's count of the
    // trade book (one RB for all of them, the kept rows' own).
    if (!rows.empty())
      warehouse::appendTradeRows(j, "trg", entry_.date, trim(entry_.shop), rows, true, tradeFloor(j.records()));
  }

  // Whether the cut-off run of `j` began a write or left a trade-book row of
  // its entry after the count it kept (a power cut may keep the row and
  // lose the record). A journal of an earlier version, without the count,
  // is taken as having written.
  bool wroteAny(const core::PostingJournal& j) const {
    const std::optional<std::uint32_t> floor = tradeFloor(j.records());
    if (j.anyBegun() || !floor) return true;
    tb::WorkArea* t = core::areaOf(warehouse::tradeTable().alias());
    if (!t) throw core::StepStopped{warehouse::tradeTable().name};
    (void)t->table().recount();
    const std::string document = number().substr(0, kDocumentWidth);
    for (std::uint32_t n = *floor + 1; n <= t->table().recordCount(); ++n)
      if (t->goTo(n).isOk() && !t->isDeleted() && trim(t->get("BR_DOK").text()) == document &&
          t->get("DATUM").day() == entry_.date && trim(t->get("BR_PROD").text()) == trim(entry_.shop))
        return true;
    return false;
  }

  // A resumed run: the entry's book rows already in their tables are not
  // written again, whatever the journal kept of their writes' beginnings (a
  // power cut can keep a row and lose the record, or keep the record and
  // lose the row).
  void takeFound(core::PostingJournal& j) {
    const vat::Book& b = vat::issuedBook();
    const auto ours = [this](std::string_view numberField, std::string_view textField, std::string_view dateField) {
      return [this, numberField, textField, dateField](const core::RowView& r) {
        return trim(r.get(numberField).text()) == number() && trim(r.get(textField).text()) == "BLAGAJNA" &&
               r.get(dateField).day() == entry_.date;
      };
    };
    if (!j.isDone("kir/kirupl") &&
        rowThere(b.payments.table, ours(b.payments.number, b.payments.partnerText, "DAT_RAC")))
      j.markDone("kir/kirupl");
    if (!j.isDone("kir/kir") && rowThere(b.table, ours(b.number, b.partnerText, b.date))) j.markDone("kir/kir");
  }

  ManualTakings entry_;
  bool booked_ = false;
  core::OpenedHere opened_;
  std::vector<std::unique_ptr<core::PostingStep>> owned_;
};

}  // namespace

TakingsPosting postManualTakings(const ManualTakings& t) {
  // A cut-off run of the same entry is finished with the entry it holds.
  ManualTakings run = t;
  const std::string name = journalName(t);
  if (core::PostingJournal::leftBehind("DBFVAR", name)) (void)decode(core::PostingJournal::peek("DBFVAR", name), run);
  return TakingsRun(run).post();
}

namespace {

// Finishes the run of journal `name` left behind, with its entry in `t`. A
// run that announced no entry wrote nothing: its journal goes.
TakingsPosting finishTakingsRun(const std::string& name, ManualTakings& t) {
  if (!decode(core::PostingJournal::peek("DBFVAR", name), t)) {
    core::PostingJournal::discard("DBFVAR", name);
    return {};
  }
  return TakingsRun(t).post();
}

// The entry in the genitive: "dnevnog utrška 12-40" (CP852).
std::string takingsWhat(const ManualTakings& t) { return t852("dnevnog utrška ") + trim(t.first) + "-" + trim(t.last); }

}  // namespace

std::vector<ManualTakings> finishCutOffTakings() {
  std::vector<ManualTakings> done;
  const std::filesystem::path folder =
      std::filesystem::path(core::PostingJournal::pathOf("DBFVAR", "X")).parent_path();
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    if (file.size() > kJournalPrefix.size() + 4 && file.rfind(kJournalPrefix, 0) == 0 &&
        core::upper(file.substr(file.size() - 4)) == ".JRN")
      names.push_back(file.substr(0, file.size() - 4));
  }
  for (const std::string& name : names)
    if (ManualTakings t; core::PostingJournal::leftBehind("DBFVAR", name) && finishTakingsRun(name, t).complete)
      done.push_back(t);
  return done;
}

void registerTakingsResume() {
  core::registerCutOffResume(std::string(kJournalPrefix), "", [](std::string_view, const std::string& name) {
    ManualTakings t;
    if (!decode(core::PostingJournal::peek("DBFVAR", name), t)) t.first = name.substr(kJournalPrefix.size());
    const std::string what = takingsWhat(t);
    // An entry made again, cut off before its first write, is refused as an
    // uncut one is: nothing of it was posted, so the box does not name it.
    const TakingsPosting p = finishTakingsRun(name, t);
    if (p.posted && !p.complete && !core::PostingJournal::leftBehind("DBFVAR", name)) return core::ResumeOutcome{};
    return core::ResumeOutcome{what, {}};
  });
}

// ---------------------------------------------------------------- forms

namespace {

const char* const kAmount = "99999999.99";

Value amountValue(Cents c) { return Value::number(money::toNumber(c), 11, 2); }
Cents centsOf(const Value& v) { return money::cents(v.num()); }

bool notBlank(const Value& v) {
  if (!trim(v.text()).empty()) return true;
  core::ZVUK();
  return false;
}

void tellPosting(const ManualTakings& t, const TakingsPosting& p) {
  if (p.complete) return;
  if (!p.tooLarge.empty()) {
    warehouse::message24(p.tooLarge);
  } else if (p.posted) {
    warehouse::message24(t852("Utržak tih računa za taj dan već je proknjižen !"));
  } else if (p.busy) {
    warehouse::message24(t852("Isti utržak upravo knjiži druga stanica !"));
  } else {
    warehouse::message24(core::stoppedMessage(takingsWhat(t), p.failedTable, p.written));
  }
}

void tellFinished(const std::vector<ManualTakings>& done) {
  for (const ManualTakings& t : done)
    warehouse::message24(core::finishedMessage(takingsWhat(t)));
}

bool openTakingsTables() {
  // Named by their owners: the book of issued invoices and the trade book.
  return core::openTable(vat::issuedBook().payments.table, false, 5) &&
         core::openTable(warehouse::tradeTable(), false, 5) && core::openTable(vat::issuedBook().table, false, 5);
}

// "Knjiženje? " with "DA" and "NE" on row 20: true for "DA".
bool askPosting(con::Console& c) {
  c.say(20, 30, t852("Knjiženje? "));
  return con::askYesNo(c, {.row = 20, .yesCol = 41, .noCol = 45, .yesProposed = true, .yes = "DA", .no = "NE"},
                       {"MAL_UUTR2", __LINE__, ""})
      .value_or(false);
}

}  // namespace

void MAL_UUTR2() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  tellFinished(finishCutOffTakings());
  if (!openTakingsTables()) return;

  Value date = Value::date(dates::today()), shop = Value::character(std::string(5, ' '));
  Value first = Value::character(std::string(7, ' ')), last = Value::character(std::string(7, ' '));
  Value cash = amountValue(0), cheque = amountValue(0), card = amountValue(0);
  Value g25 = amountValue(0), pack = amountValue(0), g13 = amountValue(0), zero = amountValue(0), g5 = amountValue(0);
  for (;;) {
    core::SM("mal_uutr");
    const auto showSum = [&] {
      c.say(13, 40, transform(money::toNumber(centsOf(cash) + centsOf(cheque) + centsOf(card)), " 999 999.99"),
            "W+/N");
      return true;
    };
    const auto showVat = [&](int col, const Value& gross, double rate) {
      c.say(17, col, transform(money::toNumber(MUTR3(centsOf(gross), rate)), kAmount));
      return true;
    };
    showSum();
    showVat(25, g25, 25);
    showVat(40, g13, 13);
    showVat(68, g5, 5);
    fm::Form f(c);
    f.add(7, 31, fm::bindValue("M_DAT", date), "@D").required();
    f.add(7, 51, fm::bindValue("M_PROD", shop), "XXXXX").valid(notBlank);
    f.add(8, 36, fm::bindValue("M_PRVI", first), "XXXXXXX").valid(notBlank);
    f.add(8, 49, fm::bindValue("M_ZADNJI", last), "XXXXXXX").valid(notBlank);
    f.add(11, 14, fm::bindValue("M_GOT", cash), kAmount).valid([&](const Value&) { return showSum(); });
    f.add(11, 33, fm::bindValue("M_CEK", cheque), kAmount).valid([&](const Value&) { return showSum(); });
    f.add(11, 51, fm::bindValue("M_KART", card), kAmount).valid([&](const Value&) { return showSum(); });
    f.add(16, 25, fm::bindValue("M_25", g25), kAmount).valid([&](const Value& v) { return showVat(25, v, 25); });
    f.add(19, 25, fm::bindValue("M_AMB", pack), kAmount);
    f.add(16, 40, fm::bindValue("M_13", g13), kAmount).valid([&](const Value& v) { return showVat(40, v, 13); });
    f.add(16, 54, fm::bindValue("M_0", zero), kAmount);
    f.add(16, 68, fm::bindValue("M_5", g5), kAmount).valid([&](const Value& v) { return showVat(68, v, 5); });
    if (f.run({"MAL_UUTR2", __LINE__, ""}).exitKey == con::keys::kEsc) return;

    ManualTakings t;
    t.date = date.day();
    t.shop = trim(shop.text());
    t.first = trim(first.text());
    t.last = trim(last.text());
    t.cash = centsOf(cash);
    t.cheque = centsOf(cheque);
    t.card = centsOf(card);
    t.gross25 = centsOf(g25);
    t.packaging = centsOf(pack);
    t.gross13 = centsOf(g13);
    t.zero = centsOf(zero);
    t.gross5 = centsOf(g5);
    if (t.shop.empty() || t.first.empty() || t.last.empty() || t.date == 0) continue;
    if (!t.balanced()) {
      // Never posted: Esc leaves, any other key edits the form again.
      core::ZVUK();
      const std::string msg = "NEISPRAVAN ZBROJ!";
      c.say(20, (80 - int(msg.size())) / 2, msg, "W+/R");
      if (c.keyboard().wait(std::nullopt) == con::keys::kEsc) return;
      continue;
    }
    if (!askPosting(c)) return;
    tellPosting(t, postManualTakings(t));
    return;
  }
}

// The single-kind form: the kind, then date, shop, amount, rate, packaging
// and the receipt numbers; one trade-book row of that kind.
void MAL_UUTR() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  tellFinished(finishCutOffTakings());
  if (!openTakingsTables()) return;
  core::SM("mal_uutr");
  c.clear(15, 1, 23, 78);
  const int kind = con::menuChoose(
      c, con::rowMenu(17, {{33, "GOTOVINA"}, {44, t852("ČEK")}, {50, "KRED.KART"}}), 1, {"MAL_UUTR", __LINE__, ""});
  if (kind == 0) return;
  Value date = Value::date(dates::today()), shop = Value::character(std::string(5, ' '));
  Value amount = amountValue(0), rate = Value::number(25, 5, 2), pack = amountValue(0);
  Value first = Value::character(std::string(7, ' ')), last = Value::character(std::string(7, ' '));
  fm::Form f(c);
  c.say(19, 20, "Datum utrška:");
  c.say(19, 50, "Prod.br.:");
  c.say(20, 20, "Iznos utrška (bez ambalaže):");
  c.say(21, 20, "Stopa PDV-a (%):");
  c.say(22, 20, t852("Povratna naknada (ambalaža):"));
  c.say(23, 20, t852("Računi od broja:"));
  c.say(23, 53, "do:");
  f.add(19, 40, fm::bindValue("M_DAT", date), "@D").required();
  f.add(19, 60, fm::bindValue("M_PROD", shop), "XXXXX").valid(notBlank);
  f.add(20, 48, fm::bindValue("M_IZNOS", amount), kAmount).valid([](const Value& v) {
    if (v.num() != 0) return true;
    core::ZVUK();
    return false;
  });
  f.add(21, 42, fm::bindValue("M_POREZ", rate), "99.99").valid([](const Value& v) {
    const std::int64_t r = money::scaled(v.num(), 2);
    if (r == 0 || r == 500 || r == 1300 || r == 2500) return true;
    core::ZVUK();
    return false;
  });
  f.add(22, 56, fm::bindValue("M_AMB", pack), kAmount);
  f.add(23, 45, fm::bindValue("M_PRVI", first), "XXXXXXX").valid(notBlank);
  f.add(23, 57, fm::bindValue("M_ZADNJI", last), "XXXXXXX").valid(notBlank);
  if (f.run({"MAL_UUTR", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  ManualTakings t;
  t.date = date.day();
  t.shop = trim(shop.text());
  t.first = trim(first.text());
  t.last = trim(last.text());
  t.packaging = centsOf(pack);
  const Cents a = centsOf(amount);
  switch (money::scaled(rate.num(), 2)) {
    case 2500: t.gross25 = a; break;
    case 1300: t.gross13 = a; break;
    case 500: t.gross5 = a; break;
    default: t.zero = a; break;
  }
  const Cents total = a + t.packaging;
  (kind == 1 ? t.cash : kind == 2 ? t.cheque : t.card) = total;
  if (t.shop.empty() || t.first.empty() || t.last.empty()) return;
  c.clear(20, 1, 20, 78);
  if (!askPosting(c)) return;
  tellPosting(t, postManualTakings(t));
}

// ---------------------------------------------------------------- past takings

bool archiveTakings(const ArchiveTakingsQuery& q, Takings& out) {
  tb::WorkArea* m = area("MALOPROD");
  if (!m) return false;
  out = Takings{};
  out.title = t852("REKAPITULACIJA UTRŠKA");
  std::vector<VatLine> lines;
  bool any = false;
  const auto take = [&](tb::WorkArea& a) {
    const std::string number = a.get("BR_MALO").text();
    if (!any) out.first = number;
    out.last = number;
    any = true;
    const VatLine l = readVatLine(a);
    lines.push_back(l);
    const Cents amount = l.amount;
    switch (trim(a.get("NAC_PLAC").text()).empty() ? 'G' : trim(a.get("NAC_PLAC").text())[0]) {
      case 'C': out.cheque += amount; break;
      case 'K': out.card += amount; break;
      case 'O': out.other += amount; break;
      case 'T': out.transfer += amount; break;
      default: out.cash += amount; break;
    }
  };
  if (q.date != 0) {
    out.date = q.date;
    (void)m->setOrder(2);
    for (tb::Status s = m->seek(Value::date(q.date)); s.isOk() && !m->eof() && m->found(); s = m->skip()) {
      if (m->get("DATUM").day() != q.date) break;
      if (!m->isDeleted()) take(*m);
    }
  } else {
    (void)m->setOrder(1);
    if (!m->seek(Value::character(q.first)).isOk() || !m->found()) return false;
    for (; !m->eof(); (void)m->skip()) {
      if (std::atol(trim(m->get("BR_MALO").text()).c_str()) > std::atol(q.last.c_str())) break;
      if (m->isDeleted()) continue;
      if (out.date == 0) out.date = m->get("DATUM").day();
      take(*m);
    }
  }
  out.vat = receiptVat(lines);
  out.services = out.vat.services;
  return any;
}

void MAL_NOBU() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 5, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}))
    return;
  TillSettings s;
  if (!loadTillSettings(s)) return;
  core::SM("mal_kon1");
  c.say(10, 9, fit(std::string(19, ' ') + t852("ISPIS OBRAČUNA UTRŠKA"), 66), "W+/B");
  c.say(13, 60, "ili");
  // This form only prints a past day's takings: nothing moves into the archive or the books.
  c.say(16, 9, fit(std::string(5, ' ') + t852("Obračun se samo ispisuje.  Esc - izlaz"), 68), "W/B");
  Value date = Value::date(0);
  Value first = Value::character(std::string(7, ' ')), last = Value::character(std::string(7, ' '));
  fm::Form f(c);
  f.add(13, 51, fm::bindValue("M_DAT", date), "@D");
  f.add(14, 52, fm::bindValue("M_OD", first), "9999999").when([&] { return date.day() == 0; });
  f.add(14, 68, fm::bindValue("M_DO", last), "9999999").when([&] { return date.day() == 0; }).valid([&](const Value& v) {
    return documents::boundChecked(trim(v.text()).empty() || std::atol(trim(v.text()).c_str()) >= std::atol(trim(first.text()).c_str()));
  });
  if (f.run({"MAL_NOBU", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  const auto padded = [](const Value& v) {
    std::string t = trim(v.text());
    return t.empty() || t.size() >= 7 ? t : std::string(7 - t.size(), '0') + t;
  };
  ArchiveTakingsQuery q{date.day(), padded(first), padded(last)};
  if (q.date == 0 && q.first.empty()) return;
  if (q.date == 0 && q.last.empty()) q.last = q.first;
  Takings t;
  if (!archiveTakings(q, t)) {
    con::alertBox(c, q.date != 0 ? t852("Nije pronađen obračun za zadani datum") : t852("Nije pronađen prvi račun"));
    return;
  }
  (void)writeReceiptPorez2(t.vat);
  ISP_UTR(s, t);
}

}  // namespace zolt::retail
