// payment_reports.cpp - "Rekapitulacija uplata" and "Analitika uplata":
// the book's rows of the ranges with their paid and open amounts. Every
// amount is rounded to the cent before it is added to the totals below it.
#include <algorithm>
#include <map>

#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lookups.h"
#include "zolt/invoices/payments.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::invoices {

namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;

namespace {

// One row of the KIR book. full is the PLACENO flag alone.
struct BookLine {
  std::string number, customer, name;
  DayNumber date, due, paidOn;
  double total, paid;
  bool full;
};

// Pads a trimmed number on the left with zeros to 15 characters, so that numeric text sorts by
// value: "42" becomes "000000000000042" and so sorts before "100". A number of 15 or more
// characters is kept as it is.
std::string paddedNumber(const std::string& n) {
  const std::string t = trim(n);
  return t.size() >= 15 ? t : std::string(15 - t.size(), '0') + t;
}

// The book's rows of the ranges; `analytic` takes the due date as an upper
// bound only.
std::vector<BookLine> bookLines(const PaymentRanges& r, bool analytic) {
  std::vector<BookLine> out;
  tb::WorkArea* k = areaOf("KIR");
  if (!k) return out;
  // The first character of the trimmed paid filter, upper-cased, or a space when the filter is
  // empty.
  const char filter = char(std::toupper(static_cast<unsigned char>(trim(r.paid.text()).empty() ? ' ' : trim(r.paid.text())[0])));
  core::forEachLive(*k, [&](const RowView& v) {
    BookLine l{v.text("BR_IFA"), v.text("SIF_KUP"), v.get("KUPAC").text(), v.day("DATUM"), v.day("VALUTA"),
               v.day("DAT_PLAC"), v.num("UK_IZNOS"), v.num("PLAC_IZN"), v.flag("PLACENO")};
    if (!inNumberRange(l.number, r.numFrom.text(), r.numTo.text())) return true;
    if (r.dateFrom.day() && l.date < r.dateFrom.day()) return true;
    if (r.dateTo.day() && l.date > r.dateTo.day()) return true;
    if (analytic) {
      // The analytic report bounds the due date only from above; the recap uses both due-date
      // bounds.
      if (r.dueUpTo.day() && l.due > r.dueUpTo.day()) return true;
    } else {
      if (r.dueFrom.day() && l.due < r.dueFrom.day()) return true;
      if (r.dueTo.day() && l.due > r.dueTo.day()) return true;
    }
    if (!customerInRange(l.customer, r.custFrom, r.custTo)) return true;
    // "N" drops fully paid rows and "P" keeps only those; any other filter keeps every row.
    if (filter == 'N' && l.full) return true;
    if (filter == 'P' && !l.full) return true;
    out.push_back(std::move(l));
    return true;
  });
  return out;
}

char filterOf(const PaymentRanges& r) {
  const std::string p = core::upper(trim(r.paid.text()));
  return p.empty() ? ' ' : p[0];
}

// Picks the title by the filter, adds today's date and centres the text on 80 columns. For
// example, a 60-character title starts at column 10.
void title(std::string_view unpaid, std::string_view paid, std::string_view all, char filter) {
  const std::string t = t852(filter == 'N' ? unpaid : filter == 'P' ? paid : all) + dates::dtoc(dates::today());
  con::console().say(4, int((80 - t.size()) / 2), t);
}

}  // namespace

void ZAG_FUPL(int page, char filter) {
  con::Console& c = con::console();
  companyHead(page, 1);
  title("Rekapitulacija neplaćenih izlaznih računa na dan ", "Rekapitulacija plaćenih izlaznih računa na dan ",
        "Rekapitulacija uplata izlaznih računa na dan ", filter);
  control("USKI");
  c.say(6, 0, t852("Kupac                                    Br. računa           Dat.rač.  Valuta   IZNOS RAČ.   Plać.izn.  "
                   "Dat.pl.   Neplaćeno"));
  c.say(7, 0, rule(130));
}

void ZAG_FUAN(int page, char filter) {
  con::Console& c = con::console();
  companyHead(page, 1);
  title("Analitika neplaćenih izlaznih računa na dan ", "Analitika plaćenih izlaznih računa na dan ",
        "Analitika uplata izlaznih računa na dan ", filter);
  control("USKI");
  c.say(6, 0, t852("Br.računa       Kupac                                    Dat.rač.  Valuta      IZNOS RAČ.          "
                   "Plać.izn.  Dat.pl.  Neplaćeno"));
  c.say(7, 0, rule(130));
}

