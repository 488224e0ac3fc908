// receipt_lines.h - receipt lines for the print tests, amounts as the till
// writes them (ROUND(K × C, 2) less the rounded discount of the goods, the
// packaging fee kept whole).
#pragma once
#include <string>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/retail/receipt.h"

namespace zolt::retail::testing {

inline ReceiptLine printLine(std::string code, const std::string& nameUtf8, double qty, double price, double vat,
                             double discount = 0, double fee = 0) {
  ReceiptLine l;
  l.code = std::move(code);
  l.name = platform::cp::utf8ToCp852(nameUtf8);
  l.quantity = qty;
  l.price = price;
  l.vat = vat;
  l.discount = discount;
  l.packaging = fee;
  // The discount is off the goods; the fee stays whole.
  const Cents goods = partners::lines::gross(qty, partners::lines::toNumber(partners::lines::cents(price) -
                                                                               partners::lines::cents(fee)));
  l.amount = partners::lines::gross(qty, price) - partners::lines::percentOf(goods, discount);
  return l;
}

}  // namespace zolt::retail::testing
