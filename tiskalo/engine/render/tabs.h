// tabs.h - horizontal and vertical tab stops, and skipping foreign sequences.
//
// Shared by the interpreter and the PDF and RTF writers; parameter bytes
// come from the job's input (CPrinting::m_fileIn). Horizontal stops are
// distances from the left edge, vertical stops 0 or negative distances below
// the top margin.
#pragma once

#include "tiskalo/engine/printing.h"

namespace tiskalo {

// Stop k at (k + 1) hundredths of the text width.
void SetDefaultTabs(CPrinting& job);
void ClearVerticalTabs(CPrinting& job);
// ESC D list NUL: defaults, then up to 32 stops in character cells.
void SetHorizontalTabs(CPrinting& job);
// ESC B list NUL: cleared, then up to 16 stops as line numbers from 1.
void SetVerticalTabs(CPrinting& job);
// ESC e m n: stops every n cells (m 0) or every n - 1 lines (m 1).
void SetTabIncrement(CPrinting& job);
// ESC &, ESC ( s, ESC ( 1: reads up to a byte "@" to "^", at most 9 bytes.
void SkipForeignSequence(CPrinting& job);

}  // namespace tiskalo
