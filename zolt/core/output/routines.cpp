// routines.cpp - registration of the report-output routines by name.
#include "zolt/core/output/routines.h"

#include "zolt/core/modules.h"
#include "zolt/core/output/calc.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/viewer.h"

namespace zolt::core {

void registerOutputRoutines() {
  registerRoutine("CALC", [] { CALC(); });
  registerRoutine("BROW", [] { BROW(); });
  registerRoutine("IZMJENA", [] { IZMJENA(); });
}

}  // namespace zolt::core
