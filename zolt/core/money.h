// money.h - amounts to the cent, the one money arithmetic of every module.
//
// An amount is held in whole cents. A value is taken at its decimal value
// (its first fifteen significant digits): 1.005 is the decimal 1.005 (as the
// field shows it), so it rounds to 1.01, never to 1.00 as its nearest binary
// double would; so is a product such as 0.18 × 1.25 (0.225, 0.23). Every
// rounding step rounds half away from zero on the decimal digits, as
// ROUND(x, n) does.
// Per cents and quantities are held exactly with four decimals.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::money {

using Cents = std::int64_t;
using Wide = __int128;

// The value times 10^digits, rounded half away from zero on its decimal
// digits (digits 0 to 8).
std::int64_t scaled(double v, int digits);
// A field value (quantity, price, per cent) held with four decimals.
inline std::int64_t scaled4(double v) { return scaled(v, 4); }
// The value in cents.
inline Cents cents(double v) { return scaled(v, 2); }
double toNumber(Cents c);
// An amount through a picture, exactly as the picture transform fills it:
// a picture of nines with two decimals ("99999999.99", the books' amount
// columns) straight from the cents (asterisks when it does not fit, or when
// a negative has no blank place for its sign); any other picture, or an
// amount past what the transform gets to the cent, through the transform.
std::string inPicture(Cents c, std::string_view picture);
// ROUND(v, digits) as a double.
double round(double v, int digits);
inline double round2(double v) { return round(v, 2); }

// n / d rounded half away from zero (d != 0).
Cents divRound(Wide n, Wide d);

// ROUND(quantity × price, 2), each taken to `digits` decimals (4 for the
// fields of a document line; 8 where a typed text may carry more).
Cents gross(double quantity, double price, int digits = 4);
// ROUND(price × quantity, 2), the price in cents.
Cents times(Cents price, double quantity);
// ROUND(amount × percent / 100, 2).
Cents percentOf(Cents amount, double percent);
// ROUND(base × percent / 100, 2), both taken to eight decimals: a part of an
// amount at a rate a calculation wrote (header rates carry six decimals, a
// margin worked out from a price eight).
Cents partOf(double base, double percent);
// ROUND(amount × (1 + percent / 100), 2): the amount with VAT.
Cents withRate(Cents amount, double percent);
// ROUND(gross / (1 + percent / 100), 2): the base of an amount with VAT.
Cents baseFromGross(Cents gross, double percent);
// The same with the rate in hundredths of a per cent (25 % is 2500).
Cents baseFromGrossHundredths(Cents gross, std::int64_t rateHundredths);
// The VAT held in a gross amount (a difference of gross amounts):
// ROUND(gross × percent / (100 + percent), 2), rounded once, the rate taken
// to hundredths of a per cent.
Cents vatInGross(Cents gross, double percent);
// A price after three discounts in turn: ROUND(price × (1 − first / 100) ×
// (1 − second / 100), 2), then ROUND(that × (1 − third / 100), 2).
Cents afterDiscounts(Cents price, double first, double second, double third);
// The line amount: net = gross − ROUND(gross × discount / 100, 2);
// amount = net + ROUND(net × vat / 100, 2).
Cents lineAmount(double quantity, double price, double discount, double vat);
// The unit price of a line from its amount and quantity:
// ROUND(amount / quantity, 2), the quantity to four decimals; 0 for a
// quantity of 0 (no unit price can be had).
Cents unitPrice(Cents amount, double quantity);
// A line's share of the discounts of a document: its amount before any
// discount (ROUND(price × quantity, 2)), its own discount and its VAT rate.
struct DiscountedLine {
  Cents amount = 0;
  double discount = 0;  // per cent
  double vat = 0;       // per cent
};
// The line and document discounts with VAT: per line its own discount d =
// ROUND(amount × discount / 100, 2) and the document's on what is left,
// ROUND((amount − d) × documentDiscount / 100, 2); these summed per VAT rate,
// and each rate's sum taken with its VAT, ROUND(sum × (1 + rate / 100), 2).
Cents discountsWithVat(const std::vector<DiscountedLine>& lines, double documentDiscount);
// A document paid in full: the payments reach its total to the cent.
inline bool paidInFull(Cents paid, Cents total) { return paid >= total; }
inline bool paidInFull(double paid, double total) { return cents(paid) >= cents(total); }

}  // namespace zolt::money
