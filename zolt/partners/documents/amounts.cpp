// amounts.cpp - the running total and posting amounts against their fields.
#include "zolt/partners/documents/amounts.h"

#include "zolt/core/util.h"

namespace zolt::documents {

namespace {

// "999999999999.99" as the screens show amounts: "999,999,999,999.99".
std::string grouped(const std::string& plain) {
  // Commas go every three digits counted from the right of the whole part, and the decimals are
  // appended unchanged. For example, "1234567.89" gives whole "1234567", then "1,234,567", then
  // "1,234,567.89".
  const std::size_t point = plain.find('.');
  const std::string whole = plain.substr(0, point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return point == std::string::npos ? out : out + plain.substr(point);
}

}  // namespace

std::string tooLargeMessage(const DocumentKind& kind, const core::TooLarge& t) {
  return core::t852("Iznos ") + std::string(kind.genitive) + core::t852(" je prevelik (najviše ") +
         grouped(t.largest) + ") !";
}

// Limits are tried in order: the header's total field, then the ledger column (DOBAV for
// suppliers, KUPAC otherwise), then KIR's UK_IZNOS. The first limit exceeded is returned, so the
// message quotes that field's largest value. A kind that writes neither book and has no header
// total always passes.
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

std::string totalMessage(const DocumentKind& kind, money::Cents total) {
  const core::AmountCheck c = totalTooLarge(kind, total);
  // An empty string means the total fits every field it will be written to.
  return c ? tooLargeMessage(kind, *c) : std::string();
}

}  // namespace zolt::documents
