// invoice.h - what invoice entry holds for one invoice while it is typed,
// posted and printed: the header, the footer and the totals. Entry (header
// and footer forms) fills it, posting writes it into the books, the print
// layouts read the stored header.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "zolt/core/platform/values/dates.h"
#include "zolt/kit/footer.h"
#include "zolt/lines/money.h"

namespace zolt::invoices {

using partners::lines::Cents;
using platform::DayNumber;

// Totals of the footer, in cents (the document kit's).
using Totals = documents::Totals;

// The source of an invoice made by a take-over of other documents.
struct TakeOverSource {
  char kind = 'O';  // DOKVR: 'O' delivery note, 'I' issue slip, 'P' pro-forma
  int number = 0;   // BRDOK
};

struct Invoice {
  int number = 0;           // M_BR_FAK
  bool existing = false;    // M_STARA: a reopened invoice
  std::string lineAlias;    // D_BAZA: the line table, open exclusively
  std::string partnerFile;  // ADR_AKT: "adr_<n>"
  std::string partnerCode;  // the partner's SIFRA1

  // Header (M_...).
  std::string vrsta;        // kind text, 3
  std::string vr3 = "00";   // book kind
  std::string vr2;          // second kind code
  DayNumber datFak = 0;
  std::string vriFak;       // "hh:mm"
  std::string operater, nacPlac, brOtp, narud, dostav;
  DayNumber datOtp = 0;
  int netto = 0;            // payment days
  int sktoDn = 0;           // cash-discount days
  double sktoPp = 0;        // cash discount %
  double ukRab = 0;         // document discount %
  std::string r1r2;
  std::string valuta = " kn";
  double tecaj = 1;
  double trosarina = 0;
  std::string vrskl = "V";  // kind of the warehouse the invoice is written on
  std::string mbrprod;      // retail outlet of a retail warehouse
  std::string tekst;        // additional text
  std::array<std::string, 6> podn;  // footer lines
  Totals totals;
  // A take-over's invoice: its source (delivery notes and issue slips post
  // by FAK_POH3, pro-formas by FAK_POH); nullopt for an invoice typed.
  std::optional<TakeOverSource> takenFrom;
  bool postingRan = false;  // the line routine reached the posting

  // The book kind's number (VAL of VR3).
  int bookKind() const;
};

// "FA_" and the number without blanks: the invoice's line table.
std::string lineTableName(int number);
// The number as trimmed text (BR_DOK of the ledger, BR_IFA of the book).
std::string numberText(int number);

}  // namespace zolt::invoices
