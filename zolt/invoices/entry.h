// entry.h - invoice entry: the invoice menu, the number, the partner, the
// header form with its checks, the line routine with the footer, posting,
// print and the stored print text.
#pragma once
#include <string>
#include <string_view>

#include "zolt/invoices/invoice.h"
#include "zolt/vat_rows/books.h"

namespace zolt::invoices {

// The invoice being entered (the header variables of the entry routines).
Invoice& current();

void FAK_GL();
void FAK_UNOS();
void FAK_UNAD();
void FAK_UNVR();
// Header defaults of a new invoice from the chosen partner (origin "1"
// Croatia, "2" EU, "3" third country; selection field; terms).
struct PartnerTerms {
  std::string origin;      // VR_DRZ
  std::string selection;   // SELC
  double documentDiscount = 0, cashDiscount = 0;
  int cashDiscountDays = 0, paymentDays = 0;
};
void FAK_INIT(Invoice& inv, const PartnerTerms& terms);
// Header values of a reopened invoice from the FAKTURE record it stands on.
void FAK_REV(Invoice& inv);

// The book kind is one of KIR's (0 or 7-16); false (tone, help box) otherwise.
bool FAK_VR3(std::string_view vr3, bool showHelp = true);
// The name of a book kind ("" for no kind) and the kinds' help box.
using vat::bookKindText;
using vat::F3_VR_IRA;
// The operator is a seller of PRODAV; an empty or unknown one opens the
// list, and a seller chosen there is accepted (written into `operater`).
bool F2_VEL_PRP(std::string& operater);
// The seller list; the chosen seller's IME, "" after Esc.
std::string F2_FAK_OPER();
// The second kind code begins with R, A, E, V, I, O or T.
bool FAK_VR2(std::string_view vr2);
void F1_VR_IRA();
// Keeps one row per product code in the open scratch table "stasi" (whole
// codes compared). False when the table is not open or cannot be packed.
bool CLEAR_STASI();

void FAK_UNPR();

// Registers the invoice routines by name.
void registerInvoiceRoutines();

}  // namespace zolt::invoices
