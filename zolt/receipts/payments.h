// payments.h - "Plaćanja" of the goods-receipt menu: supplier payments
// against the rows of the book of received invoices KUR, one row per payment
// in KUR_UPL, their lists, and the letter that tells a supplier that the
// input VAT was reduced by a receipt's cash discount.
//
// The menu opens KUR_UPL and the book shared (the book's one opener of its
// payment screens), so several stations enter payments at once; only the
// reconciliation holds both exclusively, for its run, and when it cannot
// have them it changes nothing and says so. Every row is written by the
// book's owner (zolt/vat_rows/book_rows.h). Rows of kind "C" (the customs rows of
// import stornos) are in no view, filter or total here; the reconciliation
// treats the whole book.
#pragma once
#include <string>

#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::receipts {

using money::Cents;
using platform::DayNumber;
using platform::Value;

// The ranges of the payment forms.
struct PaymentRanges {
  Value numFrom = Value::character(std::string(20, ' '));
  Value numTo = Value::character(std::string(20, '9'));
  Value dateFrom, dateTo;
  Value supplierFrom = Value::character(std::string(8, ' ')), supplierTo = Value::character(std::string(8, ' '));
  Value dueUpTo = Value::date(0);
  Value paid = Value::character(" ");  // "N" unpaid, "P" paid, else all
};
// Invoice dates from MDATP to today, every number and supplier.
PaymentRanges defaultPaymentRanges();

// The supplier condition: both codes given and equal (trimmed) is that
// code, both given a range, else every code.
bool supplierInRange(std::string_view code, const Value& from, const Value& to);
// A live book row of the ranges, not of kind "C" (number, date, supplier).
bool bookRowInRanges(platform::tables::WorkArea& k, const PaymentRanges& r);

// Opens the book and KUR_UPL shared as the menu has them; false after a
// message. The menu closes them at its end.
bool openPaymentTables();
void closePaymentTables();

// Records a payment on the KUR row under the cursor: refused (with the
// reason, code page 852) below 0 or above the open amount read under the
// row's lock; 0 changes nothing. "" when taken.
std::string recordPayment(Cents amount, DayNumber paidOn, const std::string& note);

// "Usklada plaćanja": the paid state of every book row rebuilt from the
// payments, with KUR and KUR_UPL held exclusively for the run; false, with
// nothing changed, when another station has either open. The menu's shared
// tables are open again afterwards.
bool reconcilePayments();

// The input VAT in a difference with VAT at `percent`:
// difference - difference / (1 + percent / 100), to the cent.
Cents inputVatIn(Cents difference, double percent);

// The two lists of the book rows of the ranges into the open print file
// (the book and KUR_UPL open): the recapitulation with the paid and open
// amounts, the analytic list with every payment of a row.
void writePaymentRecap(const PaymentRanges& r);
void writePaymentAnalytic(const PaymentRanges& r);

// The letter of the receipt of register row `reg` into the open print file:
// the company, the supplier (from the active partner file), its invoice,
// the difference and the input VAT.
void writeLetter(platform::tables::WorkArea& reg, Cents difference, Cents inputVat);

// Routines of the menu.
void KAL_UPL();
void KAL_UPLU();
int DBED_KUPL();
void KAL_UPLAZ();
void KAL_UPLI();
void KAL_UPAN();
void KAL_UPUS();
void OBISPP();
int DBED_KOB();
void ISP_OIPP();
void ZAG_KUPL(int page, char filter);
void ZAG_KUANL(int page, char filter);

}  // namespace zolt::receipts
