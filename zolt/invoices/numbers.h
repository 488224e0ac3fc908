// numbers.h - invoice numbers from the shared counter DOK_RBR.BR_FAK.
#pragma once
#include <optional>

#include "zolt/kit/counter.h"

namespace zolt::invoices {

using documents::Claim;
using documents::ClaimResult;

// A function-local static, built on first use, that names the table DOK_RBR and its field BR_FAK.
inline const documents::Counter& invoiceCounter() {
  static const documents::Counter c{"DOK_RBR", "BR_FAK"};
  return c;
}
// Both calls hand this one counter to the kit's shared read and claim.
inline std::optional<int> readCounter() { return documents::readCounter(invoiceCounter()); }
inline ClaimResult claimNumber(int typed, int seen) { return documents::claimNumber(invoiceCounter(), typed, seen); }

}  // namespace zolt::invoices
