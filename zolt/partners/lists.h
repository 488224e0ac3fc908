// lists.h - the lists of the selected partners (SELECT2) of the active file
// and their address labels.
//
// The four lists print from the current record of the active partner table
// to its end, skipping partners that are not selected or are marked
// deleted, between PRIPREMA and POZOR2 (ADR_LS runs both). The labels go
// straight to the report printer through the raw route (core::printDirect):
// every test label is one job and the whole run one more.
#pragma once
#include <string>

#include "zolt/partners/common.h"

namespace zolt::partners {

// The list menu on "mas_lst1", the order on "mas_ls13".
void ADR_LS();
void ADR_LSTL();  // telephone list
void ZAG_ADR1();
void ADR_LSOP();  // long list
void ZAG_ADR2();
void ADR_LSPR();  // turnover list, with its totals
void Z_A_PR();
void ADR_LSKT();  // a card per page
void ADR_LSNP();  // address labels

// The turnover order: the temporary index "adr_prom" in the station's
// folder on the area of the active partner table, the largest sum of
// customer and supplier turnover first. False when it cannot be built.
bool turnoverOrder();
// The card file's own indexes back on the active partner table (after the
// turnover order), order 1.
bool partnerIndexes();

}  // namespace zolt::partners
