// invoice_fixture.h - a test company for the invoice routines: the test demo
// with a wholesale and a retail warehouse of known cards, the books the
// posting writes, and readers that look at the tables as another station
// would (their own work areas, rows marked deleted skipped).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lines_fixture.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/invoice.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"

namespace zolt::invoices::testing {

namespace tb = platform::tables;
using partners::lines::testing::RefLine;
using partners::lines::testing::refTotals;
using platform::Value;

// A row of a table as text values by field name.
using Row = std::map<std::string, Value>;

class InvoiceTest : public partners::lines::testing::LinesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a company table from the system's definition.
  void freshTable(const std::string& name);

  // The line table FA_<n> with `lines` (codes P1, P2 ... of VELEPROD) and an
  // invoice on it for partner `code` of KUPCI, totals from the footer.
  Invoice invoice(int n, const std::vector<RefLine>& lines, double docDiscount = 0, double cashDiscount = 0,
                  const std::string& partner = "1");
  // Posts and closes the line table as the entry does.
  PostingResult post(Invoice& inv);

  // Live rows of a table of DBFVAR (another session; deleted rows skipped)
  // that `keep` accepts.
  std::vector<Row> rows(const std::string& table, const std::function<bool(const Row&)>& keep = {});
  // Every row of a table, deleted ones included (DELETED set in the row).
  std::vector<Row> allRows(const std::string& table);
  // A partner's balance KUPAC in cents (partner file n, code).
  std::int64_t balance(const std::string& code, int file = 1);
  std::int64_t cardStock(int warehouse, const std::string& code);

  static std::int64_t cents(const Value& v);
};

}  // namespace zolt::invoices::testing
