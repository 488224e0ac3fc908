// print_receipt.h - one goods receipt as its prints read it: the header,
// the recomputed lines and the per-rate sums the layouts add up.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/receipts/print.h"

namespace zolt::receipts {

struct PrintedHeader {
  std::string supplierCode, supplierName, invoice, deliveryNote, transport, delivery, customsDocument;
  platform::DayNumber invoiceDate = 0, deliveryDate = 0, transportDate = 0, date = 0;
  double rate = 0;  // TECAJ
};

struct PrintedLine {
  long number = 0;  // BR_STVK
  std::string code, name, unit, unit2;
  double unitRatio = 0;  // DIO_MJ_JED
  LineValues v;          // recomputed for a print layout
};

// The VAT recapitulation: per rate (0, 5, 13, 22, 23, 25 %) purchase value,
// margin, purchase value + margin, VAT and retail value, in cents. A line
// at another rate reaches no row.
struct RateSums {
  struct Row {
    double rate = 0;
    money::Cents purchase = 0, margin = 0, selling = 0, vat = 0, retail = 0;
    bool empty() const { return purchase == 0 && margin == 0 && selling == 0 && vat == 0 && retail == 0; }
  };
  std::array<Row, 6> rows{Row{0}, Row{5}, Row{13}, Row{22}, Row{23}, Row{25}};
  void add(const LineValues& v);
  Row total() const;
};

struct PrintedReceipt {
  ReceiptKind kind = ReceiptKind::Domestic;
  long number = 0;
  bool posted = false;      // read from the posted twins
  char warehouseKind = 'M';  // M_VR_SKL
  bool razKlk = false;
  std::string pos;          // BR_PROD of the header
  PrintedHeader header;
  std::vector<PrintedLine> lines;
  RateSums sums;
  int row = 0, page = 1;  // where the layout ended
};

enum class ReadResult { Read, Missing, TableUnavailable };
// Reads receipt r.number of r.kind (r.posted, r.warehouseKind, r.razKlk set
// by the caller): Missing without a live header row; TableUnavailable (the
// table's name in `table`) when its header or line table cannot be opened.
ReadResult readReceipt(PrintedReceipt& r, std::string* table = nullptr);

}  // namespace zolt::receipts
