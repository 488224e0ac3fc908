// menu.h - the partner menu "Adresar" (ADR_GL), adding a notes line to the
// selected partners (ADR_DOD) and copying partners from another partner file
// (ADR_PREU).
#pragma once

namespace zolt::partners {

// The partner menu: "Kartoteka" (ADR_UP), "Selektiranje", "Liste" (ADR_LS),
// "Dodavanje tekstova", "Promjena adres.dat.", "Preuzimanje adr. iz",
// "Usklada prometa" (ADR_USKLAD); rights keys as the menu gives them.
void ADR_GL();
void ADR_DOD();

// ADR_PREU's outcome, for the closing message and tests.
struct CopyResult {
  long copied = 0;
  long skipped = 0;  // code already in the active file
  bool interrupted = false;
};
void ADR_PREU();
// Copies the partners of partner file `from` (only the selected ones when
// `selectedOnly`) into the active file; a code the active file holds already
// is skipped. The tables must be open under their aliases.
CopyResult copyPartners(int from, bool selectedOnly);

}  // namespace zolt::partners
