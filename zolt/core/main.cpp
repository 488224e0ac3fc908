// main.cpp - zolt23w, the back-office program: the real terminal, then MAIN.
// Every way out restores the terminal; the single-instance file is released
// by MAIN, or by the end of the process on a fatal error.

#include "zolt/core/session.h"
#ifdef ZOLT_HAVE_OUTPUT
#include "zolt/core/output/routines.h"
#endif
#ifdef ZOLT_HAVE_WAREHOUSE
#include "zolt/warehouse/menu.h"
#endif
#ifdef ZOLT_HAVE_SERVICE
#include "zolt/service/service.h"
#endif
#ifdef ZOLT_HAVE_PARTNERS
#include "zolt/partners/routines.h"
#endif
#ifdef ZOLT_HAVE_INVOICES
#include "zolt/invoices/entry.h"
#endif
#ifdef ZOLT_HAVE_INVOICE_BOOKS
#include "zolt/invoices/register.h"
#endif
#ifdef ZOLT_HAVE_INVOICE_PRINT
#include "zolt/invoices/print/invoice_print.h"
#endif
#ifdef ZOLT_HAVE_VAT
#include "zolt/vat/book.h"
#endif
#ifdef ZOLT_HAVE_LINES
#include "zolt/partners/lines/key_loop.h"
#endif
#ifdef ZOLT_HAVE_RETAIL
#include "zolt/retail/menu.h"
#endif

namespace {

// The routines of the module libraries, called by name from menus and hot keys.
void registerModuleRoutines() {
#ifdef ZOLT_HAVE_OUTPUT
  zolt::core::registerOutputRoutines();
#endif
#ifdef ZOLT_HAVE_WAREHOUSE
  zolt::warehouse::registerWarehouseRoutines();
#endif
#ifdef ZOLT_HAVE_SERVICE
  zolt::service::registerServiceRoutines();
#endif
#ifdef ZOLT_HAVE_PARTNERS
  zolt::partners::registerPartnerRoutines();
#endif
#ifdef ZOLT_HAVE_INVOICES
  zolt::invoices::registerInvoiceRoutines();
#endif
#ifdef ZOLT_HAVE_INVOICE_BOOKS
  zolt::invoices::registerInvoiceBookRoutines();
#endif
#ifdef ZOLT_HAVE_INVOICE_PRINT
  zolt::invoices::print::registerInvoicePrintRoutines();
#endif
#ifdef ZOLT_HAVE_VAT
  zolt::vat::registerBookRoutines();
#endif
#ifdef ZOLT_HAVE_LINES
  zolt::partners::lines::registerLineRoutines();
#endif
#ifdef ZOLT_HAVE_RETAIL
  zolt::retail::registerRetailRoutines();
#endif
}

}  // namespace

int main() {
  return zolt::core::runOnTerminal("zolt23w", [] {
    registerModuleRoutines();
    return zolt::core::MAIN();
  });
}
