// printed_text.h - a document's printed text kept in its header for
// reprints: stored after the print, written back into a new print file for
// the reprint, and stored again as the output menu's "Izmjene" left it.
#pragma once

#include "zolt/document_kinds/kind.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::documents {

// Stores the text of the print file NAZIV in the kind's memo (IZGLED) of
// the current record of its header table (by the table's name as alias,
// "FAKTURE"), byte for byte, under a
// record lock. A text the memo cannot hold (a 0x1A would end it), a file
// that cannot be read or a record that cannot be locked is reported on row
// 24 and nothing is stored.
bool storePrintedText(const DocumentKind& kind);

// Writes the stored text of the current record of `headers` into a new
// numbered print file (PRIPREMA2) and runs the output menu; the file's text,
// changed through "Izmjene", is stored back. False with the kind's
// print.reprintMissing on row 24 when there is no stored text or the file cannot
// be written.
bool reprintStored(const DocumentKind& kind, platform::tables::WorkArea& headers);

}  // namespace zolt::documents
