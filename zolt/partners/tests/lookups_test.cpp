// lookups_test.cpp - product look-ups, the range pick-list in a report
// dialog, and the warehouse switch.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/partners/lookups.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {
namespace {

namespace keys = platform::console::keys;
namespace fm = platform::forms;

class LookupTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    warehouse(5, {
                     {"100", "Ulje maslinovo 1 l", "A-100", 10},
                     {"101", "Ulje suncokretovo 1 l", "A-101", 0},
                     {"102", "Maslinovo ulje ekstra 0,5 l", "B-200", 5},
                     {"200", "Sok od naranče", "A-110", 0},
                     {"201", "Voda mineralna", "", 3},
                     {"", "Kartica bez šifre, ulje", "", 7},
                     {"300", "Boca povratna", "X-1", 100, "AMB", "0.07", 1.00},
                 });
    setWarehouse("VELEPROD2", 5);
  }
  const ProductLookup& lookup(const char* name) {
    for (const auto& l : kProductLookups)
      if (std::string_view(l.routine) == name) return l;
    throw std::logic_error(name);
  }
};

TEST_F(LookupTest, EachHandlerListsItsCodesInOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* handler;
    const char* text;
    V codes;
  };
  const Case cases[] = {
      {"F2_MJ_PRO", "Ulje", {"100", "101"}},
      {"F2_MJ_PRO", "*ulje", {"102", "100", "101"}},
      {"F3_MJ_PRO", "10", {"100", "101", "102"}},
      {"F3_MJ_PRO", "*0", {"100", "101", "102", "200", "201", "300"}},
      {"F4_MJ_PRO", "A-1", {"100", "101", "200"}},
      {"F4_MJ_PRO", "*A-1", {"100"}},
      {"F2_CT_MJ_PRO", "Ulje", {"100"}},
      {"F2_CT_MJ_PRO", "*ulje", {"102", "100"}},
      {"F3_CT_MJ_PRO", "*0", {"100", "102", "201", "300"}},
      {"F3_CT_MJ_PRO", "2", {"201"}},
      {"F2_MJ_PRO", "Nema", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handler) + " " + c.text);
    EXPECT_EQ(productMatches(lookup(c.handler), cp(c.text)), c.codes);
  }
}

TEST_F(LookupTest, ChosenCodeGoesIntoTheFieldAndEveryKeyStaysBoundToItsOwnHandler) {
  platform::console::Console& c = kit().console();
  bindProductKeys();
  // Count the calls of each key's handler, through the bindings themselves.
  std::map<int, int> calls;
  const int productKeys[] = {keys::kF2, keys::kF3, keys::kF4, keys::kCtrlF1 - 1, keys::kCtrlF1 - 2};
  for (int k : productKeys) {
    auto inner = c.hotKeys().handler(k);
    c.hotKeys().bind(k, [inner, k, &calls](platform::console::HotKeyCall& call) {
      ++calls[k];
      inner(call);
    });
  }
  // The dialog's warehouse table is open, by name, on its third card.
  ASSERT_TRUE(core::openTable(tableAt("JADRAN\\DBF\\skl_5", "skl_5",
                                      {"JADRAN\\DBF\\s_s1_5", "JADRAN\\DBF\\s_n1_5", "JADRAN\\DBF\\s_s2_5", "JADRAN\\DBF\\s_ea_5"})));
  tb::WorkArea& stock = tb::workAreas().current();
  ASSERT_TRUE(stock.setOrder(2).isOk());
  ASSERT_TRUE(stock.goTo(3).isOk());

  core::setVarText("M_SIF_PRO1", std::string(15, ' '));
  // Each key on the empty field lists the warehouse; Esc leaves it.
  kit().keys("F2 Esc F3 Esc F4 Esc Ctrl+F2 Esc Ctrl+F3 Esc");
  EXPECT_EQ(stock.order(), 2);
  // "*ulje" and F2: the second row (100) is chosen.
  kit().type("*ulje").keys("F2");
  kit().expectRowContains(6, "NAZIV PROIZVODA").keys("Down Enter");
  kit().keys("Enter");
  fm::Form form(c);
  form.add(3, 10, fm::bindVariable("M_SIF_PRO1"));
  (void)form.run({"TEST", 0, ""});
  expectScriptClean();
  EXPECT_EQ(core::trim(core::varText("M_SIF_PRO1")), "100");
  for (int k : productKeys) {
    EXPECT_TRUE(c.hotKeys().bound(k)) << keys::nameOf(k);
    EXPECT_EQ(calls[k], k == keys::kF2 ? 2 : 1) << keys::nameOf(k);
  }
  // The warehouse stands on the chosen card, in its own order.
  EXPECT_EQ(stock.order(), 2);
  EXPECT_EQ(core::trim(stock.get("SIF_PRO1").text()), "100");
  EXPECT_EQ(tb::workAreas().find("f2_pro"), nullptr);
}

