// books.h - the books of a test company brought to agree before the power
// runs, and the reconciliation checks after each run.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::power {

// A fixture company's cards and partner balances start without journal or
// ledger rows behind them: opening rows ("POC" in STATIST, A_ANLT) bring the
// cards and balances checks to agree. The checks that still disagree (and
// the demo's known faults) are returned: the runs leave those out.
std::vector<std::string> openBooks(const reconcile::Company& company);

// Every check not named in `left` that finds a mismatch, as text; empty when
// the books agree.
std::string booksDisagree(const reconcile::Company& company, const std::vector<std::string>& left);

}  // namespace zolt::power
