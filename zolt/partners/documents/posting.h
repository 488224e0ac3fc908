// posting.h - posting a document of any kind: the steps its row asks for,
// in one order, under the document's journal.
//
// The owner of a kind fills the rows its tables get (the kit puts in the
// document key); the kit chooses the owners' steps from the kind's books,
// moves stock where the kind moves it at posting, and runs them: a posting
// again replaces the earlier rows and moves running totals by the difference
// only; a cut-off run is finished by the next one.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/posting_steps.h"
#include "zolt/partners/documents/kind.h"

namespace zolt::documents {

struct Document {
  const DocumentKind* kind = nullptr;
  long number = 0;
  platform::DayNumber date = 0;
  platform::DayNumber previousDate = 0;  // the date of the earlier posting; 0: none
  std::string partnerFile, partnerCode;  // the ledger's partner
  double total = 0;                      // the ledger amount
  // What the partner's balance moves by when it is not the ledger amount;
  // a storno's removal then takes exactly this back.
  std::optional<double> balance;
  // A posting again first removes the earlier rows of the key; a kind posted
  // once (a number never posted twice) only writes, so a first posting
  // never touches another document's rows of the same number.
  bool replacesEarlier = true;
  int direction = +1;                    // a kind moving by direction: +1 in, -1 out
  char warehouseKind = 'V';              // VRSKL: a kind's retail-only books need 'M'

  // Rows as the owner fills them (DOK, BR_DOK and DATUM of the journal rows
  // are set by the kit; quantities in ULAZ or IZLAZ by the movement).
  struct Movement {
    std::string code, warehouse;
    double quantity = 0;  // positive, the kind gives the sign; signed for Movement::ByDifference
    core::RowFields fields;  // prices and the rest of the journal row
    int sign = 0;  // a transfer's line: -1 out of its warehouse, +1 into it; 0: the kind's
  };
  std::vector<Movement> lines;
  std::vector<core::RowFields> archiveRows;
  core::RowFields ledgerRow;  // beyond ADR, DOK, BR_DOK, SIFRA1, DATUM and the amount
  std::vector<core::RowFields> taxRows;
  std::vector<core::RowFields> tradeRows;
  // The header's amounts (written by the owner): checked against their
  // fields with every other amount before the first write.
  core::RowFields headerAmounts;
  std::vector<std::string> tradeDescriptions;  // what the kind's trade-book rows begin with (CP852);
                                               // empty: the kind's tradeDescription
  std::string tradeNumberField = "BR_DOK";     // the trade-book field holding the document's number

