// routines.cpp - registration of the report-output routines by name.
#include "zolt/core/output/routines.h"

#include "zolt/core/modules.h"
#include "zolt/core/output/calc.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/viewer.h"
#include "zolt/core/screens.h"

namespace zolt::core {

void registerOutputRoutines() {
  registerRoutine("CALC", [] { CALC(); });
  registerRoutine("BROW", [] { BROW(); });
  registerRoutine("IZMJENA", [] { IZMJENA(); });
  // F1 help in the text viewer, text in black on green, as the report views.
  setHelpViewer([](std::string_view file, int top, int left, int bottom, int right) {
    FileBrowseOptions o;
    o.textColour = "N/G";
    o.lineBlock = reportLineBlock;
    (void)FILEBROWSE(file, top, left, bottom, right, o);
  });
}

}  // namespace zolt::core
