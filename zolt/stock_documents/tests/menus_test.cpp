// menus_test.cpp - "Dokumenti"'s six menus on the scripted keyboard: each
// opens its tables and picture, its items run their routines by name (a
// routine not built yet shows the usual notice and the menu comes back),
// Esc leaves with every table closed.
#include <gtest/gtest.h>

#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/menus.h"
#include "zolt/stock_documents/register.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::documents {
namespace {

class MenusTest : public partners::testing::PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    registerDocumentRoutines();
    core::setVarText("PRIORITY", "1");
  }
  // Routine names a menu ran, by a stand-in registered under each.
  std::vector<std::string> ran_;
  // Under each name it registers a routine that appends that name to ran_, so a case can compare
  // both which items ran and their order.
  void standIn(const std::vector<std::string>& names) {
    for (const std::string& n : names) core::registerRoutine(n, [this, n] { ran_.push_back(n); });
  }
  void TearDown() override {
    for (const std::string& n : ran_) core::registerRoutine(n, {});
    PartnerTest::TearDown();
  }
};

TEST_F(MenusTest, EachMenuRunsItsItemsByNameAndLeavesClean) {
  struct Case {
    const char* menu;
    const char* keys;          // after the menu opens
    std::vector<std::string> ran;
    const char* title;         // on the picture
  };
  // For each menu the keys pick items whose Enters must run the listed names in that order. For
  // OTP_GL the three Enters run OTP_UNOS, OTP_ISIZ and OTP_REK3, and Esc leaves.
  const Case cases[] = {
      {"OTP_GL", "Enter Down Enter Down Down Down Enter Esc", {"OTP_UNOS", "OTP_ISIZ", "OTP_REK3"}, "OTPREMNICE"},
      {"IZD_GL", "Down Down Enter Down Down Enter Esc", {"IZD_LST", "IZD_BRIS"}, "IZDATNICE"},
      {"POV_GL", "Down Enter Enter Down Down Down Enter Esc", {"POV_UNOS", "POV_BRIS"}, "POVRATNICE"},
      {"OKL_GL", "Enter Down Down Down Down Enter Esc", {"OKL_UNOS", "OKL_BRIS"}, "OTPIS / KALO / LOM"},
      {"NAR_GL", "Down Enter Esc", {"NAR_ISIZ"}, "NARUDŽBE"},
      {"PRE_GL", "Down Down Down Enter Down Enter Esc", {"PRE_REK", "PRE_BRIS"}, "PREDRAČUNI"},
      {"MAL_PRE", "Enter Esc", {"PRE_UNOS"}, "PREDRAČUNI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    // Clearing and re-registering before each case makes ran_ hold only this menu's runs.
    ran_.clear();
    standIn(c.ran);
    // The check returns an empty string when the screen passes and failure text otherwise.
    kit().check("picture", [&](const platform::console::Screen& s) {
      return s.dump().find(c.title) == std::string::npos ? std::string("no title") : "";
    });
    kit().keys(c.keys);
    // An exception is reported with the screen dump rather than propagated, so the remaining menus
    // are still tried.
    try {
      core::runRoutine(c.menu);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
    EXPECT_EQ(ran_, c.ran);
    EXPECT_TRUE(kit().scriptDone()) << kit().dump();
    EXPECT_TRUE(kit().failures().empty()) << kit().report().front();
    // OTPREM having no work area after Esc stands for every table being closed.
    EXPECT_EQ(core::areaOf("OTPREM"), nullptr);  // every table closed
  }
  EXPECT_EQ(core::varText("POV_VR"), "2");
}

TEST_F(MenusTest, AnItemNotBuiltShowsTheNoticeAndTheMenuComesBack) {
  // An empty registration leaves NAR_LST unbuilt, so choosing it with "Down Down Enter" must show
  // a notice naming it. "Enter Esc" then dismisses the notice and leaves the menu.
  core::registerRoutine("NAR_LST", {});
  kit().keys("Down Down Enter");
  kit().check("notice", [](const platform::console::Screen& s) {
    return s.dump().find("NAR_LST") == std::string::npos ? std::string("no notice") : "";
  });
  kit().keys("Enter Esc");
  try {
    NAR_GL();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << "\n" << kit().dump();
  }
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  EXPECT_TRUE(kit().failures().empty()) << kit().dump();
}

TEST_F(MenusTest, OffersWordTheMenu) {
  core::setVar("PONUDA", platform::Value::logical(true));
  kit().check("offer items", [](const platform::console::Screen& s) {
    const std::string d = s.dump();
    return d.find("Unos ponude") == std::string::npos || d.find("Ponude") == std::string::npos ? std::string("wording")
                                                                                                   : "";
  });
  kit().keys("Esc");
  PRE_GL();
  EXPECT_TRUE(kit().failures().empty()) << kit().dump();
  // PONUDA goes back to false so later tests see the delivery-note wording.
  core::setVar("PONUDA", platform::Value::logical(false));
}

}  // namespace
}  // namespace zolt::documents
