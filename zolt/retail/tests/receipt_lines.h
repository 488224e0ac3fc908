// receipt_lines.h - receipt lines for the print tests, amounts as the till
// writes them (ROUND(K × C, 2) less the rounded discount).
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
  const Cents g = partners::lines::gross(qty, price);
  l.amount = g - partners::lines::percentOf(g, discount);
  return l;
}

}  // namespace zolt::retail::testing
