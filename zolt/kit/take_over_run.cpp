// take_over_run.cpp - read, check, compute, then the document posted.
#include "zolt/kit/take_over_run.h"

namespace zolt::documents {

// The short-circuit keeps check and compute from running once an earlier hook has refused, and the
// local pointer keeps the card step alive through building and posting the document.
std::optional<core::PostingOutcome> TakeOverRun::carryOut() {
  if (!read() || !check() || !compute()) return std::nullopt;
  const std::unique_ptr<core::PostingStep> cards = cardStep();
  const Document d = document(*cards);
  return post(d);
}

// The returned pointer stays valid until the run is destroyed, because kept_ owns the step.
core::PostingStep* TakeOverRun::keep(std::unique_ptr<core::PostingStep> step) {
  kept_.push_back(std::move(step));
  return kept_.back().get();
}

bool TakeOverRun::refuse(std::string message) {
  refusal_ = std::move(message);
  return false;
}

}  // namespace zolt::documents
