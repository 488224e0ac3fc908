// card_reports.cpp - ADR_ANLT, ADR_ANLT2, their headings, ADR_USKLAD.
#include "zolt/partners/card_reports.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/partners/card.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/vat_rows/books.h"

namespace zolt::partners {

namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

namespace {

constexpr const char* kWorkTable = "ADR_ANL";
// A detail row that would fall below row 58 starts a new page instead.
constexpr int kLastRow = 58;

// Converts cents to a number and formats it with the picture 9999999.99, so every amount prints 10
// characters wide.
std::string amount(Cents v) { return platform::expr::transform(Value::number(money::toNumber(v)), "9999999.99"); }

// The first character of the variable CRTA draws the rules; '-' is used when CRTA is empty.
char crta() {
  const std::string ch = varText("CRTA");
  return ch.empty() ? '-' : ch[0];
}

void control(const char* setting) {
  // Sends the printer control string held in the named variable, for example NORMAL or USKI.
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

// The company heading of both reports, the title centred on row 4.
void companyHeading(std::string_view title) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, varText("MULICA"));
  c.say(1, 65, "Stranica: " + std::to_string(int(core::var("STR").num())));
  c.say(2, 1, varText("MPBR"));
  c.say(2, 10, varText("MMJESTO"));
  // Today's date is appended to the title, which is centred: a 40-character title starts at column
  // 20. A title longer than 80 starts at column 0.
  const std::string t = t852(title) + dates::dtoc(dates::today());
  c.say(4, std::max(0, int(80 - t.size()) / 2), t);
}

// A book opened for reading with its first index, the failure named on row 24.
tb::WorkArea* openBook(const vat::Book& b, bool* opened) {
  // The book is opened from the DBFVAR folder with only its first index; `opened` tells whether
  // this call opened it.
  SelectGuard sel;
  const std::string dbf = textVar("DBFVAR");
  return core::openTable(tableAt(core::joinWin(dbf, b.table.name), b.table.alias(),
                                 {core::joinWin(dbf, b.table.indexes.front())}, false, opened));
}

// Both books open for the length of a routine.
class Books {
 public:
  Books() {
    // The received book is opened only after the issued book opened, and ok() needs both.
    kir_ = openBook(vat::issuedBook(), &kirOpened_);
    if (kir_) kur_ = openBook(vat::receivedBook(), &kurOpened_);
  }
  ~Books() {
    // The destructor closes only the books this object opened, in the reverse order of opening.
    if (kurOpened_) core::closeTable(vat::receivedBook().table.alias());
    if (kirOpened_) core::closeTable(vat::issuedBook().table.alias());
  }
  Books(const Books&) = delete;
  Books& operator=(const Books&) = delete;
  bool ok() const { return kir_ && kur_; }
  tb::WorkArea& kir() { return *kir_; }
  tb::WorkArea& kur() { return *kur_; }

