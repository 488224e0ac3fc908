// routines.h - the partner routines that menus, hot keys and other modules
// call by name (modules.h): ADR_GL ("Adresar"), SKL_FJA (Alt+S), the product
// look-ups F2_MJ_PRO, F3_MJ_PRO, F4_MJ_PRO, F2_CT_MJ_PRO, F3_CT_MJ_PRO, and
// F2_GRPR, F2_PODN, F2_PART, BIR_SKL, ADR_DOK.
//
// Called by name, a field pick-list works on the variable named by the text
// variable READVAR when a caller sets it (the field the form edits: bind the
// key to a handler that assigns READVAR := the call's variable, then runs the
// routine), else on its own field's variable (M_SIF_PRO1, SIFR_NAZIV, M_SKLAD,
// UNOS[N], M_PODN). F2_PART needs READVAR.
#pragma once

namespace zolt::partners {

void registerPartnerRoutines();

}  // namespace zolt::partners
