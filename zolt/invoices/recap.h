// recap.h - the recapitulations of the invoice line archive FAKT_ARH: by
// invoice, by product, by customer and product, the per-product summary of
// "Popis faktura", and (for one company) by customer or product grouped by
// industry sector or geographic area. They are the document kit's
// (zolt/kit/recaps.h) on the invoice's kind row.
#pragma once
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

// The ranges as the invoice's forms name them.
struct RecapRanges {
  Value kindFrom = Value::character("   "), kindTo = Value::character("   ");
  Value numFrom = Value::number(0, 5, 0), numTo = Value::number(99999, 5, 0);
  Value dateFrom, dateTo;
  Value custFrom = Value::character(std::string(8, ' ')), custTo = Value::character(std::string(8, ' '));
  Value group = Value::character(std::string(10, ' '));
  Value prodFrom = Value::character(std::string(15, ' ')), prodTo = Value::character(std::string(15, ' '));
  // group recapitulations
  Value sectorFrom = Value::character("  "), sectorTo = Value::character("  ");
  Value areaFrom = Value::character("  "), areaTo = Value::character("  ");
};
RecapRanges defaultRecapRanges();

// The writers (the print file already open); they read FAKT_ARH themselves.
void writeRecapByInvoice(const RecapRanges& r);
void writeRecapByProduct(const RecapRanges& r);
void writeRecapByCustomer(const RecapRanges& r);
void writeProductSummary(const RecapRanges& r);
// Groups: by customer (within sector or area) or by product (then sector or
// area); `bySector` chooses the sector (first two characters of SIFRA2) or
// the area (third and fourth).
void writeGroupByCustomer(const RecapRanges& r, bool bySector);
void writeGroupByProduct(const RecapRanges& r, bool bySector);

void FAK_REK();
void FAK_REK2();
void FAK_REK3();
void FAK_KRL();
void FAK_REKG();
void FAK_REKGK();
void FAK_REKGP();

}  // namespace zolt::invoices