 private:
  tb::WorkArea *kir_ = nullptr, *kur_ = nullptr;
  bool kirOpened_ = false, kurOpened_ = false;
};

// The rows into the station's work table, indexed by date in the station's
// folder. False (told on row 24) when the table cannot be had exclusively.
bool fillWorkTable(const std::vector<ItemRow>& rows) {
  SelectGuard sel;
  // The work table lives in the DBF2VAR folder, so each station writes its own copy; it is created
  // when missing and opened exclusively.
  const core::CompanyTable work{kWorkTable, {}, "DBF2VAR"};
  if (!core::createWhenMissing(kWorkTable) || !core::ensureOpen(work, true, core::openWait())) {
    rowMessage(t852("Radna tablica ADR_ANL se ne može otvoriti."));
    return false;
  }
  tb::WorkArea& a = *core::areaOf(work.alias());
  const std::string file = activeAlias();
  // zap empties rows from any earlier report. After the first failing step `ok` stays false, and
  // the remaining rows and fields are skipped.
  bool ok = a.zap().isOk();
  for (const ItemRow& r : rows) {
    if (!ok) break;
    ok = a.appendBlank().isOk();
    const std::pair<const char*, Value> fields[] = {
        {"ADR", Value::character(file)},
        {"SIFRA1", Value::character(r.code)},
        {"NAZIV", Value::character(r.name)},
        {"DOK", Value::character(r.doc)},
        {"BR_DOK", Value::character(r.number)},
        {"DATUM", Value::date(r.date)},
        {"VALUTA", Value::date(r.due)},
        {"KUPAC", Value::number(money::toNumber(r.issued))},
        {"DOBAV", Value::number(money::toNumber(r.received))},
        {"PLAC_IZN", Value::number(money::toNumber(r.paid))},
        {"DAT_PLAC", Value::date(r.paidOn)},
    };
    for (const auto& [f, v] : fields) ok = ok && a.replace(f, v).isOk();
  }
  // Commit is attempted even after a failure. The date index is built only when every step
  // succeeded.
  ok = a.commit().isOk() && ok && core::tempIndex(work.alias(), kWorkTable, "DATUM");
  // The table is closed in every case; the print reads it by its date index.
  core::closeTable(work.alias());
  if (!ok) rowMessage(t852("Radna tablica ADR_ANL se ne može napisati."));
  return ok;
}

class CardWriter {
 public:
  // Open items print an extra "Žiro rn." row at row 8, so their first detail row is 11. The
  // turnover card has its titles at 8 and its rule at 9, so its details start at 10.
  explicit CardWriter(const CardReport& r) : r_(r), first_(r.openItems ? 11 : 10) {}

  void run() {
    // STR is the page number that the headings print; it starts at 1 and rises with every eject.
    core::setVar("STR", Value::number(1));
    heading(true);
    ItemTotals sums;
    for (const ItemRow& row : r_.rows) {
      if (line_ > kLastRow) {
        c_.eject();
        core::setVar("STR", Value::number(core::var("STR").num() + 1));
        heading(false);
      }
      print(row);
      sums.add(row);
      ++line_;
    }
    // After the last row a rule is printed, then the totals: amount, paid and their difference,
    // for the issued side at column 30 and the received side at column 80.
    c_.say(line_++, 0, std::string(130, crta()));
    c_.say(line_, 9, "UKUPNO:");
    c_.say(line_, 30, amount(sums.issued));
    c_.say(line_, 41, amount(sums.issuedPaid));
    c_.say(line_, 52, amount(sums.issued - sums.issuedPaid));
    c_.say(line_, 80, amount(sums.received));
    c_.say(line_, 91, amount(sums.receivedPaid));
    c_.say(line_, 102, amount(sums.received - sums.receivedPaid));
    control("NORMAL");
  }

 private:
  // The partner's code and name come from the first row, and only on the first page; with no rows
  // the partner line is left out.
  void heading(bool firstPage) {
    r_.openItems ? ZAG_ADR_A2() : ZAG_ADR_ANL();
    if (firstPage && !r_.rows.empty()) {
      const ItemRow& f = r_.rows.front();
      c_.say(6, 1, "PARTNER-> " + f.code + " " + f.name);
      c_.say(7, 1, std::string(45, '-'));
    }
    control("USKI");
    int row = 8;
    if (r_.openItems) c_.say(row++, 1, t852("Žiro rn.: ") + r_.account);
    c_.say(row++, 0,
           t852("Dokument             Dat.dok.   IZN.KUP.    Plaćeno   Razlika   Valuta  Dat.pl.  DOBAVLJAČ  "
                "Plaćeno     Razlika  Valuta   Dat.pl. "));
    c_.say(row, 0, std::string(130, crta()));
    line_ = first_;
  }

  // One side of a row: amount, paid, and the difference with the due date or,
  // when paid in full, the due and the payment dates.
  void side(int col, Cents total, const ItemRow& r) {
    c_.say(line_, col, amount(total));
    c_.say(line_, col + 11, amount(r.paid));
    // A settled row prints no difference: the payment date takes the place after the due date.
    if (r.settled()) {
      c_.say(line_, col + 33, dates::dtoc(r.due));
      c_.say(line_, col + 42, dates::dtoc(r.paidOn));
    } else {
      c_.say(line_, col + 22, amount(total - r.paid));
      c_.say(line_, col + 33, dates::dtoc(r.due));
    }
  }

