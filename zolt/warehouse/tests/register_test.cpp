// register_test.cpp - new warehouses (numbers, files, duplicates), the
// stock-card table's layout as another reader sees it, and the card copy.
#include <gtest/gtest.h>

#include "zolt/core/tests/run_command.h"

#include <cstdio>
#include <filesystem>

#include "zolt/warehouse/card.h"
#include "zolt/warehouse/register.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
using core::testing::runCommand;

class RegisterTest : public WarehouseTest {
 protected:
  // Warehouse 1's table and its four index files are removed so every add starts from nothing, and
  // SKL_ID is left open under its own alias for the calls that follow.
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    for (const char* f : {"skl_1.dbf", "s_s1_1.ntx", "s_n1_1.ntx", "s_s2_1.ntx", "s_ea_1.ntx"})
      fs::remove(dir_ / "JADRAN" / "DBF" / f);
    ASSERT_TRUE(core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 1, {"skl_id"}));
  }
  fs::path dbf(const std::string& f) { return dir_ / "JADRAN" / "DBF" / f; }
};

TEST_F(RegisterTest, FirstWarehouseIsOneWithFourIndexesAndAnotherReaderSeesTheFieldsInOrder) {
  Warehouse w;
  // The point-of-sale number "7" is passed for a wholesale warehouse and dropped.
  ASSERT_EQ(addWarehouse("GLAVNO", 'V', "7", &w), AddResult::Added);
  EXPECT_EQ(w.number, 1);
  EXPECT_EQ(w.pos, "") << "a wholesale warehouse has no point-of-sale number";
  // The card table and the four index files all carry the warehouse number as their suffix.
  for (const char* f : {"skl_1.dbf", "s_s1_1.ntx", "s_n1_1.ntx", "s_s2_1.ntx", "s_ea_1.ntx"})
    EXPECT_TRUE(fs::exists(dbf(f))) << f;
  // SKL_ID is closed before live reads the register file back.
  core::closeTable("SKL_ID");
  const std::vector<Row> reg = live("SKL_ID");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(text(reg[0], "NAZIV"), "GLAVNO");
  // Each of the five file-name fields holds the warehouse number, here 1.
  for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"}) EXPECT_EQ(num(reg[0], f), 1) << f;

  // The command's output begins with the import's exit status, and anything but "0" first skips
  // the rest.
  if (runCommand("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1; echo $?").rfind('0', 0) != 0)
    GTEST_SKIP() << "python3-dbf is not installed";
  const std::string names = runCommand("/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                                "print(','.join(t.field_names)); t.close()\" " + dbf("skl_1.dbf").string());
  std::string expected;
  // The expected list is the names from stockCardFields, upper-cased and comma-joined in their
  // order.
  for (const auto& f : stockCardFields()) expected += (expected.empty() ? "" : ",") + core::upper(f.name);
  // Only the first output line is compared, trimmed and upper-cased like the expected list.
  EXPECT_EQ(core::upper(core::trim(names.substr(0, names.find('\n')))), expected);
}

TEST_F(RegisterTest, NumbersFollowTheHighestAndDuplicatesAddNothing) {
  ASSERT_EQ(addWarehouse("VELE", 'V', ""), AddResult::Added);
  ASSERT_EQ(addWarehouse("DUCAN", 'M', "1"), AddResult::Added);
  struct Case {
    const char* name;
    char kind;
    const char* pos;
    AddResult expected;
  } cases[] = {
      {"VELE", 'A', "", AddResult::DuplicateName},
      {"DUCAN2", 'M', "1", AddResult::DuplicatePos},
      {"MATER", 'A', "1", AddResult::Added},  // the number is asked only of a shop
      {"DUCAN2", 'M', "2", AddResult::Added},
  };
  // The cases run in order on the register the earlier ones leave: VELE repeats a name whatever
  // the kind, DUCAN2 with "1" repeats DUCAN's number, MATER with "1" is added because only a
  // shop's number is checked, and DUCAN2 with "2" is added.
  for (const Case& c : cases) EXPECT_EQ(addWarehouse(c.name, c.kind, c.pos), c.expected) << c.name;
  core::closeTable("SKL_ID");
  const std::vector<Row> reg = live("SKL_ID");
  ASSERT_EQ(reg.size(), 4u);
  // Numbers follow the highest so far: VELE 1, DUCAN 2, MATER 3, DUCAN2 4.
  EXPECT_EQ(num(reg[3], "IME_DBF"), 4);
  // MATER's number "1" was never stored, since it is no shop.
  EXPECT_EQ(text(reg[2], "BR_PROD"), "");
  EXPECT_TRUE(fs::exists(dbf("skl_4.dbf")));
}

TEST_F(RegisterTest, ExistingTableIsKeptAndAMissingIndexRebuilt) {
  core::closeTable("SKL_ID");
  warehouse("STARO", 'V', 1, {{{"SIF_PRO1", C("A1")}, {"NAZIV1", C("STARI ARTIKL")}}});
  // Only the name index is removed; the table and the three other indexes stay.
  fs::remove(dbf("s_n1_1.ntx"));
  // The directory is given in backslash form; the table with its one card must survive the call.
  ASSERT_TRUE(createStockCardTable("JADRAN\\DBF", 1));
  EXPECT_TRUE(fs::exists(dbf("s_n1_1.ntx")));
  ASSERT_TRUE(openStockCards("skl_1"));
  auto& a = *platform::tables::workAreas().find("skl_1");
  ASSERT_TRUE(a.setOrder(2).isOk());
  // Order 2 is the name index, and the prefix "STARI" finds the card named "STARI ARTIKL".
  ASSERT_TRUE(a.seek(C("STARI")).isOk());
  EXPECT_TRUE(a.found()) << "the rebuilt name index finds the old card";
  EXPECT_EQ(a.recordCount(), 1u);
}

