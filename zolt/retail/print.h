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
#include <vector>

#include "zolt/retail/layouts.h"
#include "zolt/retail/till.h"

namespace zolt::retail {

// `reprint`: printed again from the reprint browse.
void MAL_ISPP(const TillSettings& settings, Receipt& receipt, bool reprint = false);

// Report forms (layouts 1, 3, 7, 8): `lines` into the open print file from
// `firstRow` on; printReport opens a numbered print file first and ends
// with the document output menu (POZOR3, told whether it is a reprint).
void writeReport(const std::vector<std::string>& lines, int firstRow);
void printReport(const std::vector<std::string>& lines, int firstRow, bool fromReprint = false);
// Receipt-printer forms: `lines` (CR LF ended) into the receipt print file
// M_PRN; false, with a message on row 24, when it cannot be written.
// printDirect also re-codes it (CONV_MAL) and hands it to the print bridge.
bool writeReceiptFile(const TillSettings& settings, const std::vector<std::string>& lines);
void printDirect(const TillSettings& settings, const std::vector<std::string>& lines);

// The report printer's control strings (NORMAL, USKI) or the till's own.
Controls reportControls();
Controls tillControls(const TillSettings& settings);

// The archived receipt MBR (MALOPROD lines, MALO_P header open under
// MALO_P or MALO) in the report form, or in the receipt-printer form into
// the receipt print file (the caller hands it to the bridge); the
// cancellation print of the current MALO record.
void MAL_ST3(const TillSettings& settings);
void MAL_ST4(const TillSettings& settings);
// The archived receipt MBR in the till's layout: the report form (layouts
// 1, 3, 7, 8) or the receipt-printer form handed to the print bridge.
void reprintArchived(const TillSettings& settings);
void MAL_ISPS(const TillSettings& settings);

// Opens the cash drawer (M_OTVORI / M_PORT); a port that will not open is
// shown on row 24 with a tone and the sale goes on.
void OTV_LAD(const TillSettings& settings);
// The print-bridge form (the cash-register program's and the second
// build's): a code other than "COM_BREAK" is written anew into the drawer
// file LADICA_NAZIV, which is handed to the print bridge with M_TISKOV2
// once per opening; the break form is OTV_LAD's. A file that cannot be
// written or a failing bridge is shown on row 24 with a tone.
void openDrawerThroughBridge(const TillSettings& settings);
// The drawer file of receipt print file `printFile`: "L" before its file
// name, in its folder ("RACUN.TXT" -> "LRACUN.TXT", "C:\K\R.TXT" -> "C:\K\LR.TXT").
std::string drawerFileName(std::string_view printFile);

}  // namespace zolt::retail
