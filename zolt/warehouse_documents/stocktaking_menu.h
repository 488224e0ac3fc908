// stocktaking_menu.h - "Inventura" (SKL_INV): the counting list, the three
// count forms, the list of differences, the take-over and the terminal import.
#pragma once

#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

void SKL_INV();
void SKL_INUN();  // collective: INVENT in the table browser
void SKL_INU2();  // single: one product at a time on the card screen
void SKL_INU3();  // cumulative: each scan added to the product's count
void SKL_INLM();
void SKL_INPK();

// The counting list of the selected cards (code or name order) into the open
// print file, with its page head.
void SKL_INPR(bool byName);
void writeCountingList(bool byName);
void ZAG_INV1(int page);

// The list of differences of INVENT into the open print file. Every amount
// is rounded to the cent as printed; the totals are the sums of the printed
// amounts, the values before and after cover every counted row.
struct DifferenceTotals {
  int printed = 0;  // rows with a difference
  double before = 0, after = 0, value = 0, surplus = 0, shortage = 0;
};
DifferenceTotals writeDifferenceList();
void ZAG_INV7(int page, const Warehouse& w);

// Registers SKL_INV and its routines by name.
void registerStocktakingRoutines();

}  // namespace zolt::warehouse
