// module_menu_test.cpp - the one routine of the modules' menus: the items
// offered, the order of question, rights, check and routine, what an item and
// the menu close, and the choice remembered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_fixture.h"
#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

// Shared log of everything the routines and the items' callbacks ran; SetUp clears it, so each
// test compares only its own entries.
std::vector<std::string> g_log;

void logged(const std::string& what) { g_log.push_back(what); }
// Handed to `stays<staying>` in the last test; its "stays" entry, followed there by an Esc still
// needed to leave, shows that item returns to the menu.
void staying() { logged("stays"); }

class ModuleMenuTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("DBFVAR", "JADRAN\\DBF");
    setVarText("MEMVAR", "MEM");
    // Level 1 is the one the "ser_reo" rights accept; the question test raises it to "2" to see
    // the refusal.
    setVarText("PRIORITY", "1");
    g_log.clear();
    // Items name these routines, as a third field or as `.routine`, and each run is seen in
    // `g_log` as "A" or "B".
    registerRoutine("TEST_A", [] { logged("A"); });
    registerRoutine("TEST_B", [] { logged("B"); });
  }
  void TearDown() override {
    // Both names are reset to empty callables before the base teardown, the reverse of SetUp's
    // order.
    registerRoutine("TEST_A", {});
    registerRoutine("TEST_B", {});
    DemoTest::TearDown();
  }
  // A table opened in work area 2, left selected.
  static void openTable() {
    tb::WorkAreas& wa = tb::workAreas();
    // ASSERT_TRUE in a helper returns only from the helper, so a failed open does not stop the
    // calling test.
    ASSERT_TRUE(wa.select(2).isOk());
    ASSERT_TRUE(wa.use("JADRAN/DBF/DOK_RBR.dbf", {}).isOk());
  }
  // Area 2 is the one `openTable` uses.
  static bool tableOpen() { return tb::workAreas().area(2).isOpen(); }
};

// Row `row` holds `text` (UTF-8; the picture's frame is around it).
con::HeadlessBackend::Check rowHas(int row, std::string text) {
  // Row and text are captured by copy because the check runs later, when the script reaches it; an
  // empty string passes, otherwise the row's text is the failure.
  return [=](const con::Screen& s) {
    const std::string r = s.rowText(row);
    return r.find(text) != std::string::npos ? "" : "row " + std::to_string(row) + ": " + r;
  };
}

TEST_F(ModuleMenuTest, OfferedItemsFillTheRowsAndAHiddenOneLeavesNoGap) {
  const ModuleMenu menu{
      .name = "TEST_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .width = 12,
      .items =
          {
              {"Prvi", "", "TEST_A"},
              {.text = "Skriveni", .routine = "TEST_B", .shown = [] { return false; }},
              {"Drugi", "", "TEST_B"},
          },
      .drawn = [] { con::console().say(8, 35, "NASLOV"); },
  };
  // Row 10 is `.top`, so "Drugi" on row 11 proves the hidden item takes no row. Down goes straight
  // from Prvi to Drugi, Enter runs TEST_B, and Esc leaves, hence the log {"B"}.
  kit().check("first row", rowHas(10, "Prvi"))
      .check("the hidden item's row", rowHas(11, "Drugi"))
      .check("not offered",
             [](const con::Screen& s) {
               return s.dump().find("Skriveni") == std::string::npos ? "" : std::string("the hidden item is shown");
             })
      .check("drawn over the picture", rowHas(8, "NASLOV"))
      .keys("Down Enter Esc");
  EXPECT_EQ(runModuleMenu(menu), MenuEnd::Left);
  expectScriptClean();
  EXPECT_EQ(g_log, (std::vector<std::string>{"B"}));
}

