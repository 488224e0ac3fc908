// reconcile.h - named reconciliation checks over a company's books, for
// tests: each reads the company's tables (read-only, rows marked deleted
// skipped, money in integer cents) and returns the first place where one
// book disagrees with what the documents say it must hold.
//
//   cards         every stock card's SKL_KOL = the sum of its STATIST rows
//                 (ULAZ - IZLAZ), less the till's archived sales (MALOPROD)
//                 in the till's warehouse, except marked lines of business
//                 customers, which the day-end gave back to stock; services
//                 (M_SKL "USLUGA...") hold no stock and are left alone
//   journal       the STATIST rows of every FAK, OTP and IZD document = its
//                 lines (one row per line, warehouse and quantity), and its
//                 line archive the same; a document stornoed nets to zero
//   book          every invoice has one KIR row of its total, packaging and
//                 rate columns (as its lines give them); every day-end row =
//                 the takings of the receipts it names (MALO_P, MALOPROD),
//                 paid in KIR_UPL; every settled receipt is in one row
//   book columns  every KIR row a posting wrote: rate columns + non-taxable
//                 columns + packaging = UK_IZNOS
//   trade book    TRGOVAC: a retail invoice's goods and discount rows; the
//                 day-end's rows per date = its receipts' payment parts,
//                 services and discounts
//   ledger        every invoice has one A_ANLT row of its total and partner
//   balances      every partner's KUPAC and DOBAV = the sum of its A_ANLT rows
//                 (and, for a supplier, the VAT of its taken-over domestic
//                 goods receipts, whose ledger rows leave it out)
//   received book KUR = posted receipts: every taken-over goods receipt
//                 (KLK_IMNK PREUZETA) has its posted header and, when it was
//                 booked, book rows (KALKULAC, RBR_KALK, domestic "R", import
//                 any other kind but "C") netting to its total as its POREZ
//                 "KALKULAC." row gives it (import: IZNOS; domestic with VAT:
//                 IZNOS + POREZ + the posted lines' deposits) and, domestic,
//                 VAT columns to that POREZ; a reversed receipt's rows net to 0
//   reservations  every card's NAR_KOL and REZ_KOL = the quantities of the
//                 saved orders (services left out) and the saved offers not
//                 taken over, in the lines' own warehouses; a document being
//                 edited counts as last saved (what its journal holds)
//   archive       every saved invoice, delivery note, issue slip and
//                 write-off has one line-archive row per line of its line
//                 table (code and quantity), and no archive row is left
//                 without its document
//   journal values the prices of the STATIST rows of every FAK, OTP and IZD
//                 document as its lines and header give them (CIJENA by the
//                 warehouse's kind, NAB_CIJ, VEL_CIJ, MAL_CIJ, AMBALAZA),
//                 compared as values (quantity × price) per product and
//                 warehouse; a stornoed document's values net to zero
//   transfers     every transfer archived in MSKLAD has its MSP rows: out of
//                 the source and into the target, one row each per line, the
//                 target's at the line's prices; one taken over (MED_SKL
//                 STATUS "P") with journal rows has its archive
//   stocktaking   no product twice in one stocktaking's INV rows; each
//                 difference the stocktaking archive INVENTUR keeps is the
//                 latest INV row of its product and warehouse (ULAZ, STANJE,
//                 CIJENA, AMBALAZA)
//   fiscal        every archived till line (MALOPROD) has its receipt
//                 (MALO_P) and every receipt its lines; with the fiscal
//                 double's log: every receipt carries a JIR the double
//                 answered to a request of its sequence, day and total, and
//                 no two receipts one JIR
//   vat form      the latest return generated for each period (PDVEU) = the
//                 return computed from KIR and KUR for that period, its
//                 entered balance V kept (a period before KIR's first row
//                 is history from before the opening)
//   postings      no posting journal (*.JRN in the company folder) holds a
//                 cut-off run
//
// Rows of a document that left no other trace in the company (no header,
// line archive, ledger or book row, no storno rows) are history brought in
// with the company's opening: the journal and trade-book checks leave them
// alone. The checks expect no document open in an editor and no receipt
// still waiting for its day-end: those have moved cards the books do not
// show yet.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zolt::reconcile {

// The company the checks read.
struct Company {
  // `folder` holds the company's tables (the DBFVAR folder); the till's
  // warehouse is the one whose cards the retail archive's sales reduced (the
  // setting MSKLAD), empty when the company has no till.
  Company(std::filesystem::path folder, std::string retailWarehouse = {});
  // The company with the till's warehouse as the station's SETUP names it.
  static Company withStation(std::filesystem::path folder, const std::filesystem::path& station);
  // The company the session has open: the folders DBFVAR and DBF2VAR, the
  // till's warehouse from MSKLAD when set, else from the station's SETUP.
  static Company ofSession();

  std::filesystem::path folder;
  std::string retailWarehouse;  // UTF-8
  // The fiscal double's log folder (fiskproba.log and the numbered request
  // copies); empty: the fiscal check leaves the log out.
  std::filesystem::path fiscalLog;
  bool paymentBasis = false;                // VAT kept on payments (PONAPLATI)
  bool wholesaleJournalAtPurchase = false;  // the company's wholesale journal rows carry the purchase price
};

enum class Unit { Money, Quantity, Rows };

// Where the books disagree. Texts are UTF-8.
struct Mismatch {
  std::string check;   // the check's name ("cards", "book" ...)
  std::string kind;    // document kind ("FAK", "KIR", "MALO_P"), a warehouse's or partner file's name
  std::string number;  // the document's number, or the product or partner code
  std::string what;    // the figure compared ("SKL_KOL", "UK_IZNOS", "1002 VELEPROD" ...)
  Unit unit = Unit::Money;
  std::int64_t expected = 0;  // Money: cents; Quantity: thousandths; Rows: rows
  std::int64_t found = 0;

  std::string text() const;  // "cards: VELEPROD 1001: SKL_KOL expected 26.000, found 27.000"
  bool operator==(const Mismatch&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Mismatch& m);

using Result = std::optional<Mismatch>;

Result checkCards(const Company& company);
Result checkJournal(const Company& company);
Result checkBook(const Company& company);
Result checkBookColumns(const Company& company);
Result checkTradeBook(const Company& company);
Result checkLedger(const Company& company);
Result checkBalances(const Company& company);
Result checkReservations(const Company& company);
Result checkArchive(const Company& company);
Result checkReceivedBook(const Company& company);
Result checkJournalValues(const Company& company);
Result checkTransfers(const Company& company);
Result checkStocktaking(const Company& company);
Result checkFiscal(const Company& company);
Result checkVatForm(const Company& company);
Result checkPostings(const Company& company);
// "journal documents": every STATIST row of a FAK, OTP or IZD document has
// its document (a live header of its number), unless that number was
// stornoed. Not among checks(): a company's opening may bring rows of
// documents it never held (history, as the journal check allows); a company
// made by this system's own routines, as the demo is, has none.
Result checkJournalDocuments(const Company& company);

struct Check {
  const char* name;
  Result (*run)(const Company&);
};
// Every check, in the order above.
const std::vector<Check>& checks();
// The first mismatch of each check that finds one.
std::vector<Mismatch> runAll(const Company& company);

// The fault of today's postings behind a mismatch the checks find in the
// demo company as the build makes it (its documents named); nullptr for any
// other. Tests on a copy of the demo pass over these until it is mended.
const char* knownDemoFault(const Mismatch& m);

}  // namespace zolt::reconcile
