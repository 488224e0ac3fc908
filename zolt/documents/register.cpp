// register.cpp - the stock-document routines by name: what "Dokumenti" and
// the module menus call. A routine not registered shows the usual notice.
#include "zolt/documents/register.h"

#include "zolt/core/modules.h"
#include "zolt/documents/menus.h"

namespace zolt::documents {

void registerDocumentRoutines() {
  core::registerRoutine("OTP_GL", OTP_GL);
  core::registerRoutine("IZD_GL", IZD_GL);
  core::registerRoutine("POV_GL", POV_GL);
  core::registerRoutine("OKL_GL", OKL_GL);
  core::registerRoutine("NAR_GL", NAR_GL);
  core::registerRoutine("PRE_GL", PRE_GL);
  core::registerRoutine("MAL_PRE", MAL_PRE);
  core::registerRoutine("POV_KONT", POV_KONT);
}

}  // namespace zolt::documents
