// note_print.h - the printed stock documents (delivery notes, write-offs,
// issue slips, returns, orders, offers and pro-forma invoices) on the kit's
// print frame: letterhead, partner block, title block, lines with page
// breaks, the totals with the VAT per rate, the amount in words, the
// cash-discount block, the footer lines and the free text. Every layout is
// its kind's position table plus its row of print_layouts.h, printed by one
// writer.
#pragma once
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// What is asked before a print: prices (layout 1 of notes, slips, returns,
// orders) and, for orders, the second product code.
struct PrintChoice {
  bool prices = true;
  bool secondCode = false;
};

// Writes document `number` of `kind` (its header and its line table, both
// opened here when not open) in `layout` into the print file already
// opened. False (after a message) when the header, lines, layout or
// position table cannot be had.
bool writeDocument(const DocumentKind& kind, long number, int layout, PrintChoice choice = {});
bool writeDeliveryNote(long number, int layout, bool withPrices);
bool writeNote(const DocumentKind& kind, long number, int layout, bool withPrices);

// The layout a kind prints in: 2 when its setting (VR_OTP for notes and
// write-offs, VR_PRE for offers) is "2", else 1.
int printLayout(const DocumentKind& kind);

// The kind's print of a saved document (OTP_ISP, OTP_ISP2, IZD_ISP, POV_ISP,
// OKL_ISP, OKL_ISP2, NAR_ISP, PRE_ISP, PRE_ISP2): the layout's questions,
// the print file (PRIPREMA), the output menu (POZOR3) and the printed text
// kept in the header's IZGLED for reprints.
void printDocument(const DocumentKind& kind, long number, int layout);
void printDeliveryNote(long number, int layout);
void printNote(const DocumentKind& kind, long number, int layout);

// A saved document printed without questions or output menu, in its kind's
// layout with the default answers, its text kept in IZGLED as after a
// print at the desk: for documents entered by programs, so that a reprint
// finds them; the print file is removed afterwards. False when the print file or the document cannot be had.
bool printForReprint(const DocumentKind& kind, long number);

}  // namespace zolt::documents
