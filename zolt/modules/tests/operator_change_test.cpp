// operator_change_test.cpp - a change of operator inside a module: the whole
// program (MAIN with every module) headless on a copy of the test demo. ANA
// (level 1) stands in a settings screen of Servis -> Konfiguriranje with a
// value typed; Ctrl+L and a level-3 login, or Alt+L, take the program back to
// the main menu: nothing typed is stored, no table stays open, the screen's
// own keys are gone, and the submenu is refused to the new level. An invoice
// entry left by the change is an entry cut off: its stock comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/modules/backoffice.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

con::HeadlessBackend::Check shows(const std::string& text, bool present = true) {
  return [text, present](const con::Screen& s) {
    const bool there = s.dump().find(text) != std::string::npos;
    return there == present ? std::string() : (present ? "screen lacks \"" : "screen shows \"") + text + "\":\n" + s.dump();
  };
}

std::string bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class OperatorChange : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
  }
  std::filesystem::path setup() const { return dir_ / "JADRAN" / "DBF2" / "SETUP.dbf"; }
  // ANA in "Općenite postavke" with XTEST typed into "Vanjski uređivač".
  void anaTypesIntoTheSettings() {
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    kit().check("main menu", shows("GLAVNI IZBORNIK")).keys("Home Down Down Down Down Down Down Down Enter");
    kit().check("service menu", shows("Konfiguriranje")).keys("Home Down Down Enter");
    kit().check("configuration menu", shows("Općenite postavke")).keys("Enter");
    // Ten fields before the editor's.
    kit().keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter").type("XTEST");
    kit().check("typed", shows("XTEST"));
  }
  // At the main menu again: nothing of the settings screen left.
  void backAtTheMainMenu(const std::string& level) {
    kit().check("main menu", shows("GLAVNI IZBORNIK"));
    kit().check("no settings screen", shows("XTEST", false));
    kit().check("no configuration menu", shows("Općenite postavke", false));
    kit().check("new level", [level](const con::Screen&) {
      return varText("PRIORITY") == level ? std::string() : "PRIORITY is " + varText("PRIORITY");
    });
    kit().check("no table open", [](const con::Screen&) {
      for (int n = 1; n <= 250; ++n)
        if (tb::workAreas().area(n).isOpen()) return "area " + std::to_string(n) + " still open";
      return std::string();
    });
    kit().check("the screen's F2 gone", [this](const con::Screen&) {
      return kit().console().hotKeys().bound(con::keys::kF2) ? "F2 still bound" : "";
    });
  }
  // The bar still on "Servis": Konfiguriranje refused to level 3; then "Kraj".
  void konfiguriranjeRefused() {
    kit().keys("Enter");
    kit().check("service menu again", shows("Konfiguriranje")).keys("Home Down Down Enter");
    kit().check("refused", shows("NEMATE OVLAST")).keys("Enter");
    kit().check("service menu after the refusal", shows("Općenite postavke", false)).keys("Esc");
    kit().check("main menu at the end", shows("GLAVNI IZBORNIK")).keys("Esc Enter");
  }
};

TEST_F(OperatorChange, ALevelThreeLoginInsideTheSettingsGoesToTheMainMenuAndStoresNothing) {
  const std::string before = bytes(setup());
  anaTypesIntoTheSettings();
  kit().keys("Ctrl+L");
  kit().check("re-login box", shows("PROMJENA OPERATERA")).type("IVA").keys("Enter").type("iva3").keys("Enter");
  backAtTheMainMenu("3");
  konfiguriranjeRefused();
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
  EXPECT_EQ(bytes(setup()), before) << "SETUP.dbf changed";
}

TEST_F(OperatorChange, AltLInsideTheSettingsGoesToTheMainMenuAndStoresNothing) {
  const std::string before = bytes(setup());
  anaTypesIntoTheSettings();
  kit().keys("Alt+L").pause(0.6);
  backAtTheMainMenu("3");
  konfiguriranjeRefused();
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
  EXPECT_EQ(bytes(setup()), before) << "SETUP.dbf changed";
}

