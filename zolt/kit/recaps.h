// recaps.h - the recapitulations of a kind's posted lines, one routine for
// every kind: by document, by product, the per-product summary, by partner
// and product, and by partner or product within the partners' industry
// sector or geographic area. What differs between kinds (words, columns,
// values, page breaks) is the kind row's RecapTexts.
//
// Every line's values: value = IZNOS or price x quantity; discount =
// RABAT % of price x quantity (or of the value where the kind says so); VAT
// on that less the discount; purchase = NABVR x quantity, sales = VELVR x
// quantity; each to the cent before it is summed.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/document_kinds/kind.h"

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
  // The partners' industry sector (SIFRA2's first two characters) and
  // geographic area (the next two), for the group recapitulations.
  Value sectorFrom = Value::character("  "), sectorTo = Value::character("  ");
  Value areaFrom = Value::character("  "), areaTo = Value::character("  ");
};

// The recapitulation form's defaults: numbers 0 to 99999, dates from the
// ranges' first date to today.
DocRanges recapRanges();

// Whether `x` lies in a text range. `whenFrom`: the range holds when its
// "from" is given (an empty "to" is no upper bound); otherwise when its
// "to" is given (an empty "from" is no lower bound).
bool inTextRange(const std::string& x, const std::string& from, const std::string& to, bool whenFrom = false);

enum class RecapBy {
  Document,        // groups of one document's lines
  Product,         // groups of one product, in code order
  Summary,         // one row per product
  PartnerProduct,  // per partner, one row per product (the active warehouse's cards, the active partner file)
  PartnerSector,   // partners within their industry sector
  PartnerArea,     // partners within their geographic area
  ProductSector,   // products, then the sectors of their partners
  ProductArea,     // products, then the areas
};

// A posted line as the recapitulations read it.
struct RecapLine {
  long number = 0;
  platform::DayNumber date = 0;
  std::string kind, partner, partner2, partnerName, code, name;
  double qty = 0, price = 0, discPct = 0, vatPct = 0, amount = 0, nabvr = 0, velvr = 0;
};

// A recapitulation of the kind's line archive into the open print file;
// false (nothing written) when the archive cannot be read.
bool writeRecap(const DocumentKind& kind, RecapBy by, const DocRanges& r);
// By document over lines read elsewhere (the offers' line tables), in the
// order given.
void writeRecapByDocument(const DocumentKind& kind, const std::vector<RecapLine>& lines, const DocRanges& r);

// The recapitulations' range form (the kind's picture): kind, number, date,
// partner (for a kind with partners), group and product ranges, then the
// taken-over choice where the kind asks it. False on Esc.
bool recapForm(const DocumentKind& k, DocRanges& r);
// The kind range's two fields at `row` (a write-off's kinds checked by its hook).
void addKindRange(platform::forms::Form& f, const DocumentKind& k, DocRanges& r, int row, int fromCol, int toCol);
// "S" all, "N" not taken over, "P" taken over, on "prr_lst2"; Esc keeps
// all, and leaves (false) with `escLeaves`.
bool takenOverChoice(DocRanges& r, bool escLeaves);

}  // namespace zolt::documents
