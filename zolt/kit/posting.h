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
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/posted_lines.h"
#include "zolt/vat_rows/books.h"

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

  // The rows the kit builds itself where the owner gives what they are made of.
  //
  // The archive rows, one per posted line (in place of `archiveRows`): the
  // line's code, name, service mark, quantity, price, VAT rate, purchase and
  // net price, group and warehouse, the kind's number and date fields, and
  // the header's columns every row carries.
  struct ArchiveSource {
    std::vector<PostLine> lines;
    core::RowFields header;  // SIF_STR, NAZ_STR, VRSTA ... as each row takes them
    bool taxed = true;       // the lines' VAT rates; 0 where the document is booked without VAT
    // IZNOS the price times the quantity, with the line's discount and
    // packaging fee beside it (an invoice as typed); else the line's amount.
    bool beforeDiscounts = false;
    // RABAT the line's and this document discount compounded (10 % and 5 %
    // are 14.5 %) where given; else the line's.
    std::optional<double> compounded;
  };
  std::optional<ArchiveSource> archive;
  // The row of the book of issued invoices (a kind writing kIssuedBook),
  // put in place of the row of the earlier posting's date.
  struct IssuedBookSource {
    core::RowFields partner;  // the partner record's SIFRA1, PODUZECE, MJESTO, MAT_BR, DRZAVA, MAT_BR2
    platform::DayNumber due = 0;
    money::Cents total = 0, vat = 0, packaging = 0;
    std::string exemption;     // NEOP_VR: the book kind, "" or "0" taxed
    std::string kind2;         // VRSTA
    std::string documentKind;  // VRST_DOK ("FV")
    std::optional<std::string> r1r2;  // R1_R2 where the row says it
    bool taxed = true;                // the rate columns; else the amount as not taxable
    std::vector<vat::RateAmount> rates;
    // The packaging fee in NPOR_UK (out of NEOPOREZIV), with the zero-rate
    // base and NPOR_IZV written too: an invoice as typed.
    bool packagingColumns = false;
  };
  std::optional<IssuedBookSource> issuedBook;
  // The trade-book rows (a kind writing kTradeBook): each one amount under a
  // description, the shop's number and the document's date and number beside it.
  struct TradeEntry {
    std::string description;  // OPIS (CP852)
    std::string field;        // PROD_IZN or NAB_IZN
    money::Cents amount = 0;
  };
  std::vector<TradeEntry> trade;  // in place of `tradeRows`
  std::string shop;               // BR_PROD

  // The owner's own writes of a posting (its header), run under the journal
  // right after its first records and before anything else is written.
  std::vector<core::PostingStep*> headerSteps;
  // The header row those writes store, kept in the journal's first write
  // ("HEAD"): a run cut off before its header reached the table is finished
  // from it (restoreHeader).
  core::RowFields headerRow;
  // The header is stored even when a table of the posting cannot be had: the
  // run stops after it as cut off, its journal kept (core::StepRun::storeFirst).
  bool storeHeaderAnyway = false;
  // A table the owner could not have before the posting: the header alone is
  // stored under the journal and the run stops there as cut off.
  std::string cutOffAt;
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

// The live header record of `number` made current in `h` (the kind's number
// order, rows marked deleted skipped); false when there is none.
bool seekHeader(const DocumentKind& kind, platform::tables::WorkArea& h, long number);
// Writes `fields` into the header record of `number` under its record lock,
// the record appended when the number has none; false when the lock or the
// append is given up, or a number does not fit its field (then nothing is
// written), or the table refuses a value. The date the header held before (0: a new one) in `oldDate`.
bool storeHeader(const DocumentKind& kind, platform::tables::WorkArea& h, long number, const core::RowFields& fields,
                 platform::DayNumber* oldDate = nullptr);

// A header cut off before its table took it: the header record of `number`
// stored from the "HEAD" record of the journal `journal` left behind. True
// when the number has a header now.
bool restoreHeader(const DocumentKind& kind, platform::tables::WorkArea& h, long number, const std::string& journal);
// A row's fields as a journal record after `tag` ("NAME=<type><value>"),
// and back.
std::vector<std::string> rowRecord(std::string tag, const core::RowFields& row);
core::RowFields rowOfRecord(const std::vector<std::string>& record);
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
