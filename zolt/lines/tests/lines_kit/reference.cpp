/*
 * Integer arithmetic for the reference amounts. decimalUnits turns a decimal text into a scaled
 * integer, roundDiv and pct round half away from zero, and refLineAmount and refTotals build line
 * amounts, discounts, deposits and per-rate VAT in cents from those.
 */
#include "reference.h"

#include <cstdlib>
#include <stdexcept>

namespace zolt::partners::lines::testing {

namespace {
std::int64_t pow10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}
// Rounds n / d to a whole number, half away from zero.
std::int64_t roundDiv(std::int64_t n, std::int64_t d) {
  const bool neg = (n < 0) != (d < 0);
  std::int64_t an = std::llabs(n), ad = std::llabs(d);
  // Rounding is done on magnitudes and the sign is put back afterwards, e.g. 25/10 gives q 2 and r
  // 5, 2·5 ≥ 10 so 3; −25/10 gives −3.
  std::int64_t q = an / ad, r = an % ad;
  if (2 * r >= ad) ++q;
  return neg ? -q : q;
}
// ROUND(c × p / 100, 2) with c in cents and p a per cent in hundredths.
std::int64_t pct(std::int64_t c, std::int64_t pHundredths) { return roundDiv(c * pHundredths, 10000); }
}  // namespace

// Leading spaces and one sign are skipped, and reading stops at the first character that is
// neither a digit nor the first point, e.g. "10.05" at 2 decimals gives 1005.
std::int64_t decimalUnits(const std::string& text, int decimals) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  std::int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    if (!point)
      whole = whole * 10 + (c - '0');
    else if (fracDigits < 9)
      frac = frac * 10 + (c - '0'), ++fracDigits;
  }
  // At least one digit is required, so "-" or "" throws, while "-.5" is accepted.
  if (!any) throw std::invalid_argument("not a number: " + text);
  std::int64_t units = whole * pow10(decimals);
  if (fracDigits <= decimals)
    units += frac * pow10(decimals - fracDigits);
  else
    units += roundDiv(frac, pow10(fracDigits - decimals));
  return neg ? -units : units;
}

namespace {
std::int64_t grossOf(const RefLine& l) {
  // quantity and price in thousandths: the product in 10^-6, to cents
  return roundDiv(decimalUnits(l.quantity, 3) * decimalUnits(l.price, 3), 10000);
}
}  // namespace

std::int64_t refLineAmount(const RefLine& l) {
  const std::int64_t g = grossOf(l);
  // The discount is taken on the gross and the VAT on the net, so the line amount ignores document
  // and cash discounts.
  const std::int64_t net = g - pct(g, decimalUnits(l.discount, 2));
  return net + pct(net, decimalUnits(l.vat, 2));
}

RefTotals refTotals(const std::vector<RefLine>& lines, int level, const std::string& docDiscount,
                    const std::string& cashDiscount) {
  RefTotals t;
  const std::int64_t doc = decimalUnits(docDiscount, 2), cash = decimalUnits(cashDiscount, 2);
  for (const RefLine& l : lines) {
    const std::int64_t g = grossOf(l);
    const std::int64_t disc = pct(g, decimalUnits(l.discount, 2));
    t.amount += refLineAmount(l);
    t.discount += disc;
    t.deposit += roundDiv(decimalUnits(l.quantity, 3) * decimalUnits(l.deposit, 3), 10000);
    std::int64_t base = g - disc;
    // The reductions compound: a base of 1000 with 10 % gives 900, and a further 2 % gives 882.
    // t.vat therefore follows the breakdown and may differ from the VAT inside t.amount when level
    // is above 0.
    if (level >= 1) base -= pct(base, doc);
    if (level >= 2) base -= pct(base, cash);
    const std::int64_t rate = decimalUnits(l.vat, 2);
    const std::int64_t vat = pct(base, rate);
    t.vat += vat;
    t.rates[rate].base += base;
    t.rates[rate].vat += vat;
  }
  return t;
}

std::string centsText(std::int64_t c) {
  const bool neg = c < 0;
  const std::int64_t a = std::llabs(c);
  // The cents are padded to two digits, e.g. −5 gives "-0.05".
  std::string frac = std::to_string(a % 100);
  if (frac.size() < 2) frac = "0" + frac;
  return (neg ? "-" : "") + std::to_string(a / 100) + "." + frac;
}

}  // namespace zolt::partners::lines::testing
