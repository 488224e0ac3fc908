// money.h - amounts to the cent. Every amount of a line and of the totals is
// held in whole cents; a field value is taken at its decimal value (10.05 is
// 1005 cents, never 1004.999...), and each rounding step rounds half a cent
// away from zero, as ROUND(x, 2) does on the decimal number.
#pragma once
#include <cstdint>

namespace zolt::partners::lines {

using Cents = std::int64_t;

// A field value (quantity, price, per cent) held exactly with four decimals.
std::int64_t scaled4(double v);
// The value in cents (a two-decimal field, or a running sum).
Cents cents(double v);
double toNumber(Cents c);

// ROUND(quantity × price, 2).
Cents gross(double quantity, double price);
// ROUND(amount × percent / 100, 2).
Cents percentOf(Cents amount, double percent);
// The line amount: net = gross − ROUND(gross × discount / 100, 2);
// amount = net + ROUND(net × vat / 100, 2).
Cents lineAmount(double quantity, double price, double discount, double vat);

}  // namespace zolt::partners::lines
