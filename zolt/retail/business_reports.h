// business_reports.h - the retail business-reports menu (MAL_POSL), the
// cashier turnover list (REK_PROMBL) and the report password that guards two
// of its items for the companies of CompanyRule::GuardedReports.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::retail {

void MAL_POSL();
void REK_PROMBL();

// True when `typed`, trimmed and upper-cased, is the report password of the
// installation settings (IZV_HASH). Without the setting: a tone, a row-24
// note, false.
bool reportPassword(std::string_view typed);
// The guard of "Statistika malopr." and "Ispis obrač.utrška": true for a
// company without the rule; else the password typed invisibly at (10, 12),
// a wrong one rings the bell.
bool reportAllowed();

// One salesperson's turnover: every archive line of the dates whose
// BLAGAJNIK is the name adds its IZNOS. Names not in PRODAV are not counted.
struct CashierTurnover {
  std::string name;
  money::Cents amount = 0;
};
// The salespersons of PRODAV with their turnover (both tables open under
// their names), largest first; nullopt-like empty vector with `any` false
// when no archive line falls in the dates.
std::vector<CashierTurnover> cashierTurnover(platform::DayNumber from, platform::DayNumber to, bool& any);

// Registers the routines of the business reports, the receipt lists and the
// recapitulations by name.
void registerRetailReports();

}  // namespace zolt::retail
