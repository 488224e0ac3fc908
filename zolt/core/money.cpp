// money.cpp - decimal rounding on integer cents.
#include "zolt/core/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string_view>

#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::money {

namespace {

// Fifteen significant digits are as many as a double keeps faithfully in decimal.
constexpr int kSignificant = 15;

// Multiplies in 128 bits; callers keep n at 36 or below, and 10^36 still fits.
Wide pow10(int n) {
  Wide p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

Cents divRound(Wide n, Wide d) {
  const bool negative = (n < 0) != (d < 0);
  const Wide a = n < 0 ? -n : n;
  const Wide b = d < 0 ? -d : d;
  // Adding half the divisor before dividing rounds half up on magnitudes: 5 / 2 gives (10 + 2) / 4
  // = 3 and 7 / 4 gives (14 + 4) / 8 = 2; the sign is put back afterwards, so −5 / 2 gives −3.
  const Wide q = (a * 2 + b) / (b * 2);
  return Cents(negative ? -q : q);
}

std::int64_t scaled(double v, int digits) {
  if (!std::isfinite(v) || v == 0) return 0;
  // The value's decimal digits, "d.dddddddddddddde±x": fifteen significant
  // digits, as many as a double holds faithfully. A field value has no more,
  // and a computed one (0.18 × 1.25 is 0.22499999999999998 in binary) keeps
  // its decimal value (0.225) instead of the binary noise past them.
  char buf[64];
  // Writes fourteen digits after the point, fifteen significant in all, and leaves one byte free
  // for the terminator that atoi needs.
  const auto r =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, kSignificant - 1);
  *r.ptr = '\0';
  const std::string_view s(buf, std::size_t(r.ptr - buf));
  const std::size_t e = s.find('e');
  Wide mantissa = 0;
  int count = 0;
  // Gathers every digit before the 'e' and skips the point, so mantissa holds the fifteen digits
  // as an integer.
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + (c - '0');
      ++count;
    }
  const int exponent = std::atoi(buf + e + 1);
  // For example, 1.005 with 2 digits is "1.00500000000000e+00": mantissa 100500000000000, count
  // 15, exponent 0, shift 0 − 14 + 2 = −12, and 100500000000000 / 10^12 = 100.5 rounds to 101.
  const int shift = exponent - (count - 1) + digits;  // value × 10^digits = mantissa × 10^shift
  Wide out;
  if (shift >= 0) {
    // The mantissa has fifteen digits, so a shift past 18 exceeds the int64 range; the result is
    // held at the limit with the value's sign.
    if (shift > 18) return v < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    out = mantissa * pow10(shift);
  } else if (-shift > 36) {
    out = 0;
  } else {
    out = divRound(mantissa, pow10(-shift));
  }
  if (out > std::numeric_limits<std::int64_t>::max()) out = std::numeric_limits<std::int64_t>::max();
  // The sign is applied only after rounding the magnitude, so rounding is the same on both sides
  // of zero.
  return std::int64_t(v < 0 ? -out : out);
}

double toNumber(Cents c) { return double(c) / 100.0; }

double round(double v, int digits) {
  if (!std::isfinite(v)) return v;
  return double(scaled(v, digits)) / double(pow10(digits));
}

Cents gross(double quantity, double price, int digits) {
  // Both factors carry `digits` decimals, so the product has 2 × digits; dividing by 10^(2·digits
  // − 2) leaves cents: with 4 digits, 3 × 1.255 is 30000 × 12550 = 376500000, and / 10^6 gives
  // 376.5, rounded to 377.
  return divRound(Wide(scaled(quantity, digits)) * scaled(price, digits), pow10(2 * digits - 2));
}

Cents times(Cents price, double quantity) { return divRound(Wide(price) * scaled4(quantity), 10000); }

// The rate has four decimals and is a per cent, so the divisor is 10^4 × 100 = 10^6.
Cents percentOf(Cents amount, double percent) { return divRound(Wide(amount) * scaled4(percent), 1000000); }

