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

// Station 2 holds the book of issued invoices for itself (as its
// "Ažuriranje" does) while ANA saves an invoice: Ctrl+L pressed during the
// save's wait is kept, the save goes on by itself once the book is let go,
// and then the login appears; the new operator's name and level stand.
// Given up with Esc, the wait ends the same way.
class OperatorChangeInAWait : public OperatorChange {
 protected:
  // ANA's invoice of two pieces of 1001 to buyer 1, up to its save (PgDn),
  // and Ctrl+L once the save waits for the book.
  void invoiceWaitsAndCtrlL() {
    ASSERT_TRUE(kir_.use("JADRAN/DBF/KIR.dbf", {.alias = "KIR", .share = tb::lock::Share::Exclusive}).isOk());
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
    kit().keys("Esc Enter Enter Enter Enter").type("01").keys("Enter PgDn");
    kit().check("the save waits", shows("NETKO JE ZAUZEO DATOTEKU")).keys("Ctrl+L").pause(1.5);
    kit().check("no login during the wait", [](const con::Screen& s) {
      if (s.dump().find("PROMJENA OPERATERA") != std::string::npos) return "login box during the wait:\n" + s.dump();
      return s.dump().find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string() : "no wait:\n" + s.dump();
    });
  }
  // The login when the wait has ended; IVA logs in and is at the main menu.
  void ivaLogsIn() {
    kit().check("re-login box", shows("PROMJENA OPERATERA")).type("IVA").keys("Enter").type("iva3").keys("Enter");
    kit().check("main menu", shows("GLAVNI IZBORNIK"));
    kit().check("IVA now", [](const con::Screen&) {
      const std::string who = trim(varText("M_IME")), level = varText("PRIORITY");
      return who.find("Iva") == 0 && level == "3" ? std::string() : "operator " + who + ", level " + level;
    });
    kit().keys("Esc Enter");
  }
  // Live rows of a table of the company.
  static std::size_t liveRows(const std::string& table) {
    tb::WorkAreas s;
    if (!s.use("JADRAN/DBF/" + table + ".dbf", {.alias = "R", .readOnly = true}).isOk()) return 0;
    tb::WorkArea& a = s.current();
    std::size_t n = 0;
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) n += a.isDeleted() ? 0 : 1;
    (void)s.closeAll();
    return n;
  }
  tb::WorkAreas kir_;
};

TEST_F(OperatorChangeInAWait, CtrlLDuringAHeldBookIsTakenWhenTheBookIsLetGo) {
  const std::size_t book = liveRows("KIR");
  invoiceWaitsAndCtrlL();
  if (HasFatalFailure()) return;
  kit().check("the book let go", [this](const con::Screen&) {
    (void)kir_.closeAll();
    return std::string();
  });
  kit().pause(0.6);  // the save's next try
  ivaLogsIn();
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
  EXPECT_EQ(liveRows("KIR"), book + 1) << "the invoice posted whole";
}

TEST_F(OperatorChangeInAWait, CtrlLDuringAWaitGivenUpWithEscIsTakenToo) {
  invoiceWaitsAndCtrlL();
  if (HasFatalFailure()) return;
  kit().keys("Esc").check("the cut-off save named", shows("Prekinuto knjiženje fakture"));
  ivaLogsIn();
  EXPECT_EQ(MAIN(), 0);
  expectScriptClean();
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
