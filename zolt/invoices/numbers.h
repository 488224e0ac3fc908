// numbers.h - invoice number allocation against the shared counter DOK_RBR.
//
// No station waits behind another's prompt: the proposal comes from a short
// shared read, and only the confirmation locks the counter record, reads it
// again and raises it. A number another station took meanwhile is never
// given twice: the claim says so and the next number is proposed.
#pragma once
#include <optional>
#include <string>

namespace zolt::invoices {

// The counter table's Windows-form path for the session's company.
std::string counterPath();

// BR_FAK of the counter, read shared; nullopt when the table cannot be read.
std::optional<int> readCounter();

enum class Claim {
  Raised,     // the number was above the counter: the counter now holds it
  NotAbove,   // the number was not above the counter when proposed (a reopen or a gap)
  Taken,      // above the counter when proposed, taken by another station since
  Failed,     // the counter could not be opened or locked
};
struct ClaimResult {
  Claim claim = Claim::Failed;
  int counter = 0;  // the counter after the claim
};
// Claims `typed` given the counter `seen` when the number was proposed.
ClaimResult claimNumber(int typed, int seen);

}  // namespace zolt::invoices
