/*
 * Works in exact integers: each double is rounded once to four decimals or to cents, products are
 * formed in 128-bit integers, and divRound scales them back to cents with halves going away from
 * zero.
 */
#include "zolt/partners/lines/money.h"

#include <cmath>

namespace zolt::partners::lines {

namespace {
// n / d rounded half away from zero (d > 0).
std::int64_t divRound(__int128 n, __int128 d) {
  const __int128 q = (n < 0 ? -n : n);
  const __int128 r = (q + d / 2) / d;
  return std::int64_t(n < 0 ? -r : r);
}
}  // namespace

std::int64_t scaled4(double v) { return std::llround(v * 10000.0); }
Cents cents(double v) { return std::llround(v * 100.0); }
double toNumber(Cents c) { return double(c) / 100.0; }

// Example: quantity 3 at price 0.335 gives 30000 × 3350 = 100500000, and (100500000 + 500000) /
// 1000000 = 101 cents.
Cents gross(double quantity, double price) {
  // scale 10^8 down to cents
  return divRound(__int128(scaled4(quantity)) * scaled4(price), 1000000);
}

Cents percentOf(Cents amount, double percent) {
  // cents × (percent × 10^4) / (100 × 10^4)
  return divRound(__int128(amount) * scaled4(percent), 1000000);
}

Cents lineAmount(double quantity, double price, double discount, double vat) {
  const Cents g = gross(quantity, price);
  const Cents net = g - percentOf(g, discount);
  return net + percentOf(net, vat);
}

}  // namespace zolt::partners::lines
