// entry.h - KAL_ULAZ: entry or correction of one goods receipt (its
// register row, header and costs), then its lines on the calculation sheet.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::documents {
struct DocumentKind;
}

namespace zolt::receipts {

// The tables and counter of a receipt kind, as its document kind's row names them.
struct KindTables {
  ReceiptKind kind;
  const documents::DocumentKind* row;                    // the kit's row of the kind
  std::string header, postedHeader, lines, postedLines;  // "KAZG_02" ...
  std::string counterField;                              // KLK_RBR.RBR_KALK2
  std::string title;                                     // "Domaća kalkulacija"
};
const KindTables& tablesOf(ReceiptKind kind);

// The live register row of a receipt (KLK_IMNK open under `alias`): its
// record number, 0 when none.
std::uint32_t findRegisterRow(platform::tables::WorkArea& reg, const KindTables& t, long number);

// Row 24's refusal of supplier `code` (as stored) that the active partner
// file does not have, naming the file and where to change it (UTF-8, one
// row): a receipt is booked to a partner's balance in the active file.
std::string supplierNotInPartnerFile(std::string_view code);

void KAL_ULAZ();
// KLK_UN_SKL: the warehouse field; an empty one gives the warehouse list.
bool KLK_UN_SKL();

}  // namespace zolt::receipts
