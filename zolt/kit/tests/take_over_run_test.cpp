// take_over_run_test.cpp - the take-over runner's life: read, check and
// compute before anything is built, a refusal that ends it with its
// message, and the card step and kept steps alive in the document posted;
// a run of the owner's steps alone under a journal of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/core/posting_journal.h"
#include "zolt/kit/take_over_run.h"
#include "zolt/partners/tests/fixture.h"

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

// A step that logs what the run asks of it; its write is one journal op,
// stopped the first `stops` times.
struct LoggingStep : core::PostingStep {
  LoggingStep(std::string n, std::vector<std::string>& into, int stopped = 0)
      : name(std::move(n)), log(into), stops(stopped) {}
  std::string table() const override { return name; }
  bool open() override {
    log.push_back("open " + name);
    return true;
  }
  void remove(core::PostingJournal&, const core::DocKey& key) override {
    log.push_back("remove " + name + " " + key.kind + " " + std::to_string(key.number));
  }
  void write(core::PostingJournal& j, const core::DocKey&) override {
    j.op(
        name, [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          if (stops > 0 && stops--) throw core::StepStopped{name};
          log.push_back("write " + name);
        });
  }
  std::string name;
  std::vector<std::string>& log;
  int stops;
};

class OwnersStepsTest : public partners::testing::PartnerTest {};

// Another module's run on a document (a take-over into an invoice): only its
// own steps, in order, under a journal of its own beside the document's,
// the key record carrying its context; cut off, the next run finishes it
// and writes nothing twice.
TEST_F(OwnersStepsTest, AnotherModulesRunOnADocumentRunsItsStepsAloneUnderAJournalOfItsOwn) {
  const DocumentKind& k = *findKind("OTP");
  const platform::DayNumber day = platform::dates::fromYmd(2026, 3, 2);
  std::vector<std::string> log;
  LoggingStep first("F", log), own("A", log), stopping("B", log, 1), last("L", log);
  Document d;
  d.kind = &k;
  d.number = 15;
  d.date = day;
  d.journalSuffix = "_TO";
  d.context = {"O", "120"};
  d.lines = {{"P1", "VELEPROD", 3, {}}};  // not the run's: no book or stock step takes them
  d.firstSteps = {&first};
  d.ownSteps = {&own, &stopping};
  d.lastSteps = {&last};

  const core::PostingOutcome cut = post(d, Run::OwnersSteps);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.failedTable, "B");
  EXPECT_EQ(log, (std::vector<std::string>{"open F", "open A", "open B", "open L", "remove F OTP 15", "remove A OTP 15",
                                           "remove B OTP 15", "remove L OTP 15", "write F", "write A"}));
  ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", "OTP_15_TO"));
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "OTP_15"));
  const auto records = core::PostingJournal::peek("DBFVAR", "OTP_15_TO");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), (std::vector<std::string>{"KEY", "OTP", "15", std::to_string(day), "O", "120"}));

  // Run again: the writes done are skipped (a step's removal is its own to journal).
  log.clear();
  const core::PostingOutcome again = post(d, Run::OwnersSteps);
  EXPECT_TRUE(again.complete);
  EXPECT_TRUE(again.finishedCutOff);
  EXPECT_EQ(log, (std::vector<std::string>{"open F", "open A", "open B", "open L", "remove F OTP 15", "remove A OTP 15",
                                           "remove B OTP 15", "remove L OTP 15", "write B", "write L"}));

  // A run that only writes removes nothing.
  log.clear();
  d.replacesEarlier = false;
  d.journalSuffix = "_TU";
  ASSERT_TRUE(post(d, Run::OwnersSteps).complete);
  EXPECT_EQ(log, (std::vector<std::string>{"open F", "open A", "open B", "open L", "write F", "write A", "write B",
                                           "write L"}));
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "OTP_15_TO"));
}

}  // namespace
}  // namespace zolt::documents