  // Steps run before stock moves (the cards a stocktaking adds).
  std::vector<core::PostingStep*> firstSteps;
  // The kind's own steps (a book row of its own), run after the ledger.
  std::vector<core::PostingStep*> ownSteps;
  // Steps run after every book (a storno's line table erased and header
  // removed), so they happen only when the journal says all else is done.
  std::vector<core::PostingStep*> lastSteps;
  // A run of another module on the document (Run::OwnersSteps) keeps a
  // journal of its own beside the document's: its name's ending ("_TO").
  std::string journalSuffix;
  // A storno of a kind whose stock the line editor moved gives it back too
  // (from the posted journal rows).
  bool stockBack = true;
  // The storno gives back `lines` (their movement reversed) instead of the
  // posted journal rows: the owner knows better which of them moved stock
  // (an invoice's services are journalled but never moved).
  bool stockBackFromLines = false;
  // Where given, gets the sum of the ledger rows' amounts the run took away.
  double* ledgerRemoved = nullptr;
  // What the owner needs to finish a cut-off run (see core::StepRun).
  std::vector<std::string> context;
  // The journal's name where a run is not one numbered document's (the
  // day-end's, one per station; the manual takings', one per entry); "" :
  // the kind's and number's (journalName).
  std::string journal;
  // Where two kinds share the journal kind and each numbers its own
  // documents (goods receipts), the rows of a key in a table (its name:
  // "STATIST", "A_ANLT" ...) are this document's only where `owns` says so,
  // by the rows' own fields; empty: every row of the key.
  std::function<bool(const std::string& table, platform::tables::WorkArea&)> owns;
};

// The journal key's kind of a deletion of a kind without reversing rows.
inline constexpr std::string_view kDeletionKind = "DEL";

enum class Run {
  Post,    // the first posting, or a posting again (the earlier rows replaced)
  Storno,  // the books' rows taken away, the journal rows kept with reversing twins, stock given back;
           // a kind keeping quantities reserved releases them (its deletion)
  Delete,  // the posted rows taken away, stock given back
  // The owner's steps alone (firstSteps, ownSteps, lastSteps in turn), none
  // of the kind's books, under the journal journalName + journalSuffix: a run
  // of another module on the document (its take-over into an invoice, and
  // the undo); the earlier rows of the key first where replacesEarlier.
  OwnersSteps,
};

// Every amount is checked against its field before the first write: one
// too large refuses the run (PostingOutcome::tooLarge), nothing written.
core::PostingOutcome post(const Document& d, Run run = Run::Post);

// A document of a kind keeping quantities reserved (orders, offers) reopened
// for editing: its journal holds what its last save reserved (its line table
// `lines` as it is now, services left out where the kind reserves none)
// until the next save or deletion, which book from there. A hold taken
// earlier, by an editing that never saved, stays. False when the journal
// cannot take it.
bool holdReservations(const DocumentKind& kind, long number, platform::tables::WorkArea& lines);

// The same check alone, for an owner that writes its header before the
// posting: the first amount of `d` (header, rows, ledger and balance) too
// wide for its field.
core::AmountCheck checkAmounts(const Document& d);

// The step that books a reserving kind's quantities (NAR_KOL, REZ_KOL) for
// `d` as a save does (by difference to what its last save applied), or,
// with `release`, gives back what its last save applied, as a deletion
// does. For a run of the owner's own (a take-over into an invoice and its
// undo); `d` must outlive the step.
std::unique_ptr<core::PostingStep> reservationStep(const Document& d, bool release);

// The kind's archive rows of a key: its number, in the year of its date.
core::RowsStep::Matcher archiveMatcher(const DocumentKind& kind);
// The same rows by a seek on the archive's number order; empty (a scan) where the kind has none.
core::RowsStep::Finder archiveFinder(const DocumentKind& kind);

// The tax book POREZ, whose rows the kit's tax step writes.
const core::CompanyTable& taxBookTable();

// The last step of a storno: the document's line table `lineFile` (a path
// without extension) erased with its memo, closed under `lineAlias` first,
// then the header record `header` stands on (locked by the caller) removed;
// each once. A line table already gone is no fault.
std::unique_ptr<core::PostingStep> removalStep(const DocumentKind& k, std::string lineFile, std::string lineAlias,
                                               platform::tables::WorkArea& header);

// The journal file of a document ("FAK_7").
std::string journalName(const DocumentKind& kind, long number);

// The documents of `kind` whose storno (or deletion) was cut off and left
// its journal behind, in number order. A storno cut off after its last
// write has taken the document out of every list, so the storno list
// finishes these when it opens (see finishCutOffStornos in lists.h).
std::vector<long> cutOffStornos(const DocumentKind& kind);

// Runs of another module that may be left cut off on a document (its
// take-over into an invoice): a finisher finishes its run on document
// `number` of `kind` and returns its row-24 message, "" when none was left.
// The document's own entry, storno and deletion run them first.
using CutOffFinisher = std::function<std::string(const DocumentKind& kind, long number)>;
// Registered under a name (registering the name again replaces it).
void addCutOffFinisher(const std::string& name, CutOffFinisher finisher);
// The finishers' messages, "" when none had anything to finish.
std::string finishOtherRuns(const DocumentKind& kind, long number);

// The ledger's amount field of a kind's side ("KUPAC", "DOBAV").
std::string ledgerField(const DocumentKind& kind, int direction = +1);

}  // namespace zolt::documents
