// transfer_menu.h - the transfer routines behind "Međusklad.prijenos": the
// menu, entry and line editor, take-over, the transfer note, the transfer
// calculation, the list of transfers and the recapitulation of their lines.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/warehouse_documents/transfer.h"

namespace zolt::warehouse {

// Registers SKL_MSP and the transfer routines by name (SKL_GL calls SKL_MSP).
void registerTransferRoutines();

void SKL_MSP();
// Entry of the open transfer. A transfer begun from another warehouse is
// refused unless the company may continue it from any (its second-build form
// lets one more name do so).
void SKL_MPAV();
// The line editor on the open MED_POM, in the active warehouse (number in M_BRMED).
void SKL_MAV1();
void SKL_MPPR();
TransferOutcome SKL_MPR1(const std::string& source, const std::string& target);
void SKL_MPS1();  // transfer note of MED_POM and the last header
void KLK_ISP();   // transfer calculation of the same
void SKL_MPLS();  // list of transfers
void SKL_MPIS();  // recapitulation of transfer lines (asks the ranges)

// The entry's totals (POSTCIJ2): purchase = Σ ROUND(price × quantity, 2),
// value = Σ IZNOS, margin with VAT their difference.
struct TransferTotals {
  double purchase = 0, value = 0, marginWithVat = 0;
};
TransferTotals POSTCIJ2(platform::tables::WorkArea& lines);
// F2_MED_UKU's spreading: one margin ROUND((wholesale / purchase − 1) × 100, 2)
// written into every line, whose retail price and value follow. Returns it.
// When a line's margin, retail price or value would not fit its field,
// nothing changes and `refused` (when given) gets the message (CP852).
double spreadMargin(platform::tables::WorkArea& lines, double wholesaleValue, std::string* refused = nullptr);

// The amounts of a line as the transfer note prints them, each rounded to
// the cent: wholesale price ROUND(K_CIJ / (1 + VAT / 100), 2) and its value,
// value with packaging ROUND(q × K_CIJ, 2) + ROUND(q × packaging, 2).
struct NoteAmounts {
  double wholesale = 0, wholesaleValue = 0, value = 0;
};
NoteAmounts noteAmounts(const TransferLine& l);

// The amounts of a line as the transfer calculation and the recapitulation
// print them: p = ROUND(price × q, 2), VAT v = IZNOS − ROUND(IZNOS / (1 +
// VAT / 100), 2), margin m = IZNOS − v − p, margin % = m / p × 100, selling
// price ROUND(IZNOS / q, 2) + packaging, packaging value ROUND(q × packaging, 2).
struct CalculationAmounts {
  double purchase = 0, margin = 0, marginPercent = 0, vat = 0, packagingValue = 0, sellingPrice = 0,
         valueWithPackaging = 0;
};
CalculationAmounts calculationAmounts(const TransferLine& l);

// Range of the recapitulation (SKL_MPSA); empty texts mean no condition.
struct RecapRange {
  long fromNumber = 0, toNumber = 99999999;
  platform::DayNumber fromDate = 0, toDate = 0;
  std::string fromCode, toCode, source, target;  // CP852, trimmed
};
// Writes the recapitulation of the MSKLAD rows in range into the open print file.
void SKL_MPSA(const RecapRange& range);

}  // namespace zolt::warehouse
