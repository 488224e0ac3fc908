// menu.h - the goods-receipt module: its menu KAL_GL ("Kalkulacije" in the
// main menu) and the routines it offers by name.
#pragma once

namespace zolt::receipts {

// The menu: entry, print, take-over, storno, payments, the book of received
// invoices, recapitulations, copy and deletion; every table closed after
// each item.
void KAL_GL();

// Registers KAL_GL and the module's routines.
void registerGoodsReceiptRoutines();

}  // namespace zolt::receipts
