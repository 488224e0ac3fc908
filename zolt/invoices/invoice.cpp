// invoice.cpp - small pieces of the invoice state.
#include "zolt/invoices/invoice.h"

#include "zolt/core/util.h"
#include "zolt/kit/line_table.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

// The book kind's number read from the trimmed kind text, so "07" gives 7 and "15" gives 15.
int Invoice::bookKind() const { return int(warehouse::textValue(core::trim(vr3))); }

// Named by the FAK document kind's rule for line tables.
std::string lineTableName(int number) { return documents::lineTableName(*documents::findKind("FAK"), number); }

// std::to_string adds no padding, so 42 gives "42".
std::string numberText(int number) { return std::to_string(number); }

}  // namespace zolt::invoices
