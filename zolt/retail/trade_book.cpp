// trade_book.cpp - MAL_TRG, MAL_TRG2, MAL_T_ISP and TRG_ZAG.
#include "zolt/retail/trade_book.h"

#include <algorithm>
#include <map>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"
#include "zolt/retail/common.h"
#include "zolt/retail/menu.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::DayNumber;
using platform::Value;

// Returns SET_GODINA trimmed, or the year of today's date when that variable is blank. Rows are
// kept or dropped by comparing their own year with this text.
std::string businessYear() {
  const std::string y = trim(varText("SET_GODINA"));
  return y.empty() ? std::to_string(dates::toYmd(dates::today()).year) : y;
}

namespace {

// Holds a copy of one trade-book row. recno lets renumbering go back to the row, charge comes from
// NAB_IZN, discharge from PROD_IZN, and rb is the stored RB.
struct BookRow {
  std::uint32_t recno;
  DayNumber date;
  std::string shop, opis, doc, receipt;
  money::Cents charge, discharge;
  long rb;
};

// A zero date gives an empty year, so undated rows match no business year.
std::string yearOf(DayNumber d) { return d ? std::to_string(dates::toYmd(d).year) : std::string(); }

// Every live row of the table, in date order (rows of a date as written).
std::vector<BookRow> bookRows(tb::WorkArea& a) {
  std::vector<BookRow> out;
  // Reads in natural order (order 0) by record number after a recount, then restores the caller's
  // order. The stable sort keeps rows of one date in the order they were written.
  const int order = a.order();
  (void)a.setOrder(0);
  (void)a.table().recount();
  for (std::uint32_t n = 1; n <= a.table().recordCount(); ++n) {
    if (!a.goTo(n).isOk() || a.isDeleted()) continue;
    out.push_back({n, a.get("DATUM").day(), trim(a.get("BR_PROD").text()), a.get("OPIS").text(),
                   trim(a.get("BR_DOK").text()), trim(a.get("BR_KALK").text()), money::cents(a.get("NAB_IZN").num()),
                   money::cents(a.get("PROD_IZN").num()), long(a.get("RB").num())});
  }
  (void)a.setOrder(order);
  std::stable_sort(out.begin(), out.end(), [](const BookRow& x, const BookRow& y) { return x.date < y.date; });
  return out;
}

bool inYear(const BookRow& r, const std::string& year) { return yearOf(r.date) == year; }

// A row counts as a receipt row when BR_KALK holds something other than zeros: "000" does not
// count, "012" does.
bool receiptRow(const BookRow& r) {
  const std::string k = trim(r.receipt);
  return !k.empty() && k.find_first_not_of("0") != std::string::npos;
}

// The date range is inclusive and the shop is compared only when one is given. The prefix "KLK"
// selects receipt rows; any other prefix is matched case-insensitively against the start of OPIS.
bool selected(const BookRow& r, const TradeBookQuery& q) {
  if (r.date < q.from || r.date > q.to) return false;
  if (!trim(q.shop).empty() && r.shop != trim(q.shop)) return false;
  const std::string p = core::upper(trim(q.prefix));
  if (p.empty()) return true;
  if (p == "KLK") return receiptRow(r);
  return core::upper(trim(r.opis)).rfind(p, 0) == 0;
}

std::string amount(money::Cents c) { return transform(money::toNumber(c), "999999999.99"); }

// The line is 79 copies of the first character of CRTA, or '-' when CRTA is empty.
std::string rule() {
  const std::string c = varText("CRTA");
  return std::string(79, c.empty() ? '-' : c[0]);
}

}  // namespace

// Numbers the rows of the business year 1, 2, 3 … per shop in date order. Rows with dates 1st, 2nd
// and 5th of shop "1" get RB 1, 2 and 3. Rows that already hold the right number are not locked or
// written. Returns the count written, or -1 when the area is missing or a lock fails; rows written
// before the failure keep their new numbers.
int renumberTradeBook(const std::string& shop) {
  tb::WorkArea* a = area(warehouse::tradeTable().alias());
  if (!a) return -1;
  core::SelectGuard keep;
  (void)tb::workAreas().select(a->number());
  const std::string year = businessYear();
  std::map<std::string, long> next;  // by shop
  int written = 0;
  for (const BookRow& r : bookRows(*a)) {
    if (!inYear(r, year) || (!trim(shop).empty() && r.shop != trim(shop))) continue;
    const long rb = ++next[r.shop];
    if (r.rb == rb) continue;
    (void)a->goTo(r.recno);
    // The check is repeated after the lock because another station may have deleted or renumbered
    // the row since bookRows read it.
    if (!core::REC_LOCK()) return -1;
    // Read again under the lock: a row removed meanwhile keeps its mark.
    if (!a->isDeleted() && long(a->get("RB").num()) != rb) {
      (void)a->replace("RB", Value::number(double(rb)));
      ++written;
    }
    (void)a->unlock();
  }
  return written;
}

