// lists.cpp - the reprint and storno lists of the stock documents.
#include "zolt/stock_documents/lists.h"

#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/posting.h"
#include "zolt/kit/printed_text.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

using core::t852;
using core::trim;

namespace {

// One column per list field, reading its field of the current row each time it is drawn. The
// getter holds h by reference, so the columns live only as long as that work area. Offer-worded
// kinds use the offer heading where one is given, and the number field gets the five-digit
// picture.
std::vector<ListColumn> columnsOf(tb::WorkArea& h, const ListTexts& w, const DocumentKind& k) {
  std::vector<ListColumn> out;
  const bool offers = k.offerWording();
  for (const ListField& c : w.columns) {
    const std::string heading(offers && !c.offerHeading.empty() ? c.offerHeading : c.heading);
    const std::string field(c.field);
    out.push_back({t852(heading), [&h, field] { return h.get(field); },
                   field == k.numberField ? std::string("99999") : std::string()});
  }
  return out;
}

// A return's lists show the menu's direction only.
bool inDirection(tb::WorkArea& h, const DocumentKind& k) {
  // Kinds without a return direction show every row. A return shows VR_POV "U" for a direction
  // above 0 and "I" otherwise.
  if (!k.hooks.returnDirection) return true;
  return trim(h.get("VR_POV").text()) == (k.hooks.returnDirection() > 0 ? "U" : "I");
}

core::CompanyTable headerOf(const DocumentKind& k) { return k.header.table(); }

}  // namespace

void reprintList(const DocumentKind& k) {
  core::TableUse headers(headerOf(k));
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  const ListTexts& w = k.reprintList;
  const std::string hint = t852(w.hint);
  (void)h.setOrder(k.numberOrder);
  documentList(
      h, [&] { return !h.isDeleted() && inDirection(h, k); }, columnsOf(h, w, k), hint, [&](fm::Browser&) {
        // On an empty list (eof) nothing is asked.
        if (h.eof()) return fm::kBrowseContinue;
        // The question sits on row 22. Only a yes reprints, from the stored text, and the hint is
        // redrawn either way.
        if (askRow22(t852(w.question), 50, 55, w.yesFirst)) (void)reprintStored(k, h);
        listHint(hint);
        return fm::kBrowseContinue;
      });
}

void stornoList(const DocumentKind& k) {
  core::TableUse headers(headerOf(k));
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  const ListTexts& w = k.stornoList;
  const std::string hint = t852(w.hint);
  (void)h.setOrder(k.numberOrder);
  const auto open = [&] {
    const std::string s = trim(h.get("STATUS").text());
    // PREU is looked at only for reserving kinds whose header has that field; a taken-over
    // document is not offered for storno.
    const bool takenOver = k.reserved == Reserved::Reserved && h.fieldIndex("PREU") >= 0 && h.get("PREU").flag();
    // Only undeleted rows with status P or p, in the menu's direction, can be cancelled.
    return !h.isDeleted() && (s == "P" || s == "p") && !takenOver && inDirection(h, k);
  };
  documentList(h, open, columnsOf(h, w, k), hint, [&](fm::Browser&) {
    if (h.eof()) return fm::kBrowseContinue;
    if (!askRow22(t852(w.question), 50, 55, w.yesFirst)) {
      listHint(hint);
      return fm::kBrowseContinue;
    }
    // The number is read before the storno, which may change the current row.
    const long number = long(h.get(k.numberField).num());
    // A take-over of it cut off on some station is finished first, and said.
    if (const std::string finished = finishOtherRuns(k, number); !finished.empty()) warehouse::message24(finished);
    const SaveResult r = stornoDocument(k, number);
    if (!r.complete)
      warehouse::message24(r.failedTable.find(' ') != std::string::npos
                               ? r.failedTable
                               : stoppedMessage(k, std::to_string(number), r.failedTable, r.written));
    listHint(hint);
    // Redrawn after each storno tried, since the row may have left the open set.
    return fm::kBrowseRedraw;
  });
}

}  // namespace zolt::documents