// Sorts the rows by due date, by customer name, or otherwise by padded number and then date, and
// prints them from row 8. A page break after row 58 ejects without totals, so the totals at the
// end cover the whole list.
void writePaymentRecap(const PaymentRanges& r, RecapOrder order, bool perCustomer) {
  con::Console& c = con::console();
  std::vector<BookLine> lines = bookLines(r, false);
  std::stable_sort(lines.begin(), lines.end(), [order](const BookLine& a, const BookLine& b) {
    switch (order) {
      case RecapOrder::DueDate: return a.due < b.due;
      case RecapOrder::Customer: return a.name < b.name;
      default: return std::make_pair(paddedNumber(a.number), a.date) < std::make_pair(paddedNumber(b.number), b.date);
    }
  });
  const char filter = filterOf(r);
  const std::string amount = "99999999.99";
  int page = 1, row = 8;
  double sumTotal = 0, sumPaid = 0, sumOpen = 0;
  ZAG_FUPL(page, filter);
  auto totals = [&] {
    c.say(row, 0, rule(130));
    ++row;
    c.say(row, 9, "UKUPNO:");
    c.say(row, 80, money(sumTotal, amount));
    c.say(row, 92, money(sumPaid, amount));
    c.say(row, 113, money(sumOpen, amount));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const BookLine& l = lines[i];
    // Printing per customer closes a customer's list when the name changes. It prints that
    // customer's totals, resets the sums and the page number to 1, and starts a new page.
    if (perCustomer && i > 0 && lines[i - 1].name != l.name) {
      totals();
      sumTotal = sumPaid = sumOpen = 0;
      c.eject();
      page = 1;
      row = 8;
      ZAG_FUPL(page, filter);
    }
    if (row > 58) {
      c.eject();
      ZAG_FUPL(++page, filter);
      row = 8;
    }
    // The open amount is the rounded total minus the rounded paid amount. A zero paid or open
    // amount is left blank, and the paid date is shown only for fully paid rows.
    const double total = round2(l.total), paid = round2(l.paid), open = round2(total - paid);
    c.say(row, 0, l.name.substr(0, 40));
    c.say(row, 41, l.number.substr(0, 14));
    c.say(row, 62, dates::dtoc(l.date));
    c.say(row, 71, dates::dtoc(l.due));
    c.say(row, 80, money(total, amount));
    if (cents(paid) != 0) c.say(row, 92, money(paid, amount));
    if (l.full) c.say(row, 104, dates::dtoc(l.paidOn));
    if (cents(open) != 0) c.say(row, 113, money(open, amount));
    sumTotal += total;
    sumPaid += paid;
    sumOpen += open;
    ++row;
  }
  totals();
}

// Sorts by padded number and date. Under each book row it prints that row's payments from KIR_UPL,
// followed by a rule and the paid and open sums. The paid sum here comes from these payments, not
// from PLAC_IZN.
void writePaymentAnalytic(const PaymentRanges& r) {
  con::Console& c = con::console();
  std::vector<BookLine> lines = bookLines(r, true);
  std::stable_sort(lines.begin(), lines.end(), [](const BookLine& a, const BookLine& b) {
    return std::make_pair(paddedNumber(a.number), a.date) < std::make_pair(paddedNumber(b.number), b.date);
  });
  // Payments of each book row (number, customer, invoice date), in entry order.
  struct Paid {
    double amount;
    DayNumber on;
    std::string note;
  };
  // Payments are keyed by number, partner and invoice date; a book row with no entry shows 0 paid
  // and its whole total as open.
  std::map<std::tuple<std::string, std::string, DayNumber>, std::vector<Paid>> payments;
  if (tb::WorkArea* p = areaOf("KIR_UPL"))
    vat::forEachPayment(vat::issuedBook(), *p, [&](const vat::Payment& v) {
      payments[{v.number, v.partner, v.invoiceDate}].push_back({money::toNumber(v.amount), v.paidOn, v.note});
    });
  const char filter = filterOf(r);
  const std::string amount = "99 999 999.99";
  int page = 1, row = 8;
  double sumTotal = 0, sumPaid = 0, sumOpen = 0;
  ZAG_FUAN(page, filter);
  // Ejects and prints a new heading when the next `needed` rows would pass row 58, so a group of
  // rows is never split across pages.
  auto room = [&](int needed) {
    if (row + needed - 1 <= 58) return;
    c.eject();
    ZAG_FUAN(++page, filter);
    row = 8;
  };
  for (const BookLine& l : lines) {
    room(1);
    const double total = round2(l.total);
    c.say(row, 0, l.number.substr(0, 14));
    c.say(row, 16, l.name.substr(0, 40));
    c.say(row, 57, dates::dtoc(l.date));
    c.say(row, 66, dates::dtoc(l.due));
    c.say(row, 75, money(total, amount));
    ++row;
    double paidSum = 0;
    auto it = payments.find({l.number, l.customer, l.date});
    if (it != payments.end())
      for (const Paid& p : it->second) {
        room(1);
        const double a = round2(p.amount);
        c.say(row, 94, money(a, amount));
        c.say(row, 108, dates::dtoc(p.on) + (p.note.empty() ? "" : "-" + p.note));
        paidSum += a;
        ++row;
      }
    // Three rows are reserved for the rule, the paid line and the blank line after it.
    room(3);
    const double open = round2(total - paidSum);
    c.say(row, 88, rule(42));
    ++row;
    c.say(row, 88, t852("Uplać:"));
    c.say(row, 94, money(paidSum, amount));
    c.say(row, 113, money(open, amount));
    row += 2;
    sumTotal += total;
    sumPaid += paidSum;
    sumOpen += open;
  }
  room(2);
  c.say(row, 0, rule(130));
  ++row;
  c.say(row, 9, "UKUPNO:");
  c.say(row, 75, money(sumTotal, amount));
  c.say(row, 94, money(sumPaid, amount));
  c.say(row, 113, money(sumOpen, amount));
  control("NORMAL");
}

