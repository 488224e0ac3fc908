// posting.h - posting a document of any kind: the steps its row asks for,
// in one order, under the document's journal.
//
// The owner of a kind fills the rows its tables get (the kit puts in the
// document key); the kit chooses the owners' steps from the kind's books,
// moves stock where the kind moves it at posting, and runs them: a posting
// again replaces the earlier rows and moves running totals by the difference
// only; a cut-off run is finished by the next one.
#pragma once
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

  // Rows as the owner fills them (DOK, BR_DOK and DATUM of the journal rows
  // are set by the kit; quantities in ULAZ or IZLAZ by the movement).
  struct Movement {
    std::string code, warehouse;
    double quantity = 0;  // positive; the kind gives the sign
    core::RowFields fields;  // prices and the rest of the journal row
  };
  std::vector<Movement> lines;
  std::vector<core::RowFields> archiveRows;
  core::RowFields ledgerRow;  // beyond ADR, DOK, BR_DOK, SIFRA1, DATUM and the amount
  std::vector<core::RowFields> taxRows;
  std::vector<core::RowFields> tradeRows;
  std::vector<std::string> tradeDescriptions;  // what the kind's trade-book rows begin with (CP852)
  std::string tradeNumberField = "BR_DOK";     // the trade-book field holding the document's number

  // The kind's own steps (a book row of its own), run after the ledger.
  std::vector<core::PostingStep*> ownSteps;
  // A storno of a kind whose stock the line editor moved gives it back too
  // (from the posted journal rows).
  bool stockBack = true;
  // What the owner needs to finish a cut-off run (see core::StepRun).
  std::vector<std::string> context;
};

enum class Run {
  Post,    // the first posting, or a posting again (the earlier rows replaced)
  Storno,  // the books' rows taken away, the journal rows kept with reversing twins, stock given back
  Delete,  // the posted rows taken away, stock given back
};

core::PostingOutcome post(const Document& d, Run run = Run::Post);

// The kind's archive rows of a key: its number, in the year of its date.
core::RowsStep::Matcher archiveMatcher(const DocumentKind& kind);

// The journal file of a document ("FAK_7").
std::string journalName(const DocumentKind& kind, long number);

// The ledger's amount field of a kind's side ("KUPAC", "DOBAV").
std::string ledgerField(const DocumentKind& kind, int direction = +1);

}  // namespace zolt::documents
