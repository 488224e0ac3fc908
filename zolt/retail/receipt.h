// receipt.h - the receipt loop of one salesperson (MAL_UNB1), one receipt
// from its line table to the print (MAL_UNB2 quick, MAL_UNB3 boxed entry),
// the line table of a receipt and the routines of line entry.
//
// The line table "M" + number lives in the station folder. A line that took
// no stock (codes "!" and "*", and services) keeps STATUS "!" so that Del,
// restore and a quantity change never move a card for it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/till.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {

// One line of a receipt (M_SIF_PRO1 ... M_USLUGA).
struct ReceiptLine {
  std::string code, name;
  double quantity = 1, price = 0, packaging = 0, discount = 0, vat = 0;
  Cents amount = 0;
  std::string time, salesperson;
  bool marked = false;   // X
  bool service = false;  // USLUGA
  bool noStock = false;  // STATUS "!": the line took no stock
  bool deleted = false;
  std::uint32_t recno = 0;
  bool movesStock() const { return !noStock && !service; }
};

struct EntryHooks;
// How a program runs the receipt loop: the back office asks to confirm each
// number; the cash-register program takes it without asking and ends the
// loop from its own keys (a receipt left with r.endLoop).
struct ReceiptLoopForm {
  bool confirmNumber = true;
  const EntryHooks* hooks = nullptr;
};
void MAL_UNB1(TillSettings& s, const Salesperson& who, const ReceiptLoopForm& form = {});
// The tables the receipt loop holds open while it runs: PAMTI, the counter
// MAL_RBR, the active stock cards, CEK, MALO exclusively and the archive
// MALO_P shared (read at every save to check a fiscal answer's codes; when it
// is not there or cannot be had now, that check opens it itself). False
// when one of the others cannot be had (what was opened stays open).
bool openReceiptLoopTables();

// The next receipt number: till number + (MAL_RBR.BR + 1), moved on past any
// number MALO already holds (open under "MALO" with its index, when it is).
std::string nextReceiptNumber(const TillSettings& s, std::string_view counter);

// The receipt reopened with Alt+P and not saved again yet ("" when none),
// noted in the station (kReopenNote): its header stays in MALO until the
// save replaces it, and a receipt loop started meanwhile (after a till was
// cut off) continues it reopened. The day-end refuses it and "Naknadna
// fiskaliz." passes it over until then.
std::string reopenedReceipt();
bool noteReopened(const std::string& number);
void clearReopened();

// Opens the line table of `number` exclusively under its alias, creating it
// when it is missing (KOLICINA with three decimals when `threeDecimals`).
// An existing table is a receipt interrupted before payment and is kept.
bool openLineTable(const TillSettings& s, const std::string& number, bool create);
std::string lineAlias(const std::string& number);  // "M" + number

// The line on the current row of a line table.
ReceiptLine MPR_REV1(const platform::tables::WorkArea& a);
// The lines of an open line table (deleted ones marked), in order.
std::vector<ReceiptLine> readLines(platform::tables::WorkArea& a);
// The first value of `l` its field in the line table `a` cannot hold: the
// message (CP852) naming it, or "".
std::string lineRefusal(const platform::tables::WorkArea& a, const ReceiptLine& l);
// Writes a line over its row (appending when recno is 0), whole or not at
// all: false, nothing of it written, when a value is refused.
bool writeLine(platform::tables::WorkArea& a, ReceiptLine& l);

// Σ IZNOS and Σ KOLICINA of the lines not deleted.
Cents lineSum(const std::vector<ReceiptLine>& lines);
double quantitySum(const std::vector<ReceiptLine>& lines);

// A receipt's total against the fields it is written into (the payments of
// MALO, the takings in KIR at the day-end): the message when too large ("Iznos
// računa je prevelik ..."), "" when it fits.
std::string receiptTooLarge(Cents total);

// The receipt's VAT breakdown (vat.h) of these lines; deleted ones left out.
ReceiptVat receiptVatOf(const std::vector<ReceiptLine>& lines);

// Registers the routines of the receipt screens that are called by name.
void registerReceiptRoutines();

// One receipt after the number was confirmed: entry, payment, partner,
// saving and print. Returns the receipt's total (0 when nothing was saved).
// `hooks`: the program's own keys of line entry; a hook that sets
// r.endLoop leaves the receipt unsaved, its table deleted when empty.
Cents runReceipt(TillSettings& s, Receipt& r, const EntryHooks* hooks = nullptr);

}  // namespace zolt::retail
