// demo_payments.cpp - zolt-demo-payments <demo folder>: after the demo's
// invoices are posted, enters their customers' payments with the payment
// routines themselves, headless: invoices paid in full and in parts, one
// paid in part only, one payment corrected afterwards whose book row waits
// for "Usklada uplata", and a confirmed cash discount beside one still to be
// confirmed.
#include <cstdio>
#include <string>

#include "zolt/core/demo_session.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/invoices/cash_discount.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/tables.h"
#include "zolt/vat_rows/book_rows.h"

namespace tb = zolt::platform::tables;
namespace inv = zolt::invoices;
namespace dates = zolt::platform::dates;
using zolt::platform::Value;

namespace {

// Stands the book (the payment menu's area KIR) on invoice `n`'s row.
bool onBookRow(int n) {
  tb::WorkArea* k = inv::areaOf("KIR");
  if (!k) return false;
  for ((void)k->goTop(); !k->eof(); (void)k->skip(1))
    if (!k->isDeleted() && zolt::core::trim(k->get("BR_IFA").text()) == std::to_string(n)) return true;
  return false;
}

double open(int n) {
  if (!onBookRow(n)) return 0;
  tb::WorkArea& k = *inv::areaOf("KIR");
  return inv::round2(k.get("UK_IZNOS").num() - k.get("PLAC_IZN").num());
}

// A payment of `part` of the open amount (1: all of it) on invoice `n`,
// `days` after its date.
bool pay(int n, double part, int days, const char* note = "") {
  if (!onBookRow(n)) return true;  // not entered this early in the year
  tb::WorkArea& k = *inv::areaOf("KIR");
  const zolt::platform::DayNumber on = k.get("DATUM").day() + days;
  if (on >= dates::today()) return true;
  const double a = inv::round2(open(n) * part);
  (void)onBookRow(n);
  const std::string why = inv::recordPayment(a, on, zolt::core::t852(note));
  if (!why.empty()) std::fprintf(stderr, "zolt-demo-payments: invoice %d: %s\n", n, why.c_str());
  return why.empty();
}

bool confirmCashDiscount(int n) {
  inv::OpenedHere opened;
  if (!opened.ensure(inv::headerTable())) return false;
  tb::WorkArea& h = *inv::areaOf("FAKTURE");
  for ((void)h.goTop(); !h.eof(); (void)h.skip(1))
    if (!h.isDeleted() && int(h.get("BR_FAK").num()) == n) return inv::confirmCashDiscount(h).empty();
  return true;
}

// The first payment of invoice `n` corrected to `amount` in KIR_UPL alone.
void correct(int n, double amount) {
  tb::WorkArea* p = inv::areaOf("KIR_UPL");
  if (!p) return;
  for ((void)p->goTop(); !p->eof(); (void)p->skip(1))
    if (!p->isDeleted() && zolt::core::trim(p->get("BR_IFA").text()) == std::to_string(n)) {
      (void)zolt::vat::correctPayment(zolt::vat::issuedBook(), *p, p->recno(), zolt::money::cents(amount),
                                      zolt::core::t852("ispravak"));
      return;
    }
}

}  // namespace

int run() {
  // Invoice 5 was paid within its cash-discount period; invoices 1, 10, 12
  // and 20 carry a cash discount still to be confirmed.
  if (!confirmCashDiscount(5)) return 1;
  if (!inv::openPaymentTables()) return 1;
  bool ok = pay(2, 1, 20, "izvod 12") &&                                 // in full
            pay(3, 0.4, 17, "izvod 15") && pay(3, 1, 30, "izvod 21") &&    // in two parts
            pay(4, 0.5, 12, "akontacija") &&                             // in part only
            pay(5, 1, 6, "skonto") &&                                    // at the reduced total
            pay(6, 1, 25) && pay(8, 1, 14) && pay(9, 0.3, 10) && pay(9, 1, 40) && pay(11, 1, 30) &&
            pay(7, 1, 25, "izvod 40") &&
            // On the payment basis: 24 paid, 25 in part, 26 not yet.
            pay(24, 1, 5, "izvod 88") && pay(25, 0.5, 6, "akontacija");
  // The payment of invoice 7 was booked 100.00 too high: corrected in the
  // payments, the book row shows it after "Usklada uplata".
  if (ok && onBookRow(7) && inv::areaOf("KIR")->get("PLACENO").flag())
    correct(7, inv::round2(inv::areaOf("KIR")->get("UK_IZNOS").num() - 100));
  inv::closePaymentTables();
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  return zolt::core::demo::runInDemoCompany(argc, argv, "zolt-demo-payments", {}, [](const auto&, auto&) { return run(); });
}
