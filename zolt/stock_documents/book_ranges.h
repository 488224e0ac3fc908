// book_ranges.h - the filters of the books and recapitulations: the typed
// ranges made predicates over a header or line row.
#pragma once
#include <string>

#include "zolt/core/live_rows.h"
#include "zolt/stock_documents/books.h"

namespace zolt::documents {

// A book's filter over the kind's header rows: number, date, partner code
// and kind ranges with their empty values (1, 99999, the first date, today,
// "zzzzzzzz", "zzz"; write-off kinds "K" to "O"), the taken-over choice and
// a return's direction.
class BookFilter {
 public:
  BookFilter(const DocumentKind& kind, const DocRanges& r);
  bool admits(const core::RowView& row) const;
  const std::string& kindFrom() const { return kindFrom_; }
  const std::string& kindTo() const { return kindTo_; }

 private:
  const DocumentKind& kind_;
  long numFrom_, numTo_;
  platform::DayNumber dateFrom_, dateTo_;
  std::string partnerFrom_, partnerTo_, kindFrom_, kindTo_;
  char taken_;
  char direction_;
};

}  // namespace zolt::documents
