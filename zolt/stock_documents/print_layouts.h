// print_layouts.h - the rows of the stock-document print layouts: what each
// layout prints beside its kind's position table (headings, margins, rules,
// head items, the shape of a line, the totals block, its page breaks and the
// footer). One writer (note_print.cpp) prints every layout from its row; a
// layout is a row here, never a routine of its own.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "zolt/lines/totals.h"

namespace zolt::documents {

// How a line stands on the page.
enum class LineShape {
  CodeThenName,       // two rows: code ... VAT at RABAT + 7, amount at IZNOS + 3; the name below
  CodeThenNameNoVat,  // the same without the VAT column, the amount at IZNOS (issue slips)
  OneRow,             // 132 columns: the name after the code, amount at IZNOS, VAT at POREZ
};

// What "Sveukupno:" adds up.
enum class GrandTotal {
  BaseAndVat,  // the base after line and document discount plus its VAT
  // Per line ROUND((amount − ROUND(amount × discount, 2)) × (1 + VAT), 2).
  PerLine,
  // Issue slips: PerLine for a partner with a discount, else per line
  // amount + ROUND(amount × VAT, 2) − ROUND(amount × discount, 2).
  PerLineByPartner,
};

// A page break taken when the row passes a limit.
struct RowLimit {
  int fromBottom = -1;  // the last line row less this (−1: none)
  int fixedRow = 0;     // or this row (0: none)
  bool ruleFirst = false;  // the rule closes the page before the form feed
  bool any() const { return fromBottom >= 0 || fixedRow > 0; }
  int row(int bottom) const { return fixedRow > 0 ? fixedRow : bottom - fromBottom; }
};

struct LayoutRows {
  std::string_view kind;  // the kind's journal code
  int layout = 1;
  bool wide = false;  // 132 condensed columns (USKI) in NORMAL totals

  // The column heading: first row with and without discounts, the same for
  // the retail ("MPC") kind of offers, and the second row ("" : none).
  std::array<std::string_view, 2> heading, retailHeading;
  std::string_view heading2;
  int margin = 0, rule = 79;
  // Printed without prices: one row a line (code, name, quantity, unit).
  // An empty heading: the layout always prints prices.
  std::string_view bareHeading;
  int bareMargin = 0, bareRule = 79;
  bool bareUnit = true;     // the unit after the quantity
  bool barePicture = true;  // the quantity in its picture (else as a plain number)
  std::string_view priceQuestion;  // "Želite li ispisati otpremnicu" ("" : not asked)
  bool codeQuestion = false;       // orders: which product code is printed

  // Head items and pages.
  bool partnerBlock = true, pageNumber = false, delivery = true, order = true;
  bool plainTitleWhenDateFirst = false;  // the title in normal width when the date stands above it
  bool alternativeTitle = false;         // SETUP's PON_ALT + " br. " replaces the title word
  bool titleByKind = false;              // write-offs: the title by VRSTA
  int lift = 0;        // title, date and the first line that many rows higher
  int breakEarly = 0;  // the lines break that many rows above the last line row
  int continuationFirst = 0;  // a continuation page's first row with a letterhead (9 without)
  std::size_t dashes = 29;
  LineShape shape = LineShape::CodeThenName;
  std::string_view pricePicture = "99999999.99";
  bool trimName = true;
  bool narrowForCompany = false;  // the company rule NarrowAmounts: rules 2 shorter, narrower amounts

  // Totals.
  partners::lines::Discounts vat = partners::lines::Discounts::LineAndDocument;
  bool labelsAtTotalsColumn = false;  // labels at UKUPNO_R (layout 1 else UKUPNO_R − 10)
  bool docDiscount = true, base = true, words = true, paymentTerm = true;
  bool cashBlock = false, weight = false;
  bool vatAsPorez = false;  // "Porez  25.00 %: " rows instead of "PDV  25.00% osn.: "
  int baseRule = 48, totalRule = 48, ruleAfterTotal = 0;
  RowLimit afterUkupno;  // the totals go on on a new page
  bool repeatUkupno = false;  // with "Ukupno" printed again there
  RowLimit beforeWords, afterTerm, afterCash;
  GrandTotal grand = GrandTotal::BaseAndVat;
  int cashRule = 76;

  int footerDown = 2;  // rows between the totals and the footer lines
};

// The row of layout `layout` of kind `kind`; nullptr when the kind has no such layout.
const LayoutRows* layoutRows(std::string_view kind, int layout);

}  // namespace zolt::documents
