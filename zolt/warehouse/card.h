// card.h - the card variables of a stock card (M_SIF_PRO1 ... M_DATCIJ) and
// the routines that load, clear, show and save them.
//
// SKL_REV loads the variables from the current record and remembers what it
// loaded; SKL_POH then re-reads the card under its record lock and writes
// only the fields whose variable the user changed, so a sale another station
// posted meanwhile is kept. After SKL_INIT (a new card) every field is written.
#pragma once
#include <string_view>
#include <string>

#include "zolt/core/platform/tables/workarea.h"

namespace zolt::warehouse {

void SKL_REV();
void SKL_INIT();
void SKL_PRIK();
// Saves into the current record of the current area; false when the lock
// was given up (nothing written).
bool SKL_POH();
// The card field that SKL_POH writes a card variable to ("M_NAB" -> "NAB_CIJ"), "" for none.
std::string_view cardField(std::string_view variable);
// The card copy's and transfer take-over's write (names, codes, VAT ... and,
// when IZBPR3 is 1, the fifteen prices); false when the lock was given up.
bool SKL_POH2();
// The same fields copied from the current card of `from` into the current
// record of `to` (locked by the caller).
void copyCardFields(const platform::tables::WorkArea& from, platform::tables::WorkArea& to, bool prices);

// The packaging deposit of a card's KONTO text.
double deposit(const std::string& konto);

}  // namespace zolt::warehouse
