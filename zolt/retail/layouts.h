// layouts.h - the eight receipt layouts as text, apart from where the text
// goes (report file or receipt printer file), so they can be compared
// byte for byte.
//
// Layouts 1, 3, 7, 8 are report pages (78 or 69 columns) with the report
// printer's control strings; 2, 4, 5, 6 are 40-column receipts with the
// till's own strings, the texts re-coded for the receipt printer.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/retail/common.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/till.h"

namespace zolt::retail {

// The business customer's block (from the partner table).
struct Customer {
  std::string name, contact, street, country, postcode, place, oib;
};

// Control strings already evaluated (bytes to send).
struct Controls {
  std::string normal, condensed, wide, normal2, cut;
};

struct PrintInput {
  const TillSettings& settings;
  const Receipt& receipt;
  std::vector<ReceiptLine> lines;
  std::optional<Customer> customer;  // a business-customer receipt
  Controls controls;
  std::string rule = "-";            // CRTA (report) or M_CRTA (receipt)
  bool headerForNext = false;        // layouts 5, 6: the header of the next receipt is printed at the end
};

// The print lines of a layout (1..8); an unknown layout gives none.
std::vector<std::string> receiptLayout(int layout, const PrintInput& in);

// The eight layouts: 1, 3, 7, 8 report pages, 2, 4, 5, 6 receipt-printer files.
std::vector<std::string> MAL_ISP(const PrintInput& in);
std::vector<std::string> MAL_ISP2(const PrintInput& in);
std::vector<std::string> MAL_ISP3(const PrintInput& in);
std::vector<std::string> MAL_ISP4(const PrintInput& in);
std::vector<std::string> MAL_ISP5(const PrintInput& in);
std::vector<std::string> MAL_ISP6(const PrintInput& in);
std::vector<std::string> MAL_ISP7(const PrintInput& in);
std::vector<std::string> MAL_ISP8(const PrintInput& in);

// Page heads: the customer block or the plain title between rules, with the
// column heading rows. Report: MAL_ISPPN (1, 3), MAL7_ISPPN (7, 8, margin 1);
// receipt printer: MAL_ISPNN (2, 4, 5), MAL_ISPXX (6).
void MAL_ISPPN(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading);
void MAL7_ISPPN(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading);
void MAL_ISPNN(Page& p, const PrintInput& in, const std::string& rule, const std::vector<std::string>& headings);
void MAL_ISPXX(Page& p, const PrintInput& in, const std::string& rule, const std::vector<std::string>& headings);

// Footers: the VAT breakdown of in.lines, the payment kind, the fiscal codes
// and the footer lines. MAL_PODN for the report layouts and the archive's
// report form; MAL_POD2 (2, 4, the archive's receipt form and the
// cancellation) and MAL_POD22 (5, 6), which end with the feed rows.
void MAL_PODN(Page& p, const PrintInput& in, const std::string& rule, int margin);
void MAL_POD2(Page& p, const PrintInput& in, const std::string& rule);
void MAL_POD22(Page& p, const PrintInput& in, const std::string& rule);

// A text re-coded for the receipt printer (CZS); a Windows code page is left
// to CONV_MAL, which converts the whole file afterwards.
std::string recode(const TillSettings& s, std::string_view text);

// The payment-kind text of the footers ("gotovina" ...).
std::string kindText(char kind);

// The three header lines of a layout family (MAL_ZAG for 1, 3, 7, 8;
// MAL_ZAG2 / MAL_ZAG22 for the receipt printer).
std::vector<std::string> MAL_ZAG(const PrintInput& in);
std::vector<std::string> MAL_ZAG2(const PrintInput& in);

}  // namespace zolt::retail
