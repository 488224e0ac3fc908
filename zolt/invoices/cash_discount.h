// cash_discount.h - "Potvrda skonta": a customer paid within the cash-discount
// period, so the invoice is posted again at the reduced amount.
//
// Everything it needs (the header under its record lock, the line table
// exclusively, every warehouse its lines name) is had before the first row
// is removed; then the journal, archive and ledger rows are written anew,
// the book row's rate columns are rebuilt per rate from the breakdown after
// all three discounts, the header gets the new total and SS, and a tax-book
// row "FAK.SCTO." records the difference. The packaging fee stays in the new
// total, so it never enters the difference.
#pragma once
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

// Confirms the cash discount of the invoice on which `headers` (FAKTURE)
// stands. "" when done, else the refusal (nothing changed, or a run cut off
// that confirming again finishes). The run goes through the document kit
// under the invoice's journal; `finished` is set when it finished a
// confirmation cut off earlier. `partnerFile`: the ledger's partner file
// ("" : the active one).
std::string confirmCashDiscount(tb::WorkArea& headers, bool* finished = nullptr, const std::string& partnerFile = {});

// FAK_SKTO_DOV: confirms again the cash discount of invoice M_BR_FAK on the
// partner file M_SKTO_ADR, finishing a confirmation left cut off.
void FAK_SKTO_DOV();

}  // namespace zolt::invoices
