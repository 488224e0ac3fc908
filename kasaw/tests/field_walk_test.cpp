// field_walk_test.cpp - every entry field of the till program against the
// table field its value is stored in: the program headless on a copy of the
// test demo's second station, every menu item chosen, and a receipt typed
// into its lines, the quick card form and the payment
// (zolt/core/tests/field_walk.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <string>

#include "kasaw/forms.h"
#include "kasaw/start.h"
#include "zolt/core/file_faults.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/field_walk.h"
#include "zolt/modules/backoffice.h"

namespace zolt::kasaw {
namespace {

namespace con = platform::console;

class TillFieldWalk : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
    registerTillProgram();
    registerOwnForms();
    core::installFaultHandler();
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    std::filesystem::current_path(dir_ / "STANICA2");
  }
  void TearDown() override {
    platform::dates::setToday(0);
    std::filesystem::current_path(dir_);
    DemoTest::TearDown();
  }

  void runOnce(const std::string& keys) {
    kit().type("ANA").keys("Enter").type("ana1").keys("Enter");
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
};

TEST_F(TillFieldWalk, FieldsHoldNoMoreThanTheirTables) {
  core::testing::fieldwalk::NoSyncs noSyncs;
  core::testing::fieldwalk::Walker w([this]() -> con::TestKit& { return kit(); });
  w.watch();
  w.walkMenus(3, 12, [this](const std::string& keys) { runOnce(keys); });
  // A receipt of seller 01: a line of 3003, the quick card form, the payment.
  const std::string receipt = "Home Enter 0 1 Enter";
  runOnce(receipt + " 3 0 0 3 Enter");
  runOnce(receipt + " F1 4 0 0 5 Enter");
  runOnce(receipt + " 3 0 0 3 Enter Esc Enter Enter");
  runOnce(receipt + " 3 0 0 3 Enter Esc Enter Enter Enter");
  core::testing::fieldwalk::Walker::stop();
  std::printf("%d runs, %d menus, %d fields compared\n", w.runs(), w.menusSeen(), w.fieldsCompared());
  EXPECT_GT(w.menusSeen(), 5) << "the walk did not get into the program";
  core::testing::fieldwalk::report(w);
}

}  // namespace
}  // namespace zolt::kasaw
