// till_output.h - the cash-register program's ends of a list and of a
// document and its printer route, registered by that program over the back
// office's forms (POZOR, POZOR2, POZOR3, PISAC).
//
// Its end menus offer only "Prikaz" and "Ispis" (a document also "Izmjene").
// "Ispis" writes the twin NAZIV852 of the print file (CONVERT_U_852) and
// hands it to the report printer's raw route (printRaw). Print mode "W"
// without network use instead starts the installation's print program
// kWindowsPrintProgram with the RTF twin, the number of copies and "ZOLT";
// the access code of the setting kWindowsPrintCodeSetting (zolt.conf) goes
// on its standard input, never on its command line. Every failure is shown
// on row 24 with a tone.
#pragma once

namespace zolt::core::till {

inline constexpr const char* kWindowsPrintProgram = "C:\\KORVAN_WIN\\WIN_PRNT.BAT";
inline constexpr const char* kWindowsPrintCodeSetting = "WIN_PRNT_KOD";

// End of a list (screen "mas_lst0" / "mas_lstO"): the print file closed
// (form feed when EJECT_KR), then the menu until Esc.
void POZOR();
void POZOR2();
// End of a document (screen "mas_lstx"): no form feed for a reprint or the
// VAT form (`fromReprint`).
void POZOR3(bool fromReprint);
// "Ispis"; `fromDocument` (POZOR3) places the copies question of mode "W".
void PISAC(bool fromDocument = false);

}  // namespace zolt::core::till
