// register.cpp - the invoice menu's items of this library, by routine name.
#include "zolt/invoices/register.h"

#include "zolt/core/modules.h"
#include "zolt/invoices/cash_discount.h"
#include "zolt/invoices/lists.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/recap.h"
#include "zolt/invoices/storno.h"

namespace zolt::invoices {

// Registers each menu routine under its name so the invoice menu can call it.
void registerInvoiceBookRoutines() {
  core::registerRoutine("FAK_UPLA", FAK_UPLA);
  core::registerRoutine("FAK_UPLU", FAK_UPLU);
  core::registerRoutine("FAK_UPLAZ", FAK_UPLAZ);
  core::registerRoutine("FAK_UPLI", FAK_UPLI);
  core::registerRoutine("FAK_UPAN", FAK_UPAN);
  core::registerRoutine("FAK_UPUS", FAK_UPUS);
  core::registerRoutine("POT_SKTO", POT_SKTO);
  core::registerRoutine("FAK_SKTO_DOV", FAK_SKTO_DOV);
  core::registerRoutine("FAK_BRIS", FAK_BRIS);
  core::registerRoutine("FAK_STOR_DOV", FAK_STOR_DOV);
  core::registerRoutine("FAK_LST", FAK_LST);
  // FAK_KRL, the per-product summary, is defined with the recapitulations but registered among the
  // lists.
  core::registerRoutine("FAK_KRL", FAK_KRL);
  core::registerRoutine("FAK_ISIZ", FAK_ISIZ);
  core::registerRoutine("FAK_KONT", FAK_KONT);
  core::registerRoutine("FAK_REK", FAK_REK);
  core::registerRoutine("FAK_REK2", FAK_REK2);
  core::registerRoutine("FAK_REK3", FAK_REK3);
  core::registerRoutine("FAK_REKG", FAK_REKG);
  // FAK_REKGK and FAK_REKGP can also be called by name; called directly, they print with the kind
  // and ranges left by the last FAK_REKG, or with the defaults: kind 1 and default-constructed
  // ranges.
  core::registerRoutine("FAK_REKGK", FAK_REKGK);
  core::registerRoutine("FAK_REKGP", FAK_REKGP);
}

}  // namespace zolt::invoices
