// posted_rows.cpp - removal of matching rows with the posting's pack rule.
#include "zolt/invoices/posted_rows.h"

#include <vector>

#include "zolt/invoices/posting.h"

namespace zolt::invoices {

bool removeMatchingRows(const CompanyTable& tbl, const std::function<bool(const RowView&)>& match) {
  std::vector<std::uint32_t> hits;
  TableUse t(tbl);
  if (!t.ok()) return false;
  // Record numbers are gathered first and deleted afterwards, so the deletions do not disturb the
  // walk over live rows.
  core::forEachLive(*t, [&](const RowView& r) {
    if (match(r)) hits.push_back(r.recno());
    return true;
  });
  for (std::uint32_t n : hits) {
    (void)t->goTo(n);
    (void)deleteLocked(*t);
  }
  // When no row matched, there is no commit and no pack.
  if (hits.empty()) return true;
  (void)t->commit();
  // The result is the pack's, so marked rows may remain if the table cannot be had in time.
  return packTable(tbl, packWait());
}

}  // namespace zolt::invoices
