// receipt_loop.h - the till's sale: one receipt after another for one
// salesperson (the shared receipt loop with the number taken without asking),
// with the program's own keys of line entry:
//   F10 / Alt+Q  leave the loop, only while the receipt has no lines (its
//                table is deleted);
//   Alt+P        reopen the previous receipt, only while the new one has no
//                lines and the previous one was never fiscalised (no JIR,
//                no request awaiting its answer): its lines come back and
//                new ones can only be added; its header (found by its
//                number) and payments stay until saving replaces them;
//   Alt+U        in add mode, the lines of the hand-held terminal (SCANP_MAL);
//   F9           nothing (no marks at this till).
#pragma once
#include <string>

#include "zolt/retail/entry.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/till.h"

namespace zolt::kasaw {

void MAL_UNBL(retail::TillSettings& s, const retail::Salesperson& who);

// The row-22 hint of line entry: add mode (the R2 receipt under VAT on
// payment) or browse mode, padded to the row.
std::string lineHint(bool addMode, bool paymentBasis);

// SIGNALX: the long alarm - screen "signx" and the warning four times.
void SIGNALX();
// The alarm of a refused entry (an unknown code, a number with more digits
// than its field holds): SIGNALX with the long-alarm setting (S_X), else
// SIGNAL.
void alarm();

// The keys above, the company's scale codes, the alarm for an unknown code,
// and every code looked up ("!" and "*" are no free lines here).
const retail::EntryHooks& receiptKeys();

// Alt+P on the receipt open in `entry`: false (nothing changed) when the
// previous receipt cannot be reopened; the message is the caller's.
bool reopenPrevious(const retail::TillSettings& s, retail::Receipt& r, retail::LineEntry& entry);

// "PRETHODNI RAČUN SE NE MOŽE MIJENJATI !"
const char* const kCannotReopen = "PRETHODNI RAČUN SE NE MOŽE MIJENJATI !";

}  // namespace zolt::kasaw
