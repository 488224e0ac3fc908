// line_entry.h - the line routine of every stock-document kind (_UNPR):
// the kind's line table through the kit's life cycle, the shared line
// editor, the footer box, footer texts and free text, the save, the print.
#pragma once
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// _UNPR of the document in currentEntry().
void lineEntry(const DocumentKind& kind);

}  // namespace zolt::documents
