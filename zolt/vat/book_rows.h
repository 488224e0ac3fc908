// book_rows.h - the vat module's share of a goods receipt's posting: its row
// of the book of received invoices (KUR). No other code appends KUR rows in
// a posting.
#pragma once
#include <memory>
#include <vector>

#include "zolt/core/posting_steps.h"

namespace zolt::vat {

// The KUR rows a goods-receipt posting or storno writes (KALKULAC set,
// RBR_KALK the receipt's number; a storno's `reversing` rows are negative):
// only appended, never removed, each under the table's lock with RBR the
// last live row's + 1.
std::unique_ptr<core::RowsStep> receiptBookStep(std::vector<core::RowFields> rows, bool reversing = false);

}  // namespace zolt::vat
