// cheques.h - the lists of what the till took as cheques (CEK) and card
// payments (CARD_REP by the card kinds of CARD).
//
// The cheque list prints pages of 20 cheques, each with its own count and
// sum and the remitter's part of a bank's cheque collection form below,
// numbered "page/pages". The card list prints every card kind with its
// amounts of the period and their sum (0.00 for a kind without payments),
// then the grand sum. Amounts are summed in whole cents.
#pragma once
#include "zolt/core/platform/values/value.h"

namespace zolt::retail {

// "Specifikacija čekova": edit the cheques or print the list.
void MAL_SPEC();
// The cheque list of a period: the form on "mal_spe3", the print, the output menu.
void MAL_C_ISP();
// Writes the list of the cheques dated from..to (CEK open under that alias)
// into the open print file; the number of pages.
int writeChequeList(platform::DayNumber from, platform::DayNumber to);
void CEK_ZAG();
void CEK_POD(int page, int pages);

// The card amounts of a period: the form on "mal_crd2", the print (POZOR3).
void CARD_ISP();
// Writes the card report (CARD and CARD_REP open under those aliases).
void CARD_ISP_IZV(platform::DayNumber from, platform::DayNumber to);
void CARD_ZAG0();
void CARD_ZAG(int row, const std::string& kind);

}  // namespace zolt::retail
