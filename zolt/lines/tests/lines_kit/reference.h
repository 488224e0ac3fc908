// reference.h - the amounts of a document worked out apart from the
// program's own code, to check it against: every number is a decimal text
// ("10.05", "-3", "7.5") read digit by digit into whole units, every
// rounding done on integers, half away from zero.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zolt::partners::lines::testing {

struct RefLine {
  std::string quantity, price, discount = "0", vat = "25", deposit = "0";
};

// Rate key: the rate in hundredths of a per cent (25 % is 2500, 10.5 % is
// 1050).
struct RefRate {
  std::int64_t base = 0, vat = 0;  // cents
  bool operator==(const RefRate&) const = default;
};

struct RefTotals {
  std::int64_t amount = 0;    // Σ line amounts (IZNOS), cents
  std::int64_t discount = 0;  // Σ line discounts
  std::int64_t deposit = 0;   // Σ packaging fees
  std::int64_t vat = 0;       // Σ VAT of the breakdown
  std::map<std::int64_t, RefRate> rates;
};

// A decimal text in units of 10^-`decimals` (exact; extra digits rounded half
// away from zero).
std::int64_t decimalUnits(const std::string& text, int decimals);
// The line amount in cents: gross, less the line discount, plus VAT.
std::int64_t refLineAmount(const RefLine& l);
// The totals; `level` 0 line discount only, 1 also the document discount,
// 2 also the cash discount (per cent texts).
RefTotals refTotals(const std::vector<RefLine>& lines, int level, const std::string& docDiscount = "0",
                    const std::string& cashDiscount = "0");
// Cents as text "-12.34".
std::string centsText(std::int64_t c);

}  // namespace zolt::partners::lines::testing
