// vat.h - the one VAT breakdown of a receipt, used by the prints, the till
// state, the fiscal request and the day-end.
//
// A line's gross is its IZNOS less ROUND(AMBALAZA × KOLICINA, 2); its base is
// ROUND(gross / (1 + rate / 100), 2) and its VAT gross − base; bases, VAT and
// gross are summed per rate. The packaging fees are summed apart, so the
// rates' gross plus the packaging equals the receipt total to the cent.
#pragma once
#include <vector>

#include "zolt/retail/receipt.h"

namespace zolt::retail {

struct VatRow {
  double rate = 0;
  Cents base = 0, vat = 0, gross = 0;
};

struct ReceiptVat {
  std::vector<VatRow> rows;  // ascending rate
  Cents packaging = 0;       // Σ ROUND(AMBALAZA × KOLICINA, 2)
  Cents total() const;       // Σ gross + packaging
};

// Deleted lines are not counted.
ReceiptVat receiptVat(const std::vector<ReceiptLine>& lines);
// Adds one line to a breakdown (for sums over many receipts).
void addLine(ReceiptVat& v, const ReceiptLine& l);

}  // namespace zolt::retail
