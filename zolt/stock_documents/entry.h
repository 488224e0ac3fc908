// entry.h - the entry of a stock document, the family's pattern once for
// every kind: the number (_UNOS), the partner (_UNAD), the header (_UNVR
// with _INIT and _REV), then the kind's line routine (_UNPR). The words,
// form rows and checks of each kind come from its row and the table here.
#pragma once
#include "zolt/stock_documents/saving.h"

namespace zolt::documents {

// The document being entered.
struct Entry {
  StockHeader header;
  bool existing = false;  // reopened by its number
  // The line discount a new line proposes: the chosen partner's, 0 without
  // a partner. Never what a document typed before left in M_RABB.
  double lineDiscount = 0;
};
Entry& currentEntry();

// _UNOS of the kind: repeated until Esc.
void numberEntry(const DocumentKind& kind);
// _UNAD: the partner (none for write-offs), then the header.
void partnerEntry(const DocumentKind& kind);
// _UNVR: the header's checks and form, then the kind's _UNPR.
void headerEntry(const DocumentKind& kind);

// _INIT and _REV: the header of a new document from the partner's terms, of
// a reopened one from its stored header.
void initHeader(const DocumentKind& kind, Entry& e);

}  // namespace zolt::documents
