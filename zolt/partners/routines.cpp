// routines.cpp - registration of the partner routines by name.
#include "zolt/partners/routines.h"

#include <string>

#include "zolt/core/modules.h"
#include "zolt/core/util.h"
#include "zolt/partners/card_file.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/lists.h"
#include "zolt/partners/lookups.h"
#include "zolt/partners/menu.h"

namespace zolt::partners {

namespace {

// The field a routine called by name works on.
std::string fieldOf(const char* fallback) {
  // READVAR is trimmed; a blank value falls back to the routine's own variable. Example: "
  // M_SIF_PRO2 " gives "M_SIF_PRO2", "   " with fallback "M_PODN" gives "M_PODN".
  const std::string v = core::trim(core::varText("READVAR"));
  return v.empty() ? std::string(fallback) : v;
}

}  // namespace

// Each routine is registered under its name for calls through modules.h.
void registerPartnerRoutines() {
  core::registerRoutine("ADR_GL", [] { ADR_GL(); });
  core::registerRoutine("ADR_UP", [] { ADR_UP(); });
  core::registerRoutine("BRZI_OIB", [] { BRZI_OIB(); });
  core::registerRoutine("ADR_UPND", [] { ADR_UPND(); });
  core::registerRoutine("ADR_ANLT", [] { ADR_ANLT(); });
  core::registerRoutine("ADR_ANLT2", [] { ADR_ANLT2(); });
  core::registerRoutine("ZAG_ADR_ANL", [] { ZAG_ADR_ANL(); });
  core::registerRoutine("ZAG_ADR_A2", [] { ZAG_ADR_A2(); });
  // ADR_USKLAD's return value is discarded when it runs by name.
  core::registerRoutine("ADR_USKLAD", [] { (void)ADR_USKLAD(); });
  core::registerRoutine("ADR_LS", [] { ADR_LS(); });
  core::registerRoutine("ADR_LSTL", [] { ADR_LSTL(); });
  core::registerRoutine("ZAG_ADR1", [] { ZAG_ADR1(); });
  core::registerRoutine("ADR_LSOP", [] { ADR_LSOP(); });
  core::registerRoutine("ZAG_ADR2", [] { ZAG_ADR2(); });
  core::registerRoutine("ADR_LSPR", [] { ADR_LSPR(); });
  core::registerRoutine("Z_A_PR", [] { Z_A_PR(); });
  core::registerRoutine("ADR_LSKT", [] { ADR_LSKT(); });
  core::registerRoutine("ADR_LSNP", [] { ADR_LSNP(); });
  core::registerRoutine("SKL_FJA", [] { SKL_FJA(); });
  for (const ProductLookup& l : kProductLookups) {
    // The lambda captures a pointer into kProductLookups, a namespace-scope array that lives as
    // long as the program.
    const ProductLookup* p = &l;
    // READVAR is read at each call, not at registration, so the routine follows whichever field
    // the form edits then.
    core::registerRoutine(l.routine, [p] { productLookup(*p, fieldOf("M_SIF_PRO1")); });
  }
  core::registerRoutine("F2_GRPR", [] { F2_GRPR(fieldOf("UNOS[N]")); });
  core::registerRoutine("F2_PODN", [] { F2_PODN(fieldOf("M_PODN")); });
  // F2_PART is registered through the typed seam as well as by name, so rangePickList can find it.
  core::registerFunction<RangePickList>(kRangePickListName, F2_PART);
  // With READVAR unset the variable is an empty string, which F2_PART treats as a field it does
  // not know.
  core::registerRoutine("F2_PART", [] { rangePickList(fieldOf("")); });
  core::registerRoutine("BIR_SKL", [] { BIR_SKL(fieldOf("M_SKLAD")); });
  core::registerRoutine("ADR_DOK", [] { ADR_DOK(fieldOf("SIFR_NAZIV")); });
}

}  // namespace zolt::partners