TEST_F(LookupTest, EscLeavesTheFieldAndAMissingWorkTableIsMadeAgain) {
  fs::remove(dbf2() / "f2_pro.dbf");
  core::setVarText("M_SIF_PRO1", padded("*ulje", 15));
  kit().keys("Esc");
  productLookup(lookup("F2_MJ_PRO"));
  expectScriptClean();
  EXPECT_EQ(core::trim(core::varText("M_SIF_PRO1")), "*ulje");
  EXPECT_TRUE(fs::exists(dbf2() / "f2_pro.dbf"));
  // A damaged work table is made again too; the packaging deposit is in the
  // retail price of the list.
  std::ofstream(dbf2() / "f2_pro.dbf", std::ios::binary | std::ios::trunc) << "ne valja";
  core::setVarText("M_SIF_PRO1", padded("Boca", 15));
  kit().keys("Ctrl+End").expectRowContains(8, "1.07").keys("Enter");
  productLookup(lookup("F2_MJ_PRO"));
  EXPECT_EQ(core::trim(core::varText("M_SIF_PRO1")), "300");
  expectScriptClean();
}

TEST_F(LookupTest, RangePickListInAReportDialogLeavesTheDialogsTablesAsTheyWere) {
  fixtureTable("grpr", {{"GR_PR", 'C', 10, 0}},
               {{{"GR_PR", "HRANA"}}, {{"GR_PR", "PICE"}}, {{"GR_PR", "TEKSTIL"}}, {{"GR_PR", "AMB"}}},
               {{"grpr", "GR_PR"}});
  platform::console::Console& c = kit().console();
  // The dialog has the partner file open in name order, on record 5, and
  // another area selected.
  ASSERT_TRUE(openActivePartners());
  tb::WorkArea& p = tb::workAreas().current();
  ASSERT_TRUE(p.setOrder(2).isOk());
  ASSERT_TRUE(p.goTo(5).isOk());
  ASSERT_TRUE(tb::workAreas().select(0).isOk());
  const int selected = tb::workAreas().selected();

  c.hotKeys().bind(keys::kF2, fieldHandler(&F2_PART, ""));
  core::setVarText("PAR_OD", std::string(8, ' '));
  core::setVarText("M_GRPR", std::string(10, ' '));
  core::setVarText("SIF_OD", std::string(15, ' '));
  core::setVar("M_DATUM", Value::date(0));
  core::setVarText("M_PLJ", "DOBAVLJAC");
  core::setVarText("MVRIJED", std::string(30, ' '));
  kit().type("1").keys("F2");
  kit().expectRowContains(6, "PARTNER").keys("Enter Enter");  // the first in name order: 18
  kit().keys("F2").expectRowContains(17, "GRUPA").keys("Down Enter Enter");
  kit().type("2").keys("F2 Enter Enter");
  kit().keys("F2 Enter");  // the date: nothing
  kit().type("Vino").keys("F2 Enter Enter");
  fm::Form form(c);
  form.add(3, 10, fm::bindVariable("PAR_OD"));
  form.add(4, 10, fm::bindVariable("M_GRPR"));
  form.add(5, 10, fm::bindVariable("SIF_OD"));
  form.add(6, 10, fm::bindVariable("M_DATUM"));
  form.add(7, 10, fm::bindVariable("MVRIJED"));
  (void)form.run({"TEST", 0, ""});
  expectScriptClean();
  EXPECT_EQ(core::trim(core::varText("PAR_OD")), "18");
  EXPECT_EQ(core::trim(core::varText("M_GRPR")), "HRANA");
  EXPECT_EQ(core::trim(core::varText("SIF_OD")), "200");
  EXPECT_EQ(core::var("M_DATUM").day(), 0);
  EXPECT_EQ(core::trim(core::varText("MVRIJED")), "Vinoteka Bornstein");
  // The selection dialogs' own name of the value variable, on a product code.
  core::setVarText("M_PLJ", "SIF_PRO1");
  core::setVarText("M_VRIJED", std::string(15, ' '));
  kit().type("3").keys("F2 Enter Enter");
  fm::Form second(c);
  second.add(3, 10, fm::bindVariable("M_VRIJED"));
  (void)second.run({"TEST", 0, ""});
  EXPECT_EQ(core::trim(core::varText("M_VRIJED")), "300");
  // The dialog's partner table: still open, same order, same record.
  ASSERT_EQ(tb::workAreas().find("adr_1"), &p);
  EXPECT_EQ(p.order(), 2);
  EXPECT_EQ(p.recno(), 5u);
  EXPECT_EQ(tb::workAreas().selected(), selected);
  EXPECT_EQ(tb::workAreas().find("skl_5"), nullptr) << "a table opened by the handler is closed";
  EXPECT_EQ(tb::workAreas().find("GRPR"), nullptr);

  // A table that cannot be opened: a message, and the dialog's tables stay.
  fs::remove(dbf() / "grpr.dbf");
  fs::remove(dbf() / "GRPR.dbf");  // the demo's own, found whatever the case
  core::setVarText("M_GRPR", std::string(10, ' '));
  kit().keys("F2").expectRowContains(24, "grpr").keys("Enter Enter");
  fm::Form third(c);
  third.add(4, 10, fm::bindVariable("M_GRPR"));
  (void)third.run({"TEST", 0, ""});
  expectScriptClean();
  EXPECT_EQ(tb::workAreas().find("adr_1"), &p);
  EXPECT_EQ(p.recno(), 5u);
  EXPECT_TRUE(c.hotKeys().bound(keys::kF2));
}

