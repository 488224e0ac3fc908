// crash_tmux_test.cpp - the back office killed inside its postings: zolt23w
// under tmux dies (SIGKILL, armed through ZOLT_KILL_AT) at a seeded point of
// an invoice's save and of its storno, is started again and the document
// opened again as a user would; row 24 says the cut-off posting was
// finished, and every reconciliation check holds: nothing counted twice.
//
// The seed is printed; ZOLT_KILL_SEED=<seed> replays a run.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/reconcile/reconcile.h"

namespace {

namespace fs = std::filesystem;

class CrashRunTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "k";
    prepare("crash");
  }

  void send(const std::string& keys) {
    DemoTmuxTest::send(keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  void type(const std::string& text) {
    DemoTmuxTest::type(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  void field(const std::string& text) {
    send("C-y");
    type(text);
    send("Enter");
  }
  bool waitLong(const std::string& text) {
    for (int i = 0; i < 6; ++i)
      if (waitFor(text)) return true;
    return false;
  }

  // Starts zolt23w, killed at the k-th journalled point when k > 0, its
  // points listed in `points` when given; logged in at the main menu.
  void start(int killAt, const fs::path& points = {}) {
    std::vector<std::string> env;
    if (killAt > 0) env.push_back("ZOLT_KILL_AT=" + std::to_string(killAt));
    if (!points.empty()) env.push_back("ZOLT_KILL_POINTS=" + points.string());
    // The variables go before the program on env's command line.
    std::vector<std::string> args(env.begin() + (env.empty() ? 0 : 1), env.end());
    args.push_back(program_);
    ASSERT_TRUE(tmux_->start(s_, env.empty() ? program_ : env.front(), (dir_ / "demo").string(),
                             env.empty() ? std::vector<std::string>{} : args));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  }
  // The main menu's "Fakture" and the item `down` rows below "Unos fakture".
  void invoiceMenu(int down) {
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Unos fakture")) << pane();
    for (int i = 0; i < down; ++i) send("Down");
    send("Enter");
  }
  // Whether the program died (the pane went with it).
  bool killed() { return tmux_->waitEnded(s_); }
  // The program ended once its runs are done (the station switched off
  // between postings).
  void quit() {
    const pid_t pid = pid_t(std::atol(tmux_->format(s_, "#{pane_pid}").c_str()));
    if (pid > 1) ::kill(pid, SIGKILL);
    (void)tmux_->waitEnded(s_);
  }
  // Whether invoice `number`'s run went through: its points listed and its
  // journal gone.
  bool runDone(int number, const fs::path& points) {
    const fs::path journal = dbf() / ("FAK_" + std::to_string(number) + ".JRN");
    for (int i = 0; i < 300; ++i) {
      if (lines(points) > 0 && !fs::exists(journal)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A new invoice of `pieces` of 1001 to partner 1, saved; its number.
  int enterInvoice(int pieces) {
    invoiceMenu(0);
    EXPECT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
    const std::string proposal = pane();
    const auto at = proposal.find("Broj fakture:");
    if (at == std::string::npos) return 0;
    const int number = std::atoi(proposal.c_str() + at + 13);
    send("Enter");
    EXPECT_TRUE(waitFor("partnera")) << pane();
    type("1");
    send("Enter");
    EXPECT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("Vrsta fakture:")) << pane();
    for (int i = 0; i < 5; ++i) send("Enter");
    EXPECT_TRUE(waitFor("Ana Mornar")) << pane();
    send("Enter");
    send("PgDn");
    EXPECT_TRUE(waitFor("Pretraž.")) << pane();
    type("1001");
    send("Enter");
    EXPECT_TRUE(waitFor("Prekid")) << pane();
    send("D");
    send("Enter");
    field(std::to_string(pieces));
    send("Enter");
    field("0");
    EXPECT_TRUE(waitFor("ispravno")) << pane();
    send("D");
    EXPECT_TRUE(waitFor("ispravno", false)) << pane();
    if (const std::string p = pane(); p.find("negativna!") != std::string::npos || p.find("signalne") != std::string::npos)
      send("Enter");
    esc();
    EXPECT_TRUE(waitFor("Casa sconto")) << pane();
    for (int i = 0; i < 3; ++i) send("Enter");
    EXPECT_TRUE(waitFor("Sveukupno:")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("podnožja")) << pane();
    type("01");
    send("Enter");
    EXPECT_TRUE(waitFor("PODNOŽJE")) << pane();
    send("PgDn");  // the save: the posting runs
    return number;
  }

  // "Storniranje": the last open invoice (the highest number) cancelled.
  void stornoLast() {
    invoiceMenu(7);
    ASSERT_TRUE(waitFor("storniranje fakture")) << pane();
    send("C-NPage");
    send("Enter");
    ASSERT_TRUE(waitFor("stornirati ovu")) << pane();
    send("Left");
    send("Enter");
  }

  // The number typed again at "Unos fakture", as the user reopens it: row 24
  // says the cut-off run was finished.
  void reopen(int number) {
    invoiceMenu(0);
    ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
    send("C-y");
    type(std::to_string(number));
    send("Enter");
    ASSERT_TRUE(waitLong("Prekinuto knjiženje fakture " + std::to_string(number) + " je dovršeno.")) << pane();
    send("Enter");
  }

  int lines(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }

  void expectBooksAgree(const std::string& when) {
    SCOPED_TRACE(when);
    const zolt::reconcile::Company company =
        zolt::reconcile::Company::withStation(dbf(), dir_ / "demo" / "JADRAN" / "DBF2");
    for (const zolt::reconcile::Mismatch& m : zolt::reconcile::runAll(company))
      if (!zolt::reconcile::knownDemoFault(m)) ADD_FAILURE() << m;
  }
};

TEST_F(CrashRunTmux, PostingsKilledAtSeededPointsAreFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const char* fixed = std::getenv("ZOLT_KILL_SEED");
  const unsigned seed = fixed ? unsigned(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  std::printf("crash run seed: ZOLT_KILL_SEED=%u\n", seed);
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  // An invoice saved and cancelled uninterrupted: the points of each run.
  const fs::path savePoints = dir_ / "save.points", stornoPoints = dir_ / "storno.points";
  start(0, savePoints);
  if (HasFatalFailure()) return;
  const int first = enterInvoice(2);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(runDone(first, savePoints)) << pane();
  quit();
  const int saveCount = lines(savePoints);
  ASSERT_GT(saveCount, 4);
  start(0, stornoPoints);
  if (HasFatalFailure()) return;
  stornoLast();
  ASSERT_TRUE(runDone(first, stornoPoints)) << pane();
  quit();
  const int stornoCount = lines(stornoPoints);
  ASSERT_GT(stornoCount, 4);
  expectBooksAgree("uninterrupted");

  // A save killed inside its posting, finished when the number is typed again.
  const int saveAt = std::uniform_int_distribution<int>(1, saveCount)(rng);
  const int stornoAt = std::uniform_int_distribution<int>(1, stornoCount)(rng);
  std::printf("save killed at point %d of %d, storno at %d of %d\n", saveAt, saveCount, stornoAt, stornoCount);
  {
    SCOPED_TRACE("save killed at point " + std::to_string(saveAt) + " of " + std::to_string(saveCount));
    start(saveAt);
    if (HasFatalFailure()) return;
    const int number = enterInvoice(3);
    ASSERT_GT(number, 0);
    ASSERT_TRUE(killed()) << pane();
    start(0);
    if (HasFatalFailure()) return;
    reopen(number);
    if (HasFatalFailure()) return;
    quit();
    expectBooksAgree("the save finished");

    // Its storno killed inside, finished when the storno list is opened again.
    SCOPED_TRACE("storno killed at point " + std::to_string(stornoAt) + " of " + std::to_string(stornoCount));
    start(stornoAt);
    if (HasFatalFailure()) return;
    stornoLast();
    ASSERT_TRUE(killed()) << pane();
    start(0);
    if (HasFatalFailure()) return;
    invoiceMenu(7);
    ASSERT_TRUE(waitLong("Prekinuto knjiženje fakture " + std::to_string(number) + " je dovršeno.")) << pane();
    quit();
    expectBooksAgree("the storno finished");
  }
}

}  // namespace
