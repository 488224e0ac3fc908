// books_fixture.h - the invoice tests' company with the payment and tax
// books, invoices posted by the real posting, and print files caught in
// memory.
#pragma once
#include <string>
#include <vector>

#include "invoice_fixture.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/invoices/books_common.h"

namespace zolt::invoices::testing {

class BooksTest : public InvoiceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The invoice tests' invoice with its line table in the system's full
  // layout (purchase and net prices and the unit, which the posting fills).
  Invoice invoice(int n, const std::vector<RefLine>& lines, double docDiscount = 0, double cashDiscount = 0,
                  const std::string& partner = "1");
  // Posts invoice `n` of `lines` for `partner` and closes its line table;
  // returns it with its totals.
  Invoice posted(int n, const std::vector<RefLine>& lines, const std::string& partner = "1", double docDiscount = 0,
                 double cashDiscount = 0);
  // Appends rows to a table of DBFVAR as they are (deleted when "DELETED" is true).
  void put(const std::string& table, const std::vector<Row>& rowsIn);
  // Makes the header of invoice `n` current in area FAKTURE (opened shared).
  tb::WorkArea& header(int n);
  // The KIR row of invoice `n` (number as text).
  Row bookRow(int n);

  // Runs `write` with printer output caught in memory; the printed text.
  std::string printed(const std::function<void()>& write);

  static platform::DayNumber day(int y, int m, int d) { return platform::dates::fromYmd(y, m, d); }
};

}  // namespace zolt::invoices::testing
