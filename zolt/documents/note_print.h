// note_print.h - the printed delivery note and write-off (layouts 1 and 2,
// one pair of position tables) on the kit's print frame: letterhead,
// partner block, title block, lines with page breaks, the totals with the
// VAT per rate and the amount in words, the footer lines and the free text.
// A write-off has no partner, delivery or order, its title by its kind, its
// title, date and first line 6 rows higher, and always prices.
#pragma once
#include "zolt/partners/documents/kind.h"

namespace zolt::documents {

// Writes note `number` (its OTPREM header and its line table, both opened
// here when not open) in `layout` into the print file already opened;
// without prices no price, amount or totals. False (after a message) when
// the header, lines or position table cannot be had.
bool writeDeliveryNote(long number, int layout, bool withPrices);
bool writeNote(const DocumentKind& kind, long number, int layout, bool withPrices);

// OTP_ISP and OTP_ISP2 of note `number`: the price question (layout 1),
// the print file, the output menu and the printed text kept in IZGLED.
void printDeliveryNote(long number, int layout);
// OKL_ISP and OKL_ISP2: the same for write-off `number`, without the question.
void printNote(const DocumentKind& kind, long number, int layout);

}  // namespace zolt::documents
