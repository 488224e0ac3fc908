// selection_test.cpp - "Selektiranje" of the warehouse by scripted keys over
// a small fixture warehouse, and the terminal export's bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "zolt/core/platform/console/keys.h"

#include "zolt/partners/tests/fixture.h"
#include "zolt/warehouse/selection.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace con = platform::console;

class WarehouseSelection : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    warehouse("GLAVNO", 'V', 1,
              {{{"SIF_PRO1", C("1001")}, {"NAZIV1", C("Ulje; 1 l")}, {"GR_PR", C("ABC")}, {"SKL_KOL", N(4)},
                {"MALO_CIJ", N(12.5)}},
               {{"SIF_PRO1", C("1002")}, {"NAZIV1", C("Brašno")}, {"GR_PR", C("AB")}, {"SKL_KOL", N(0)},
                {"MALO_CIJ", N(0.05)}},
               {{"SIF_PRO1", C("1003")}, {"NAZIV1", C("Sol")}, {"GR_PR", C("XAB")}, {"SKL_KOL", N(7)}},
               {{"SIF_PRO1", C("1004")}, {"NAZIV1", C("Šećer")}, {"GR_PR", C("A")}, {"SKL_KOL", N(2)}}});
    // Dates of the last receipt (1003 has none).
    const std::pair<int, platform::DayNumber> received[] = {{1, platform::dates::fromYmd(2026, 1, 10)},
                                                            {2, platform::dates::fromYmd(2026, 2, 15)},
                                                            {4, platform::dates::fromYmd(2026, 3, 1)}};
    ASSERT_TRUE(core::openTable("DBFVAR", "skl_1", "DATES", true, 1, {}));
    for (const auto& [rec, date] : received) {
      ASSERT_TRUE(core::areaOf("DATES")->goTo(std::uint32_t(rec)).isOk());
      ASSERT_TRUE(core::areaOf("DATES")->replace("DAT_ULA", Value::date(date)).isOk());
    }
    core::closeTable("DATES");
  }
  std::string selected() {
    std::string s;
    for (const Row& r : live("skl_1"))
      if (r.at("SELECT2").flag()) s += text(r, "SIF_PRO1") + " ";
    return s;
  }
  // From the menu's item 4 (where it starts) to item n.
  static std::string to(int from, int n) {
    std::string k;
    for (int i = from; i < n; ++i) k += "Down ";
    for (int i = n; i < from; ++i) k += "Up ";
    return k + "Enter";
  }
  void condition(int field, int op, const std::string& value) {
    std::string k;
    for (int i = 1; i < field; ++i) k += "Down ";
    kit().keys(k + "Enter");
    k.clear();
    for (int i = 1; i < op; ++i) k += "Down ";
    kit().keys(k + "Enter").type(value).keys("Enter");
  }
};

TEST_F(WarehouseSelection, AddRestrictInvertAndCount) {
  struct Step {
    const char* what;
    std::string keys;  // from the item chosen last
    int field = 0, op = 0;
    std::string value;
    std::string selected;
  };
  // Items: 1 new, 2 all, 3 add, 4 restrict, 5 list, 6 invert, 7 count.
  const Step steps[] = {
      {"new selection", to(4, 1), 0, 0, "", ""},
      {"group = AB (a prefix)", to(1, 3), 10, 1, "AB", "1001 1002 "},
      {"stock > 0 as a restriction", to(3, 4), 13, 3, "0", "1001 "},
      {"inverted", to(4, 6), 0, 0, "", "1002 1003 1004 "},
      {"inverted again", to(6, 6), 0, 0, "", "1001 "},
      {"all", to(6, 2), 0, 0, "", "1001 1002 1003 1004 "},
  };
  for (const Step& s : steps) {
    kit().keys(s.keys);
    if (s.field) condition(s.field, s.op, s.value);
    const std::string expect = s.selected;
    kit().check(s.what, [this, expect, what = std::string(s.what)](const con::Screen&) {
      const std::string now = selected();
      return now == expect ? std::string() : what + ": selected \"" + now + "\", expected \"" + expect + "\"";
    });
  }
  kit().keys(to(2, 7));
  kit().check("the count alone on row 24", [](const con::Screen& s) {
    const std::string row = s.rowText(24);
    return row.find("Selektirano je 4 proizvoda.") != std::string::npos && row.find("Jadranska") == std::string::npos
               ? std::string()
               : "row 24: " + row;
  });
  kit().keys("Enter");
  kit().keys("Esc");
  SKL_SEL();
  expectScriptClean();
}

