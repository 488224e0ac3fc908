// forms.h - the cash-register program's own forms of the shared routines,
// registered over the back office's through the typed seam: the ends of a
// list and of a document, the printer route, the receipt file's plain
// letters for "CZS", the drawer through the print bridge and the alarm of a
// refused entry.
#pragma once

namespace zolt::kasaw {

// Call after registerBackOfficeModules().
void registerOwnForms();

}  // namespace zolt::kasaw
