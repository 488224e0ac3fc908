// document_fixture.h - a test company for the stock documents: the test
// demo with a wholesale, a retail and a material warehouse of known cards,
// the books the kinds write made fresh, a document's line table of its
// kind's layout with the stock its lines took (as the line editor leaves
// it), and readers that look at the tables as another station would.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lines_fixture.h"
#include "zolt/stock_documents/saving.h"

namespace zolt::documents::testing {

namespace tb = platform::tables;
using partners::lines::testing::RefLine;
using platform::Value;

using Row = std::map<std::string, Value>;

// A line as typed: product code, warehouse and the reference figures.
struct DocLine {
  std::string code, warehouse;
  RefLine ref;
  bool service = false;
};

class DocumentTest : public partners::lines::testing::LinesTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void freshTable(const std::string& name);

  // The line table of document n of `kind` (its template's layout) with
  // `lines`, open exclusively under its name; stock moved as the editor
  // moves it (out, or in for an incoming return), never for services and
  // lines outside the stock file. Returns the alias.
  std::string lines(const DocumentKind& kind, long n, const std::vector<DocLine>& ls, int direction = -1);
  // The header of a new document of `kind` on its line table, totals from the footer.
  StockHeader header(const DocumentKind& kind, long n, const std::string& alias, char warehouseKind,
                     double docDiscount = 0, double cashDiscount = 0);

  std::vector<Row> rows(const std::string& table, const std::function<bool(const Row&)>& keep = {});

 public:
  std::vector<Row> rowsOf(const std::string& table) { return rows(table); }
  static std::int64_t cents(const Value& v);

 protected:
  static bool is(const Row& r, const char* field, const std::string& value);
  std::int64_t balance(const std::string& field, const std::string& code);
};

}  // namespace zolt::documents::testing
