// books.h - the books of a test company brought to agree before the power
// runs, and the reconciliation checks after each run.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/core/posting_sweep.h"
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

// The company opened again after a restart, as the programs open it: the
// files of the runs a power cut stopped repaired, then every cut-off run
// finished by the sweep, no document opened; every table closed after.
// What the sweep met.
std::vector<core::SweptRun> openCompany();

// The runs of `runs` the sweep did not finish, with what it said, as text;
// "" when it finished every one.
std::string notFinished(const std::vector<core::SweptRun>& runs);

}  // namespace zolt::power