TEST_F(LookupTest, WarehouseSwitchTakesOnlyTheSameKind) {
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "SKL_ID.dbf").string()).isOk());
    tb::WorkArea& r = s.current();
    ASSERT_TRUE(r.openIndex((dbf() / "skl_id.ntx").string()).isOk());
    // Only VELEPROD of the demo's warehouses, so the list is known.
    ASSERT_TRUE(r.lockFile().isOk());
    ASSERT_TRUE(r.zap().isOk());
    struct W {
      const char* name;
      const char* kind;
      int n;
    };
    for (const W& w : {W{"VELEPROD", "V", 1}, W{"VELEPROD2", "V", 5}, W{"MALOPROD", "M", 6}, W{"VELEPROD3", "V", 7}}) {
      ASSERT_TRUE(r.appendBlank().isOk());
      (void)r.replace("NAZIV", Value::character(w.name));
      (void)r.replace("VRSTA", Value::character(w.kind));
      for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"})
        (void)r.replace(f, Value::number(w.n));
    }
    (void)s.closeAll();
  }
  setWarehouse("VELEPROD", 1);
  // The active warehouse is open, as in document entry.
  ASSERT_TRUE(core::openTable(tableAt("JADRAN\\DBF\\skl_1", "skl_1", {"JADRAN\\DBF\\s_s1_1"})));
  // Register in name order: MALOPROD, VELEPROD, VELEPROD2, VELEPROD3.
  struct Case {
    const char* keys;
    const char* row24;  // message expected, "" for none
    const char* active;
  };
  const Case cases[] = {
      {"Enter", "POGREŠNA VRSTA SKLADIŠTA! MOŽETE ODABRATI SAMO ISTU VRSTU!", "skl_1"},
      {"End Enter", "skl_7", "skl_1"},  // its table is missing: the old one stays
      {"Down Down Enter", "", "skl_5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kit().keys(c.keys);
    if (*c.row24) kit().expectRowContains(24, c.row24).keys("Enter");
    SKL_FJA();
    expectScriptClean();
    EXPECT_EQ(core::varText("SKL_AKT"), c.active);
    EXPECT_NE(tb::workAreas().find(c.active), nullptr) << "the active warehouse is open";
  }
  EXPECT_EQ(core::varText("SKL_NAZ"), "VELEPROD2");
  EXPECT_EQ(core::varText("SKL_AKI2"), "s_n1_5");
  EXPECT_EQ(tb::workAreas().find("skl_1"), nullptr);
}

}  // namespace
}  // namespace zolt::partners::testing
