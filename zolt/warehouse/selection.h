// selection.h - "Selektiranje" of the warehouse: the selection marks SELECT2
// (and SELECT1) of the active warehouse's cards set and cleared by a
// condition on a card field, on the partners' selection engine with the
// warehouse's own field table; the terminal export of the selected cards.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/partners/selection.h"

namespace zolt::warehouse {

// The card fields offered, in the order of the field menu.
const std::vector<partners::SelectionField>& cardSelectionFields();

void SKL_SEL();
// The field menu over the card fields (M_PLJ, M_PCT, M_VRIJED); nullptr after Esc.
const partners::SelectionField* IZBPLJ2();
// Add to and restrict the selection (SELECT2), and the same for SELECT1.
bool SKL_SELD(const partners::SelectionField& field, partners::SelOp op);
bool SKL_SELO(const partners::SelectionField& field, partners::SelOp op);
bool S_UPOS_D(const partners::SelectionField& field, partners::SelOp op);
bool S_UPOS_O(const partners::SelectionField& field, partners::SelOp op);

// The hand-held terminal's file of the selected cards of the table open in
// `cards`: "code;name;price" CR LF per card, code page 852, written beside
// and renamed over "INV_UP.TXT" in `folder` (created when missing). A ";"
// or a line break inside a code or a name becomes a blank. False when the
// file cannot be written.
bool writeTerminalExport(platform::tables::WorkArea& cards, const std::filesystem::path& folder);

}  // namespace zolt::warehouse