  void print(const ItemRow& r) {
    c_.say(line_, 1, r.doc + " " + r.number.substr(0, 15));
    c_.say(line_, 21, dates::dtoc(r.date));
    // A row with an issued amount, or with no amount at all, prints on the issued side. For
    // example, issued 0 and received 500 prints at column 80.
    if (r.issued != 0 || r.received == 0)
      side(30, r.issued, r);
    else
      side(80, r.received, r);
  }

  con::Console& c_ = con::console();
  // Only a reference is held, so the CardReport must outlive the writer.
  const CardReport& r_;
  int first_;
  int line_ = 0;
};

// The shared body of ADR_ANLT and ADR_ANLT2.
void cardReport(bool openItems) {
  // The period and the partner come from M_DAT_OD, M_DAT_DO and M_SIFRA1 as the card dialog left
  // them.
  SelectGuard sel;
  CardReport r;
  r.openItems = openItems;
  r.account = trim(textVar("M_ZR1"));
  {
    // The books are closed when this block ends, before the work table is filled and printed.
    Books books;
    if (!books.ok()) return;
    ItemQuery q{activeAlias(), textVar("M_SIFRA1"), core::var("M_DAT_OD").day(), core::var("M_DAT_DO").day(),
                openItems};
    if (!partnerItems(books.kir(), books.kur(), q, r.rows)) {
      rowMessage(t852("Knjige računa se ne mogu pročitati do kraja."));
      return;
    }
  }
  if (!fillWorkTable(r.rows)) return;
  // When PRIPREMA fails, nothing is printed and POZOR2 is not called.
  if (!core::PRIPREMA()) return;
  printCardReport(r);
  core::POZOR2();
}

}  // namespace

void ZAG_ADR_ANL() { companyHeading("Kartica poslovnog partnera na dan "); }
void ZAG_ADR_A2() { companyHeading("Otvorene stavke partnera na dan "); }

void printCardReport(const CardReport& r) { CardWriter(r).run(); }

void ADR_ANLT() { cardReport(false); }
void ADR_ANLT2() { cardReport(true); }

bool ADR_USKLAD() {
  SelectGuard sel;
  // The turnovers per partner code are collected from both books before the partner table is
  // opened.
  Turnovers sums;
  {
    Books books;
    if (!books.ok()) return false;
    if (!yearTurnovers(books.kir(), books.kur(), activeAlias(), businessYear(), sums)) {
      rowMessage(t852("Knjige računa se ne mogu pročitati do kraja."));
      return false;
    }
  }
  bool opened = false;
  if (!openActivePartners(&opened)) return false;
  tb::WorkArea& p = tb::workAreas().current();
  bool ok = true;
  {
    PositionGuard keep(p);
    (void)p.setOrder(0);
    for ((void)p.goTop(); ok && !p.eof(); (void)p.skip(1)) {
      const auto it = sums.find(trim(p.get("SIFRA1").text()));
      const Turnover t = it == sums.end() ? Turnover{} : it->second;
      const Turnover now{money::cents(p.get("KUPAC").num()), money::cents(p.get("DOBAV").num())};
      // Cards whose KUPAC and DOBAV already agree are skipped without locking.
      if (now == t) continue;
      // The first refused lock stops the pass. Cards written before it keep their new values.
      if (!core::REC_LOCK()) {
        ok = false;
        break;
      }
      ok = p.replace("KUPAC", Value::number(money::toNumber(t.issued))).isOk() &&
           p.replace("DOBAV", Value::number(money::toNumber(t.received))).isOk();
      // Written before the lock goes (other stations read it); flushed to disk once at the end.
      ok = p.writeBuffer().isOk() && ok;
      (void)p.unlock();
    }
    ok = p.commit().isOk() && ok;
  }
  if (opened) core::closeTable(activeAlias());
  return ok;
}

}  // namespace zolt::partners