void TRG_ZAG(int page, const TradeBookQuery& q) {
  con::Console& c = con::console();
  documents::sendControl("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")));
  c.say(2, 10, trim(varText("MMJESTO")));
  const std::string title = "K N J I G A   P O P I S A";
  // The title is centred on 80 columns: (80 - 25) / 2 = 27.
  c.say(3, int(80 - title.size()) / 2, title);
  c.say(4, 65, "Stranica: " + std::to_string(page));
  c.say(5, 1, "Od datuma: " + dates::dtoc(q.from) + "  do: " + dates::dtoc(q.to));
  c.say(5, 50, "Za prodavaonicu br.: " + trim(q.shop));
  c.say(7, 1, t852(" Red. Datum upisa    NAZIV I BROJ ISPRAVE O              IZNOS - VRIJEDNOST ROBE"));
  c.say(8, 1, t852(" br.    isprave      ZADUŽENJU I RAZDUŽENJU              Zaduženje    Razduženje"));
  c.say(9, 1, "  1        2                  3                              4             5 ");
  c.say(10, 1, rule());
}

// The carry-over sums the rows of the business year dated before q.from, for the chosen shop only.
// It ignores the prefix, so a filtered print still carries the whole book's earlier totals.
void writeTradeBook(const TradeBookQuery& q) {
  con::Console& c = con::console();
  tb::WorkArea* a = area(warehouse::tradeTable().alias());
  if (!a) return;
  const std::string year = businessYear();
  const std::vector<BookRow> rows = bookRows(*a);
  money::Cents carryIn = 0, carryOut = 0;
  for (const BookRow& r : rows) {
    if (!inYear(r, year) || r.date >= q.from) continue;
    if (!trim(q.shop).empty() && r.shop != trim(q.shop)) continue;
    carryIn += r.charge;
    carryOut += r.discharge;
  }
  int page = 1;
  TRG_ZAG(page, q);
  c.say(11, 18, "Prijenos:");
  c.say(11, 55, amount(carryIn));
  c.say(11, 68, amount(carryOut));
  c.say(12, 1, rule());
  int row = 13;
  money::Cents pageIn = 0, pageOut = 0, sumIn = 0, sumOut = 0;
  const auto sums = [&](int at, std::string_view label, money::Cents in, money::Cents out) {
    c.say(at, 18, label);
    c.say(at, 55, amount(in));
    c.say(at, 68, amount(out));
  };
  for (const BookRow& r : rows) {
    if (!selected(r, q)) continue;
    // The page breaks once the body passes row 56. The rule goes on row 57 and the page sums on
    // row 58, then the next page's body starts at row 11, under its header. Only the first page
    // shows the carry-over line.
    if (row > 56) {
      c.say(row++, 1, rule());
      sums(row, "Ukupno stranica:", pageIn, pageOut);
      c.eject();
      TRG_ZAG(++page, q);
      row = 11;
      pageIn = pageOut = 0;
    }
    c.say(row, 1, transform(double(r.rb), "99999"));
    c.say(row, 7, dates::dtoc(r.date));
    c.say(row, 16, fit(r.opis, 25));
    // Receipt rows show "klk." and BR_KALK; other rows show BR_DOK one column further right.
    if (!trim(r.receipt).empty()) {
      c.say(row, 42, "klk.");
      c.say(row, 46, r.receipt);
    } else {
      c.say(row, 43, r.doc);
    }
    c.say(row, 55, amount(r.charge));
    c.say(row, 68, amount(r.discharge));
    ++row;
    pageIn += r.charge;
    pageOut += r.discharge;
    sumIn += r.charge;
    sumOut += r.discharge;
  }
  c.say(row++, 1, rule());
  // "Ukupno" covers the selected rows only; "Sveukupno" adds the carry-over.
  sums(row++, "Ukupno:", sumIn, sumOut);
  c.say(row++, 1, rule());
  sums(row++, "Sveukupno:", sumIn + carryIn, sumOut + carryOut);
  c.say(row++, 1, rule());
  // Only partial prints add the balance line, which is the overall charge minus the overall
  // discharge.
  if (q.partial) {
    c.say(row, 1, t852("ZADUŽENJE - RAZDUŽENJE:              ") +
                      amount((sumIn + carryIn) - (sumOut + carryOut)));
  }
}

