// saving.h - saving a stock document (the kinds' _POH) and taking it back
// (storno, deletion) on the kit's posting: the lines completed from their
// cards, the header written, then the journal, archive and books by the
// kind's row under the document's posting journal. A second save replaces
// the earlier rows; a cut-off save or storno is finished by the next open.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

using money::Cents;

// The header of a stock document as entry holds it.
struct StockHeader {
  const DocumentKind* kind = nullptr;
  long number = 0;
  std::string partnerFile, partnerCode;  // ADR_AKT and the partner's SIFRA1; empty without a partner
  std::string partnerName;               // NAZ_STR as stored (read only)
  std::string vrsta, narud, dostav;
  platform::DayNumber date = 0;
  int netto = 0, sktoDn = 0;
  double ukRab = 0, sktoPp = 0;  // discount on the total and cash discount, %
  char warehouseKind = 'V';      // VRSKL when saved (SKL_VR)
  std::string mbrprod;           // the retail outlet (BR_PROD) of a retail warehouse
  int direction = -1;            // a return: +1 incoming ("U"), -1 outgoing ("I")
  std::string tekst;
  std::array<std::string, 6> podn;
  bool takenOver = false;        // PREU (read only)
  // The footer's totals.
  Cents zbroj = 0;   // M_ZBROJ: the lines' amounts with VAT
  Cents iznRab = 0;  // M_IZNRAB: line discounts
  Cents iznPor = 0;  // M_IZNPOR: VAT after line discounts
  Cents porez = 0;   // X_POREZ: VAT after line and document discount
  Cents total = 0;   // K_IZNOS: after line and document discount, with VAT
};

struct SaveResult {
  bool complete = false;
  std::string failedTable;      // what stopped it (a table, a warehouse, a message)
  bool written = false;         // not complete after a write began: the run is finished later
  bool finishedCutOff = false;  // a cut-off run of the document was finished first
  std::string tooLarge;         // an amount its field cannot hold (CP852 message): nothing was written
};

// The line table of a document ("OT_7"), by the kind's prefix.
std::string documentLineTable(const DocumentKind& kind, long number);
// The header's index key of a number: right-aligned in the kind's width.
std::string numberKey(const DocumentKind& kind, long number);

// Saves the document from its open line table `lineAlias`.
SaveResult saveDocument(const StockHeader& h, std::string_view lineAlias);

// The stored header of a number (live, STATUS "P" or "p"); nullopt when none.
// Read under the header's record lock.
std::optional<StockHeader> readHeader(const DocumentKind& kind, long number);

// What the header table holds for a number: none, a saved ("P" or "p")
// document, or one of another status.
enum class HeaderState { None, Open, Other };
HeaderState headerState(const DocumentKind& kind, long number);

// Storno (delivery notes, write-offs) or deletion (issue slips, returns):
// the stock the lines took given back and the reversing rows written, the
// archive and book rows removed, then the line table erased and the header
// removed. A taken-over delivery note is removed without stock or reversing
// rows (the invoice carries the movement); a taken-over issue slip is
// refused. Every check runs before the first write.
SaveResult stornoDocument(const DocumentKind& kind, long number);

// Finishes a save or storno of the number that a stopped station left cut
// off, and first a take-over of it into an invoice (the kit's
// finishOtherRuns); the row-24 text saying so, "" when there was nothing
// to finish.
std::string finishCutOff(const DocumentKind& kind, long number);

}  // namespace zolt::documents
