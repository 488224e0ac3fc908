// take_over.h - taking a goods receipt over into stock ("Preuzimanje") on
// the document kit: checked whole before the first write, then the owners'
// steps under the posting journal: the cards (stock, prices and average
// purchase price under one lock each), the stock journal, the posted lines,
// the supplier's ledger row and balance, the book of received invoices, the
// tax book and, for a shop, the trade book; at the end the posted header and
// the register row. A cut-off take-over is finished by whichever take-over
// of the receipt comes next.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

struct TakeOverChoices {
  bool currencyPrices = false;  // IZBBOD: the currency prices too, at the last rate of TECAJ
  bool levelPrices = false;     // IZBNIV: the stock's price levelled to the receipt's
  bool receivedBook = true;     // IZBKUR: a row in the book of received invoices
};

struct TakeOverOutcome {
  bool done = false;
  bool finishedCutOff = false;  // a cut-off run of the receipt was finished
  std::string message;          // UTF-8, for row 24: what kept it, or what was finished
};

// Takes receipt `number` of `kind` over. Nothing is written unless every
// check holds; the message names the receipt, the line and the field. A
// cut-off take-over goes on with the answers its journal keeps.
TakeOverOutcome takeOver(ReceiptKind kind, long number, const TakeOverChoices& choices = {});

// The storno of taken-over receipt `number`: everything the take-over wrote
// is taken back (the journal keeps its rows with reversing twins, the book
// of received invoices a reversing row) and the receipt is open again under
// `newNumber`, a number the kind does not have. The price levelling and the
// sale prices written to the cards stay. A cut-off storno goes on with the
// new number and book choice its journal keeps, whatever is passed now.
TakeOverOutcome stornoReceipt(ReceiptKind kind, long number, long newNumber, bool receivedBook = true);

struct KindTables;

// A receipt as the browses of the menu items list it.
struct Listed {
  long number;
  std::string line;  // CP852
};
// The receipts of a kind, open or taken over, in register order (a take-over
// cut off is listed as open: taken over again it is finished).
std::vector<Listed> receiptsOf(const KindTables& t, bool posted);
// The browse of those receipts titled `title` (handler `handler` for the
// key script), starting at `choice`: the receipt picked (choice updated);
// -1 on Esc; 0 when there is none (a signal and screen `empty` until a key).
long pickReceipt(const KindTables& t, bool posted, std::string_view title, std::string_view handler, int& choice,
                 std::string_view empty);
// The kind's highest number in the register (0: none); a new number proposed is one more.
long lastRegisterNumber(const KindTables& t);

// "DA" / "NE" at (row, yes) and (row, no) over screen `picture`; nullopt on Esc.
std::optional<bool> yesNo(std::string_view picture, int row, int yes, int no, bool defaultYes = true);

// The kind chosen in the menu over screen "kal_ul1" (`handler` names it for
// the key script), the tables open closed first; nullptr on Esc.
const KindTables* chooseKind(std::string_view handler);

// Registers the finish of a cut-off take-over or storno ("KAL1_<number>",
// "KAL2_<number>") for the sweep at the company's opening: the same run
// again, on its journal's answers.
void registerReceiptResumes();

// KAL_PREU: the kind, the three questions, the open receipts to choose from.
void KAL_PREU();
// KAL_STOR: the kind, the book question, the taken-over receipts, the new number.
void KAL_STOR();
// KAL_BRIS: the deletion of an open receipt (register row, header, lines).
void KAL_BRIS();

}  // namespace zolt::receipts