// Each condition from a fresh start: "Dopunjavanje" from no selection,
// "Ograničavanje" from all cards (it clears the cards meeting the opposite).
// Text "=" is a prefix; an empty date is below every date; F2 on the value
// fills it from the field's pick-list and the condition still runs on the
// warehouse's cards.
TEST_F(WarehouseSelection, ConditionsOnAddAndRestrict) {
  empty("GRPR", {"grpr"});
  append("GRPR", {{{"GR_PR", C("AB")}}, {{"GR_PR", C("ZZ")}}}, "DBFVAR", {"grpr"});
  struct Case {
    const char* what;
    int start;  // menu item: 1 none selected, 2 all
    int item;   // 3 "Dopunjavanje", 4 "Ograničavanje"
    int field, op;
    std::string value;  // keys of the value field (typed text is after "type:")
    std::string selected;
  };
  const Case cases[] = {
      {"group = AB, a prefix", 1, 3, 10, 1, "type:AB", "1001 1002 "},
      {"group != AB", 1, 3, 10, 2, "type:AB", "1003 1004 "},
      {"restricted to stock > 0", 2, 4, 13, 3, "type:0", "1001 1003 1004 "},
      {"received on or after 1.2.", 1, 3, 22, 5, "type:010226", "1002 1004 "},
      {"restricted to received before 1.2.", 2, 4, 22, 4, "type:010226", "1001 1003 "},
      {"group by F2 from the group list", 1, 3, 10, 1, "F2 Enter", "1001 1002 "},
      {"code by F2 from the card list", 1, 3, 1, 1, "F2 Enter", "1001 "},
  };
  int at = 4;  // the menu starts on item 4
  for (const Case& c : cases) {
    kit().keys(to(at, c.start));
    kit().keys(to(c.start, c.item));
    at = c.item;
    std::string k;
    for (int i = 1; i < c.field; ++i) k += "Down ";
    kit().keys(k + "Enter");
    k.clear();
    for (int i = 1; i < c.op; ++i) k += "Down ";
    kit().keys(k + "Enter");
    if (c.value.rfind("type:", 0) == 0) {
      kit().type(c.value.substr(5));
      if (c.field != 22) kit().keys("Enter");  // a full date field ends by itself
    } else {
      kit().keys(c.value + " Enter");
    }
    const std::string expect = c.selected;
    kit().check(c.what, [this, expect, what = std::string(c.what)](const con::Screen& s) {
      const std::string now = selected();
      return now == expect ? std::string()
                           : what + ": selected \"" + now + "\", expected \"" + expect + "\"\n" + s.dump();
    });
  }
  kit().keys("Esc");
  SKL_SEL();
  expectScriptClean();
  EXPECT_FALSE(platform::console::console().hotKeys().bound(con::keys::kF2)) << "F2 given back";
}

// Two stations select in one warehouse: the second station's run skips the
// card this one marked, and this one's count includes the other's mark.
TEST_F(WarehouseSelection, TwoStationsSeeEachOthersMarks) {
  kit().keys(to(4, 1) + " " + to(1, 3));
  kit().keys("Down Down Down Down Down Down Down Down Down Enter Enter");  // group, "="
  kit().type("ABC").keys("Enter");  // 1001 here
  kit().check("the other station adds group AB", [this](const con::Screen&) {
    auto station = partners::testing::startStationProgram(dir_, "warehouse_station", {"select", "1", "GR_PR", "=", "AB"});
    if (!station->readUntil("SELECTED")) return "no answer: " + station->output();
    const int status = station->finish();
    return station->output() == "SELECTED 1\n" && status == 0
               ? std::string()
               : "the station changed other than 1002 alone: " + station->output();
  });
  kit().keys(to(3, 7));
  kit().expectRowContains(24, "Selektirano je 2 proizvoda.").keys("Enter");
  kit().keys("Esc");
  SKL_SEL();
  expectScriptClean();
  EXPECT_EQ(selected(), "1001 1002 ");
}

TEST_F(WarehouseSelection, TerminalExportWritesTheSelectedCardsOnly) {
  ASSERT_TRUE(core::openTable("DBFVAR", "skl_1", "skl_1", false, 1, {}));
  auto& cards = *core::areaOf("skl_1");
  ASSERT_TRUE(partners::setFlags(cards, "SELECT2", partners::FlagAction::SetAll).changed == 4);
  ASSERT_TRUE(cards.goTo(3).isOk());
  ASSERT_TRUE(cards.lockRecord().isOk());
  ASSERT_TRUE(cards.replace("SELECT2", platform::Value::logical(false)).isOk());
  (void)cards.unlock();
  const auto folder = dir_ / "ZOLT_INV";
  ASSERT_TRUE(writeTerminalExport(cards, folder));
  std::ifstream in(folder / "INV_UP.TXT", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes, "1001;Ulje  1 l;12.50\r\n1002;Bra\xE7no;0.05\r\n1004;\xE6""e\x86""er;0.00\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "INV_UP.TXT.tmp"));
  core::closeTable("skl_1");
}

TEST_F(WarehouseSelection, TheExportItemIsOnlyForItsCompany) {
  for (const char* firma : {"ZOO KUTA d.o.o.", "JADRAN TRGOVINA"}) {
    core::setVarText("FIRMA", firma);
    const bool zoo = std::string(firma).rfind("ZOO", 0) == 0;
    kit().check("the eighth item", [zoo](const con::Screen& s) {
      return (s.dump().find("Priprema za term") != std::string::npos) == zoo ? std::string() : s.dump();
    });
    if (zoo) {
      // The eighth item lies inside the box: the frame goes round it on row 21.
      kit().expectRowContains(20, "║ Priprema za term   ║").expectRowContains(21, "╚════════════════════╝");
      kit().keys(to(4, 8));
      kit().expectRowContains(24, "Priprema za terminal je završena!").keys("Enter");
    }
    kit().keys("Esc");
    SKL_SEL();
    expectScriptClean();
  }
}

}  // namespace
}  // namespace zolt::warehouse::testing
