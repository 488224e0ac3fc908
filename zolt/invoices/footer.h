// footer.h - the invoice's totals as the footer box shows and stores them,
// and the line table of an invoice.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zolt/invoices/invoice.h"
#include "zolt/partners/lines/editor.h"

namespace zolt::invoices {

// The footer's totals of the open line table `lineAlias`: the box shows the
// total after the cash discount (`shown`), the invoice stores the total
// without it (`total`); POREZ2 is left with the breakdown after line and
// document discount. nullopt (message shown) when POREZ2 cannot be written.
std::optional<Totals> footerTotals(std::string_view lineAlias, double ukRab, double sktoPp);

// Creates (or, for a reopened invoice, opens) the line table of the invoice
// and opens it exclusively under its name. A table left by an entry that was
// cut off (lines but no header) first gives its quantities back to the stock
// cards. False, with the open-failure line on row 24, when the table cannot
// be had (another station edits the invoice) or created.
bool openLineTable(const Invoice& inv);

// The line editor's context for the invoice's open line table: wholesale
// prices, its warehouse kind, date and book kind.
partners::lines::Context lineContext(const Invoice& inv);

}  // namespace zolt::invoices
