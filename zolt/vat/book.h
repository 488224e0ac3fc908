// book.h - the routines of a VAT book over its description (books.h): open
// in book order, renumbering, carry-over, the ranges, the printed book in
// two parts and the record editor; the menu of the book of issued invoices
// (KIR, "Obrazac I-RA").
//
// A book is always read in date order and, within a day, in number order
// with the numbers compared right-aligned ("9" before "10"): the book's
// temporary index (KIR: "kIr_POM" on DTOS(DATUM) + PADL(TRIM(BR_IFA), 20,
// "0") in the station's folder DBF2VAR, so two stations printing at once
// each have their own). Rows marked deleted, and rows of a hidden kind, are
// never printed, counted nor numbered.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/vat_rows/books.h"

namespace zolt::vat {

// The ranges of the form "fak_kir1".
struct BookRange {
  std::string numberFrom = "    1", numberTo = "99999";
  // The kind asked for (KUR_UV2): "V", "U", "R", "P", "T" and "E" keep the
  // rows of that kind; blank, "A", "C" and "D" every row.
  std::string kind;
  DayNumber dateFrom = 0, dateTo = 0;
  bool onlyPaid = false;
};

// Opens the book (alias its table's) shared or exclusively with its
// temporary order as the controlling order (the table's indexes follow when
// `allIndexes`); false after a message.
bool openBook(bool exclusive, bool allIndexes = false, const Book& b = issuedBook());
// RBR 1, 2, 3 ... in book order over the rows of business year `year` dated
// from the book's first numbered day on, each under a record lock.
void renumberBook(platform::tables::WorkArea& area, const std::string& year, const Book& b = issuedBook());
// The carry-over of business year `year`: the rows dated before `before`.
// With `keep`, only the rows it accepts.
BookSums carryOver(platform::tables::WorkArea& area, const std::string& year, DayNumber before,
                   const Book& b = issuedBook(),
                   const std::function<bool(platform::tables::WorkArea&)>& keep = {});
// The rows of the ranges of "Pregled/ispis" and "Ažuriranje" (the editor
// shows the rows marked deleted too, so the mark can be taken back).
bool inRange(platform::tables::WorkArea& area, const BookRange& r, bool skipDeleted = true,
             const Book& b = issuedBook());
// The rows whose VAT falls due in the period ("Analitika"): by invoice date,
// or by payment date for cash-basis rows (all rows when `cashBasis`).
bool inAnalytic(platform::tables::WorkArea& area, DayNumber from, DayNumber to, bool cashBasis,
                const Book& b = issuedBook());

// The printed book of the rows `keep` accepts, in book order, into the
// print file PRIPREMA opened (no output menu): the two parts of every page
// of the book's form. The issued-invoice form has the non-taxable amounts
// by kind in part 1 and the printed rate columns in part 2; the
// received-invoice form the rows and the 5 % and 13 % bases in part 1, the
// rest of the rates with their deductible and non-deductible input VAT in
// part 2, and a month's sums and the cumulative sums after a month's rows.
struct BookPrint {
  DayNumber dateFrom = 0, dateTo = 0;
  BookSums carry;
  bool analytic = false;
  std::string kind;  // the kind asked for (the title of the book's kind titles)
};
void writeBook(platform::tables::WorkArea& area, const std::function<bool(platform::tables::WorkArea&)>& keep,
               const BookPrint& p, const Book& b = issuedBook());

// "Pregled/ispis" and "Analitika" in one pass over the book in its order,
// with the same rows and figures as renumberBook, carryOver and writeBook
// one after the other: each row of business year `year` renumbered under
// its record lock, the carry-over (when `carryOver`) of the rows of the year
// dated before the print's first day that `carryKeep` accepts (all when
// empty) put into the print's carry-over, and the rows `keep` accepts
// printed. `beforeWriting` runs between the reading and the writing (the
// print file opened there); false from it prints nothing and is returned.
struct BookPass {
  std::string year;
  bool carryOver = false;
  std::function<bool(platform::tables::WorkArea&)> carryKeep;
  std::function<bool(platform::tables::WorkArea&)> keep;
};
bool printBookRows(platform::tables::WorkArea& area, const BookPass& pass, BookPrint p, const Book& b = issuedBook(),
                   const std::function<bool()>& beforeWriting = {});

// The book's menu ("Pregled/ispis", "Ažuriranje", "Analitika"): FAK_KIEU
// of KIR, KAL_KUEU of KUR.
void FAK_KIEU();
void KAL_KUEU();
// The record editor over the book's open area as its caller ordered and
// filtered it; KIR_AZEU is that of KIR.
void editBook(const Book& b);
void KIR_AZEU();
void KUR_AZEU();
// Hooks of the entry form, empty in this build.
void KIR_PORBEU();
void KIR_PORPEU();
void F1_VR_IRA();
// Registers FAK_KIEU and KAL_KUEU.
void registerBookRoutines();

}  // namespace zolt::vat
