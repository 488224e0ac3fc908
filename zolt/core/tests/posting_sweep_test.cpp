// The sweep at a company's opening: every journal a dead run left, in the
// company's folder and the station's, goes to its kind's resume once; a run
// alive elsewhere, a journal holding only what a document applied, and a
// journal no kind claims are left as they are, and the box names what was
// finished and what was not, then what entries cut off before their first
// save held and was given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zolt/core/file_faults.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/util.h"

namespace zolt::core {
namespace {

namespace fs = std::filesystem;

class PostingSweep : public ::testing::Test {
 protected:
  fs::path dir_ = fs::temp_directory_path() / ("zolt-sweep-" + std::to_string(::getpid()));
  fs::path home_;
  std::vector<std::string> calls_;  // "<folder var>:<journal>", in the order the resumes ran

  void SetUp() override {
    home_ = fs::current_path();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "T");
    fs::create_directories(dir_ / "T2");
    fs::current_path(dir_);
    setVarText("DBFVAR", "T");
    setVarText("DBF2VAR", "T2");
    // "AAA": finished (the journal goes); "AAA" + "_TO": another module's run
    // on the same document; "BBB": would ask the user, so only names what to
    // do; "CCC": cannot be finished now (its table held elsewhere).
    registerCutOffResume("AAA_", "", [this](std::string_view folderVar, const std::string& name) {
      calls_.push_back(std::string(folderVar) + ":" + name);
      PostingJournal::discard(folderVar, name);
      return ResumeOutcome{"aaa " + std::to_string(journalNumber(name, "AAA_")), {}};
    });
    registerCutOffResume("AAA_", "_TO", [this](std::string_view folderVar, const std::string& name) {
      calls_.push_back(std::string(folderVar) + ":" + name);
      PostingJournal::discard(folderVar, name);
      return ResumeOutcome{"preuzimanja aaa " + std::to_string(journalNumber(name, "AAA_", "_TO")), {}};
    });
    registerCutOffResume("BBB_", "", [this](std::string_view folderVar, const std::string& name) {
      calls_.push_back(std::string(folderVar) + ":" + name);
      return ResumeOutcome{"bbb 3", "Obracun bbb 3 je prekinut - ponovite ga u izborniku."};
    });
    registerCutOffResume("CCC_", "", [this](std::string_view folderVar, const std::string& name) {
      calls_.push_back(std::string(folderVar) + ":" + name);
      return ResumeOutcome{"ccc 5", {}};
    });
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // A run cut off after its first records: the journal left, unlocked.
  static void leave(const char* folderVar, const std::string& name) {
    PostingJournal j;
    ASSERT_EQ(j.open(folderVar, name), PostingJournal::Open::Fresh);
    j.record({"KEY", "AAA", "1"});
    j.announce();
    j.close();
  }
  bool there(const std::string& folder, const std::string& name) { return fs::exists(dir_ / folder / (name + ".JRN")); }
};

TEST_F(PostingSweep, FinishesDeadRunsOnceAndLeavesTheRestAsTheyAre) {
  leave("DBFVAR", "AAA_1");
  leave("DBFVAR", "AAA_1_TO");
  leave("DBFVAR", "BBB_3");
  leave("DBFVAR", "CCC_5");
  leave("DBFVAR", "ZZZ_6");
  leave("DBF2VAR", "AAA_8");
  // Cut short before its first record (a full disk): its resume finds
  // nothing written, and no run is named.
  std::ofstream(dir_ / "T" / "AAA_9.JRN").flush();
  // What a document last applied, and nothing else: no run left behind.
  ASSERT_TRUE(PostingJournal::hold("DBFVAR", "AAA_4", "REZ", "P1=2"));
  // A run alive at another station: its journal is locked.
  PostingJournal alive;
  ASSERT_EQ(alive.open("DBFVAR", "AAA_2"), PostingJournal::Open::Fresh);
  alive.record({"KEY", "AAA", "2"});
  alive.announce();

  const std::vector<SweptRun> runs = finishCutOffRuns();

  // Another module's run on a document before the document's own; the
  // station's folder after the company's.
  EXPECT_EQ(calls_, (std::vector<std::string>{"DBFVAR:AAA_1_TO", "DBFVAR:AAA_1", "DBFVAR:AAA_9", "DBFVAR:BBB_3",
                                              "DBFVAR:CCC_5", "DBF2VAR:AAA_8"}));
  ASSERT_EQ(runs.size(), 6u);
  const auto find = [&](const std::string& journal) {
    for (const SweptRun& r : runs)
      if (r.journal == journal) return r;
    ADD_FAILURE() << journal << " not swept";
    return SweptRun{};
  };
  EXPECT_TRUE(find("AAA_1").finished);
  EXPECT_EQ(find("AAA_1").what, "aaa 1");
  EXPECT_TRUE(find("AAA_1_TO").finished);
  EXPECT_TRUE(find("AAA_8").finished);
  EXPECT_FALSE(find("BBB_3").finished);
  EXPECT_EQ(find("BBB_3").todo, "Obracun bbb 3 je prekinut - ponovite ga u izborniku.");
  EXPECT_FALSE(find("CCC_5").finished);
  EXPECT_FALSE(find("ZZZ_6").finished);
  EXPECT_EQ(find("ZZZ_6").what, "ZZZ_6.JRN");
  EXPECT_FALSE(there("T", "AAA_1") || there("T", "AAA_1_TO") || there("T2", "AAA_8") || there("T", "AAA_9"));
  // Named, untouched: the user's run, the one that could not be had, the
  // unknown kind, the live run, the held figures.
  for (const char* kept : {"BBB_3", "CCC_5", "ZZZ_6", "AAA_2"}) EXPECT_TRUE(there("T", kept)) << kept;
  EXPECT_TRUE(PostingJournal::leftBehind("DBFVAR", "BBB_3"));
  EXPECT_EQ(PostingJournal::heldIn("DBFVAR", "AAA_4", "REZ"), "P1=2");
  EXPECT_TRUE(alive.isOpen());

  const std::string box = sweepBoxText(runs);
  EXPECT_EQ(box.rfind(t852("Dovršena prekinuta knjiženja:;preuzimanja aaa 1;aaa 1;aaa 8;;Nisu dovršena prekinuta knjiženja:"), 0),
            0u)
      << box;
  EXPECT_NE(box.find(";Obracun bbb 3 je prekinut - ponovite ga u izborniku.;"), std::string::npos) << box;
  EXPECT_NE(box.find(t852(";ccc 5 - dovršit će ga otvaranje dokumenta ili ponovljeni korak.")), std::string::npos)
      << box;
  EXPECT_NE(box.find(t852("ZZZ_6.JRN - vrsta knjiženja nije poznata")), std::string::npos) << box;

  // The live run ends; the next opening finds nothing more for it.
  alive.finish();
  calls_.clear();
  const std::vector<SweptRun> again = finishCutOffRuns();
  EXPECT_EQ(calls_, (std::vector<std::string>{"DBFVAR:BBB_3", "DBFVAR:CCC_5"}));
  EXPECT_EQ(again.size(), 3u);
}

TEST_F(PostingSweep, AStationFolderThatIsTheCompanysIsSweptOnce) {
  setVarText("DBF2VAR", "T");
  leave("DBFVAR", "AAA_1");
  const std::vector<SweptRun> runs = finishCutOffRuns();
  EXPECT_EQ(calls_, (std::vector<std::string>{"DBFVAR:AAA_1"}));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].finished);
  EXPECT_EQ(sweepBoxText({}), "");
}

