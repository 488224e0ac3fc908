// journal_test.cpp - the quantity reconciliation, the kiosk export and the
// price-change report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts with the warehouse register, the journal, the levelling records and the till
// sales emptied, so only the rows a test adds are summed or printed.
class JournalTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("NIVEL", {"niv_dat"});
    empty("MALOPROD", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  }
  // One STATIST journal row of a goods receipt ("KAL") whose ULAZ and IZLAZ are what the
  // reconciliation sums; deleted only adds the "_DEL" marker, which journal() turns into a deleted
  // record.
  static Row move(const char* code, const char* wh, double in, double out, bool deleted = false) {
    Row r{{"SIF_PRO1", C(code)}, {"SKLAD", C(wh)}, {"ULAZ", N(in)}, {"IZLAZ", N(out)}, {"DOK", C("KAL")}};
    if (deleted) r["_DEL"] = L(true);
    return r;
  }
  // "_DEL" is not a field, so it is taken off before append() and the row's 1-based position is
  // kept. Those positions are record numbers only because SetUp emptied STATIST, so this works for
  // the first call in a test. In the first test the third row gives del = {3}.
  void journal(const std::vector<Row>& rowsIn) {
    std::vector<Row> plain;
    std::vector<std::size_t> del;
    for (std::size_t i = 0; i < rowsIn.size(); ++i) {
      Row r = rowsIn[i];
      if (r.erase("_DEL")) del.push_back(i + 1);
      plain.push_back(r);
    }
    append("STATIST", plain, "DBFVAR", {"statist", "statist2"});
    ASSERT_TRUE(core::openTable("DBFVAR", "STATIST", "J", true, 1, {}));
    auto& j = *platform::tables::workAreas().find("J");
    // Each remembered record is marked deleted after the append, so it stays in the table and the
    // reconciliation has to skip it.
    for (std::size_t n : del) {
      (void)j.goTo(std::uint32_t(n));
      (void)j.remove();
    }
    core::closeTable("J");
  }
};

TEST_F(JournalTest, QuantityReconciliationSumsTheWarehouseRowsAndSubtractsTillSales) {
  // Cards A and B start at 99 and 5, so the quantities checked below come from the journal and not
  // from the old values.
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}, {"SKL_KOL", N(99)}}, {{"SIF_PRO1", C("B")}, {"SKL_KOL", N(5)}}});
  warehouse("DUCAN", 'M', 2, {{{"SIF_PRO1", C("A")}, {"SKL_KOL", N(1)}}}, "1");
  journal({move("A", "VELE", 10, 0), move("A", "VELE", 0, 3.5), move("A", "VELE", 100, 0, true), move("A", "DUCAN", 8, 0),
           move("B", "DUCAN", 4, 0)});
  // A's till sales total 1.25 + 0.75 = 2; the results show they come off only the DUCAN card, not
  // VELE's.
  append("MALOPROD", {{{"SIF_PRO1", C("A")}, {"KOLICINA", N(1.25)}}, {{"SIF_PRO1", C("A")}, {"KOLICINA", N(0.75)}}});
  // warehouse() left DUCAN active, so VELE is made active again before it is reconciled; the 2
  // expected matches its two cards.
  setActiveWarehouse({"VELE", 'V', 1, ""});
  EXPECT_EQ(reconcileQuantities(), 2);
  std::vector<Row> v = live("skl_1");
  // 10 in less 3.5 out.
  EXPECT_DOUBLE_EQ(num(v[0], "SKL_KOL"), 6.5) << "the deleted journal row does not count";
  EXPECT_DOUBLE_EQ(num(v[1], "SKL_KOL"), 0) << "no rows of this warehouse: nothing in stock";
  setActiveWarehouse({"DUCAN", 'M', 2, "1"});  // MSKLAD of the fixture
  // DUCAN's table holds only card A, so one card is reconciled; B's DUCAN journal row has no card
  // to land on.
  EXPECT_EQ(reconcileQuantities(), 1);
  EXPECT_DOUBLE_EQ(num(live("skl_2")[0], "SKL_KOL"), 6) << "8 in, less 2 sold at the till";
}

