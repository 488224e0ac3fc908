// card_reports.h - the partner's turnover card and open items (prints), and
// the reconciliation of every partner's turnovers with the VAT books.
//
// The card reports collect the shown partner's invoices (turnover.h) into
// the station's work table ADR_ANL, index it by date in the station's folder
// and print them in date order; each station prints from its own table.
#pragma once
#include <string>

#include "zolt/partners/turnover.h"

namespace zolt::partners {

// Turnover card and open items of the partner on the card (M_SIFRA1) for
// the dates M_DAT_OD - M_DAT_DO (an empty date is open at that end),
// through PRIPREMA ... POZOR2. Nothing is printed when a book or the work
// table cannot be had.
void ADR_ANLT();
void ADR_ANLT2();
// Their page headings (page number STR).
void ZAG_ADR_ANL();
void ZAG_ADR_A2();

// What a card report prints, without asking anything: the rows and the
// partner's account (open items' "Žiro rn."). For the print routines and tests.
struct CardReport {
  bool openItems = false;
  std::string account;
  std::vector<ItemRow> rows;
};
void printCardReport(const CardReport& r);

// The reconciliation: every partner of the active file gets KUPAC and
// DOBAV from the books' rows of the business year, each changed card under
// its record lock. False (nothing written) when a table cannot be opened.
bool ADR_USKLAD();

}  // namespace zolt::partners
