// posted_rows.h - taking back the rows an invoice's posting wrote: movement
// journal "FAK" rows, partner ledger rows (with the partner's turnover),
// archive rows and the retail trade book's rows. Rows are marked deleted under
// record locks; each table is then packed when it can be had exclusively for a
// moment, else the rows stay marked (every reader skips them).
#pragma once
#include <map>
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

// The trade-book descriptions a posting writes.
inline constexpr const char* kTradeBookTexts[] = {"MALOPRODAJNI bezg. račun", "STORNO - prijenos u veleprod.",
                                                  "Bezgotovinski rač.", "RABAT na bezgot. računu"};

// Marks deleted (under record locks) the rows of table `name` (DBFVAR, open
// under `alias` or opened here with its indexes) that `match`; `before` sees
// each such row first. The table is packed when free. False when it cannot
// be opened.
bool removeMatchingRows(std::string_view name, std::string_view alias, std::initializer_list<std::string_view> indexes,
                        const std::function<bool(const RowView&)>& match,
                        const std::function<void(tb::WorkArea&)>& before = {});

// Journal rows "FAK" of the invoice (number and date); false when the journal
// cannot be opened.
bool removeJournalRows(int number, DayNumber date);
// Ledger rows of the partner file `partnerFile`, "FAK", the number; each
// partner's turnover KUPAC is reduced by its own rows' sum. The sum of all
// removed rows is returned (0 when none).
double removeLedgerRows(int number, const std::string& partnerFile);
// Archive rows of the number.
bool removeArchiveRows(int number);
// Trade-book rows of the invoice's date, number and the posting's texts.
bool removeTradeBookRows(int number, DayNumber date);

}  // namespace zolt::invoices