TEST_F(ModuleMenuTest, QuestionThenRightsThenCheckThenRoutineUnderASavedScreen) {
  // `ask` captures this by reference, so the same menu answers differently in each of the three
  // runs.
  bool answer = false;
  const ModuleMenu menu{
      .name = "TEST_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .items =
          {
              {.text = "Prvi",
               .rights = "ser_reo",  // level 1 only
               .routine = "TEST_A",
               .ask =
                   [&] {
                     logged("ask");
                     con::console().say(20, 0, "PITANJE");
                     return answer;
                   }},
          },
      .beforeEach =
          [] {
            logged("check");
            return true;
          },
      .closing = {.tables = false},
  };
  // The question refused: neither rights nor routine; its text gone again.
  kit().keys("Enter").check("screen restored", [](const con::Screen& s) {
    // Row 20 is where `ask` wrote its question.
    return s.rowText(20).find("PITANJE") == std::string::npos ? "" : std::string("the question stays");
  });
  kit().keys("Esc");
  // Refused answer: only "ask" is logged; the single Esc then leaves.
  runModuleMenu(menu);
  EXPECT_EQ(g_log, (std::vector<std::string>{"ask"}));
  // Answered, but the rights refuse at level 2.
  g_log.clear();
  answer = true;
  // Level 2 fails "ser_reo"; the refusal message takes its own Enter before the Esc.
  setVarText("PRIORITY", "2");
  kit().keys("Enter").check("refusal", [](const con::Screen& s) {
    return s.dump().find("NEMATE OVLAST") != std::string::npos ? "" : s.dump();
  });
  kit().keys("Enter Esc");
  runModuleMenu(menu);
  EXPECT_EQ(g_log, (std::vector<std::string>{"ask"}));
  // Level 1: the check, then the routine.
  g_log.clear();
  setVarText("PRIORITY", "1");
  kit().keys("Enter Esc");
  runModuleMenu(menu);
  // The order is question, then `beforeEach`, then the routine.
  EXPECT_EQ(g_log, (std::vector<std::string>{"ask", "check", "A"}));
  expectScriptClean();
}

// A false `beforeEach` ends the call at the first Enter with Refused and no Esc scripted. Although
// every closing flag is set, the table in area 2 stays open and selected.
TEST_F(ModuleMenuTest, ARefusingCheckLeavesAtOnceWithNothingClosed) {
  const ModuleMenu menu{
      .name = "TEST_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .items = {{"Prvi", "", "TEST_A"}},
      .beforeEach = [] { return false; },
      .closing = {.tables = true, .firstArea = true, .screen = true},
  };
  openTable();
  kit().keys("Enter");
  EXPECT_EQ(runModuleMenu(menu), MenuEnd::Refused);
  expectScriptClean();
  EXPECT_TRUE(g_log.empty());
  EXPECT_TRUE(tableOpen());
  EXPECT_EQ(tb::workAreas().selected(), 2);
}

TEST_F(ModuleMenuTest, AnItemClosesTheTablesAfterItsRoutineAndEscClosesWhatTheMenuCloses) {
  const ModuleMenu menu{
      .name = "TEST_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .items =
          {
              {"Prvi", "", "TEST_A"},
              {.text = "Drugi", .routine = "TEST_B", .closeTables = true},
          },
      .closing = {.tables = false, .firstArea = true, .screen = true},
  };
  openTable();
  // The first item has no `closeTables`, so after its routine the table must still be open; only
  // the second item's flag closes it.
  kit().keys("Enter").check("the first item left the table", [this](const con::Screen&) {
    return tableOpen() ? "" : std::string("closed");
  });
  kit().keys("Down Enter").check("the second closed it", [this](const con::Screen&) {
    return tableOpen() ? std::string("open") : "";
  });
  kit().keys("Esc");
  EXPECT_EQ(runModuleMenu(menu), MenuEnd::Left);
  expectScriptClean();
  // `closing.firstArea` leaves area 1 selected, and `closing.screen` blanks row 10, where the menu
  // stood.
  EXPECT_EQ(tb::workAreas().selected(), 1);
  EXPECT_EQ(kit().screen().rowText(10), std::string(80, ' ')) << "the screen cleared";
}

TEST_F(ModuleMenuTest, AnItemEndsTheMenuAndTheChoiceIsRememberedBetweenCalls) {
  // Static so the captureless `run` lambda can read it.
  static bool done = false;
  const ModuleMenu menu{
      .name = "TEST_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .items =
          {
              {"Prvi", "", "TEST_A"},
              {.text = "Drugi", .run = stays<staying>},
              {.text = "Kraj",
               .run =
                   [] {
                     logged("ends");
                     // With `done` true this returns false, and the test then sees the menu end as
                     // Left with the default closing, so the table is closed.
                     return !done;
                   }},
          },
  };
  done = true;
  openTable();
  // `choice` is read and written: from 1, Down Down picks item 3. The second call starts on 3, so
  // Up picks "Drugi" and the call ends with 2.
  int choice = 1;
  kit().keys("Down Down Enter");
  EXPECT_EQ(runModuleMenu(menu, choice), MenuEnd::Left);
  EXPECT_EQ(choice, 3);
  EXPECT_FALSE(tableOpen()) << "the menu's closing after an item ended it";
  kit().keys("Up Enter Esc");
  runModuleMenu(menu, choice);
  expectScriptClean();
  // "ends" comes from the first call and "stays" from the second.
  EXPECT_EQ(g_log, (std::vector<std::string>{"ends", "stays"}));
  EXPECT_EQ(choice, 2);
}

}  // namespace
}  // namespace zolt::core::testing
