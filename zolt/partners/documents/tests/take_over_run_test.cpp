// take_over_run_test.cpp - the take-over runner's life: read, check and
// compute before anything is built, a refusal that ends it with its
// message, and the card step and kept steps alive in the document posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/partners/documents/take_over_run.h"

namespace zolt::documents {
namespace {

struct NamedStep : core::PostingStep {
  explicit NamedStep(std::string n) : name(std::move(n)) {}
  std::string table() const override { return name; }
  bool open() override { return true; }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal&, const core::DocKey&) override {}
  std::string name;
};

// Records its hooks; `refuseAt` names the hook that refuses.
class Recorder : public TakeOverRun {
 public:
  explicit Recorder(std::string refuseAt) : refuseAt_(std::move(refuseAt)) {}
  std::vector<std::string> calls;
  std::vector<std::string> posted;  // the tables of the steps the document posted

 protected:
  bool read() override { return hook("read"); }
  bool check() override { return hook("check"); }
  bool compute() override { return hook("compute"); }
  std::unique_ptr<core::PostingStep> cardStep() override {
    calls.push_back("cardStep");
    return std::make_unique<NamedStep>("CARDS");
  }
  Document document(core::PostingStep& cards) override {
    calls.push_back("document");
    Document d;
    d.ownSteps = {keep(std::make_unique<NamedStep>("BOOK")), &cards};
    d.lastSteps = {keep(std::make_unique<NamedStep>("CLOSE"))};
    return d;
  }
  core::PostingOutcome post(const Document& d) override {
    calls.push_back("post");
    for (const auto* list : {&d.ownSteps, &d.lastSteps})
      for (core::PostingStep* s : *list) posted.push_back(s->table());
    core::PostingOutcome out;
    out.complete = true;
    return out;
  }

 private:
  bool hook(const std::string& name) {
    calls.push_back(name);
    return name == refuseAt_ ? refuse("no " + name) : true;
  }
  std::string refuseAt_;
};

TEST(TakeOverRun, ARefusalEndsTheRunBeforeAnythingIsBuilt) {
  const struct {
    const char* at;
    std::vector<std::string> calls;
  } cases[] = {
      {"read", {"read"}},
      {"check", {"read", "check"}},
      {"compute", {"read", "check", "compute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    Recorder r(c.at);
    EXPECT_FALSE(r.carryOut());
    EXPECT_EQ(r.refusal(), std::string("no ") + c.at);
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(TakeOverRun, TheDocumentIsPostedWithTheCardStepAndTheKeptSteps) {
  Recorder r("");
  const std::optional<core::PostingOutcome> out = r.carryOut();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->complete);
  EXPECT_TRUE(r.refusal().empty());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"read", "check", "compute", "cardStep", "document", "post"}));
  EXPECT_EQ(r.posted, (std::vector<std::string>{"BOOK", "CARDS", "CLOSE"}));
}

}  // namespace
}  // namespace zolt::documents
