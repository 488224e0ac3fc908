// print.h - receipt print dispatch, the cash drawer and the receipt layouts.
//
// MAL_ISPP prints a saved receipt in the layout of settings.layout: 1, 3, 7
// and 8 as reports (numbered print file, output menu), 2, 4, 5 and 6 straight
// to the receipt printer file M_PRN, re-coded (CONV_MAL) and handed to the
// print bridge; the direct layouts open the drawer first (not layout 2 on a
// reprint). The receipt's lines are read from its line table in the station
// folder ("M" + number), its fiscal number from the receipt's stored
// premises and till codes.
#pragma once
#include <string>

#include "zolt/retail/till.h"

namespace zolt::retail {

// `reprint`: printed again from the reprint browse.
void MAL_ISPP(const TillSettings& settings, Receipt& receipt, bool reprint = false);

// Opens the cash drawer (M_OTVORI / M_PORT); a port that will not open is
// shown on row 24 with a tone and the sale goes on.
void OTV_LAD(const TillSettings& settings);

}  // namespace zolt::retail