// The card copy: (prices copied?, target already holding some codes).
class CardCopyTest : public WarehouseTest {};

TEST_F(CardCopyTest, CopiesOnlyMissingSelectedLiveCards) {
  struct Case {
    const char* what;
    bool prices;
    bool targetIsSource;
    std::vector<std::string> expectCodes;  // codes added to the target
    double expectPriceOfA;
  } cases[] = {
      {"DA copies prices", true, false, {"A"}, 12.5},
      {"NE copies zero prices", false, false, {"A"}, 0},
      {"onto itself nothing", true, true, {}, 0},
  };
  // Each case closes all areas and rebuilds both warehouses, so no case sees another's copies.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)platform::tables::workAreas().closeAll();
    empty("SKL_ID", {"skl_id"});
    // The target already holds B, under its own name.
    warehouse("CILJ", 'V', 8, {{{"SIF_PRO1", C("B")}, {"NAZIV1", C("CILJNI B")}, {"MALO_CIJ", N(1)}}});
    // In the source A is selected and live, B is selected but already in the target, C is not
    // selected, and D is selected but is deleted below.
    warehouse("IZVOR", 'V', 7,
              {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("ARTIKL A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(12.5)},
                {"SKL_KOL", N(5)}, {"POREZ", N(13)}, {"EAN", C("3850000100014")}, {"GR_PR", C("AMB")}},
               {{"SIF_PRO1", C("B")}, {"NAZIV1", C("IZVORNI B")}, {"SELECT2", L(true)}},
               {{"SIF_PRO1", C("C")}, {"NAZIV1", C("NESELEKTIRAN")}},
               {{"SIF_PRO1", C("D")}, {"NAZIV1", C("OBRISAN")}, {"SELECT2", L(true)}}});
    ASSERT_TRUE(openStockCards("skl_7"));
    auto& src = *platform::tables::workAreas().find("skl_7");
    (void)src.goBottom();
    ASSERT_TRUE(src.lockRecord().isOk());
    (void)src.remove();
    (void)src.unlock();
    const std::string target = c.targetIsSource ? "skl_7" : "skl_8";
    if (!c.targetIsSource) {
      ASSERT_TRUE(openStockCards("skl_8"));
    }
    // The return value counts the cards added, here A alone or nothing.
    EXPECT_EQ(copySelectedCards("skl_7", target, c.prices), int(c.expectCodes.size()));
    (void)platform::tables::workAreas().closeAll();
    const std::vector<Row> t = live(c.targetIsSource ? "skl_7" : "skl_8");
    if (c.targetIsSource) {
      // Copying onto itself leaves the three live cards A, B and C and adds nothing.
      EXPECT_EQ(t.size(), 3u);
      continue;
    }
    ASSERT_EQ(t.size(), 1u + c.expectCodes.size());
    // B keeps the target's name, not the source's "IZVORNI B".
    EXPECT_EQ(text(t[0], "NAZIV1"), "CILJNI B") << "an existing card is never changed";
    const Row& a = t[1];
    EXPECT_EQ(text(a, "SIF_PRO1"), "A");
    EXPECT_EQ(text(a, "NAZIV1"), "ARTIKL A");
    EXPECT_EQ(num(a, "POREZ"), 13);
    EXPECT_EQ(text(a, "EAN"), "3850000100014");
    EXPECT_EQ(text(a, "GR_PR"), "AMB");
    // 12.5 when prices are copied, 0 when they are not.
    EXPECT_EQ(num(a, "MALO_CIJ"), c.expectPriceOfA);
    EXPECT_EQ(num(a, "SKL_KOL"), 0) << "quantities are never copied";
  }
}

// Two stations copy the same selected cards into one warehouse: the second
// finds every code there already.
TEST_F(CardCopyTest, TwoStationsCopyingIntoOneWarehouseAddEachCodeOnce) {
  empty("SKL_ID", {"skl_id"});
  warehouse("CILJ", 'V', 8, {});
  warehouse("IZVOR", 'V', 7,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}}, {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}}});
  ASSERT_TRUE(openStockCards("skl_7"));
  // A second work area on warehouse 8's table, under the alias STANICA_B, plays the other station.
  ASSERT_TRUE(openStockCards("skl_8", false, 1, "STANICA_B"));
  // The first copy adds both A and B through that alias.
  EXPECT_EQ(copySelectedCards("skl_7", "STANICA_B", false), 2);
  ASSERT_TRUE(openStockCards("skl_8"));
  // The copy through skl_8's own alias finds both codes already there and adds none.
  EXPECT_EQ(copySelectedCards("skl_7", "skl_8", true), 0);
  (void)platform::tables::workAreas().closeAll();
  // Two cards, one for each code, despite two copies.
  EXPECT_EQ(live("skl_8").size(), 2u);
}

}  // namespace
}  // namespace zolt::warehouse::testing
