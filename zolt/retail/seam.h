// seam.h - the till routines that each program supplies in its own form
// (the back office its landed ones, the cash-register program its own),
// reached by the shared till code through the typed seam of modules.h and
// never called directly: the drawer, the salesperson pick-list and the ends
// of a list and of a document.
#pragma once
#include <optional>

#include "zolt/core/modules.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/till.h"

namespace zolt::retail {

// Signatures of the seam's names.
using DrawerForm = void(const TillSettings&);                // OTV_LAD
using SalespersonForm = std::optional<Salesperson>();        // F2_PROD
using ListEndForm = void();                                  // POZOR, POZOR2
using DocumentEndForm = void(bool fromReprint);              // POZOR3
using AlarmForm = void();                                    // TILL_ALARM

inline void openDrawer(const TillSettings& s) { (void)core::callFunction<DrawerForm>("OTV_LAD", s); }
inline std::optional<Salesperson> pickSalesperson() {
  return core::callFunction<SalespersonForm>("F2_PROD").value_or(std::nullopt);
}
// A list's end (POZOR): the back office's output menu or the program's own.
inline void endReport() { (void)core::callFunction<ListEndForm>("POZOR"); }
inline void endList() { (void)core::callFunction<ListEndForm>("POZOR2"); }
// A document's end: `fromReprint` for a reprint (or the VAT form), where
// the cash-register program's form leaves out the form feed.
inline void endDocument(bool fromReprint) { (void)core::callFunction<DocumentEndForm>("POZOR3", fromReprint); }

// The tone of an entry the till refuses (a number with more digits than
// its field holds): the back office's short beep, the cash-register
// program's alarm.
inline void tillAlarm() { (void)core::callFunction<AlarmForm>("TILL_ALARM"); }

// The back office's forms registered under the seam's names.
void registerTillForms();

}  // namespace zolt::retail
