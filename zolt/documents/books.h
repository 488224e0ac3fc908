// books.h - the books (lists) and recapitulations of the stock documents:
// the range form of each, the filter as a predicate over the rows, and the
// writers on the kit's book frame (condensed wide rows, sums in cents).
// Every walk skips rows marked deleted.
#pragma once
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/partners/documents/kind.h"

namespace zolt::documents {

using platform::Value;

// The ranges of a book or recapitulation form, as typed.
struct DocRanges {
  Value kindFrom = Value::character("   "), kindTo = Value::character("   ");
  Value numFrom = Value::number(1, 5, 0), numTo = Value::number(99999, 5, 0);
  Value dateFrom, dateTo;
  Value partnerFrom = Value::character(std::string(8, ' ')), partnerTo = Value::character(std::string(8, ' '));
  Value group = Value::character(std::string(10, ' '));
  Value productFrom = Value::character(std::string(15, ' ')), productTo = Value::character(std::string(15, ' '));
  // The books' taken-over choice ("P" taken over, "N" not, else all; the
  // offers' "S", "N", "P") and a return book's direction ("I", "U", "Z" both).
  Value takenOver = Value::character(" ");
  char direction = 'Z';
};

// The form's defaults: numbers 1 (0 in recapitulations) to 99999, dates
// from the ranges' first date to today.
DocRanges bookRanges(const DocumentKind& kind);
DocRanges recapRanges();

// The book of `kind` into the print file already open; false (nothing
// written) when its header table cannot be read.
bool writeBook(const DocumentKind& kind, const DocRanges& r);

enum class RecapBy {
  Document,  // OTP_REK, IZD_REK, OKL_REK: groups of one document's lines, archive in date order
  Product,   // OTP_REK2, IZD_REK2, OKL_REK2: groups of one product, in code order
  Summary,   // OTP_REK3: one row per product
};
// A recapitulation of the kind's line archive into the open print file.
bool writeRecap(const DocumentKind& kind, RecapBy by, const DocRanges& r);
// PRE_REK: the offers' or pro-formas' lines, document by document in number order.
bool writeOfferRecap(const DocRanges& r);

// Registers the books and recapitulations by their routine names
// (OTP_LST ... PRE_REK).
void registerBookRoutines();

}  // namespace zolt::documents
