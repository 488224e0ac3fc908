// build_variant.cpp - the table of routines with a second-build form.
#include "zolt/core/build_variant.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zolt::core {

namespace {
// The one process-wide choice that secondBuildForm reads; it starts as the first build, so a
// program that never calls selectBuild runs every shared form.
Build gBuild = Build::First;
}

const std::vector<std::string_view>& secondBuildRoutines() {
  // Built once on the first call; these twelve names are the only ones secondBuildForm accepts.
  static const std::vector<std::string_view> routines = {
      "MAIN",     "MASTERR",  "POZOR",   "MAL_UN_UN2", "SKL_INU2", "SKL_INU3",
      "SKL_LSNP", "KLK_ISPS2", "FAK_ZAG", "FAK_ISP1",   "SKL_MPAV", "SKL_NVI3",
  };
  return routines;
}

void selectBuild(Build build) { gBuild = build; }
Build selectedBuild() { return gBuild; }

bool secondBuildForm(std::string_view routine) {
  const auto& all = secondBuildRoutines();
  // An unlisted name such as "MAL_UNBX" throws instead of returning false.
  if (std::find(all.begin(), all.end(), routine) == all.end())
    throw std::logic_error("no second-build form of " + std::string(routine));
  return gBuild == Build::Second;
}

}  // namespace zolt::core