// Invoices journal their service lines, but a service card never moves: the
// reconciliation leaves its quantity alone ("usluga" in any case).
TEST_F(JournalTest, QuantityReconciliationLeavesServiceCardsAlone) {
  // M_SKL " usluga", with a leading blank and in lower case, marks a service; "USLUGE" does not.
  warehouse("VELE", 'V', 1,
            {{{"SIF_PRO1", C("A")}, {"SKL_KOL", N(0)}},
             {{"SIF_PRO1", C("S")}, {"SKL_KOL", N(0)}, {"M_SKL", C(" usluga")}},
             {{"SIF_PRO1", C("T")}, {"SKL_KOL", N(0)}, {"M_SKL", C("USLUGE")}}});
  Row fak = move("S", "VELE", 0, 3);
  fak["DOK"] = C("FAK");
  // A: 5 in less 1 out gives 4. S's invoice taking 3 out is ignored. T's 2 out with nothing in
  // gives −2.
  journal({move("A", "VELE", 5, 1), fak, move("T", "VELE", 0, 2)});
  setActiveWarehouse({"VELE", 'V', 1, ""});
  // The expected 2 counts A and T only, so the service card is not among the reconciled ones.
  EXPECT_EQ(reconcileQuantities(), 2);
  std::vector<Row> v = live("skl_1");
  EXPECT_DOUBLE_EQ(num(v[0], "SKL_KOL"), 4);
  EXPECT_DOUBLE_EQ(num(v[1], "SKL_KOL"), 0) << "the service keeps its quantity";
  EXPECT_DOUBLE_EQ(num(v[2], "SKL_KOL"), -2) << "\"USLUGE\" is goods: its stock follows the journal";
}

TEST_F(JournalTest, ReconciliationWithoutJournalSaysSoAndChangesNothing) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}, {"SKL_KOL", N(4)}}});
  // Removing the table and both of its indexes leaves the reconciliation without a journal.
  for (const char* f : {"STATIST.dbf", "statist.ntx", "statist2.ntx"}) fs::remove(dir_ / "JADRAN" / "DBF" / f);
  // Two messages on row 24, the first naming STATIST, each dismissed with Enter, are scripted
  // before the call that returns −1.
  kit().expectRowContains(24, "STATIST").keys("Enter").expectRowContains(24, "Dnevnik STATIST").keys("Enter");
  EXPECT_EQ(reconcileQuantities(), -1);
  EXPECT_DOUBLE_EQ(num(live("skl_1")[0], "SKL_KOL"), 4);
}

TEST_F(JournalTest, KioskExportReplacesOldExportsInItsFolderOnly) {
  // Drive C is mapped into the test folder so the export's ZAZED folder lands there; it is
  // unmapped after the export.
  platform::os::setDriveRoot('C', (dir_ / "c").string());
  fs::create_directories(dir_ / "c" / "ZAZED");
  // Two files whose names begin with "skl_" in either case and one that does not; only the last
  // survives the export.
  for (const char* f : {"SKL_9.DBF", "skl_star.dbf", "ostalo.dbf"}) std::ofstream(dir_ / "c" / "ZAZED" / f) << "x";
  warehouse("VELE", 'V', 1,
            {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("PIVO")}, {"EAN", C("3850000100014")}, {"MJ_JED", C("KOM")},
              {"MALO_CIJ", N(7.5)}, {"KONTO", C("0.50")}},
             {{"SIF_PRO1", C("B")}, {"NAZIV1", C("KRUH")}, {"MALO_CIJ", N(3)}}});
  EXPECT_TRUE(exportKiosk());
  platform::os::setDriveRoot('C', "");
  std::vector<std::string> files;
  // Directory order is unspecified, hence the sort before comparing.
  for (const auto& e : fs::directory_iterator(dir_ / "c" / "ZAZED")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ostalo.dbf", "skl_1.dbf"}));
  platform::tables::DbfTable t;
  ASSERT_TRUE(t.open((dir_ / "c" / "ZAZED" / "skl_1.dbf").string(), platform::tables::lock::Share::Shared, true).isOk());
  ASSERT_EQ(t.fields().size(), 5u);
  ASSERT_EQ(t.recordCount(), 2u);
  std::string rec;
  ASSERT_TRUE(t.readRecord(1, rec).isOk());
  Value price;
  ASSERT_TRUE(t.getValue(rec, t.fieldIndex("MALO_CIJ"), price).isOk());
  // The exported MALO_CIJ is the card's 7.50 plus the 0.50 held in KONTO.
  EXPECT_DOUBLE_EQ(price.num(), 8.0) << "the retail price with the deposit";
}