void MAL_T_ISP(const std::string& prefix, bool partial) {
  con::Console& c = con::console();
  TradeBookQuery q;
  q.prefix = prefix;
  q.partial = partial;
  Value from = documents::yearStart(), to = Value::date(dates::today()), shop = Value::character(std::string(5, ' '));
  core::SM("mal_trg5");
  fm::Form f(c);
  f.add(21, 44, fm::bindValue("DAT_OD", from), "@D");
  f.add(21, 57, fm::bindValue("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  f.add(22, 51, fm::bindValue("M_PROD", shop), "XXXXX");
  if (f.run({"MAL_T_ISP", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  q.from = from.day();
  // An empty end date means today.
  q.to = to.day() ? to.day() : dates::today();
  q.shop = trim(shop.text());
  core::CEKAJ();
  // The book is renumbered before printing so that the RB column is in order. The print stops if
  // renumbering fails or PRIPREMA declines.
  if (renumberTradeBook(q.shop) < 0) return;
  if (!core::PRIPREMA()) return;
  writeTradeBook(q);
  core::POZOR3();
}

namespace {

bool openShared() {
  return core::openTable(warehouse::tradeTable(), false, 5) != nullptr;
}

struct CloseAll {
  ~CloseAll() { (void)tb::workAreas().closeAll(); }
};

}  // namespace

void MAL_TRG() {
  con::Console& c = con::console();
  // Closes every work area on each return from this routine, including the early ones.
  CloseAll closeAll;
  const std::string underChoice = c.screen().saveAll();
  core::SM("mal_trg3");
  c.say(20, 25, fit("         Knjiga popisa (KP)", 44));
  const int k = con::menuChoose(c, con::rowMenu(22, {{33, t852("Ažuriranje")}, {46, "Pregled i ispis"}}), 2,
                                {"MAL_TRG", __LINE__, ""});
  // The choice's box goes before the range form, which is narrower at the right.
  c.screen().restoreAll(underChoice);
  if (k == 1) {
    if (!core::UP_MREZ()) return;
    Value from = documents::yearStart(), to = Value::date(dates::today()), shop = Value::character(std::string(5, ' '));
    core::SM("mal_trg5");
    fm::Form f(c);
    f.add(21, 44, fm::bindValue("DAT_OD", from), "@D");
    f.add(21, 57, fm::bindValue("DAT_DO", to), "@D").valid([&](const Value& v) {
      return documents::boundChecked(documents::dateBoundOk(from, v));
    });
    f.add(22, 51, fm::bindValue("M_PROD", shop), "XXXXX");
    if (f.run({"MAL_TRG", __LINE__, ""}).exitKey == con::keys::kEsc) return;
    // A blank end date again means today. The filter below captures both dates and the shop by
    // value, so it keeps the range entered here for the whole edit.
    const DayNumber d1 = from.day(), d2 = to.day() ? to.day() : dates::today();
    const std::string s = trim(shop.text());
    (void)editLockedTable(warehouse::tradeTable().name, warehouse::tradeTable().indexes[0], {"RB", "DATUM", "OPIS", "BR_DOK", "BR_KALK", "NAB_IZN", "PROD_IZN", "BR_PROD"},
                          {"RB", "DATUM", "OPIS", "BR.DOK.", "BR.KALK.", t852("ZADUŽENJE"), t852("RAZDUŽENJE"), "PROD."},
                          {1, 0, 23, 79}, [=](tb::WorkArea& a) {
                            const DayNumber d = a.get("DATUM").day();
                            return d >= d1 && d <= d2 && (s.empty() || trim(a.get("BR_PROD").text()) == s);
                          });
  } else if (k == 2) {
    // The print runs with no prefix and without the balance line.
    if (openShared()) MAL_T_ISP();
  }
}

void MAL_TRG2() {
  con::Console& c = con::console();
  CloseAll closeAll;
  core::SM("mal_trg6");
  Value text = Value::character(std::string(30, ' '));
  fm::Form f(c);
  f.add(22, 48, fm::bindValue("M_OPIS", text), std::string(30, 'X'));
  if (f.run({"MAL_TRG2", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  // The typed text becomes the prefix, so "KLK" lists receipt rows. The print is partial, so it
  // ends with the balance line.
  if (openShared()) MAL_T_ISP(trim(text.text()), true);
}

}  // namespace zolt::retail
