// footer.h - the invoice's footer and line table: thin calls of the document
// kit with the invoice's kind row.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zolt/invoices/invoice.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/lines/editor.h"

namespace zolt::invoices {

// The invoice's row of the document kinds (FAK).
const documents::DocumentKind& invoiceKind();

// The footer's totals of the open line table `lineAlias` (documents::footerTotals).
std::optional<Totals> footerTotals(std::string_view lineAlias, double ukRab, double sktoPp);

// The invoice's line table, created or opened exclusively (documents::openLineTable).
bool openLineTable(const Invoice& inv);

// The line editor's context for the invoice's open line table: wholesale
// prices, its warehouse kind, date and book kind.
partners::lines::Context lineContext(const Invoice& inv);

}  // namespace zolt::invoices
