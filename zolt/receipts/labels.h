// labels.h - the labels of a goods receipt: shelf labels (a label per line,
// the price drawn large) and sticker labels (the label settings SET_NALJ,
// their texts installation expressions evaluated per line).
#pragma once
#include <string>
#include <vector>

#include "zolt/receipts/print_receipt.h"
#include "zolt/warehouse/price_glyphs.h"

namespace zolt::receipts {

// The control sequences of a receipt's shelf labels in print mode "W" (the
// stock list's labels share them, price_glyphs.h).
using warehouse::LabelCodes;
inline LabelCodes labelCodes(int f1, int f2, int f3) { return warehouse::labelCodes("KLK_ISPS2", f1, f2, f3); }

// Shelf labels of a receipt's lines into the print output, after its layout
// (r.row): the price is PR_CIJ, for a domestic receipt plus the deposit.
void shelfLabels(PrintedReceipt& r, const ReceiptPrintOptions& o);

// ---------------------------------------------------------------- sticker labels

struct StickerSettings {
  bool print = false;  // ISP_NALJ "D"
  std::vector<std::string> contents;  // SADRZAJ1 … SADRZAJ6
  int textLength = 0, font = 0, columns = 1, rows = 1;  // DUZ_TEKST, VEL_FONT, STUPACA, REDOVA
  std::vector<int> rowGaps;     // RAZ_RED0, RAZ_RED1 …
  std::vector<int> columnGaps;  // RAZ_STUP0, RAZ_STUP1 …
};
// SET_NALJ (DBFVAR); nullopt-like `print` false when it cannot be read.
StickerSettings readStickerSettings();

using StickerLabel = std::vector<std::string>;  // RED1 … RED6

struct StickerResult {
  bool ok = true;
  std::string message;  // UTF-8: the setting that did not compile or failed
  std::vector<StickerLabel> labels;
};

// A label per unit of each line of receipt `number` (the line current while
// SADRZAJ1 … 6 are evaluated), completed by empty ones to a full row of
// STUPACA. A content that does not compile or fails gives no labels.
StickerResult stickerLabels(ReceiptKind kind, long number, bool posted, const StickerSettings& s);

// The label pages into the print output (after ESC "z" VEL_FONT).
void writeStickerLabels(const std::vector<StickerLabel>& labels, const StickerSettings& s);

}  // namespace zolt::receipts
