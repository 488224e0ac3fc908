// field_walk_test.cpp - every entry field of the back office (both builds)
// against the table field its value is stored in: the whole program headless
// on a copy of the test demo, every menu item chosen, and an invoice typed
// into its lines and footer (zolt/core/tests/field_walk.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zolt/build24/forms.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/field_walk.h"
#include "zolt/modules/backoffice.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;

class FieldWalk : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
    if (second_) {
      selectBuild(Build::Second);
      build24::registerSecondBuildForms();
    }
  }
  void TearDown() override {
    selectBuild(Build::First);
    DemoTest::TearDown();
  }

  // One run of the program from the login with `keys`.
  void runOnce(const std::string& keys) {
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    if (!keys.empty()) kit().keys(keys);
    try {
      (void)MAIN();
    } catch (const con::ScriptExhausted&) {
    }
    // The same copy for every run (a fresh one each time takes minutes):
    // only the program's state is begun anew.
    (void)platform::tables::workAreas().closeAll();
    platform::variables().clear();
    kit_.reset();
    kit_ = std::make_unique<con::TestKit>();
  }

  void walk() {
    fieldwalk::NoSyncs noSyncs;
    fieldwalk::Walker w([this]() -> con::TestKit& { return kit(); });
    w.watch();
    w.walkMenus(3, 12, [this](const std::string& keys) { runOnce(keys); });
    // A new invoice to partner 1: its header, a line of 1001, the footer.
    const std::string invoice = "Home Down Down Down Enter Home Enter Enter";
    const std::string header = invoice + " Enter 1 Enter Enter Enter Enter Enter Enter Enter Enter Enter PgDn";
    const std::string line = header + " 1 0 0 1 Enter D Enter";
    runOnce(line);
    runOnce(line + " Ctrl+Y 2 Enter Enter Ctrl+Y 0 Enter D Esc");
    fieldwalk::Walker::stop();
    std::printf("%d runs, %d menus, %d fields compared\n", w.runs(), w.menusSeen(), w.fieldsCompared());
    EXPECT_GT(w.menusSeen(), 20) << "the walk did not get into the modules";
    fieldwalk::report(w);
  }

  bool second_ = false;
};

TEST_F(FieldWalk, FirstBuildFieldsHoldNoMoreThanTheirTables) { walk(); }

TEST_F(FieldWalk, SecondBuildFieldsHoldNoMoreThanTheirTables) {
  second_ = true;
  TearDown();
  SetUp();
  walk();
}

}  // namespace
}  // namespace zolt::core::testing