TEST_F(PostingSweep, TheBoxKeepsToItsLinesAndWidth) {
  std::vector<SweptRun> runs;
  for (int i = 1; i <= 30; ++i) runs.push_back({"AAA_" + std::to_string(i), "aaa " + std::to_string(i), true, {}});
  runs.push_back({"BBB_3", "bbb 3", false, std::string(100, 'x') + " ponovite; ga"});
  const std::string box = sweepBoxText(runs);
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t semi; (semi = box.find(';', at)) != std::string::npos; at = semi + 1)
    lines.push_back(box.substr(at, semi - at));
  lines.push_back(box.substr(at));
  EXPECT_LE(lines.size(), 17u) << box;
  for (const std::string& l : lines) EXPECT_LE(l.size(), 74u) << l;
  EXPECT_NE(lines.back().find(t852("i još")), std::string::npos) << box;
}

TEST_F(PostingSweep, WhatEntriesCutOffHeldIsSaidAfterThePostings) {
  const std::vector<std::string> given{t852("Stavke nedovršene fakture 27 - roba je vraćena na skladište."),
                                       t852("Stavke nedovršenih dokumenata: otpremnice 3, 4 - roba je vraćena na skladište.")};
  // Each sentence on lines of the box's width.
  const std::string said =
      given[0] + t852(";Stavke nedovršenih dokumenata: otpremnice 3, 4 - roba je vraćena na;skladište.");
  EXPECT_EQ(sweepBoxText({}, given), said);
  EXPECT_EQ(sweepBoxText({{"AAA_1", "aaa 1", true, {}}}, given), t852("Dovršena prekinuta knjiženja:;aaa 1;;") + said);
}