// 60 applied records of a shop: the page break after row 58, the tax pages
// and the running totals, as a golden print file.
TEST_F(JournalTest, PriceChangeReportGolden) {
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("MULICA", "Obala kneza Branimira 1");
  core::setVarText("MPBR", "23000");
  core::setVarText("MMJESTO", "Zadar");
  core::setVarText("CRTA", "-");
  // No cards: the report reads only the NIVEL records.
  warehouse("DUCAN", 'M', 1, {}, "1");
  std::vector<Row> recs;
  double expectedTotal = 0;
  for (int i = 1; i <= 60; ++i) {
    // Every seventh product drops by 1.05 and the rest rise by 10 %; the quantity cycles through
    // 1, 2.11 … 5.44. For i = 7: old 12.59, new 11.54, quantity 3.22.
    const double oldP = 10 + i * 0.37, newP = i % 7 == 0 ? oldP - 1.05 : oldP * 1.1, qty = 1 + (i % 5) * 1.11;
    char code[8];
    std::snprintf(code, sizeof code, "P%03d", i);
    recs.push_back({{"BR_EVID", N(99)}, {"SIF_PRO1", C(code)}, {"NAZIV1", C("Proizvod broj " + std::to_string(i))},
                    {"DATUM", D(2026, 2, 1 + i % 27)}, {"JED_MJ", C("KOM")}, {"KOLICINA", N(qty)},
                    {"S_CIJ", N(round2(oldP))}, {"N_CIJ", N(round2(newP))}, {"STATUS", C("P")},
                    {"POREZ", N(i % 3 ? 25 : 13)}, {"SKLAD", C("DUCAN")}});
    // Each line is rounded before it is summed: i = 7 adds round2(−1.05 × 3.22) = −3.38.
    expectedTotal += round2((round2(newP) - round2(oldP)) * qty);
  }
  // A record with a blank STATUS sits in the table without being applied; the renumbering below
  // still counts it.
  recs.push_back({{"SIF_PRO1", C("X")}, {"STATUS", C(" ")}, {"SKLAD", C("DUCAN")}, {"DATUM", D(2026, 2, 27)}});
  append("NIVEL", recs, "DBFVAR", {"niv_dat"});
  auto& c = platform::console::console();
  // The print goes into memory instead of to the screen, with positioned and line output both sent
  // to the printer; the routing is reset once the output is read back.
  c.printFile().openMemory();
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
  c.routing().lineToPrinter = true;
  writeLevellingReport({});
  const std::string out = c.printFile().memory();
  c.routing() = {};
  // The total is looked up as the report prints it, 12 wide with 2 decimals.
  EXPECT_NE(out.find(platform::numfmt::str(round2(expectedTotal), 12, 2)), std::string::npos)
      << "the report's total is the sum of its rounded lines";
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(out), std::string(ZOLT_SOURCE_DIR) + "/zolt/warehouse/tests/golden/nivelacija60.txt"),
            "");
  // Every print renumbers the records of the warehouse in date order.
  std::vector<Row> after = live("NIVEL");
  // All 60 applied records were appended as number 99. 61 distinct numbers mean the printing gave
  // every record, the blank-status one included, a number of its own.
  std::set<double> numbers;
  for (const Row& r : after) numbers.insert(num(r, "BR_EVID"));
  EXPECT_EQ(numbers.size(), 61u);
}

}  // namespace
}  // namespace zolt::warehouse::testing
