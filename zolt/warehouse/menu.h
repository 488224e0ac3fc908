// menu.h - the warehouse menu (SKL_GL), "Ostalo..." (SKL_OSTALO) and the
// registration of the warehouse routines by name.
#pragma once
#include <string_view>

namespace zolt::warehouse {

void SKL_GL();
void SKL_OSTALO();
// The warehouse reorganisation, after the network warning of the menu.
void SKL_REI();

// True when `typed` (trimmed) is the reconciliation password; false, after a
// row-24 message, when the installation has no such setting.
bool reconciliationPassword(std::string_view typed);

// Registers SKL_GL, SKL_KART, SKL_MJSK, SKL_RENI, SKL_OSTALO, KRE_SKL ... by name.
void registerWarehouseRoutines();

}  // namespace zolt::warehouse
