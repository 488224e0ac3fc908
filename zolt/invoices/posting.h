// posting.h - saving an invoice into the books: the header FAKTURE, the
// stock journal STATIST, the line archive FAKT_ARH, the partner ledger
// A_ANLT with the partner's balance, the book of issued invoices KIR and,
// for a retail warehouse, the trade book TRGOVAC.
//
// Posting is repeatable: saving an existing invoice first removes the rows
// its earlier posting wrote, so every book holds the invoice once. Ledger
// rows are reversed against the partner each row names (any partner file),
// so a partner changed since the first save leaves both balances right.
//
// All or nothing: before the first row of a book is written, every table the
// posting writes is opened and every warehouse its lines name is found. When
// one cannot be had (or a lock or append is given up with Esc), nothing goes
// into the journals and books: the header is stored open ("P") so the number
// can be reopened, the failure names the table, and saving again completes it.
//
// Rows removed are packed away when the table can be had exclusively for a
// moment; otherwise they stay marked deleted, and every reader skips them.
#pragma once
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "zolt/core/posting_steps.h"

#include "zolt/invoices/invoice.h"

namespace zolt::invoices {

struct PostingResult {
  bool complete = false;
  std::string failedTable;  // the table that could not be had, when not complete
  bool written = false;     // not complete after a write began: the run is finished later
  bool finishedCutOff = false;  // a cut-off posting of the number was finished first
  // An amount too large for its field: nothing was written; the message names the limit (CP852).
  std::string tooLarge;
};

// FAK_POH: posts the invoice from its open line table (inv.lineAlias).
// Needs the module's tables open as FAK_BAZE opens them (missing ones are
// opened here) and inv.totals computed by the footer (footerTotals).
PostingResult FAK_POH(Invoice& inv);

// Finishes a posting, storno or cash-discount confirmation of invoice
// `number` that a stopped station left cut off (its journal left behind): the same steps run again, what
// was done is skipped. An editing cut off (holdEditing's mark, no station
// editing) is saved again. Returns the row-24 text saying so, "" when there was
// nothing to finish or it could not be finished now.
std::string finishCutOffPosting(int number);

// Registers that finish for the sweep at the company's opening (journals "FAK_<number>").
void registerInvoiceResume();

// When the editing of a saved invoice starts (before its first line is
// changed): its journal holds the mark of an editing until the next save of
// the number finishes. The line editor changes the line table and the cards
// at once, the books only at the save: an editing cut off (power, a full
// disk) leaves the mark, and finishCutOffPosting saves the invoice again
// from its header and lines. False, with row 24's text in `why`, when the
// mark cannot be written (nothing is changed then).
bool holdEditing(const Invoice& inv, std::string* why);
// The key the mark is held under in the journal.
inline constexpr std::string_view kEditingMark = "EDIT";

// The journal context of a cash-discount confirmation, by which a cut-off
// one is told from a posting and finished (through FAK_SKTO_DOV).
inline constexpr std::string_view kCashDiscountRun = "SKTO";

// FAK_POH3: posts an invoice built by a take-over (always as existing).
PostingResult FAK_POH3(Invoice& inv, const TakeOverSource& source);

// The posting of the invoice's entry: FAK_POH3 for an invoice taken over
// from a delivery note or issue slip (also when it is reopened later, its
// source read back from the header), else FAK_POH.
PostingResult postInvoice(Invoice& inv);

// The price a journal row's CIJENA carries for a line of a warehouse of kind
// `vrskl`: the retail price with VAT ("M"), the purchase price ("A", and
// "V" for the companies of CompanyRule::JournalAtPurchase outside a
// take-over), else the selling price. The confirmation of a cash discount
// writes its journal rows by the same rule.
enum class JournalPrice { Selling, Retail, Purchase };
JournalPrice journalPrice(std::string_view vrskl, bool takeOver = false);

// What removeInvoiceRows takes away beside the journal, archive and ledger rows.
struct RemovalScope {
  bool book = false;      // the KIR row of the number in the year of `date`
  bool tradeBook = false; // TRGOVAC rows of the invoice (date and number)
};

struct RemovalResult {
  bool complete = false;    // every row in scope was marked deleted
  Cents ledgerRemoved = 0;  // sum of the removed ledger rows' KUPAC
  std::string failedTable;  // the table that could not be had
};

// Removes the rows an invoice's posting wrote (STATIST, FAKT_ARH, A_ANLT and
// the scope's), as the kit's deletion does: each is marked deleted under its
// record lock (a ledger row's KUPAC taken off the balance of the partner its
// own ADR and SIFRA1 name); each table changed is packed when it can be had
// exclusively for a moment, else its rows stay marked deleted.
RemovalResult removeInvoiceRows(int number, DayNumber date, const RemovalScope& scope);

// The invoice's book row as a remove-only step and the descriptions its
// trade-book rows begin with, for storno and deletion.
std::unique_ptr<core::PostingStep> invoiceBookStep();
std::vector<std::string> invoiceTradeDescriptions();

// Seconds an exclusive reopen for a pack waits (3 by default; tests shorten it).
void setPackWait(double seconds);
double packWait();

}  // namespace zolt::invoices
