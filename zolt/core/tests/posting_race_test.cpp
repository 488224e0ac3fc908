// posting_race_test.cpp - two stations, each a process of its own, posting
// into one shared table at once: one with several-row and one-row steps, the
// other with several-row steps, held in step at the append lock's window
// (counted, the new record not locked yet). Every row of both goes in and
// neither run stops: a lock the other holds for a moment is waited for.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "demo_fixture.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;
using platform::Value;

constexpr int kRuns = 30;
constexpr int kSeveral = 4;     // rows of the desk's several-row step
constexpr int kTillRows = 6;    // rows of the till's step
const CompanyTable kTable{"TRKA", {"TRKA"}};
const CompanyTable kOther{"TRKB", {"TRKB"}};

// What the two processes share: the desk says when it is in the window, the
// till how many of its runs began and when it is done, and each tells how
// many lock waits it met.
struct Shared {
  std::atomic<int> inWindow{0};
  std::atomic<int> tillRuns{0};
  std::atomic<int> tillDone{0};
  std::atomic<long> waits[2]{};
};

std::string code(char tag, int run, int row) {
  return std::string(1, tag) + std::to_string(run * 100 + row);
}

// A step of `rows` rows of run `run`, named apart when a run has two.
std::unique_ptr<RowsStep> rowsStep(char tag, int run, int first, int rows, const std::string& name,
                                   const CompanyTable& table = kTable) {
  std::vector<RowFields> fields;
  for (int i = 0; i < rows; ++i)
    fields.push_back({{"SIFRA", Value::character(code(tag, run, first + i))}, {"BR", Value::number(run)}});
  auto s = std::make_unique<RowsStep>(
      table,
      [tag](tb::WorkArea& a, const DocKey& k) {
        const std::string c = trim(a.get("SIFRA").text());
        return !c.empty() && c[0] == tag && long(a.get("BR").num()) == k.number;
      },
      RowsStep::Finder{}, std::move(fields));
  s->setWriteOnly();
  s->setName(name);
  return s;
}

class PostingRace : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("DBFVAR", "JADRAN\\DBF");
    for (const char* name : {"JADRAN\\DBF\\TRKA", "JADRAN\\DBF\\TRKB"}) {
      const std::string dbf = tableFile(name);
      ASSERT_TRUE(tb::DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}}, false).isOk());
      tb::WorkAreas s;
      ASSERT_TRUE(s.use(dbf, {.share = tb::lock::Share::Exclusive}).isOk());
      ASSERT_TRUE(s.current().createIndex(indexFile(name), "SIFRA").isOk());
      ASSERT_TRUE(s.closeAll().isOk());
    }
    void* m = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    shared_ = new (m) Shared;
  }
  void TearDown() override {
    if (shared_) ::munmap(shared_, sizeof(Shared));
    setOpenWait(3);
    DemoTest::TearDown();
  }

  // The live codes of a table, each once.
  std::multiset<std::string> codes(const char* name) {
    std::multiset<std::string> out;
    tb::WorkAreas s;
    if (!s.use(tableFile(name)).isOk()) return out;
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
      if (!a.isDeleted()) out.insert(trim(a.get("SIFRA").text()));
    return out;
  }

  // A station's runs in a process of its own: 0 when every run completed.
  pid_t station(int which) {
    (void)tb::workAreas().closeAll();  // nothing of the parent's opens (and locks) shared with the child
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    kit().backend().setIdleLimit(std::chrono::hours(1));
    const int failed = which == 0 ? desk() : till();
    shared_->waits[which] = kit().backend().timedWaits();
    std::fflush(stderr);
    ::_exit(failed);
  }

  // The desk: each run a several-row step and a one-row step; in each of its
  // one-row appends it stays in the window, telling the till so, until the
  // till's next run has begun (bounded, so that a loaded machine only
  // slows it) and a moment after.
  int desk() {
    tb::setAppendWindowHook([this](const std::string& path) {
      if (upper(path).find("TRKA.DBF") == std::string::npos) return;
      const int began = shared_->tillRuns;
      shared_->inWindow = 1;
      for (int i = 0; i < 800 && shared_->tillRuns == began && !shared_->tillDone; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
      std::this_thread::sleep_for(std::chrono::milliseconds(shared_->tillDone ? 0 : 20));
      shared_->inWindow = 0;
    });
    for (int run = 1; run <= kRuns; ++run) {
      const auto several = rowsStep('D', run, 0, kSeveral, "n");
      const auto one = rowsStep('D', run, kSeveral, 1, "1");
      if (!post('D', run, {several.get(), one.get()})) return 1;
    }
    return 0;
  }

  // The till: several-row steps, each begun while the desk is in the window.
  int till() {
    for (int run = 1; run <= kRuns; ++run) {
      for (int i = 0; i < 2000 && !shared_->inWindow; ++i) std::this_thread::sleep_for(std::chrono::microseconds(250));
      const auto rows = rowsStep('T', run, 0, kTillRows, "");
      ++shared_->tillRuns;
      if (!post('T', run, {rows.get()})) return 1;
    }
    shared_->tillDone = 1;
    return 0;
  }

  bool post(char tag, int run, const std::vector<PostingStep*>& steps) {
    const DocKey key{std::string("TR") + tag, run, 0};
    StepRun how;
    how.remove = false;
    const PostingOutcome o = runSteps(key.fileName(), key, steps, how);
    if (!o.complete) std::fprintf(stderr, "%c run %d stopped at %s\n", tag, run, o.failedTable.c_str());
    return o.complete;
  }

  Shared* shared_ = nullptr;
};

