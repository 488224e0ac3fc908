// menus.h - the menus of the stock-document modules ("Dokumenti"), each on
// the one module-menu routine over its table of items.
#pragma once

namespace zolt::documents {

void OTP_GL();   // delivery notes
void IZD_GL();   // issue slips
void POV_GL();   // returns: the direction first, then the menu
void OKL_GL();   // write-offs
void NAR_GL();   // orders
void PRE_GL();   // offers or pro-forma invoices (worded by PONUDA)
void MAL_PRE();  // the short pro-forma menu, called by nothing
void POV_KONT(); // "Kontiranje" of returns: does nothing

}  // namespace zolt::documents