// Both factors at eight decimals make 10^16; the per cent's division by 100 cancels the cents'
// factor of 100.
Cents partOf(double base, double percent) { return divRound(Wide(scaled(base, 8)) * scaled(percent, 8), pow10(16)); }

Cents withRate(Cents amount, double percent) {
  // For example, 1000 cents at 25 % gives 1000 × 1250000 / 1000000 = 1250.
  return divRound(Wide(amount) * (1000000 + scaled4(percent)), 1000000);
}

Cents baseFromGross(Cents gross, double percent) {
  return divRound(Wide(gross) * 1000000, 1000000 + scaled4(percent));
}

Cents baseFromGrossHundredths(Cents gross, std::int64_t rateHundredths) {
  return divRound(Wide(gross) * 10000, 10000 + rateHundredths);
}

Cents vatInGross(Cents gross, double percent) {
  const std::int64_t rate = scaled(percent, 2);
  // With the rate in hundredths, 25 % is 2500, so VAT is gross × 2500 / 12500: a fifth of the
  // gross, rounded once.
  return divRound(Wide(gross) * rate, 10000 + rate);
}

Cents afterDiscounts(Cents price, double first, double second, double third) {
  // The first two discounts share one division and so are rounded once; the third is applied to
  // that rounded result.
  const Cents two = divRound(Wide(price) * (1000000 - scaled4(first)) * (1000000 - scaled4(second)),
                             Wide(1000000) * 1000000);
  return divRound(Wide(two) * (1000000 - scaled4(third)), 1000000);
}

Cents unitPrice(Cents amount, double quantity) {
  const std::int64_t q = scaled4(quantity);
  // A quantity that is zero at four decimals (0.00004, say) gives 0 rather than a division by
  // zero.
  return q == 0 ? 0 : divRound(Wide(amount) * 10000, q);
}

Cents lineAmount(double quantity, double price, double discount, double vat) {
  const Cents g = gross(quantity, price);
  // The discount and the VAT are each rounded on their own, as the header's formula does.
  const Cents net = g - percentOf(g, discount);
  return net + percentOf(net, vat);
}

Cents discountsWithVat(const std::vector<DiscountedLine>& lines, double documentDiscount) {
  // Lines whose rates agree to four decimals share one key, so their discounts are summed before
  // the single VAT rounding per rate.
  std::map<std::int64_t, Cents> perRate;  // rate (four decimals) -> discounts
  for (const DiscountedLine& l : lines) {
    const Cents d = percentOf(l.amount, l.discount);
    // The document's discount is taken on what is left after the line's own discount.
    perRate[scaled4(l.vat)] += d + percentOf(l.amount - d, documentDiscount);
  }
  Cents total = 0;
  for (const auto& [rate, sum] : perRate) total += divRound(Wide(sum) * (1000000 + rate), 1000000);
  return total;
}

std::string inPicture(Cents c, std::string_view picture) {
  // Amounts whose number the transform gets exactly to the cent.
  constexpr Cents kExact = 100'000'000'000'000;
  const std::size_t point = picture.size() - 3;
  // The direct path takes only pictures made of nines followed by ".99", for amounts within the
  // exact limit.
  if (picture.size() < 4 || picture.substr(point) != ".99" ||
      picture.substr(0, point).find_first_not_of('9') != std::string_view::npos || c > kExact || c < -kExact)
    return platform::expr::transform(platform::Value::number(toNumber(c)), picture);
  // The magnitude is held unsigned; the sign is added later in its own place.
  const std::uint64_t a = c < 0 ? 0 - std::uint64_t(c) : std::uint64_t(c);
  const char frac[4] = {'.', char('0' + a % 100 / 10), char('0' + a % 10), 0};
  const std::string text = std::to_string(a / 100) + frac;
  // A picture of "9999.99" fits −12345 as "-123.45" (six characters plus the sign); −123456 needs
  // eight places and gives "****.**".
  if (text.size() + (c < 0 ? 1 : 0) > picture.size()) return std::string(point, '*') + ".**";
  std::string out(picture.size() - text.size(), ' ');
  // The minus goes in the last blank, right before the digits.
  if (c < 0) out.back() = '-';
  return out + text;
}

}  // namespace zolt::money
