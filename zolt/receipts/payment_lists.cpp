// payment_lists.cpp - "Rekapitulacija plaćanja" and "Analitika plaćanja":
// the book rows of the ranges, in the book's payment order, with their paid
// and open amounts, or with each of their payments. Sums in whole cents.
#include <map>
#include <tuple>

#include "zolt/core/company_tables.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/receipts/payment_forms.h"
#include "zolt/receipts/payments.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace tb = platform::tables;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

namespace {

struct BookLine {
  std::string number, supplier, name;
  DayNumber date, due, paidOn;
  Cents total, paid;
  bool full;
  long receipt;  // the goods receipt that wrote the row, 0 none
};

// The first character of the trimmed, upper-cased text; a blank field gives ' ', which filters
// nothing.
char filterOf(const PaymentRanges& r) {
  const std::string p = core::upper(trim(r.paid.text()));
  return p.empty() ? ' ' : p[0];
}

// The rows of the ranges in the book's controlling order.
std::vector<BookLine> bookLines(const PaymentRanges& r) {
  std::vector<BookLine> out;
  // If the book's area is not open, the list is empty.
  tb::WorkArea* k = core::areaOf(vat::receivedBook().table.alias());
  if (!k) return out;
  const char filter = filterOf(r);
  // The record position is saved and restored after the scan. At eof it is 0, and the area is left
  // at eof.
  const std::uint32_t at = k->eof() ? 0 : k->recno();
  // The scan follows whatever order is active on the book's area.
  for (tb::Status s = k->goTop(); s.isOk() && !k->eof(); s = k->skip(1)) {
    if (!bookRowInRanges(*k, r)) continue;
    BookLine l{trim(k->get("BR_UFA").text()), trim(k->get("SIF_DOBAV").text()), k->get("DOBAV").text(),
               k->get("DATUM").day(), k->get("VALUTA").day(), k->get("DAT_PLAC").day(),
               money::cents(k->get("UK_IZNOS").num()), money::cents(k->get("PLAC_IZN").num()),
               k->get("PLACENO").flag(), k->get("KALKULAC").flag() ? long(k->get("RBR_KALK").num()) : 0};
    if (r.dueUpTo.day() && l.due > r.dueUpTo.day()) continue;
    if ((filter == 'N' && l.full) || (filter == 'P' && !l.full)) continue;
    out.push_back(std::move(l));
  }
  if (at) (void)k->goTo(at);
  return out;
}

std::string pic(Cents v, std::string_view picture) {
  return platform::expr::transform(Value::number(money::toNumber(v)), picture);
}

void control(std::string_view setting) {
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

std::string rule(int width) {
  // The rule uses the first character of the CRTA setting, or '-' when that is empty.
  const std::string c = varText("CRTA");
  return std::string(std::size_t(width), c.empty() ? '-' : c[0]);
}

// The company on rows 0-2, the page number, the title by the paid state
// centred on row 4, then condensed print with the column heads on row 6.
void head(int page, char filter, std::string_view unpaid, std::string_view paid, std::string_view all,
          std::string_view columns) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(1, 65, "Stranica: " + std::to_string(page));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
  const std::string t = t852(filter == 'N' ? unpaid : filter == 'P' ? paid : all) + dates::dtoc(dates::today());
  // The title is centred in 80 columns: a 60-character title starts at column 10.
  c.say(4, int((80 - t.size()) / 2), t);
  // Condensed print is switched on after the title, for the 130-column heads and rows.
  control("USKI");
  c.say(6, 0, t852(columns));
  c.say(7, 0, rule(130));
}

// The invoice part of a row: supplier, number, date, due date.
void invoiceColumns(int row, const BookLine& l) {
  con::Console& c = con::console();
  c.say(row, 0, l.name.substr(0, 35));
  c.say(row, 36, l.number.substr(0, 20));
  c.say(row, 57, dates::dtoc(l.date));
  c.say(row, 66, dates::dtoc(l.due));
}

}  // namespace

void ZAG_KUPL(int page, char filter) {
  head(page, filter, "Rekapitulacija neplaćenih ulaznih računa na dan ", "Rekapitulacija plaćenih ulaznih računa na dan ",
       "Rekapitulacija plaćanja ulaznih računa na dan ",
       "Dobavljač                           Br. računa           Dat.rač.  Valuta  IZNOS RAČ.   Plać.izn.  Dat.pl.   "
       "Neplaćeno    Br. kalk");
}

void ZAG_KUANL(int page, char filter) {
  head(page, filter, "Analitika neplaćenih ulaznih računa na dan ", "Analitika plaćenih ulaznih računa na dan ",
       "Analitika plaćanja ulaznih računa na dan ",
       "Dobavljač                           Br. računa           Dat.rač.  Valuta     IZNOS RAČ.          Plać.izn.  "
       "Dat.pl.  Neplaćeno");
}

