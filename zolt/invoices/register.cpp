// register.cpp - the invoice menu's items of this library, by routine name.
#include "zolt/invoices/register.h"

#include "zolt/core/modules.h"
#include "zolt/invoices/payments.h"

namespace zolt::invoices {

void registerInvoiceBookRoutines() {
  core::registerRoutine("FAK_UPLA", FAK_UPLA);
  core::registerRoutine("FAK_UPLU", FAK_UPLU);
  core::registerRoutine("FAK_UPLAZ", FAK_UPLAZ);
  core::registerRoutine("FAK_UPLI", FAK_UPLI);
  core::registerRoutine("FAK_UPAN", FAK_UPAN);
  core::registerRoutine("FAK_UPUS", FAK_UPUS);
  core::registerRoutine("POT_SKTO", POT_SKTO);
}

}  // namespace zolt::invoices
