// routines.cpp - registration of the partner routines by name.
#include "zolt/partners/routines.h"

#include <string>

#include "zolt/core/modules.h"
#include "zolt/core/util.h"
#include "zolt/partners/lookups.h"
#include "zolt/partners/menu.h"

namespace zolt::partners {

namespace {

// The field a routine called by name works on.
std::string fieldOf(const char* fallback) {
  const std::string v = core::trim(core::varText("READVAR"));
  return v.empty() ? std::string(fallback) : v;
}

}  // namespace

void registerPartnerRoutines() {
  core::registerRoutine("ADR_GL", [] { ADR_GL(); });
  core::registerRoutine("SKL_FJA", [] { SKL_FJA(); });
  for (const ProductLookup& l : kProductLookups) {
    const ProductLookup* p = &l;
    core::registerRoutine(l.routine, [p] { productLookup(*p, fieldOf("M_SIF_PRO1")); });
  }
  core::registerRoutine("F2_GRPR", [] { F2_GRPR(fieldOf("UNOS[N]")); });
  core::registerRoutine("F2_PODN", [] { F2_PODN(fieldOf("M_PODN")); });
  core::registerRoutine("F2_PART", [] { F2_PART(fieldOf("")); });
  core::registerRoutine("BIR_SKL", [] { BIR_SKL(fieldOf("M_SKLAD")); });
  core::registerRoutine("ADR_DOK", [] { ADR_DOK(fieldOf("SIFR_NAZIV")); });
}

}  // namespace zolt::partners
