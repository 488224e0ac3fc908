// start_test.cpp - the till program's start, headless on a copy of the test
// demo's second station: the stock cards' index rebuild with the cards free
// and held by another process, a settings or display table that cannot be
// opened, the salesperson's check, and the date switches it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "kasaw/start.h"
#include "zolt/core/file_faults.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/modules/backoffice.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::kasaw {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;
namespace con = platform::console;
using platform::Value;
using Clock = std::chrono::steady_clock;

con::HeadlessBackend::Check shows(std::string utf8) {
  return [utf8](const con::Screen& s) {
    return s.dump().find(utf8) != std::string::npos ? std::string() : "screen lacks \"" + utf8 + "\":\n" + s.dump();
  };
}

class KasawStart : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
    registerTillProgram();
    core::installFaultHandler();  // missing and damaged files told on screen, as the program does
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    station_ = dir_ / "STANICA2";
    fs::current_path(station_);
  }
  void TearDown() override {
    platform::dates::setToday(0);
    fs::current_path(dir_);
    DemoTest::TearDown();
  }

  void login() {
    kit().check("login", shows("P R I J A V A")).type("ANA").keys("Enter").type("ana1").keys("Enter");
  }
  void menu() { kit().check("menu", shows("Stanje blagajne")); }
  void kraj() { menu(); kit().keys("Up Enter"); }  // the menu wraps to "Kraj"
  int run() {
    int status = -1;
    try {
      status = MAIN();
    } catch (const con::ScriptExhausted&) {
      ADD_FAILURE() << "the script ended inside the program:\n" << kit().dump();
    }
    expectScriptClean();
    return status;
  }
  // Replaces one field of every row of a table (a path under the demo's root).
  void setField(const std::string& table, const std::string& field, const Value& v) {
    tb::WorkAreas s;
    tb::UseOptions o;
    o.share = tb::lock::Share::Exclusive;
    ASSERT_TRUE(s.use((dir_ / table).string(), o).isOk()) << table;
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip()) ASSERT_TRUE(a.replace(field, v).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // A card with EAN `ean` appended to the shop's cards with none of their
  // indexes open.
  void plantCard(const std::string& ean) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dir_ / "JADRAN" / "DBF" / "skl_3.dbf").string(), {}).isOk());
    tb::WorkArea& a = s.current();
    ASSERT_TRUE(a.appendBlank().isOk());
    ASSERT_TRUE(a.replace("SIF_PRO1", Value::character("9901")).isOk());
    ASSERT_TRUE(a.replace("NAZIV1", Value::character("POSADJENI")).isOk());
    ASSERT_TRUE(a.replace("EAN", Value::character(ean)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Whether the cards' EAN index finds `ean`.
  bool eanIndexFinds(const std::string& ean) {
    tb::WorkAreas s;
    if (!s.use((dir_ / "JADRAN" / "DBF" / "skl_3.dbf").string(), {}).isOk()) return false;
    tb::WorkArea& a = s.current();
    if (!a.openIndex((dir_ / "JADRAN" / "DBF" / "s_ea_3.ntx").string()).isOk()) return false;
    std::string key = ean;
    key.resize(a.get("EAN").text().size(), ' ');
    const bool found = a.seek(Value::character(key)).isOk() && a.found();
    (void)s.closeAll();
    return found;
  }
  // The single-instance file can be taken: the program let it go.
  bool instanceFree() {
    core::SingleInstance again;
    return again.acquire(platform::os::mapPathForCreate(core::kSingleInstanceFile));
  }

  fs::path station_;
};

// The start rebuilds the stock cards' indexes when it can have the table to
// itself; with another process holding the cards it goes on to the menu
// within the rebuild's one-second wait and leaves the indexes as they were.
TEST_F(KasawStart, StockIndexesRebuiltOnlyWhenTheCardsAreFree) {
  struct Case {
    bool held;
    const char* ean;
  };
  for (const Case& c : {Case{false, "3859999000017"}, Case{true, "3859999000024"}}) {
    const bool held = c.held;
    SCOPED_TRACE(held ? "held" : "free");
    plantCard(c.ean);
    ASSERT_FALSE(eanIndexFinds(c.ean));
    std::unique_ptr<partners::testing::Process> holder;
    if (held) {
      holder = partners::testing::startStationProgram(dir_, "lines_station", {"hold", "3", "1001", "4000"});
      ASSERT_TRUE(holder->readUntil("LOCKED")) << holder->output();
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point atMenu{};
    login();
    kit().check("menu", [&](const con::Screen& s) {
      atMenu = Clock::now();
      return shows("Stanje blagajne")(s);
    });
    kit().keys("Up Enter");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(eanIndexFinds(c.ean), !held);
    if (held) {
      EXPECT_LT(std::chrono::duration<double>(atMenu - start).count(), 2.5) << "waited past the rebuild's wait";
      EXPECT_EQ(holder->finish(), 0) << holder->output();
    }
  }
}

// A settings or display table that cannot be opened ends the start with the
// open routine's own message; every table is closed and the single-instance
// file released.
TEST_F(KasawStart, SettingsOrDisplayThatCannotBeOpenedEndsTheProgram) {
  struct Case {
    const char* what;
    const char* file;     // removed from the station folder, or held exclusively
    bool held;
    const char* before;   // the user during the open's wait: "" lets it run out
    const char* message;  // UTF-8
  };
  const Case cases[] = {
      {"settings missing", "SETUP.dbf", false, "", "Nedostaje datoteka"},
      {"display missing", "DIPS.dbf", false, "", "oštećena ili nedostaje"},
      {"display held", "DIPS.dbf", true, "", "Neuspješno otvaranje->"},
      {"settings held", "SETUP.dbf", true, "Esc", "Neuspješno otvaranje->"},  // it waits until Esc
  };
  core::setOpenWait(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = station_ / "DBF2" / c.file;
    const fs::path aside = station_ / "aside.dbf";
    tb::WorkAreas holder;
    if (c.held) {
      tb::UseOptions o;
      o.share = tb::lock::Share::Exclusive;
      ASSERT_TRUE(holder.use(file.string(), o).isOk());
    } else {
      fs::rename(file, aside);
    }
    login();
    if (*c.before) kit().keys(c.before);
    else if (c.held) kit().pause(1);
    kit().check("message", shows(c.message)).keys("Enter");
    EXPECT_EQ(run(), 1);
    for (int n = 1; n <= tb::WorkAreas::kMaxAreas; ++n)
      EXPECT_FALSE(tb::workAreas().area(n).isOpen()) << "area " << n << " left open";
    EXPECT_TRUE(instanceFree());
    if (c.held) (void)holder.closeAll();
    else fs::rename(aside, file);
  }
}

// Esc at the operator's code or password ends the program, every table
// closed and the single-instance file released.
TEST_F(KasawStart, EscAtTheLoginEndsTheProgram) {
  for (const char* typed : {"", "ANA"}) {
    SCOPED_TRACE(typed);
    kit().check("login", shows("P R I J A V A"));
    if (*typed) kit().type(typed).keys("Enter");
    kit().keys("Esc");
    EXPECT_EQ(run(), 1);
    for (int n = 1; n <= tb::WorkAreas::kMaxAreas; ++n)
      EXPECT_FALSE(tb::workAreas().area(n).isOpen()) << "area " << n << " left open";
    EXPECT_TRUE(instanceFree());
  }
}

// "Unos blag. računa" starts a receipt only for a salesperson with a name
// and an 11-digit tax number; a 10-digit one gets the alert and the menu.
TEST_F(KasawStart, SalespersonNeedsAnElevenDigitTaxNumber) {
  struct Case {
    const char* oib;
    bool sells;
  };
  const Case cases[] = {{"69123456782", true}, {"6912345678", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oib);
    setField("JADRAN/DBF/PRODAV.dbf", "OIB", Value::character(c.oib));
    login();
    menu();
    kit().keys("Enter").check("salesperson", shows("Šifra prod.(F2):")).type("01").keys("Enter");
    if (c.sells) kit().check("receipt", shows("Blag.račun br.")).keys("F10");
    else kit().check("alert", shows("PAŽNJA - NEISPRAVNI PODACI PRODAVAČA!")).keys("Enter");
    kraj();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(instanceFree());
  }
}

// The station's record chooses the viewer of lists on screen.
TEST_F(KasawStart, ListViewerFromTheStationSettings) {
  for (const bool internal : {true, false}) {
    setField("STANICA2/DBF2/SETUP.dbf", "INT_LIST", Value::logical(internal));
    login();
    kraj();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(core::varFlag("INT_LIST"), internal);
  }
}

// The till reads two-digit years from 1970: a date typed with 05 is 2005,
// with 75 1975, and with 65 2065 (the back office's 1960 makes that 1965).
TEST_F(KasawStart, TypedTwoDigitYearsFrom1970) {
  platform::RuntimeSettingsGuard keep;
  login();
  kraj();
  ASSERT_EQ(run(), 0);
  struct Case {
    const char* typed;
    int year;
  };
  const Case cases[] = {{"010205", 2005}, {"010275", 1975}, {"010265", 2065}};
  for (const Case& c : cases) {
    Value date = Value::date(platform::dates::today());
    kit().keys("Ctrl+Y").type(c.typed).keys("Enter");
    platform::forms::Form f(con::console());
    f.add(10, 10, platform::forms::bindValue("M_DAT", date));
    (void)f.run();
    EXPECT_EQ(platform::dates::toYmd(date.day()).year, c.year) << c.typed;
  }
  expectScriptClean();
}

// "Prijenos i primka" -> "Primka trgovine": the shop goods receipt's form
// comes up on a cleared screen, with nothing of the till's menus beside it.
TEST_F(KasawStart, ShopGoodsReceiptOnAClearedScreen) {
  login();
  menu();
  kit().keys("Down Down Down Down Down Enter").check("transfers menu", shows("Primka trgovine")).keys("Down Down Enter");
  kit().check("receipt number", [](const con::Screen& s) {
    const std::string d = s.dump();
    if (d.find("PRIMKA TRGOVINE") == std::string::npos) return "no goods-receipt form:\n" + d;
    for (const char* left : {"Primka trgovine", "Inventura - skener", "Stanje blagajne"})
      if (d.find(left) != std::string::npos) return std::string("\"") + left + "\" left beside the form:\n" + d;
    return std::string();
  });
  kit().keys("Esc");
  menu();
  kit().keys("Down Enter");  // the bar stays on "Prijenos i primka"; "Kraj" is next
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace zolt::kasaw
