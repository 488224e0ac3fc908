// books_common.h - what the payment, storno, list and recapitulation routines
// of the invoice menu share: money in cents, the report heading of the company,
// framed document lists with an Enter handler, range checks.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/invoices/tables.h"
#include "zolt/kit/lists.h"

namespace zolt::invoices {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using platform::DayNumber;
using platform::Value;

// ROUND(v, 2), half away from zero; and the same amount in whole cents.
using money::cents;
using money::round2;
// VAL() of a text: "" and text without digits give 0.
double textNumber(std::string_view text);
// Number ranges compare values: an empty bound is no bound.
bool inNumberRange(std::string_view number, std::string_view from, std::string_view to);

// An amount through a picture ("99999999.99"), rounded to the cent first.
std::string money(double v, std::string_view picture);
std::string pic(const Value& v, std::string_view picture);

// Rule of `width` characters of the setting CRTA ("-" when unset).
std::string rule(int width);
// The control string of a setting (NORMAL, USKI, SIROKI) sent to the print file.
void control(std::string_view setting);
// Company name, street and postal code with place on rows 0-2 from column 1;
// with `page` > 0 "Stranica: " + page at row `pageRow`, column 65.
void companyHead(int page = 0, int pageRow = 0);


// The framed document list, its hint and the row-22 question (the kit's).
using documents::askRow22;
using documents::documentList;
using documents::ListColumn;
using documents::listHint;

// Row-24 message centred, an error tone and a key.
void refuse(std::string_view cp852Text);


// Range fields and the ranges' first date (the kit's).
using documents::rangeVar;
using documents::yearStart;

// Bound checks of a range pair (the kit's).
using documents::dateBoundOk;
using documents::textBoundOk;

// Marks the current record deleted under a record lock.
bool deleteLocked(tb::WorkArea& a);
}  // namespace zolt::invoices

namespace zolt::invoices {

using core::RowView;

}  // namespace zolt::invoices

namespace zolt::invoices {

// The payments KIR_UPL with their index.
const CompanyTable& paymentTable();
// The active partner file (ADR_AKT).
CompanyTable activePartnerTable();

}  // namespace zolt::invoices

namespace zolt::invoices {

// F2/F3 of a range dialog and the refusal of a bound below its pair (the kit's).
using documents::boundChecked;
using documents::RangeKeys;

}  // namespace zolt::invoices
