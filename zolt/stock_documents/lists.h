// lists.h - the header lists of the stock documents: the reprint (_ISIZ with
// its handler DBED_ + prefix) and the storno or deletion (_BRIS with its
// handler), each a framed list of the kind's headers.
#pragma once
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// _ISIZ: the stored print text of the chosen document printed again.
void reprintList(const DocumentKind& kind);
// _BRIS: the chosen saved document reversed or deleted (stornoDocument).
void stornoList(const DocumentKind& kind);

}  // namespace zolt::documents
