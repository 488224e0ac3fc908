// amounts.h - a document's amounts against the fields they go into.
//
// No amount is written wider than its field: a document's running total is
// checked at line entry and at the footer against every field its posting
// writes it into, and every amount of a posting is checked before the first
// write (core::PostingStep::checkAmounts, run by core::runSteps). Too large
// is refused with a message naming the limit, and nothing is written.
#pragma once
#include <string>

#include "zolt/core/money.h"
#include "zolt/core/posting_steps.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// "Iznos fakture je prevelik (najviše 999,999,999,999.99) !" (CP852).
std::string tooLargeMessage(const DocumentKind& kind, const core::TooLarge& t);

// Row 24 after a run of a document of `kind` numbered `number` (CP852:
// "27", "br. 9") stopped at `table`: interrupted and finished later when a
// write began, not posted only when none did (core::stoppedMessage).
std::string stoppedMessage(const DocumentKind& kind, std::string_view number, std::string_view table, bool written);

// A document's total (with VAT and packaging) against the fields a posting
// of its kind writes it into: the header's total, the ledger's amount, the
// book of issued invoices' total.
core::AmountCheck totalTooLarge(const DocumentKind& kind, money::Cents total);

// The message for a running total that does not fit; "" when it fits.
std::string totalMessage(const DocumentKind& kind, money::Cents total);

}  // namespace zolt::documents
