// job.h - what one invoice print knows: the positions, the header, the
// partner, the lines and the running print state, shared by the layouts and
// their head routines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::invoices::print {

using platform::DayNumber;

// One row of a position table ("_GR" rows already moved by the row shift).
struct Positions {
  int adrGr = 0, adrLm = 0, fakGr = 0, fakLm = 0, datGr = 0, datLm = 0, strGr = 0, strLm = 0;
  int otpGr = 0, otpLm = 0, dosGr = 0, dosLm = 0, narGr = 0, narLm = 0;
  bool naslov = false;
  int rb = 0, sifra = 0, kolicina = 0, mjJed = 0, cijena = 0, rabat = 0, iznos = 0, iznos2 = 0, porez = 0;
  int redpPoc = 0, redpMax = 0, ukupnoR = 0;
};

struct PartnerBlock {
  std::string name, contact, street, country, postCode, town, oib, vatNumber;
};

struct PrintLine {
  std::uint32_t recno = 0;
  std::string code, name, unit;
  double qty = 0, price = 0, discount = 0, vat = 0, packaging = 0;
};

// A head item: text (printer codes included) at a place; the letterhead's
// rows carry the keys of their header codes, printed around the text.
struct HeadItem {
  int row = 0, col = 0;
  std::string text;
  std::string codesBefore, codesAfter;
};

struct Job {
  int layout = 1;
  Positions pos;
  int shift = 0;  // M_RTF_POMAK: 9 with a picture letterhead
  bool wMode = false;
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

  // Print state.
  int redp = 0, lMargin = 0, dMargin = 0, page = 1;
  bool firstBreak = true, hasLetterhead = false;
  std::string rule, stup1, stup2;
  std::vector<HeadItem> head;

  // The currency after an amount: the invoice's for foreign invoices, else " kn".
  std::string amountCurrency() const { return foreign ? currency : std::string(" kn"); }
  // "Račun br. " (or "Račun-otpremnica br. ") + number + suffix, code page 852.
  std::string numberTitle(std::string_view invoiceWord = "Račun br. ") const;
};

// Printer control string of a setting (NORMAL, SIROKI ...) as bytes.
std::string control(std::string_view setting);
// A number through an edit picture.
std::string pic(double v, std::string_view picture);
// ROUND(v, 2), half away from zero on the decimal value (a stored 2.675 is 2.68).
using money::round2;

// Head routines (head items are queued; flushHead writes them in row order).
void FAK_ZAG(Job& j);
void FAK_ISPPN(Job& j);
void FAK_ISPN2(Job& j);
void FAK_AUTOT(Job& j);
void FAK_ISPN3(Job& j);
void FAK_PODN(Job& j);
void queue(Job& j, int row, int col, std::string text);
void flushHead(Job& j);
// The partner block and the "Obrazac: R" line of the head.
void queuePartnerBlock(Job& j, bool formLine);

}  // namespace zolt::invoices::print
