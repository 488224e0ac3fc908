// tables.cpp - the invoice module's tables, from their owners.
#include "zolt/invoices/tables.h"

#include "zolt/invoices/footer.h"
#include "zolt/kit/module_tables.h"
#include "zolt/vat_rows/books.h"

namespace zolt::invoices {

// Built on the first call and kept in a function-local static, so every later call returns a
// reference to the same descriptor.
const CompanyTable& archiveTable() {
  static const CompanyTable t = invoiceKind().archive.table();
  return t;
}
const CompanyTable& headerTable() {
  static const CompanyTable t = invoiceKind().header.table();
  return t;
}
// The book's table is taken from the issued-invoice book's descriptor, not built here.
const CompanyTable& bookTable() { return vat::issuedBook().table; }
const CompanyTable& taxBookTable() { return vat::taxBook(); }

// Whether every table could be opened is left to the shared opening routine for the invoice kind.
bool FAK_BAZE() { return documents::openModuleTables(invoiceKind()); }

}  // namespace zolt::invoices