namespace {

// An empty upper bound is open; otherwise the numeric values of the two texts are compared.
bool numberBound(const Value& from, const Value& to) {
  return trim(to.text()).empty() || textNumber(to.text()) >= textNumber(from.text());
}

}  // namespace

void FAK_UPLI() {
  con::Console& c = con::console();
  PaymentRanges r = defaultPaymentRanges();
  core::SM("fak_izv1");
  {
    RangeKeys rangeKeys;
    fm::Form f(c);
    f.add(18, 50, rangeVar("FAKBR_OD", r.numFrom), "999999999999999");
    f.add(19, 50, rangeVar("FAKBR_DO", r.numTo), "999999999999999").valid([&](const Value& v) { return boundChecked(numberBound(r.numFrom, v)); });
    f.add(20, 52, rangeVar("FAKDATOD", r.dateFrom), "@D");
    f.add(20, 64, rangeVar("FAKDATDO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
    f.add(21, 49, rangeVar("VALDATOD", r.dueFrom), "@D");
    f.add(21, 62, rangeVar("VALDATDO", r.dueTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dueFrom, v)); });
    f.add(22, 47, rangeVar("PART_OD", r.custFrom), "@!");
    f.add(22, 59, rangeVar("PART_DO", r.custTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.custFrom, v)); });
    f.add(23, 65, rangeVar("M_IP", r.paid), "!");
    if (f.run({"FAK_UPLI", __LINE__, ""}).exitKey == keys::kEsc) return;
  }
  core::SM("fak_izv3");
  // Choice 1 orders the list by invoice number, 2 by due date and 3 by customer; 0 (no choice)
  // ends.
  const int o = con::menuChoose(c, con::rowMenu(23, {{37, "Datumu fakt."}, {51, "Datumu valute"}, {67, "Partnerima"}}), 1,
                                {"FAK_UPLI", __LINE__, ""});
  if (o == 0) return;
  bool perCustomer = false;
  if (o == 3) {
    c.clear(23, 1, 23, 78);
    c.say(23, 20, t852("Način ispisa liste: "), "W+/N");
    const int m = con::menuChoose(c, con::rowMenu(23, {{40, "Sveukupno (jedna lista)"}, {66, t852("Pojedinačno")}}), 1,
                                  {"FAK_UPLI", __LINE__, ""});
    if (m == 0) return;
    // The second choice of the inner menu prints each customer on pages of its own.
    perCustomer = m == 2;
  }
  if (!core::PRIPREMA()) return;
  writePaymentRecap(r, o == 2 ? RecapOrder::DueDate : o == 3 ? RecapOrder::Customer : RecapOrder::Number, perCustomer);
  core::POZOR2();
}

// Asks for the ranges, with a single upper bound for the due date, then prints the analytic report
// when PRIPREMA succeeds.
void FAK_UPAN() {
  con::Console& c = con::console();
  PaymentRanges r = defaultPaymentRanges();
  core::SM("kal_iup1");
  {
    RangeKeys rangeKeys;
    fm::Form f(c);
    f.add(18, 50, rangeVar("FAKBR_OD", r.numFrom), "999999999999999");
    f.add(19, 50, rangeVar("FAKBR_DO", r.numTo), "999999999999999").valid([&](const Value& v) { return boundChecked(numberBound(r.numFrom, v)); });
    f.add(20, 49, rangeVar("FAKDATOD", r.dateFrom), "@D");
    f.add(20, 62, rangeVar("FAKDATDO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
    f.add(21, 53, rangeVar("VALDATDO", r.dueUpTo), "@D");
    f.add(22, 46, rangeVar("PART_OD", r.custFrom), "@!");
    f.add(22, 59, rangeVar("PART_DO", r.custTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.custFrom, v)); });
    f.add(23, 65, rangeVar("M_IP", r.paid), "!");
    if (f.run({"FAK_UPAN", __LINE__, ""}).exitKey == keys::kEsc) return;
  }
  if (!core::PRIPREMA()) return;
  writePaymentAnalytic(r);
  core::POZOR2();
}

}  // namespace zolt::invoices