// The opening on a screen: the postings first, then the give-backs of every
// kind, their sentences in one box. Row 24 says " Provjera prekinutih
// knjiženja ... " while they run, but not under a box the table layer shows
// meanwhile (an index rebuilt after a stop), nor once they are done.
class SweepOnScreen : public PostingSweep {
 protected:
  void SetUp() override {
    PostingSweep::SetUp();
    installFaultHandler();
  }
  void TearDown() override {
    platform::tables::setRepairNoticeHandler({});
    platform::tables::setRuntimeErrorHandler({});
    registerCutOffGiveBack("ZZZ", [] { return std::string(); });
    registerCutOffGiveBack("YYY", [] { return std::string(); });
    PostingSweep::TearDown();
  }
  static std::string word(const platform::console::Screen& s) {
    return s.rowText(24).find("Provjera prekinutih") == std::string::npos ? "" : "the word on row 24";
  }
  platform::console::TestKit kit_;
};

TEST_F(SweepOnScreen, GivesBackAfterThePostingsAndShowsTheWordOnlyWhileItWorks) {
  std::string wordInResume, wordAfterRepair;
  registerCutOffResume("DDD_", "", [&](std::string_view folderVar, const std::string& name) {
    calls_.push_back("resume " + name);
    wordInResume = word(kit_.screen());
    // A table the resume opens had its index rebuilt: the table layer's box.
    platform::tables::reportRepair("T/porez2.ntx");
    wordAfterRepair = word(kit_.screen());
    PostingJournal::discard(folderVar, name);
    return ResumeOutcome{"ddd 1", {}};
  });
  registerCutOffGiveBack("ZZZ", [&] {
    calls_.push_back("give back zzz");
    return t852("Stavke nedovršene fakture 27 - roba je vraćena na skladište.");
  });
  registerCutOffGiveBack("YYY", [&] {
    calls_.push_back("give back yyy");
    return std::string();
  });
  leave("DBFVAR", "DDD_1");
  std::string box;
  kit_.check("the repair's box", [](const platform::console::Screen& s) {
        return s.dump().find("Indeks je obnovljen") == std::string::npos ? "no repair box" : word(s);
      })
      .keys("Enter")
      .check("the sweep's box", [&](const platform::console::Screen& s) {
        box = s.dump();
        return word(s);
      })
      .keys("Enter");
  sweepCutOffRuns();
  EXPECT_TRUE(kit_.failures().empty()) << ::testing::PrintToString(kit_.report());
  EXPECT_TRUE(kit_.scriptDone());
  EXPECT_EQ(calls_, (std::vector<std::string>{"resume DDD_1", "give back yyy", "give back zzz"}));
  EXPECT_NE(wordInResume, "") << "the word while the postings are looked at";
  EXPECT_NE(wordAfterRepair, "") << "the word back once the repair's box is gone";
  EXPECT_NE(box.find("ddd 1"), std::string::npos) << box;
  EXPECT_NE(box.find("Stavke nedovršene fakture 27 - roba je vraćena na skladište."), std::string::npos) << box;
  EXPECT_EQ(word(kit_.screen()), "");
}

}  // namespace
}  // namespace zolt::core
