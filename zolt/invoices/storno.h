// storno.h - "Storniranje": an open invoice cancelled completely. Its goods go
// back to the stock cards, the journal gets cancelling "S.F" rows, its ledger
// rows and the partners' turnover are taken back, and its book, archive,
// trade-book and tax-book rows, line table and header are removed. The number
// is not given back to the counter.
#pragma once
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

enum class StornoOutcome {
  Done,
  HasPayments,     // payments in KIR_UPL: correct them first
  LinesBusy,       // the line table is open elsewhere (the open-failure line was shown)
  UnknownWarehouse,
  HeaderBusy,
  Failed,          // a table could not be opened; nothing changed
};

// Cancels the invoice on which the area `headers` (FAKTURE) stands. Every
// check comes before the first change. `why` gets the message of a refusal,
// or, when Done finished a storno cut off earlier, the row-24 text saying so.
StornoOutcome stornoInvoice(tb::WorkArea& headers, std::string* why = nullptr);

// The message of an invoice with payments (row 24, centred).
std::string hasPaymentsMessage();

// FAK_STOR_DOV: finishes the cut-off storno of invoice M_BR_FAK.
void FAK_STOR_DOV();
void FAK_BRIS();
int FAK_BRI_D();

}  // namespace zolt::invoices
