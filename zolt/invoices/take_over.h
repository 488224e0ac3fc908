// take_over.h - "Preuzimanje dok." of the invoice menu: a saved delivery
// note, issue slip or pro-forma invoice, not yet taken over, becomes a new
// invoice, whose entry then goes on from the partner choice.
//
// A document is taken over once. Its line table is held exclusively first
// (another station editing, deleting or taking it over stops the take-over
// before anything is written), then its header is read again under the
// header's record lock: it must still be saved and not taken over. The
// invoice number is checked against FAKTURE again just before the header is
// made. The take-over's writes (the flag PREU, the invoice header and line
// table, a pro-forma's SKL_KOL and REZ_KOL, a retail note's trade-book row)
// run under one posting journal; when the entry is left before its posting
// (Esc at the partner choice, a warehouse message) the same writes are
// undone under another, and the number stays used. A creation or undo cut
// off (the program ended, Esc at a lock wait) is finished by whatever next
// touches the document (its list entry, createFromSource, undoTakeOver),
// before anything else, and row 24 says so.
#pragma once
#include <array>
#include <string>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/invoices/invoice.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::invoices {

// The stock-document kind of a take-over's source: 'O' delivery notes
// (OTP), 'I' issue slips (IZD), 'P' pro-formas (PRE).
const documents::DocumentKind& sourceKind(char kind);

enum class TakeOverResult {
  Created,       // the invoice was made and the source marked
  TakenOver,     // "DOKUMENT JE VEĆ PREUZET U FAKTURU !"
  Gone,          // "DOKUMENT VIŠE NE POSTOJI !"
  NumberExists,  // "Uneseni broj fakture već postoji !"
  Failed,        // a table or lock could not be had: nothing written
  Finished,      // a cut-off take-over or undo of the source was finished instead (the message says so)
};
struct TakeOverOutcome {
  TakeOverResult result = TakeOverResult::Failed;
  std::string message;  // row 24 (CP852), "" when created
};

// Makes invoice `number` from the source with the footer lines `footer`
// (FAK_PRO2, FAK_PRI2, FAK_PRP2 before FAK_UNAD). The invoice module's
// tables must be open (FAK_BAZE); VRSKL is the invoice's warehouse kind.
// A cut-off creation or undo of the source is finished instead (Finished,
// its message), on the invoice number its journal names.
TakeOverOutcome createFromSource(const TakeOverSource& source, int number, const std::array<std::string, 6>& footer);

// Undoes a creation whose invoice was not posted: the flag cleared, the
// invoice header and line table removed, a pro-forma's stock and
// reservation given back, a retail note's trade-book row put back. False
// (row 24 says so) when a table could not be had; running it again
// finishes it.
bool undoTakeOver(const TakeOverSource& source, int number);

// The whole take-over: creation, then the invoice entry from the partner
// choice (FAK_UNAD) on the new invoice; undone when the entry ends before
// its posting ran.
TakeOverOutcome takeOver(const TakeOverSource& source, int number, const std::array<std::string, 6>& footer);

// The menu and its lists.
void FAK_PREU();
void FAK_PROT();
void FAK_PRIZ();
void FAK_PRPR();
// The lists' Enter handlers on the chosen header of `list`: the question,
// the invoice number (claimed on the counter DOK_RBR.BR_FAK), the footer
// code, then the creation. The browse's answer (leave, go on, draw again).
int DB_PROT(platform::tables::WorkArea& list);
int DB_PRIZ(platform::tables::WorkArea& list);
int DB_PRPR(platform::tables::WorkArea& list);
// Creation from each kind of source, then the invoice entry.
TakeOverOutcome FAK_PRO2(int source, int number, const std::array<std::string, 6>& footer);
TakeOverOutcome FAK_PRI2(int source, int number, const std::array<std::string, 6>& footer);
TakeOverOutcome FAK_PRP2(int source, int number, const std::array<std::string, 6>& footer);

// Registers FAK_PREU and the lists by name.
void registerTakeOverRoutines();

}  // namespace zolt::invoices
