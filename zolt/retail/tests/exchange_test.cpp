// The fiscal exchange against the test double running as a child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <algorithm>

#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/tests/child.h"

namespace zolt::retail::fiscal {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using Outcome = ExchangeResult::Outcome;

std::string goodRequest(long sequence = 1) {
  RequestData r;
  r.day = 14;
  r.month = 12;
  r.year = 2026;
  r.time = "10:00:00";
  r.sequence = sequence;
  r.groups = {{2500, 800, 200}};
  r.total = 1000;
  r.oib = "12345678903";
  return formatRequest(r);
}

class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/zolt-fisk-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directory(runExchange());
  }
  ~Folder() { fs::remove_all(root_); }
  fs::path runExchange() const { return root_ / "fisk"; }
  fs::path log() const { return root_ / "log"; }
  // Files left in the exchange folder besides our lock file and the
  // folder's note of a request whose answer may still come.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(runExchange()))
      if (e.path().filename() != kLockName && e.path().filename() != kStateName)
        out.push_back(e.path().filename().string());
    return out;
  }
  std::string logText() const {
    std::ifstream in(log() / "fiskproba.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path root_;
};

// Waits until the double is up (it makes its log folder first).
void waitReady(const Folder& f) {
  for (int i = 0; i < 400 && !fs::exists(f.log()); ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(20ms);
}

double secondsOf(Duration d) { return std::chrono::duration<double>(d).count(); }

struct Scenario {
  const char* name;
  std::vector<std::string> answers;
  std::string request;
  bool folderMissing;
  Duration wait;
  Outcome outcome;
  bool fiscalised;
  bool withUuid;
  double minWait, maxWait;  // seconds the till waited
};

class Exchange : public ::testing::TestWithParam<Scenario> {};

TEST_P(Exchange, OutcomeCodesAndFolder) {
  const Scenario& s = GetParam();
  Folder f;
  Child child(f.runExchange(), f.log(), s.answers);
  ASSERT_GT(child.pid(), 0);
  waitReady(f);
  ExchangeOptions o;
  o.folder = s.folderMissing ? f.runExchange() / "missing" : f.runExchange();
  o.wait = s.wait;
  SystemWaiter w;
  auto r = runExchange(s.request.empty() ? goodRequest() : s.request, o, w);
  EXPECT_EQ(r.outcome, s.outcome);
  auto codes = parseResponse(r.response);
  EXPECT_EQ(codes.has_value(), s.fiscalised) << "response: " << r.response;
  if (codes) {
    EXPECT_EQ(codes->uuid.size() == 36 && codes->zki.size() == 32, s.withUuid);
  }
  EXPECT_GE(secondsOf(r.waited), s.minWait);
  EXPECT_LE(secondsOf(r.waited), s.maxWait);
  EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  if (s.folderMissing) {
    EXPECT_NE(r.detail.find("missing"), std::string::npos) << r.detail;
  }
  EXPECT_EQ(child.stop(), 0);
}

const std::string kMalformed = "R\r\n14/12/2026\r\n";

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Exchange,
    ::testing::Values(
        Scenario{"ok", {"ok"}, "", false, 2s, Outcome::Answered, true, true, 0.0, 0.5},
        Scenario{"delay", {"delay=300"}, "", false, 2s, Outcome::Answered, true, true, 0.3, 1.0},
        Scenario{"silent", {"silent"}, "", false, 600ms, Outcome::NoResponse, false, false, 0.6, 0.9},
        Scenario{"blank", {"blank"}, "", false, 2s, Outcome::Answered, false, false, 0.0, 0.5},
        Scenario{"jir_only", {"jir-only"}, "", false, 2s, Outcome::Answered, true, false, 0.0, 0.5},
        Scenario{"truncated_in_jir", {"truncate=20"}, "", false, 2s, Outcome::Answered, false, false, 0.0, 0.5},
        // The first part stays still far longer than the settle interval
        // while the double holds the file open: it is never taken.
        Scenario{"split", {"split=250"}, "", false, 2s, Outcome::Answered, true, true, 0.25, 1.0},
        Scenario{"garbage", {"garbage"}, "", false, 2s, Outcome::Answered, false, false, 0.0, 0.5},
        Scenario{"missing_folder", {"ok"}, "", true, 2s, Outcome::FolderUnusable, false, false, 0.0, 0.05},
        Scenario{"malformed", {"ok"}, kMalformed, false, 2s, Outcome::Answered, false, false, 0.0, 0.5}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ExchangeLate, ALateAnswerIsNotTakenForTheNextRequest) {
  Folder f;
  Child child(f.runExchange(), f.log(), {"late=700", "ok"});
  waitReady(f);
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 300ms;
  SystemWaiter w;
  auto first = runExchange(goodRequest(1), o, w);
  EXPECT_EQ(first.outcome, Outcome::NoResponse);
  // The late answer lands after the till gave up.
  for (int i = 0; i < 200 && !fs::exists(f.runExchange() / kResponseName); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(f.runExchange() / kResponseName));
  std::ifstream in(f.runExchange() / kResponseName);
  std::string stale((std::istreambuf_iterator<char>(in)), {});
  in.close();
  o.wait = 2s;
  auto second = runExchange(goodRequest(2), o, w);
  ASSERT_EQ(second.outcome, Outcome::Answered);
  auto codes = parseResponse(second.response);
  ASSERT_TRUE(codes);
  EXPECT_NE(codes->jir, stale.substr(0, 36));
  EXPECT_TRUE(f.leftovers().empty());
  EXPECT_EQ(child.stop(), 0);
}

// A request the program took and answers late is said to be taken; its
// answer is awaited on its own before anything else is placed. One never
// taken is withdrawn at the timeout, and one still in the folder is taken
// back only when its bytes are the station's own.
TEST(ExchangeLate, ATakenRequestIsAwaitedAndAnUntakenOneWithdrawn) {
  Folder f;
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 300ms;
  SystemWaiter w;
  auto untaken = runExchange(goodRequest(1), o, w);
  EXPECT_EQ(untaken.outcome, Outcome::NoResponse);
  EXPECT_FALSE(untaken.taken);
  EXPECT_TRUE(f.leftovers().empty()) << "withdrawn";

  std::ofstream(f.runExchange() / kRequestName, std::ios::binary) << goodRequest(3);
  EXPECT_FALSE(withdrawRequest(f.runExchange(), goodRequest(4))) << "not ours";
  EXPECT_TRUE(withdrawRequest(f.runExchange(), goodRequest(3)));
  EXPECT_TRUE(f.leftovers().empty());

  Child child(f.runExchange(), f.log(), {"late=700", "ok"});
  waitReady(f);
  auto taken = runExchange(goodRequest(1), o, w);
  EXPECT_EQ(taken.outcome, Outcome::NoResponse);
  EXPECT_TRUE(taken.taken);
  o.wait = 2s;
  auto late = awaitAnswer(o, w);
  ASSERT_EQ(late.outcome, Outcome::Answered);
  auto second = runExchange(goodRequest(2), o, w);
  ASSERT_EQ(second.outcome, Outcome::Answered);
  auto first = parseResponse(late.response), own = parseResponse(second.response);
  ASSERT_TRUE(first && own);
  const std::string log = f.logText();
  EXPECT_NE(log.find("receipt 1; JIR " + first->jir), std::string::npos) << log;
  EXPECT_NE(log.find("receipt 2; JIR " + own->jir), std::string::npos) << log;
  EXPECT_TRUE(f.leftovers().empty());
  EXPECT_EQ(child.stop(), 0);
}

TEST(ExchangeLate, AnAnswerMadeBeforeTheRequestIsRefusedAsStale) {
  // A stand-in that puts an answer in place once the request is there: made
  // `age` before now (an earlier request's answer, moved in late) or now.
  for (const auto age : {std::chrono::seconds(30), std::chrono::seconds(0)}) {
    Folder f;
    FakeWaiter w;
    bool answered = false;
    w.onSleep = [&] {
      const fs::path resp = f.runExchange() / kResponseName;
      if (answered || !fs::exists(f.runExchange() / kRequestName)) return;
      std::ofstream(resp, std::ios::binary) << formatResponse({"0a1b2c3d-1111-4222-a333-444455556666",
                                                               "1a1b2c3d-1111-4222-a333-444455556666",
                                                               "0123456789abcdef0123456789abcdef"});
      fs::last_write_time(resp, fs::file_time_type::clock::now() - age);
      answered = true;
    };
    ExchangeOptions o;
    o.folder = f.runExchange();
    auto r = runExchange(goodRequest(), o, w);
    EXPECT_EQ(r.outcome, age.count() ? Outcome::Stale : Outcome::Answered) << age.count();
    EXPECT_TRUE(f.leftovers().empty());
  }
}

TEST(ExchangeStations, TwoStationsThroughOneFolderEachGetTheirOwnJir) {
  Folder f;
  Child child(f.runExchange(), f.log(), {"delay=100"});
  waitReady(f);
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 3s;
  ExchangeResult a, b;
  std::atomic<int> lockWaits{0};
  auto station = [&](ExchangeResult& r, long seq) {
    SystemWaiter w;
    r = runExchange(goodRequest(seq), o, w, [&](bool waiting) {
      if (waiting) ++lockWaits;
    });
  };
  std::thread t1(station, std::ref(a), 1), t2(station, std::ref(b), 2);
  t1.join();
  t2.join();
  auto ca = parseResponse(a.response), cb = parseResponse(b.response);
  ASSERT_TRUE(ca && cb);
  EXPECT_NE(ca->jir, cb->jir);
  EXPECT_EQ(lockWaits.load(), 1);
  EXPECT_TRUE(f.leftovers().empty());
  // Each request reached the double whole.
  EXPECT_NE(f.logText().find("0001 ok"), std::string::npos) << f.logText();
  EXPECT_NE(f.logText().find("0002 ok"), std::string::npos) << f.logText();
}

TEST(ExchangeStations, AStationGivesUpWithinItsOwnDeadline) {
  Folder f;
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 2s;
  std::thread holder([&] {
    SystemWaiter w;
    runExchange(goodRequest(1), o, w);  // nobody answers: holds the folder 2 s
  });
  std::this_thread::sleep_for(100ms);
  ExchangeOptions mine = o;
  mine.wait = 500ms;
  SystemWaiter w;
  bool told = false;
  auto r = runExchange(goodRequest(2), mine, w, [&](bool waiting) { told = told || waiting; });
  // Esc at the held folder gives up at once.
  ExchangeOptions escaped = o;
  escaped.giveUp = [] { return true; };
  const auto escapedAt = std::chrono::steady_clock::now();
  const ExchangeResult e = runExchange(goodRequest(3), escaped, w);
  const Duration escapedAfter = std::chrono::steady_clock::now() - escapedAt;
  holder.join();
  EXPECT_EQ(r.outcome, Outcome::Busy);
  EXPECT_TRUE(told);
  EXPECT_LE(secondsOf(r.waited), 0.7);
  EXPECT_EQ(e.outcome, Outcome::Busy);
  EXPECT_LE(secondsOf(escapedAfter), 0.1);
}

// Tills sharing one folder: every answer is kept for the station and
// receipt whose request it answers, whichever station finds it.
class SharedFolder : public ::testing::Test {
 protected:
  ExchangeOptions till(const std::string& station, const std::string& receipt, Duration wait) const {
    ExchangeOptions o;
    o.folder = f.runExchange();
    o.station = station;
    o.receipt = receipt;
    o.wait = wait;
    return o;
  }
  // The JIR the double issued for receipt `sequence`, from its log.
  std::string issuedJir(long sequence) const {
    const std::string log = f.logText(), key = "; receipt " + std::to_string(sequence) + "; JIR ";
    const std::size_t at = log.find(key);
    return at == std::string::npos ? "-" : log.substr(at + key.size(), 36);
  }
  std::string keptJir(const std::string& station, const std::string& receipt) const {
    for (const KeptAnswer& k : keptAnswers(f.runExchange(), station))
      if (k.receipt == receipt) return parseResponse(k.response) ? parseResponse(k.response)->jir : "blank";
    return "-";
  }
  std::size_t requestsLogged() const {
    const std::string log = f.logText();
    return std::size_t(std::count(log.begin(), log.end(), '\n'));
  }
  Folder f;
  SystemWaiter w;
};

// The first request is answered after its till gave up; the other till's
// request lay in the folder meanwhile: the late answer is kept for the
// first, the second gets its own.
TEST_F(SharedFolder, ALateAnswerIsKeptForItsOwnTillWhoeverFindsIt) {
  Child child(f.runExchange(), f.log(), {"late=700", "delay=150"});
  waitReady(f);
  const ExchangeResult first = runExchange(goodRequest(1), till("1-a", "1000001", 300ms), w);
  EXPECT_EQ(first.outcome, Outcome::NoResponse);
  EXPECT_TRUE(first.taken);
  EXPECT_TRUE(answerMayCome(f.runExchange(), "1-a", "1000001"));
  const ExchangeResult second = runExchange(goodRequest(2), till("2-b", "2000001", 3s), w);
  ASSERT_EQ(second.outcome, Outcome::Answered);
  EXPECT_EQ(parseResponse(second.response)->jir, issuedJir(2));
  EXPECT_EQ(keptJir("2-b", "2000001"), issuedJir(2));
  EXPECT_EQ(keptJir("1-a", "1000001"), issuedJir(1));
  EXPECT_NE(issuedJir(1), issuedJir(2));
  EXPECT_FALSE(answerMayCome(f.runExchange(), "1-a", "1000001"));
  dropKeptAnswer(f.runExchange(), "1-a", "1000001");
  dropKeptAnswer(f.runExchange(), "2-b", "2000001");
  EXPECT_TRUE(f.leftovers().empty());
  EXPECT_EQ(requestsLogged(), 2u);
}

// A request taken and never answered holds back no later one: the next is
// placed at once and its answer, given at once, is its own.
TEST_F(SharedFolder, ARequestTakenAndNeverAnsweredHoldsBackNoLaterOne) {
  Child child(f.runExchange(), f.log(), {"silent", "ok"});
  waitReady(f);
  EXPECT_TRUE(runExchange(goodRequest(1), till("2-b", "2000001", 300ms), w).taken);
  for (const auto& [station, receipt, sequence] :
       {std::tuple{"2-b", "2000002", 2L}, std::tuple{"1-a", "1000001", 3L}}) {
    const ExchangeResult r = runExchange(goodRequest(sequence), till(station, receipt, 2s), w);
    ASSERT_EQ(r.outcome, Outcome::Answered) << receipt;
    EXPECT_LT(secondsOf(r.waited), 0.5) << receipt;
    EXPECT_EQ(keptJir(station, receipt), issuedJir(sequence));
  }
  EXPECT_FALSE(answerMayCome(f.runExchange(), "2-b", "2000001")) << "the program went on to the next";
  EXPECT_EQ(keptJir("2-b", "2000001"), "-");
}

// A program that leaves its requests in place answering while a request
// withdrawn before may still be answered: the answer may be either's and is
// stored on neither.
TEST_F(SharedFolder, AnAnswerThatMayBeAnotherRequestsIsStoredOnNeither) {
  EXPECT_FALSE(runExchange(goodRequest(1), till("1-a", "1000001", 200ms), w).taken);  // nobody there
  FakeWaiter fake;
  fake.onSleep = [&] {
    if (fs::exists(f.runExchange() / kRequestName) && !fs::exists(f.runExchange() / kResponseName))
      std::ofstream(f.runExchange() / kResponseName, std::ios::binary)
          << formatResponse({"0a1b2c3d-1111-4222-a333-444455556666", "", ""});
  };
  const ExchangeResult r = runExchange(goodRequest(2), till("2-b", "2000001", 2s), fake);
  EXPECT_EQ(r.outcome, Outcome::Unattributed);
  EXPECT_TRUE(keptAnswers(f.runExchange(), "1-a").empty());
  EXPECT_TRUE(keptAnswers(f.runExchange(), "2-b").empty());
  EXPECT_TRUE(f.leftovers().empty());
  // The next request's answer is its own again.
  EXPECT_EQ(runExchange(goodRequest(3), till("2-b", "2000002", 2s), fake).outcome, Outcome::Answered);
}

// A till cut off at each step of its exchange: the next one to hold the
// folder (its own restart here) keeps the answer that came for it, or
// withdraws the request, and the double answers no request twice.
TEST_F(SharedFolder, ATillCutOffAtEachStepFindsItsAnswerKeptOrItsRequestWithdrawn) {
  struct Cut {};
  Child child(f.runExchange(), f.log(), {"ok"});
  waitReady(f);
  long sequence = 0;
  for (const std::string step : {"FISK written", "FISK placed", "FISK read", "FISK kept"}) {
    const std::string receipt = "200000" + std::to_string(++sequence);
    ExchangeOptions o = till("2-b", receipt, 2s);
    o.step = [&](const std::string& key) {
      if (key == step) throw Cut{};
    };
    EXPECT_THROW(runExchange(goodRequest(sequence), o, w), Cut) << step;
    const bool sent = step != "FISK written";
    for (int i = 0; i < 200 && sent && !fs::exists(f.runExchange() / kResponseName) &&
                    keptJir("2-b", receipt) == "-";
         ++i)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(settleFolder(till("2-b", "", 2s), w)) << step;
    EXPECT_EQ(keptJir("2-b", receipt), sent ? issuedJir(sequence) : "-") << step;
    EXPECT_EQ(requestsLogged(), std::size_t(sequence - 1)) << step << ": each request once";
    EXPECT_FALSE(answerMayCome(f.runExchange(), "2-b", receipt)) << step;
    dropKeptAnswer(f.runExchange(), "2-b", receipt);
    EXPECT_TRUE(f.leftovers().empty()) << step;
  }
}

TEST(ExchangeClock, TheWaitHoldsItsSecondsAcrossMidnight) {
  // The wait counts on the monotonic clock it is given: placed at 23:59:55
  // with 15 seconds, it ends at 00:00:10, not at once and not a day later.
  Folder f;
  const auto placed = std::chrono::hours(23) + std::chrono::minutes(59) + std::chrono::seconds(55);
  FakeWaiter w{TimePoint(placed)};
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 15s;
  auto realStart = std::chrono::steady_clock::now();
  auto r = runExchange(goodRequest(), o, w);
  EXPECT_EQ(r.outcome, Outcome::NoResponse);
  auto endOfDay = std::chrono::duration_cast<std::chrono::seconds>(w.now().time_since_epoch()) % std::chrono::hours(24);
  EXPECT_EQ(endOfDay, std::chrono::seconds(10));
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s);  // the fake clock, not real time
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(Fiskproba, LogsEveryRequestAndRefusesASecondInstance) {
  Folder f;
  Child first(f.runExchange(), f.log(), {});
  waitReady(f);
  Child second(f.runExchange(), f.log(), {});
  EXPECT_EQ(second.waitExit(5), 3);
  ExchangeOptions o;
  o.folder = f.runExchange();
  o.wait = 2s;
  SystemWaiter w;
  EXPECT_TRUE(parseResponse(runExchange(goodRequest(1), o, w).response));
  EXPECT_FALSE(parseResponse(runExchange(kMalformed, o, w).response));
  EXPECT_EQ(first.stop(), 0);
  std::ifstream copy(f.log() / "0001-REQUEST.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), goodRequest(1));
  EXPECT_NE(f.logText().find("0001 ok; answer ok"), std::string::npos) << f.logText();
  EXPECT_NE(f.logText().find("0002 malformed: "), std::string::npos) << f.logText();
}

}  // namespace
}  // namespace zolt::retail::fiscal
