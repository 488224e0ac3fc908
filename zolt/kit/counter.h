// counter.h - document numbers from a shared counter (DOK_RBR.BR_FAK,
// DOK_RBR.BR_OTPR, KLK_RBR.RBR_KALK1 ...).
//
// No station waits behind another's prompt: the proposal comes from a short
// shared read, and only the confirmation locks the counter record, reads it
// again and raises it. A number another station took meanwhile is never
// given twice: the claim says so and the next number is proposed.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace zolt::documents {

struct Counter {
  std::string table;  // "DOK_RBR"
  std::string field;  // "BR_FAK"
  // The counter table's Windows-form path, in the folder the company's
  // rules give the counters (the company's or the station's).
  std::string path() const;
};

// The counter's value, read shared; nullopt when the table cannot be read.
std::optional<int> readCounter(const Counter& c);

enum class Claim {
  Raised,    // the number was above the counter: the counter now holds it
  NotAbove,  // the number was not above the counter when proposed (a reopen or a gap)
  Taken,     // above the counter when proposed, taken by another station since
  Refused,   // the check under the counter's lock refused the number
  Failed,    // the counter could not be opened or locked
};
struct ClaimResult {
  Claim claim = Claim::Failed;
  int counter = 0;  // the counter after the claim
};
// Claims `typed` given the counter `seen` when the number was proposed.
// `underLock`, when given, runs while the counter's record is locked, before
// it is raised: a kind whose numbers may also be typed below the counter
// checks there that the number is free and makes the document's row, so no
// two stations make the same number; false refuses the number and leaves
// the counter.
ClaimResult claimNumber(const Counter& c, int typed, int seen, const std::function<bool()>& underLock = {});

}  // namespace zolt::documents
