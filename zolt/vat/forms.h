// forms.h - the VAT menu and the VAT forms: the return "Obrazac PDV" (from
// both books, stored as a row of PDVEU and printed), the statement of EU
// supplies "OBRAZAC ZP" (issued invoices per partner) and of EU
// acquisitions "OBRAZAC PDV-S" (received invoices per partner), and the
// entry of a tax payment into the tax book.
//
// The sums come from vat_return.h; this file opens the tables, asks for the
// period, stores and prints. Prints go through the report routing
// (PRIPREMA ... POZOR3). In print mode "W" a rule under a text line is a
// line of "-" on the next row; in the other modes a line of "_" printed over
// the same row.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/vat_rows/vat_return.h"

namespace zolt::vat {

// What the forms print about the company (settings variables and SETUP).
struct FormCompany {
  std::string name, town, street, activity, taxNumber;  // FIRMA, MMJESTO, MULICA, MSIFD, MBRP
  std::string taxOffice, compiledBy, representative, contact;  // POR_UPR, OBR_SAST, POR_ZAST, KONTAKT
  bool wMode = false;  // print mode "W" (POZ_BR)
};
FormCompany formCompany();

// The printed forms into the print file PRIPREMA opened (no output menu).
void writeReturn(const VatReturn& r, const FormCompany& c);
// The statements over the partners' sums (rows with a sum not 0); `to`
// names the month in the header.
void writeZp(const std::vector<EuPartner>& partners, DayNumber to, const FormCompany& c);
void writePdvs(const std::vector<EuPartner>& partners, DayNumber to, const FormCompany& c);
// A statement's page header from line 0: ZP's or PDV-S's.
void writeStatementHeader(bool zp, DayNumber to, const FormCompany& c);

// The PDVEU row of a return, generated on `day`.
std::vector<std::pair<std::string, platform::Value>> returnRow(const VatReturn& r, DayNumber day);
// Appends it to the open PDVEU (ADD_REC) and unlocks; false when refused.
bool appendReturn(platform::tables::WorkArea& pdveu, const VatReturn& r, DayNumber day);

// Routines.
void POR_GLEU();   // the VAT menu
void POR_PDEU();   // the forms menu
void PDV_GENEU();  // computes, stores and prints the return
void ISP_PDVEU();  // prints the return PDV_GENEU computed last
void ZP_ISP();
void ZP_ZAG();
void PDVS_ISP();
void PDVS_ZAG();
void POR_UNO();    // a tax payment into the tax book
void registerFormRoutines();

}  // namespace zolt::vat
