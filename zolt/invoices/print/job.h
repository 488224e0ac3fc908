// job.h - what one invoice print knows: the header, the partner, the lines
// and the print frame (positions, rows, pages), shared by the layouts and
// their head routines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/kit/print_frame.h"

namespace zolt::invoices::print {

using platform::DayNumber;
using documents::control;
using documents::PrintFrame;

// The invoices' row of the document kinds.
const documents::DocumentKind& invoiceKind();

struct PartnerBlock {
  std::string name, contact, street, country, postCode, town, oib, vatNumber;
};

struct PrintLine {
  std::uint32_t recno = 0;
  std::string code, name, unit;
  double qty = 0, price = 0, discount = 0, vat = 0, packaging = 0;
};

struct Job {
  Job() : frame(invoiceKind()) {}

  int layout = 1;
  // Positions, letterhead, head queue, rows and pages of the print.
  PrintFrame frame;
  std::string firma;

  // The invoice.
  std::string number;  // trimmed
  std::string fisk;    // FISK_DOD
  std::string partnerCode, kind, vrsta2, r1r2, payment, operatorName, deliveryNote, order, delivery, text;
  std::string footer[6];
  DayNumber date = 0, deliveryDate = 0;
  int paymentDays = 0, cashDays = 0;
  double cashPercent = 0, docDiscount = 0, rate = 1;
  std::string currency;  // M_VALUTA: three characters, " kn" by default
  bool foreign = false;  // VRSTA2 "I" or "E": amounts in the invoice currency, no VAT
  bool otpRac = false;
  bool retailColumns = false;  // the retail price columns of the company rule
  PartnerBlock partner;
  std::vector<PrintLine> lines;
  bool indi = false;  // some line has a discount

  // The currency after an amount: the invoice's for foreign invoices, else " kn".
  std::string amountCurrency() const { return foreign ? currency : std::string(" kn"); }
  // "Račun br. " (or "Račun-otpremnica br. ") + number + suffix, code page 852.
  std::string numberTitle(std::string_view invoiceWord = "Račun br. ") const;
};

// A number through an edit picture.
std::string pic(double v, std::string_view picture);
// ROUND(v, 2), half away from zero on the decimal value (a stored 2.675 is 2.68).
using money::round2;

// Head routines (head items are queued in the frame, written in row order;
// the letterhead FAK_ZAG is the frame's).
void FAK_ISPPN(Job& j);
void FAK_ISPN2(Job& j);
void FAK_AUTOT(Job& j);
void FAK_ISPN3(Job& j);
void FAK_PODN(Job& j);
// The partner block and the "Obrazac: R" line of the head.
void queuePartnerBlock(Job& j, bool formLine);

}  // namespace zolt::invoices::print
