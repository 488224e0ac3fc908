// amounts.cpp - the running total and posting amounts against their fields.
#include "zolt/document_kinds/amounts.h"

#include "zolt/core/util.h"

namespace zolt::documents {

// Passes the kind's genitive on as it stands, while stoppedMessage below converts it with t852 and
// appends the document's number.
std::string tooLargeMessage(const DocumentKind& kind, const core::TooLarge& t) {
  return core::tooLargeMessage(kind.genitive, t);
}

std::string stoppedMessage(const DocumentKind& kind, std::string_view number, std::string_view table, bool written) {
  return core::stoppedMessage(core::t852(kind.genitive) + " " + std::string(number), table, written);
}

// The checks run in a fixed order and the first field too narrow is returned: the header's total
// field, then A_ANLT's DOBAV for a Supplier ledger or KUPAC for any other side, then KIR's
// UK_IZNOS. A kind writing none of these gets nullopt.
core::AmountCheck totalTooLarge(const DocumentKind& kind, money::Cents total) {
  const double v = money::toNumber(total);
  if (!kind.header.empty() && !kind.totalField.empty())
    if (core::AmountCheck c = core::tooLarge(kind.header.name, kind.totalField, v)) return c;
  if (kind.writes(kLedger))
    if (core::AmountCheck c = core::tooLarge("A_ANLT", kind.ledger == LedgerSide::Supplier ? "DOBAV" : "KUPAC", v))
      return c;
  if (kind.writes(kIssuedBook))
    if (core::AmountCheck c = core::tooLarge("KIR", "UK_IZNOS", v)) return c;
  return std::nullopt;
}

// An empty string means the total fits every field checked by totalTooLarge.
std::string totalMessage(const DocumentKind& kind, money::Cents total) {
  const core::AmountCheck c = totalTooLarge(kind, total);
  return c ? tooLargeMessage(kind, *c) : std::string();
}

}  // namespace zolt::documents
