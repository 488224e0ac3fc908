// book_ranges.cpp - the books' and recapitulations' filters.
#include "zolt/stock_documents/book_ranges.h"

#include <algorithm>

#include "zolt/core/util.h"
#include "zolt/kit/lists.h"

namespace zolt::documents {

using core::trim;
using core::upper;

// Empty ranges become open bounds here. A number "to" of 0 becomes 99999, empty dates become the
// year start and today, an empty partner "to" becomes "zzzzzzzz", and the taken-over text becomes
// its first upper-cased letter or a space.
BookFilter::BookFilter(const DocumentKind& kind, const DocRanges& r)
    : kind_(kind),
      numFrom_(long(r.numFrom.num())),
      numTo_(r.numTo.num() == 0 ? 99999 : long(r.numTo.num())),
      dateFrom_(r.dateFrom.day() ? r.dateFrom.day() : yearStart().day()),
      dateTo_(r.dateTo.day() ? r.dateTo.day() : platform::dates::today()),
      partnerFrom_(trim(r.partnerFrom.text())),
      partnerTo_(trim(r.partnerTo.text()).empty() ? "zzzzzzzz" : trim(r.partnerTo.text())),
      kindFrom_(trim(r.kindFrom.text())),
      kindTo_(trim(r.kindTo.text())),
      taken_(upper(trim(r.takenOver.text())).empty() ? ' ' : upper(trim(r.takenOver.text()))[0]),
      direction_(r.direction) {
  // For write-offs, an empty kind bound takes the smallest or greatest letter of `headerKinds`.
  // For example, K, L and O give "K" to "O". For other kinds an empty "from" stays empty, which
  // sorts before any text.
  if (!kind.headerKinds.empty()) {
    // Write-offs: their own kinds ("K", "L" and "O") lie between the empty values.
    const auto [least, greatest] = std::minmax_element(kind.headerKinds.begin(), kind.headerKinds.end());
    if (kindFrom_.empty()) kindFrom_ = std::string(1, *least);
    if (kindTo_.empty()) kindTo_ = std::string(1, *greatest);
  } else if (kindTo_.empty()) {
    kindTo_ = "zzz";
  }
}

// The checks run in order, and the first one that fails rejects the row. Text bounds compare as
// `std::string`, byte by byte.
bool BookFilter::admits(const core::RowView& row) const {
  const long n = long(row.num(kind_.numberField));
  if (n < numFrom_ || n > numTo_) return false;
  const platform::DayNumber d = row.day(kind_.dateField);
  if (d < dateFrom_ || d > dateTo_) return false;
  if (kind_.partner) {
    const std::string p = row.text("SIF_STR");
    if (p < partnerFrom_ || p > partnerTo_) return false;
  }
  const std::string k = row.text("VRSTA");
  if (k < kindFrom_ || k > kindTo_) return false;
  if (!kind_.takenOverFlag.empty()) {
    const bool taken = row.flag(kind_.takenOverFlag);
    // Any value other than 'P' or 'N', the space included, admits taken and not-taken rows alike.
    if (taken_ == 'P' && !taken) return false;
    if (taken_ == 'N' && taken) return false;
  }
  // Any direction other than 'I' or 'U', such as 'Z', leaves the row admitted.
  if (kind_.hooks.returnDirection && (direction_ == 'I' || direction_ == 'U'))
    return row.text("VR_POV") == std::string(1, direction_);
  return true;
}

}  // namespace zolt::documents
