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

// The payment-kind text of the footers ("gotovina" ...).
std::string kindText(char kind);

// The three header lines of a layout family (MAL_ZAG for 1, 3, 7, 8;
// MAL_ZAG2 / MAL_ZAG22 for the receipt printer).
std::vector<std::string> MAL_ZAG(const PrintInput& in);
std::vector<std::string> MAL_ZAG2(const PrintInput& in);

}  // namespace zolt::retail
