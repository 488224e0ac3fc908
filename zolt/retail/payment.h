// payment.h - the receipt payment screen (MAL_UNBX) and its key handlers,
// with the money rules as plain functions.
//
// One set of figures per receipt: the line amounts are final before the
// header is saved, the total is the sum of the line amounts, and the five
// payment parts add up to the total (cheques recorded with F10 count, the
// kind chosen takes the rest).
#pragma once
#include <vector>

#include "zolt/retail/receipt.h"

namespace zolt::retail {

enum class PaymentOutcome { Paid, Empty };

PaymentOutcome MAL_UNBX(TillSettings& s, Receipt& r);

// Lines of one code merged into the first of them (its price, name and
// discount): quantity summed, amount ROUND(K × C, 2) − ROUND(K × ROUND(C ×
// R / 100, 2), 2). A code whose quantities sum to 0 disappears.
std::vector<ReceiptLine> mergeLines(const std::vector<ReceiptLine>& lines);

// The discount percent on every line: IZNOS := S − ROUND(S × R / 100, 2),
// S = ROUND(KOLICINA × CIJENA, 2). Returns the new total Σ IZNOS.
Cents applyPercent(std::vector<ReceiptLine>& lines, double percent);

// Makes the lines add up to `target` by changing the last line's amount and
// the percent that gives it (5 decimals). False, with the lines unchanged,
// when no percent gives that amount (a last line of value 0, say).
bool settleLastLine(std::vector<ReceiptLine>& lines, Cents target);

// The header amounts of a kind: the cheques recorded count, the kind takes
// the rest of the total.
PaymentParts paymentParts(char kind, Cents total, Cents cheques);

// The kind's default discount percent.
double kindDiscount(const TillSettings& s, char kind);

// F4, F5, F9, F10 of the payment menu.
void MAL_KUP(Receipt& r);
void MAL_PARAGON(Receipt& r);
void MAL_CARD(Receipt& r);
// The card payment of a receipt saved paid by card ("K") with a card kind
// chosen by F9: a CARD_REP row of the receipt's date, the kind and the F9
// amount, never above the card's part of the receipt. True when there was
// nothing to record or the row was written.
bool recordCardPayment(const Receipt& r);
// The cheque and card rows written for a receipt are noted in the station
// (kPaymentNote) as they are written. Saving the receipt takes back every
// row noted for its number that is not of this payment (r.chequeRows): an
// earlier payment's (a receipt reopened with Alt+P and paid again) or a
// payment cut off before the save. The note then keeps only this receipt's
// rows (the receipt Alt+P may reopen). False when a row could not be taken
// back (it stays noted for the next save).
bool takeBackEarlierPayments(const Receipt& r);
void MAL_CEK(Receipt& r);
// F2 of the loyalty member field: nothing.
inline void F2_TRAZ_VJER() {}

}  // namespace zolt::retail
