// books.h - the books (lists) of the stock documents: the range form, the
// filter as a predicate over the rows, and the writer on the kit's book
// frame (condensed wide rows, sums in cents); their recapitulations are the
// kit's (recaps.h), the offers' over their line tables here. Every walk
// skips rows marked deleted.
#pragma once
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/recaps.h"

namespace zolt::documents {

// The book form's defaults: numbers 1 to 99999, dates from the ranges'
// first date to today (the recapitulations' are the kit's recapRanges).
DocRanges bookRanges(const DocumentKind& kind);

// The book of `kind` into the print file already open; false (nothing
// written) when its header table cannot be read.
bool writeBook(const DocumentKind& kind, const DocRanges& r);

// PRE_REK: the offers' or pro-formas' lines, document by document in number order.
bool writeOfferRecap(const DocRanges& r);

// Registers the books and recapitulations by their routine names
// (OTP_LST ... PRE_REK).
void registerBookRoutines();

}  // namespace zolt::documents
