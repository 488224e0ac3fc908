// register.h - registration by name of the payment, storno, list and
// recapitulation routines that the invoice menu calls (modules.h).
#pragma once

namespace zolt::invoices {

void registerInvoiceBookRoutines();

}  // namespace zolt::invoices
