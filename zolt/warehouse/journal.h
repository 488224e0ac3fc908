// journal.h - reconciliations from the movement journal STATIST and the
// information-kiosk export.
#pragma once
#include <functional>
#include <string>

namespace zolt::warehouse {

// Quantity reconciliation of the active warehouse: each card's stock becomes
// the sum of its journal rows (rows marked deleted skipped), less the till
// sales of MALOPROD when the warehouse is the settings' retail warehouse
// MSKLAD. Returns the number of cards written, -1 when it could not run.
int reconcileQuantities();
void SKL_USK_KOL();

// Purchase-price reconciliation of every warehouse (twelve phases). Returns
// false when it ended early (Esc, a table that could not be opened). A
// phase hook (test only) runs after each phase; returning false ends the run
// there as Esc does. It is also called with 40 inside phase 4, when the
// reordered journal is written beside the old one and not yet in its place.
bool reconcilePurchasePrices();
void setPhaseHook(std::function<bool(int)> hook);
void SKL_USK_NAB();

// Kiosk export of the active warehouse into "C:\ZAZED"; false when the
// folder or table could not be written.
bool exportKiosk();
void SKL_I_ZAZED();

}  // namespace zolt::warehouse
