// print.h - printing goods receipts: the dispatch by layout (VR_KAL), the
// eight layouts with their warehouse variants, the VAT recapitulation and
// the shelf labels; the sticker labels of one receipt (labels.h).
//
// Every amount comes from the one recomputation of a stored line (vr_klk.h),
// asked for a print layout, so a wholesale receipt with RAZ_KLK shows the
// margin typed; sums are kept in cents.
#pragma once
#include <string>

#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

struct ReceiptPrintOptions {
  char layoutSetting = '1';  // VR_KAL
  bool razKlk = false;       // RAZ_KLK: wholesale and material variants
  bool recapitulation = false;  // REK_K: the VAT recapitulation after each receipt
  bool shelfLabels = false;     // IZBREG: a shelf label per line
  bool wMode = false;           // print mode (POZ_BR) "W"
  int labelFonts[3] = {0, 0, 0};  // F1, F2, F3: the label lines' character widths in print mode "W"
};
// RAZ_KLK, REK_K, F2 from the settings record, VR_KAL and POZ_BR from the settings variables.
ReceiptPrintOptions printOptionsFromSettings();

// The layout a receipt kind prints in for VR_KAL: import "2" 1, "3" 3,
// otherwise 5; domestic "2" 2, "3" 4, "4" 7, "5" 8, otherwise 6.
int layoutFor(ReceiptKind kind, char layoutSetting);

// Writes receipts `from` … `to` of `kind` (number order, live register rows)
// into the print output, a form feed between them; the number printed. A
// receipt whose header is missing prints nothing; a table that cannot be
// opened ends the print, its name in `unavailable`.
int writeReceipts(ReceiptKind kind, long from, long to, const ReceiptPrintOptions& options,
                  std::string* unavailable = nullptr);

// KLK_ISP1 … KLK_ISP8: one receipt in one layout, on the print frame
// (the receipt as read by writeReceipts).
struct PrintedReceipt;
void KLK_ISP1(PrintedReceipt& r);
void KLK_ISP2(PrintedReceipt& r);
void KLK_ISP3(PrintedReceipt& r);
void KLK_ISP4(PrintedReceipt& r);
void KLK_ISP5(PrintedReceipt& r);
void KLK_ISP6(PrintedReceipt& r);
void KLK_ISP7(PrintedReceipt& r);
void KLK_ISP8(PrintedReceipt& r);

// KLK_ISPS2: the receipts of kind IZBKLK from M_OD to M_DO through
// PRIPREMA … POZOR2; with NLJ_RBR (a receipt chosen in the browse) its
// sticker labels after them.
void KLK_ISPS2();
// KAL_ISPS: the menu item "Ispis".
void KAL_ISPS();

}  // namespace zolt::receipts
