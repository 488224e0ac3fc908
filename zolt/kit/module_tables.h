// module_tables.h - the tables a document module keeps open while its
// menu runs (the kind's header and archive, the books it writes, the active
// warehouse with the register, the active partner file).
#pragma once
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// Closes every table and opens the kind's tables shared; VRSKL set from the
// active warehouse's register row. False (everything closed, a message on
// row 24 naming the table) when one cannot be had.
bool openModuleTables(const DocumentKind& kind);

}  // namespace zolt::documents