// The card's stock of `code` in the demo's wholesale warehouse.
double stockOf(const std::string& code) {
  tb::WorkAreas s;
  if (!s.use("JADRAN/DBF/skl_1.dbf", {.alias = "R", .readOnly = true}).isOk()) return -1;
  tb::WorkArea& a = s.current();
  double q = -1;
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
    if (!a.isDeleted() && trim(a.get("SIF_PRO1").text()) == code) q = a.get("SKL_KOL").num();
  (void)s.closeAll();
  return q;
}

// An invoice entry with a line typed (its stock taken) is left by the change
// like an entry cut off: the next "Unos fakture" gives the stock back and
// says so, and no invoice was stored.
TEST_F(OperatorChange, AnInvoiceEntryLeftByTheChangeGivesItsStockBackAtTheNextEntry) {
  const double before = stockOf("1001");
  ASSERT_GT(before, 2);
  kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
  kit().check("main menu", shows("GLAVNI IZBORNIK")).keys("Home Down Down Down Enter");
  kit().check("invoice menu", shows("Unos fakture")).keys("Enter");
  kit().check("number", shows("Unesite ili potvrdite broj fakture")).keys("Enter");
  kit().check("partner", shows("partnera")).type("1").keys("Enter");
  kit().check("partner choice", shows("Prekid")).keys("Enter");
  kit().check("kind", shows("VELEPRODAJNA FAKTURA !")).keys("Enter");
  kit().check("header", shows("Vrsta fakture:")).keys("Enter Enter Enter Enter Enter");
  kit().check("sellers", shows("Ana Mornar")).keys("Enter PgDn");
  kit().check("lines", shows("Pretraž.")).type("1001").keys("Enter");
  kit().check("product choice", shows("Prekid")).keys("Enter Enter").type("2").keys("Enter Enter Enter");
  kit().check("correct?", shows("ispravno")).keys("Enter");
  kit().check("stock taken", [before](const con::Screen&) {
    return stockOf("1001") == before - 2 ? std::string() : "1001 at " + std::to_string(stockOf("1001"));
  });
  kit().keys("x Ctrl+L");  // a new line's code field, where Ctrl+L is heard
  kit().check("re-login box", shows("PROMJENA OPERATERA")).type("MAR").keys("Enter").type("marko2").keys("Enter");
  kit().check("main menu", shows("GLAVNI IZBORNIK")).keys("Enter");
  kit().check("invoice menu again", shows("Unos fakture")).keys("Enter");
  kit().check("given back", shows("roba je vraćena na skladište")).keys("Enter");
  kit().check("number again", shows("Unesite ili potvrdite broj fakture")).keys("Esc");
  kit().check("invoice menu at the end", shows("Unos fakture")).keys("Esc");
  kit().check("main menu at the end", shows("GLAVNI IZBORNIK")).keys("Esc Enter");
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
  EXPECT_EQ(stockOf("1001"), before);
}

// Ctrl+L left with Esc keeps the operator: the form ends as after Esc, which
// on a settings screen stores what that operator typed, and the bar stays.
TEST_F(OperatorChange, CtrlLLeftWithEscKeepsTheOperatorAndTheScreen) {
  anaTypesIntoTheSettings();
  kit().keys("Ctrl+L");
  kit().check("re-login box", shows("PROMJENA OPERATERA")).keys("Esc");
  kit().check("configuration menu stays", shows("Općenite postavke")).keys("Esc");
  kit().check("service menu", shows("Konfiguriranje")).keys("Esc");
  kit().check("main menu", shows("GLAVNI IZBORNIK")).keys("Esc Enter");
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
  EXPECT_EQ(varText("PRIORITY"), "1");
  EXPECT_NE(bytes(setup()).find("XTEST"), std::string::npos) << "the operator's own typing is stored as after Esc";
}

}  // namespace
}  // namespace zolt::core::testing