TEST_F(PostingRace, TwoStationsAppendingAtTheAppendWindowBothPostEveryRow) {
  const pid_t desk = station(0);
  const pid_t till = station(1);
  ASSERT_GT(desk, 0);
  ASSERT_GT(till, 0);
  int deskStatus = 0, tillStatus = 0;
  ASSERT_EQ(::waitpid(desk, &deskStatus, 0), desk);
  ASSERT_EQ(::waitpid(till, &tillStatus, 0), till);
  EXPECT_TRUE(WIFEXITED(deskStatus) && WEXITSTATUS(deskStatus) == 0) << "the desk's posting stopped";
  EXPECT_TRUE(WIFEXITED(tillStatus) && WEXITSTATUS(tillStatus) == 0) << "the till's posting stopped";
  EXPECT_GT(shared_->waits[0] + shared_->waits[1], 0) << "the stations never met at a lock";

  // Every row once, and the index holds each.
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(tableFile("JADRAN\\DBF\\TRKA")).isOk());
  tb::WorkArea& a = s.current();
  ASSERT_TRUE(a.openIndex(indexFile("JADRAN\\DBF\\TRKA")).isOk());
  std::map<char, int> rows;
  std::set<std::string> seen;
  ASSERT_TRUE(a.setOrder(0).isOk());
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
    if (a.isDeleted()) continue;
    const std::string c = trim(a.get("SIFRA").text());
    EXPECT_TRUE(seen.insert(c).second) << c << " twice";
    ++rows[c[0]];
  }
  EXPECT_EQ(rows['D'], kRuns * (kSeveral + 1));
  EXPECT_EQ(rows['T'], kRuns * kTillRows);
  ASSERT_TRUE(a.setOrder(1).isOk());
  for (const std::string& c : seen) {
    ASSERT_TRUE(a.seek(Value::character(c)).isOk());
    EXPECT_TRUE(a.found()) << c << " not in the index";
  }
}

}  // namespace
}  // namespace zolt::core::testing

