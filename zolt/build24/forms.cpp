// forms.cpp - the second build's whole-routine forms.
#include "zolt/build24/forms.h"

#include <functional>

#include "zolt/core/modules.h"
#include "zolt/core/output/letters.h"
#include "zolt/retail/print.h"
#include "zolt/retail/seam.h"
#include "zolt/partners/lookups.h"

namespace zolt::build24 {

// Registers three whole routines under the names the shared forms use: CONV_MAL, OTV_LAD and the
// range pick-list's name.
void registerSecondBuildForms() {
  core::registerFunction<bool>("CONV_MAL", std::function<bool()>(core::CONV_MAL_CZS));
  core::registerFunction<retail::DrawerForm>("OTV_LAD", retail::openDrawerThroughBridge);
  // Registered under partners::kRangePickListName, the name callers pass to callFunction.
  core::registerFunction<partners::RangePickList>(partners::kRangePickListName, partners::F2_PART_AREA33);
}

}  // namespace zolt::build24
