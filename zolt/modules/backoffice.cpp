// backoffice.cpp - the one list of the back-office modules.
#include "zolt/modules/backoffice.h"

#include "zolt/core/output/printer_ready.h"
#include "zolt/core/output/routines.h"
#include "zolt/stock_documents/register.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/print/invoice_print.h"
#include "zolt/invoices/register.h"
#include "zolt/kit/line_table.h"
#include "zolt/lines/key_loop.h"
#include "zolt/partners/routines.h"
#include "zolt/receipts/menu.h"
#include "zolt/retail/menu.h"
#include "zolt/service/service.h"
#include "zolt/vat/book.h"
#include "zolt/vat/forms.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/warehouse/menu.h"
#include "zolt/warehouse_documents/stocktaking_menu.h"
#include "zolt/warehouse_documents/transfer_menu.h"

namespace zolt::modules {

// The field-walk test's SetUp calls it before registering the second build's forms; the zolt-lines
// tool does not call it and registers only the partner and line routines.
void registerBackOfficeModules() {
  core::registerOutputRoutines();
  core::installPrinterReady();
  warehouse::registerWarehouseRoutines();
  warehouse::registerStocktakingRoutines();
  warehouse::registerTransferRoutines();
  service::registerServiceRoutines();
  // The partner routines are registered before the line editor's below, the same order in which
  // the zolt-lines tool registers those two on its own.
  partners::registerPartnerRoutines();
  invoices::registerInvoiceRoutines();
  invoices::registerInvoiceBookRoutines();
  invoices::print::registerInvoicePrintRoutines();
  vat::registerBookRoutines();
  vat::registerFormRoutines();
  partners::lines::registerLineRoutines();
  retail::registerRetailRoutines();
  documents::registerDocumentRoutines();
  receipts::registerGoodsReceiptRoutines();
  // The kit's own runs that any kind's module may leave cut off.
  documents::registerGiveBackResumes();
  // Like the give-back resumes, these are registered after every module's routines.
  vat::registerPaymentResumes();
}

}  // namespace zolt::modules
