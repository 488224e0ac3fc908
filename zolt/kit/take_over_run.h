// take_over_run.h - the life every take-over shares (a goods receipt and its
// storno, a transfer, a stocktaking): the source read, every value checked
// and the figures computed before the first write; then the document, with
// the kind's own step on the stock cards in its place, posted by the kit.
// A kind is its hooks; its outcome texts stay its own.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/posting_steps.h"
#include "zolt/kit/posting.h"

namespace zolt::documents {

class TakeOverRun {
 public:
  virtual ~TakeOverRun() = default;

  // Read, check, compute; the first that fails ends the run with nothing
  // written (nullopt, refusal() says why). Else the kind's card step and
  // document are built and posted.
  std::optional<core::PostingOutcome> carryOut();
  const std::string& refusal() const { return refusal_; }

 protected:
  // The document's source: its tables opened, its rows read.
  virtual bool read() = 0;
  // Every text and value, before the first write.
  virtual bool check() { return true; }
  // The figures the document posts.
  virtual bool compute() { return true; }
  // The kind's own step on the stock cards.
  virtual std::unique_ptr<core::PostingStep> cardStep() = 0;
  // The document to post, `cards` among its steps.
  virtual Document document(core::PostingStep& cards) = 0;
  // Posts it (a storno as one).
  virtual core::PostingOutcome post(const Document& d) { return documents::post(d); }

  // Keeps `step` alive for the run; the pointer goes into the document's lists.
  core::PostingStep* keep(std::unique_ptr<core::PostingStep> step);
  // Ends a hook with `message` as the run's refusal: false.
  bool refuse(std::string message);

 private:
  std::string refusal_;
  std::vector<std::unique_ptr<core::PostingStep>> kept_;
};

}  // namespace zolt::documents
