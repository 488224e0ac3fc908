// register.h - "Promjena skl.dat.": choosing the active warehouse or adding
// one (SKL_MJSK), and the card copy into another warehouse (SKL_MSPK).
#pragma once
#include <string>

#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

enum class AddResult { Added, DuplicateName, DuplicatePos, Refused };

// Adds a warehouse to the register open under the alias SKL_ID: under a short
// file lock of the register the name and point-of-sale number are checked
// again, the number is the highest IME_DBF + 1 and the row is appended; then
// its table is created (KRE_SKL). `added` receives the new row.
AddResult addWarehouse(const std::string& name, char kind, const std::string& pos, Warehouse* added = nullptr);

void SKL_MJSK();

// Copies the selected cards of the open table `from` into the open table
// `to` (both by alias, order 1 active): only codes the target lacks, checked
// again under the target's lock; deleted source cards are skipped; prices
// only when `prices`. Returns the number of cards added, -1 when the
// target's lock was given up (nothing added then).
int copySelectedCards(const std::string& from, const std::string& to, bool prices);

void SKL_MSPK();

}  // namespace zolt::warehouse
