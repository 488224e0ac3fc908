// copy.h - copying a taken-over goods receipt ("Kopiranje"): its header and
// lines, texts unchanged, become an open receipt under a new number. Stock,
// journals and books are not touched; the taken-over receipt stays.
#pragma once
#include <string>

#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

struct CopyOutcome {
  bool done = false;
  std::string message;  // UTF-8, for row 24: why nothing was copied
};

// Copies taken-over receipt `number` of `kind` to `newNumber`. The number is
// claimed on the kind's counter (KLK_RBR.RBR_KALK1 / RBR_KALK2): under its
// lock the register is asked once more whether the kind has the number, and
// the header, the lines and the register row are written there.
CopyOutcome copyReceipt(ReceiptKind kind, long number, long newNumber);

// KAL_PRE2: the kind, the taken-over receipts (DB_KLK4), the new number.
void KAL_PRE2();

}  // namespace zolt::receipts
