// book.h - the book of issued invoices (KIR): its menu, the printed book in
// two parts ("Obrazac I-RA"), its analytic print and the record editor.
//
// The book is always read in date order and, within a day, in invoice-number
// order with the numbers compared right-aligned ("9" before "10"): the
// temporary index "kIr_POM" on DTOS(DATUM) + PADL(TRIM(BR_IFA), 20, "0") is
// built in the station's folder (DBF2VAR), so two stations printing at once
// each have their own. Rows marked deleted are never printed, counted nor
// numbered.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::vat {

using platform::DayNumber;

// Sums of the printed columns: the total, the ten non-taxable kinds 7 ... 16
// and the taxable bases and VAT at 5, 13 and 25 %.
struct BookSums {
  double total = 0;
  std::array<double, 10> exempt{};
  std::array<double, 6> taxable{};  // 5 % base, VAT; 13 % base, VAT; 25 % base, VAT
  void add(const BookSums& o);
};

// The ranges of the form "fak_kir1".
struct BookRange {
  std::string numberFrom = "    1", numberTo = "99999";
  DayNumber dateFrom = 0, dateTo = 0;
  bool onlyPaid = false;
};

// The book kind's number ("00" -> 0, "7" -> 7); -1 when blank or not a number.
int kindNumber(std::string_view kind);
// The text beside the kind (36 characters, code page 852); "" for other kinds.
std::string kindText(int kind);
// A row is paid when its paid amount, to the cent, reaches its total.
bool paidInFull(double paid, double total);
// The invoice number as the book orders it: trimmed, right-aligned to 20 with "0".
std::string orderNumber(std::string_view number);

// Opens KIR (alias "KIR") shared or exclusively with the temporary date and
// number order as the controlling order ("kir" and "kir2" follow when
// `allIndexes`); false after a message.
bool openBook(bool exclusive, bool allIndexes = false);
// RBR 1, 2, 3 ... in book order over the rows of business year `year` dated
// from 1 July 2013 on, each under a record lock.
void renumberBook(platform::tables::WorkArea& kir, const std::string& year);
// The carry-over of business year `year`: the rows dated before `before`.
BookSums carryOver(platform::tables::WorkArea& kir, const std::string& year, DayNumber before);
// The rows of the ranges of "Pregled/ispis" and "Ažuriranje" (the editor
// shows the rows marked deleted too, so the mark can be taken back).
bool inRange(platform::tables::WorkArea& kir, const BookRange& r, bool skipDeleted = true);
// The rows whose VAT falls due in the period ("Analitika"): by invoice date,
// or by payment date for cash-basis rows (all rows when `cashBasis`).
bool inAnalytic(platform::tables::WorkArea& kir, DayNumber from, DayNumber to, bool cashBasis);

// The printed book of the rows `keep` accepts, in book order, into the
// print file PRIPREMA opened (no output menu).
struct BookPrint {
  DayNumber dateFrom = 0, dateTo = 0;
  BookSums carry;
  bool analytic = false;
};
void writeBook(platform::tables::WorkArea& kir, const std::function<bool(platform::tables::WorkArea&)>& keep,
               const BookPrint& p);

// The book's menu ("Pregled/ispis", "Ažuriranje", "Analitika").
void FAK_KIEU();
// The record editor over the open KIR area as its caller ordered and filtered it.
void KIR_AZEU();
// Hooks of the entry form, empty in this build.
void KIR_PORBEU();
void KIR_PORPEU();
void F1_VR_IRA();
// Registers FAK_KIEU.
void registerBookRoutines();

}  // namespace zolt::vat
