// posted_rows.h - rows of a table taken away as a posting's removal does it:
// marked deleted under record locks, the table packed when it can be had
// exclusively for a moment (else the rows stay marked and readers skip them).
#pragma once
#include <functional>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

// Marks deleted the rows of the table of `tbl` that `match`; false when it
// cannot be opened.
bool removeMatchingRows(const CompanyTable& tbl, const std::function<bool(const RowView&)>& match);

}  // namespace zolt::invoices
