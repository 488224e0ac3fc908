// archive_prints.h - the reprint of a settled receipt from the archive
// (MALOPROD lines, MALO_P header) and the cancellation print of a till
// receipt, as lines of text.
//
// MAL_ST3 is the report form (layouts 1, 3, 7, 8; 69 columns), MAL_ST4 the
// receipt-printer form (layouts 2, 4, 5, 6; 40 columns). A business
// customer's receipt shows net prices as well: the net unit price leaves
// out the packaging fee before dividing by the VAT rate. The fiscal number,
// date, time and codes are the archived ones (PrintInput::receipt as read
// from MALO_P). MAL_ISPS prints "S T O R N O" for the current till receipt.
#pragma once
#include <string>
#include <vector>

#include "zolt/retail/layouts.h"

namespace zolt::retail {

// "- R1 obrazac (plaćen čekom) -" ...: the cheque part first, then the card.
std::string formText(const Receipt& r, bool paymentBasis);

// The footers are MAL_PODN (report form) and MAL_POD2 (receipt form and
// the cancellation), over the archived lines.
std::vector<std::string> MAL_ST3(const PrintInput& in);
std::vector<std::string> MAL_ST4(const PrintInput& in);
// `now`: the time printed on the cancellation ("hh:mm:ss").
std::vector<std::string> MAL_ISPS(const PrintInput& in, const std::string& now);

// Page heads of the archive forms: the customer block with the R1/R2 form
// text, or the plain title; "Blagajna:"; the headings between rules.
void MAL_ISPN3(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading);
void MAL_ISPN4(Page& p, const PrintInput& in, const std::string& rule);
// The cancellation's header ("S T O R N O") and page head.
void MAL_ZAGS(Page& p, const PrintInput& in);
void MAL_ISPNS(Page& p, const PrintInput& in, const std::string& rule, const std::string& now,
               const std::string& salesperson);

// The archived receipt `number`: its MALO_P header and MALOPROD lines (both
// open under those aliases); false when the header is not there.
bool readArchivedReceipt(const std::string& number, Receipt& receipt, std::vector<ReceiptLine>& lines);

}  // namespace zolt::retail
