// payments.h - "Uplate" of the invoice menu: customer payments against the
// rows of the book of issued invoices KIR, kept one row per payment in
// KIR_UPL.
//
// The menu opens KIR_UPL and the book shared: payments are appended under the
// append lock and corrected under record locks, so several stations enter
// payments at once. Only the reconciliation ("Usklada uplata") takes the book
// and KIR_UPL exclusively, for its run; when it cannot, it changes nothing.
// A book row is paid when what was paid reaches its total, to the cent.
// The rows themselves are written by the book's owner (zolt/vat_rows/book_rows.h):
// a payment runs under its journal there, and a payment cut off is finished
// by the next one, by the menu's opening or by the reconciliation.
#pragma once
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

// Ranges of the payment dialogs (the variables FAKBR_OD ... M_IP).
struct PaymentRanges {
  Value numFrom = Value::character(std::string(15, ' '));
  Value numTo = Value::character("999999999999999");
  Value dateFrom, dateTo;
  Value dueFrom = Value::date(0), dueTo;
  Value custFrom = Value::character(std::string(8, ' ')), custTo = Value::character(std::string(8, ' '));
  Value dueUpTo = Value::date(0);
  Value paid = Value::character(" ");
};
PaymentRanges defaultPaymentRanges();

// The customer condition: both codes equal (trimmed) match that code, else
// from <= code <= to, an empty bound being no bound.
bool customerInRange(std::string_view code, const Value& from, const Value& to);

// Opens the book (alias KIR: the station's "kIr_POM" on the number padded
// with zeros to 15 and the date, then "kir", "kir2") and KIR_UPL (its index),
// both shared. False after a message, nothing left open.
bool openPaymentTables();
void closePaymentTables();

// Why a payment is refused; empty when it is taken.
std::string paymentRefusal(double amount, double open);

// Records a payment on the book row under the cursor of KIR: under a record
// lock the paid amount grows (checked again there against what another
// station paid meanwhile), the paid state and date follow, and a non-zero
// amount appends a KIR_UPL row. Returns the refusal ("" when done).
std::string recordPayment(double amount, DayNumber paidOn, const std::string& note);

// "Usklada uplata": rebuilds PLACENO, PLAC_IZN and DAT_PLAC of every book
// row from the payments. KIR and KIR_UPL are held exclusively for the run and
// opened shared again on every way out (the book with its indexes). False
// (nothing changed) when they cannot be had.
bool reconcilePayments();

// Routines of the menu.
void FAK_UPLA();
void FAK_UPLU();
int DBED_UPL();
void FAK_UPLAZ();
void FAK_UPUS();
void FAK_UPLI();
void ZAG_FUPL(int page, char filter);
void FAK_UPAN();
void ZAG_FUAN(int page, char filter);
void POT_SKTO();
int FAK_POT_S();

// The two payment reports over the book and the payments already open
// (tests and the dialogs call these after their ranges).
enum class RecapOrder { Number, DueDate, Customer };
void writePaymentRecap(const PaymentRanges& r, RecapOrder order, bool perCustomer);
void writePaymentAnalytic(const PaymentRanges& r);

}  // namespace zolt::invoices
