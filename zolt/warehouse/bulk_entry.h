// bulk_entry.h - second codes (SKL_UN2) and VAT rates (SKL_KNT) of every
// selected card of the active warehouse, typed in one browse. Only the
// typed column can be edited; a value left unchanged is not written back.
#pragma once

namespace zolt::warehouse {

void SKL_UN2();
void SKL_KNT();

}  // namespace zolt::warehouse