namespace zolt::core::testing {
namespace {

// One run, a step into TRKA and a several-row step into TRKB, and another
// station (in this process) holding TRKB: the run waits with row 24 saying
// so. Given up with Esc after the first step wrote, the run is not "not
// posted": its journal stays and the message says it is finished later; run
// again, it completes with every row once. Refused at the open (nothing
// written), the journal goes and the message says nothing was posted.
TEST_F(PostingRace, ARunGivenUpAfterItsFirstWriteSaysItIsFinishedLater) {
  tb::WorkAreas other;
  ASSERT_TRUE(other.use(tableFile("JADRAN\\DBF\\TRKB")).isOk());
  ASSERT_TRUE(other.current().lockFile().isOk());
  const DocKey key{"TRX", 1, 0};
  const auto run = [&] {
    const auto first = rowsStep('X', 1, 0, 2, "");
    const auto second = rowsStep('Y', 1, 0, 3, "", kOther);
    StepRun how;
    how.remove = false;
    return runSteps(key.fileName(), key, {first.get(), second.get()}, how);
  };
  kit().pause(1.2).check("waiting", [](const platform::console::Screen& sc) {
    return sc.rowText(24).find("NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM") != std::string::npos
               ? std::string()
               : "row 24: " + sc.rowText(24);
  }).keys("Esc");
  const PostingOutcome stopped = run();
  expectScriptClean();
  EXPECT_FALSE(stopped.complete);
  EXPECT_TRUE(stopped.written);
  EXPECT_EQ(stopped.failedTable, "TRKB");
  EXPECT_TRUE(PostingJournal::leftBehind("DBFVAR", key.fileName()));
  const std::string said = platform::cp::cp852ToUtf8(stoppedMessage(t852("probe 1"), stopped.failedTable, stopped.written));
  EXPECT_EQ(said, "Prekinuto knjiženje probe 1 (TRKB) dovršit će se pri idućem otvaranju.");
  EXPECT_EQ(codes("JADRAN\\DBF\\TRKA").size(), 2u);

  ASSERT_TRUE(other.current().unlock().isOk());
  const PostingOutcome again = run();
  EXPECT_TRUE(again.complete);
  EXPECT_TRUE(again.finishedCutOff);
  EXPECT_EQ(codes("JADRAN\\DBF\\TRKA"), (std::multiset<std::string>{"X100", "X101"}));
  EXPECT_EQ(codes("JADRAN\\DBF\\TRKB"), (std::multiset<std::string>{"Y100", "Y101", "Y102"}));
  EXPECT_FALSE(PostingJournal::leftBehind("DBFVAR", key.fileName()));

  // Held exclusively, TRKB is waited for as a lock is; the wait given up
  // with Esc before any write: nothing is written.
  ASSERT_TRUE(other.closeAll().isOk());
  ASSERT_TRUE(other.use(tableFile("JADRAN\\DBF\\TRKB"), {.share = tb::lock::Share::Exclusive}).isOk());
  kit().pause(4).check("the open waits", [](const platform::console::Screen& sc) {
    return sc.rowText(24).find("NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM") != std::string::npos
               ? std::string()
               : "row 24: " + sc.rowText(24);
  }).keys("Esc");
  const DocKey refusedKey{"TRX", 2, 0};
  const auto a = rowsStep('X', 2, 0, 2, "");
  const auto b = rowsStep('Y', 2, 0, 3, "", kOther);
  StepRun how;
  how.remove = false;
  const PostingOutcome refused = runSteps(refusedKey.fileName(), refusedKey, {a.get(), b.get()}, how);
  EXPECT_FALSE(refused.complete);
  EXPECT_FALSE(refused.written);
  EXPECT_FALSE(PostingJournal::leftBehind("DBFVAR", refusedKey.fileName()));
  EXPECT_EQ(platform::cp::cp852ToUtf8(stoppedMessage(t852("probe 2"), refused.failedTable, refused.written)),
            "Datoteka TRKB nije dostupna - knjiženje probe 2 nije provedeno; ponovite ga.");
  EXPECT_EQ(codes("JADRAN\\DBF\\TRKA").size(), 2u);
}

// Two documents of one number (every run of a kind that numbers by place,
// not by document): the second run's append cut off after its rows went in.
// While its journal waits, a pack elsewhere leaves the table's record
// numbers alone; its resume takes away and writes again only its own rows,
// the earlier document's stay; once it is finished the table packs.
TEST_F(PostingRace, AResumedAppendTouchesNoEarlierDocumentOfItsNumber) {
  const DocKey key{"TRZ", 7, 0};
  const auto run = [&](int first) {
    const auto step = rowsStep('Z', 7, first, 3, "");
    StepRun how;
    how.remove = false;
    return runSteps(key.fileName(), key, {step.get()}, how);
  };
  ASSERT_TRUE(run(0).complete);
  setPostingHook([](const std::string& point) {
    if (point == "-TRKA/add") throw PostingStopped{};
  });
  EXPECT_FALSE(run(10).complete);
  setPostingHook({});
  ASSERT_TRUE(PostingJournal::leftBehind("DBFVAR", key.fileName()));
  const auto rowCount = [] {
    tb::WorkAreas s;
    return s.use(tableFile("JADRAN\\DBF\\TRKA")).isOk() ? s.current().recordCount() : 0u;
  };
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(tableFile("JADRAN\\DBF\\TRKA")).isOk());
    ASSERT_TRUE(s.current().goTo(1).isOk());
    ASSERT_TRUE(s.current().lockFile().isOk());
    ASSERT_TRUE(s.current().remove().isOk());
    ASSERT_TRUE(s.current().commit().isOk());
    (void)s.current().unlock();
  }
  ASSERT_EQ(rowCount(), 6u);
  EXPECT_TRUE(packTable(kTable, 1));
  closeTable(kTable.alias());
  EXPECT_EQ(rowCount(), 6u) << "the cut-off run's rows keep their numbers";

  const PostingOutcome again = run(10);
  EXPECT_TRUE(again.complete);
  EXPECT_TRUE(again.finishedCutOff);
  EXPECT_EQ(codes("JADRAN\\DBF\\TRKA"), (std::multiset<std::string>{"Z701", "Z702", "Z710", "Z711", "Z712"}));
  EXPECT_TRUE(packTable(kTable, 1));
  closeTable(kTable.alias());
  EXPECT_EQ(rowCount(), 5u);
}

}  // namespace
}  // namespace zolt::core::testing
