// recaps.h - the quantity recapitulations of retail sales (MAL_RREK), of
// wholesale sales (FAK_KOLR) and of consignment goods (FAK_KOLR2), and the
// old recapitulation by tariff number (MAL_REK with MAL_RK2, MAL_RK3 and the
// page head MALRK_ZAG).
#pragma once
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::retail {

// One sold line as the quantity recapitulations sum it.
struct QuantityLine {
  std::string code, name;
  double price = 0, quantity = 0;
  money::Cents amount = 0;
};
// One row per product code: the code, name, price and amount of its first
// line; later lines add their quantity. In code order.
std::vector<QuantityLine> quantityRows(const std::vector<QuantityLine>& lines);

enum class QuantityForm { Retail, Wholesale, Consignment };
// The print into the open print file (78 columns, 47 rows to the first page).
void writeQuantityRecap(const std::vector<QuantityLine>& rows, QuantityForm form, platform::DayNumber from,
                        platform::DayNumber to, const std::string& groupFrom, const std::string& groupTo);

void MAL_RREK();
void FAK_KOLR();
void FAK_KOLR2();

// One row of the recapitulation by tariff, its taxes to the cent:
//   tax 2 = A − ROUND(A / (1 + S2 / 100), 2)
//   tax 1 = (A − tax 2) − ROUND((A − tax 2) / (1 + S1 / 100), 2)
//   base = A − tax 1 − tax 2, margin = VELE − NAB2, base less margin.
struct TariffRow {
  std::string number, tariff, salesperson, mark;
  platform::DayNumber date = 0;
  money::Cents amount = 0, wholesale = 0, purchase = 0;
  double rate1 = 0, rate2 = 0;
};
struct TariffAmounts {
  money::Cents tax1 = 0, tax2 = 0, base = 0, margin = 0, baseLessMargin = 0;
};
TariffAmounts tariffAmounts(const TariffRow& r);

struct TariffCriteria {
  long numberFrom = 1, numberTo = 9999999;
  platform::DayNumber dateFrom = 0, dateTo = 0;
  std::string tariff, salesperson, mark;
};
bool tariffMatches(const TariffCriteria& c, const TariffRow& r);

void MAL_REK();
// The prints: every row in the totals (MAL_RK2), or only unmarked rows in
// the totals (MAL_RK3).
void MAL_RK2(const std::vector<TariffRow>& rows, const TariffCriteria& c);
void MAL_RK3(const std::vector<TariffRow>& rows, const TariffCriteria& c);
void MALRK_ZAG(int page, const TariffCriteria& c, std::size_t ruleWidth);

}  // namespace zolt::retail
