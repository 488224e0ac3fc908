// vat.cpp - the receipt VAT breakdown.
#include "zolt/retail/vat.h"

#include <algorithm>

namespace zolt::retail {

namespace pl = partners::lines;

Cents ReceiptVat::total() const {
  Cents t = packaging;
  for (const VatRow& r : rows) t += r.gross;
  return t;
}

void addLine(ReceiptVat& v, const ReceiptLine& l) {
  if (l.deleted) return;
  const Cents fee = pl::gross(l.quantity, l.packaging);
  const Cents gross = l.amount - fee;
  // Half away from zero on the exact quotient gross × 100 / (100 + rate).
  const long double q = (long double)gross * 100.0L / (100.0L + (long double)l.vat);
  const Cents base = q >= 0 ? Cents(q + 0.5L) : -Cents(-q + 0.5L);
  auto it = std::find_if(v.rows.begin(), v.rows.end(), [&](const VatRow& r) { return r.rate == l.vat; });
  if (it == v.rows.end()) {
    v.rows.push_back({l.vat, 0, 0, 0});
    std::sort(v.rows.begin(), v.rows.end(), [](const VatRow& a, const VatRow& b) { return a.rate < b.rate; });
    it = std::find_if(v.rows.begin(), v.rows.end(), [&](const VatRow& r) { return r.rate == l.vat; });
  }
  it->base += base;
  it->vat += gross - base;
  it->gross += gross;
  v.packaging += fee;
}

ReceiptVat receiptVat(const std::vector<ReceiptLine>& lines) {
  ReceiptVat v;
  for (const ReceiptLine& l : lines) addLine(v, l);
  return v;
}

}  // namespace zolt::retail