void writePaymentRecap(const PaymentRanges& r) {
  con::Console& c = con::console();
  const char filter = filterOf(r);
  const std::string_view amount = "99999999.99";
  int page = 1, row = 8;
  Cents sumTotal = 0, sumPaid = 0, sumOpen = 0;
  ZAG_KUPL(page, filter);
  for (const BookLine& l : bookLines(r)) {
    // A page holds rows 8 to 58. Any further row ejects the page and repeats the header with the
    // next page number.
    if (row > 58) {
      c.eject();
      ZAG_KUPL(++page, filter);
      row = 8;
    }
    // The amount still open is computed in cents from PLAC_IZN. For example, 100000 minus 25050
    // gives 74950, printed as 749.50.
    const Cents open = l.total - l.paid;
    invoiceColumns(row, l);
    c.say(row, 75, pic(l.total, amount));
    // Zero amounts are left blank. The payment date is shown only for rows marked fully paid.
    if (l.paid != 0) c.say(row, 87, pic(l.paid, amount));
    if (l.full) c.say(row, 99, dates::dtoc(l.paidOn));
    if (open != 0) c.say(row, 108, pic(open, amount));
    if (l.receipt) c.say(row, 120, std::to_string(l.receipt));
    sumTotal += l.total;
    sumPaid += l.paid;
    sumOpen += open;
    ++row;
  }
  c.say(row++, 0, rule(130));
  c.say(row, 9, "UKUPNO:");
  c.say(row, 75, pic(sumTotal, amount));
  c.say(row, 87, pic(sumPaid, amount));
  c.say(row, 108, pic(sumOpen, amount));
  // Normal print is restored before returning.
  control("NORMAL");
}

void writePaymentAnalytic(const PaymentRanges& r) {
  con::Console& c = con::console();
  // The payments of each book row (number, supplier, invoice date), in entry order.
  struct Paid {
    Cents amount;
    DayNumber on;
    std::string note;
  };
  // A book row's payments are grouped under number, supplier and invoice date. Each vector keeps
  // the order forEachPayment delivers.
  std::map<std::tuple<std::string, std::string, DayNumber>, std::vector<Paid>> payments;
  if (tb::WorkArea* p = core::areaOf(vat::receivedBook().payments.table.alias()))
    vat::forEachPayment(vat::receivedBook(), *p, [&](const vat::Payment& v) {
      payments[{v.number, v.partner, v.invoiceDate}].push_back({v.amount, v.paidOn, v.note});
    });
  const char filter = filterOf(r);
  const std::string_view amount = "99 999 999.99";
  int page = 1, row = 8;
  Cents sumTotal = 0, sumPaid = 0, sumOpen = 0;
  ZAG_KUANL(page, filter);
  // room(n) ejects and prints a new header when rows row through row+n-1 would pass row 58. This
  // keeps a block of n lines on one page.
  const auto room = [&](int needed) {
    if (row + needed - 1 <= 58) return;
    c.eject();
    ZAG_KUANL(++page, filter);
    row = 8;
  };
  for (const BookLine& l : bookLines(r)) {
    room(1);
    invoiceColumns(row, l);
    c.say(row++, 75, pic(l.total, amount));
    Cents paidSum = 0;
    // A book row gets its payments only when all three key values equal those stored with the
    // payments.
    if (auto it = payments.find({l.number, l.supplier, l.date}); it != payments.end())
      for (const Paid& p : it->second) {
        room(1);
        c.say(row, 94, pic(p.amount, amount));
        c.say(row++, 108, dates::dtoc(p.on) + (p.note.empty() ? "" : "-" + p.note));
        paidSum += p.amount;
      }
    // The rule and the sum line are kept on one page, with a blank line after them.
    room(3);
    c.say(row++, 88, rule(42));
    c.say(row, 88, t852("Uplać:"));
    c.say(row, 94, pic(paidSum, amount));
    // The open amount here is the total minus the payments listed, not minus PLAC_IZN as in the
    // recapitulation.
    c.say(row, 113, pic(l.total - paidSum, amount));
    row += 2;
    sumTotal += l.total;
    sumPaid += paidSum;
    sumOpen += l.total - paidSum;
  }
  room(2);
  c.say(row++, 0, rule(130));
  c.say(row, 9, "UKUPNO:");
  c.say(row, 75, pic(sumTotal, amount));
  c.say(row, 94, pic(sumPaid, amount));
  c.say(row, 113, pic(sumOpen, amount));
  control("NORMAL");
}

void KAL_UPLI() {
  PaymentRanges r = defaultPaymentRanges();
  // Esc on the form, or a failed PRIPREMA, returns without printing.
  if (!listRangeForm(r, "KAL_UPLI") || !core::PRIPREMA()) return;
  writePaymentRecap(r);
  core::POZOR2();
}

void KAL_UPAN() {
  PaymentRanges r = defaultPaymentRanges();
  if (!listRangeForm(r, "KAL_UPAN") || !core::PRIPREMA()) return;
  writePaymentAnalytic(r);
  core::POZOR2();
}

}  // namespace zolt::receipts
