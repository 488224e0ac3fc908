// saving.h - saving a paid receipt and fiscalising it.
//
// MAL_POH (and MAL_POHB, the point-of-sale program's form) appends the
// receipt's header to MALO, raises the till's counter MAL_RBR together with
// it, before the fiscal wait, and then fiscalises the receipt: an
// interruption during the wait can neither reuse the number nor lose the
// header. A receipt reopened with Alt+P has its header replaced instead,
// and its earlier payment's cheque and card rows taken back (payment.h).
// The fiscal codes are written only when a complete JIR came back
// in the answer to this request: an answer older than the request (an
// earlier request's, arriving late) or carrying a JIR or ZKI that another
// receipt holds in MALO or MALO_P is refused, with the reason on row 24; so
// is any answer when MALO_P cannot be read to check it. A receipt that has
// its codes is never sent again.
//
// One request at a time in the exchange folder, which tills may share: the
// station notes the receipt of the request it placed (kFiscalNote in its
// folder) before placing it, and the folder notes it too (exchange.h). A
// request the fiscal program did not take by the end of the wait is
// withdrawn; one it took stays noted as awaiting a late answer, which
// whichever till finds it keeps in the folder for this station, and this
// station stores it on that receipt before its next request, at its start
// or in "Naknadna fiskaliz.", never on another receipt. The next receipt is
// sent in its turn all the same. No answer within a whole wait of
// "Naknadna fiskaliz.": the answer is taken to be lost and the receipt is
// sent again. A failure shows "FISKALIZACIJA RAČUNA NIJE USPJELA!" (after
// the reason, or the fiscal program's own first error line, on row 24) and
// leaves any earlier codes as they were; "Naknadna fiskaliz." sends the
// receipt again.
//
// The tables MALO (station folder, exclusive, index "malo"), MAL_RBR and the
// receipt's line table (alias receipt.lineAlias) are used where the caller
// has them open; otherwise they are opened for the call and closed again.
// The selected work area is kept.
#pragma once
#include <string>
#include <string_view>

#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/till.h"

namespace zolt::retail {

// Saves the receipt and fiscalises it; receipt.jir/uuid/zki hold the codes
// afterwards (blank when fiscalisation failed). False when the header could
// not be saved (a message was shown; nothing was written).
bool MAL_POH(const TillSettings& settings, Receipt& receipt);
bool MAL_POHB(const TillSettings& settings, Receipt& receipt);

// Fiscalises the current record of MALO with the line table open under
// `lineAlias`; `subsequent` marks a later fiscalisation (request line 1
// "P"). True when a JIR was stored.
bool FISKALIRAJ(const TillSettings& settings, std::string_view lineAlias, bool subsequent, Receipt* receipt = nullptr);

// "Naknadna fiskaliz.": every receipt of MALO without a JIR, in number
// order, until the first one that gets none (the receipt reopened with
// Alt+P passed over). Closes all tables.
void NAK_FISK(const TillSettings& settings);

// At the station's start: the request a till cut off left is withdrawn
// when the fiscal program never took it, or its answer, when it is there,
// stored on its receipt (row 24 says which, or that the receipt waits for
// "Naknadna fiskaliz."); a sale cut off while it waited is named as not
// printed. MALO is opened for it when it is not open.
void resumeFiscal(const TillSettings& settings);

// This station's name in the exchange folder's notes.
std::string fiscalStation(const TillSettings& settings);

// The receipt whose request awaits its answer ("" when none).
std::string receiptAwaitingAnswer();

// Test hooks: the clock and pause of the fiscal wait (nullptr: real time).
void setFiscalWaiter(fiscal::Waiter* waiter);

}  // namespace zolt::retail
