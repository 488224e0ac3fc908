// purchase_test.cpp - the purchase-price reconciliation on small fixture
// tables: product histories to the cent, receipt prices from the posted
// lines, transfers, the documents' purchase values, and runs ended between
// phases.
#include <gtest/gtest.h>

#include <stdexcept>

#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

class PurchaseTest : public WarehouseTest {
 protected:
  // Each test starts from empty copies of every table listed, so rows from one test never reach
  // the next.
  void SetUp() override {
    WarehouseTest::SetUp();
    for (const char* t : {"SKL_ID", "STATIST", "KLK_IMNK", "KALK_01P", "KALK_02P", "MALOPROD", "MSKLAD", "FAKTURE",
                          "FAKT_ARH", "OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH"})
      empty(t);
    // The journal and the invoice archive are emptied again with their index names, the same lists
    // the appends below pass.
    empty("STATIST", {"statist", "statist2"});
    empty("FAKT_ARH", {"fakt_arh", "fakt_ar2", "fakt_ar3"});
    // The MSKLAD setting names DUCAN, the warehouse the transfer tests register with kind 'M'.
    core::setVarText("MSKLAD", "DUCAN");
  }
  // Builds one journal row of a code, a warehouse, a document kind, the quantities in and out, a
  // purchase price, a day of the month, a document number and a firm; by default day 1, number 1
  // and no firm.
  static Row j(const char* code, const char* wh, const char* dok, double in, double out, double nab, int day = 1,
               long number = 1, const char* firm = "") {
    return {{"SIF_PRO1", C(code)}, {"SKLAD", C(wh)}, {"DOK", C(dok)},     {"ULAZ", N(in)},
            {"IZLAZ", N(out)},     {"NAB_CIJ", N(nab)}, {"DATUM", D(2026, 1, day)}, {"BR_DOK", N(double(number))},
            {"PODUZECE", C(firm)}};
  }
  // NAB_CIJ of the journal rows of a code, in the journal's order.
  std::vector<double> prices(const std::string& code, const std::string& wh = "VELE") {
    std::vector<double> out;
    // Rows of the same code in another warehouse are skipped, so DUCAN's copy of a transfer is
    // read apart from VELE's.
    for (const Row& r : live("STATIST"))
      if (text(r, "SIF_PRO1") == code && text(r, "SKLAD") == wh) out.push_back(num(r, "NAB_CIJ"));
    return out;
  }
  double card(const std::string& table, const std::string& code) {
    for (const Row& r : live(table))
      if (text(r, "SIF_PRO1") == code) return num(r, "NAB_CIJ2");
    // -1 marks a code with no card, a value no test expects as a price.
    return -1;
  }
};

TEST_F(PurchaseTest, ProductHistoriesToTheCent) {
  // STORNO and NONE start with card prices so the test can show that a code without remaining
  // journal rows keeps its price.
  warehouse("VELE", 'V', 1,
            {{{"SIF_PRO1", C("AVG")}}, {{"SIF_PRO1", C("ZERO")}}, {{"SIF_PRO1", C("HALF")}},
             {{"SIF_PRO1", C("KEEP")}}, {{"SIF_PRO1", C("STORNO")}, {"NAB_CIJ2", N(3.33)}},
             {{"SIF_PRO1", C("NONE")}, {"NAB_CIJ2", N(4.44)}}});
  // 18 rows in all: AVG 3, ZERO 4, HALF 2, KEEP 5, STORNO 2, WOFF 2.
  append("STATIST", {
                        // 10 at 5.00 and 10 at 7.00, then an issue of 5: 6.00.
                        j("AVG", "VELE", "KAL", 10, 0, 5.00, 1), j("AVG", "VELE", "KAL", 10, 0, 7.00, 2),
                        j("AVG", "VELE", "FAK", 0, 5, 0, 3),
                        // Stock exactly 0, then a receipt at 8.00.
                        j("ZERO", "VELE", "KAL", 3, 0, 2.00, 1), j("ZERO", "VELE", "FAK", 0, 3, 0, 2),
                        j("ZERO", "VELE", "KAL", 2, 0, 8.00, 3), j("ZERO", "VELE", "FAK", 0, 1, 0, 4),
                        // 4 at 1.10 and 4 at 1.15: 1.125 rounds away from zero.
                        j("HALF", "VELE", "KAL", 4, 0, 1.10, 1), j("HALF", "VELE", "KAL", 4, 0, 1.15, 2),
                        // "INV", "NIV" and "POV" keep the running price.
                        j("KEEP", "VELE", "KAL", 10, 0, 2.00, 1), j("KEEP", "VELE", "INV", 1, 0, 9.99, 2),
                        j("KEEP", "VELE", "NIV", -11, 0, 9.99, 3), j("KEEP", "VELE", "NIV", 11, 0, 9.99, 3),
                        j("KEEP", "VELE", "POV", 2, 0, 9.99, 4),
                        // A receipt and its storno leave no rows.
                        j("STORNO", "VELE", "KAL", 5, 0, 3.00, 1, 77), j("STORNO", "VELE", "S.K", -5, 0, 3.00, 2, 77),
                        // A write-off's storno row ("S.K", quantity in IZLAZ) beside a
                        // receipt row of no quantity and the same number: not a pair.
                        j("WOFF", "VELE", "KAL", 0, 0, 3.00, 1, 88), j("WOFF", "VELE", "S.K", 0, -2, 3.00, 2, 88),
                    },
         "DBFVAR", {"statist", "statist2"});
  ASSERT_TRUE(reconcilePurchasePrices());
  // AVG: (10 × 5.00 + 10 × 7.00) / 20 = 6.00, written on the issue row and on the card.
  EXPECT_EQ(prices("AVG"), (std::vector<double>{5.00, 7.00, 6.00}));
  EXPECT_DOUBLE_EQ(card("skl_1", "AVG"), 6.00);
  // ZERO: stock falls to exactly 0 before the receipt at 8.00, so the card gets 8.00, not an
  // average with the old 2.00.
  EXPECT_DOUBLE_EQ(card("skl_1", "ZERO"), 8.00);
  EXPECT_EQ(prices("ZERO"), (std::vector<double>{2.00, 8.00, 8.00, 2.00})) << "receipts first after the reorder";
  // HALF: (4 × 1.10 + 4 × 1.15) / 8 = 1.125, stored as 1.13.
  EXPECT_DOUBLE_EQ(card("skl_1", "HALF"), 1.13);
  // KEEP: the INV, NIV and POV rows get the running 2.00 in place of their 9.99, and the 9.99
  // never enters the average.
  EXPECT_EQ(prices("KEEP"), (std::vector<double>{2.00, 2.00, 2.00, 2.00, 2.00}));
  EXPECT_DOUBLE_EQ(card("skl_1", "KEEP"), 2.00);
  EXPECT_TRUE(prices("STORNO").empty());
  EXPECT_DOUBLE_EQ(card("skl_1", "STORNO"), 3.33) << "a card without journal rows keeps its price";
  EXPECT_DOUBLE_EQ(card("skl_1", "NONE"), 4.44);
  // 18 rows minus the STORNO pair (same number 77, +5 and -5 in ULAZ) leaves 16; the WOFF rows
  // stay because the storno quantity sits in IZLAZ and the receipt has none.
  EXPECT_EQ(rows("STATIST").size(), 16u) << "the storno pair is packed away, the write-off's row stays";
}

TEST_F(PurchaseTest, ReceiptPricesFromThePostedLines) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("DOM")}}, {{"SIF_PRO1", C("IMP")}}});
  // Header 5 points at KALK_02 and its line sits in KALK_02P; header 6 points at KALK_01 with its
  // line in KALK_01P. Amounts are text, either a percent such as "10%" or a plain figure.
  append("KLK_IMNK", {{{"RBR_KALK", N(5)}, {"BAZA_ZAP", C("KALK_02")}, {"SKLAD", C("VELE")}, {"DOBAV", C("DOBAVLJAC")},
                       {"DAT_KALK", D(2026, 1, 1)}},
                      {{"RBR_KALK", N(6)}, {"BAZA_ZAP", C("KALK_01")}, {"SKLAD", C("VELE")}, {"DOBAV", C("UVOZNIK")},
                       {"DAT_KALK", D(2026, 1, 2)}}});
  // Domestic: 10 × 4.00 = 40.00, 10 % discount 4.00, cash discount 2.00 = 34.00, transport 5 % 1.70, other 0.30: 36.00.
  append("KALK_02P", {{{"RBR_KALK", N(5)}, {"BR_STVK", N(1)}, {"SIF_PRO1", C("DOM")}, {"CJ_KN", C("4.00")},
                       {"KOLICINA", C("10")}, {"RABAT", C("10%")}, {"CS_SCO", C("2.00")}, {"TRO_TRA", C("5%")},
                       {"TRO_OST", C("0.30")}}});
  // Import: 3 × 10.00 = 30.00, customs office 10 % 3.00 = 33.00, forwarding 1.50, currency 0, transport 3 %
  // 0.99, duty 2.51: 38.00 / 3 = 12.67.
  append("KALK_01P", {{{"RBR_KALK", N(6)}, {"BR_STVK", N(1)}, {"SIF_PRO1", C("IMP")}, {"CJ_KN", C("10")},
                       {"KOLICINA", C("3")}, {"OST_CO", C("10%")}, {"TRO_SPED", C("1.50")}, {"TRO_PREV", C("3%")},
                       {"CARINA", C("2.51")}}});
  // Each journal row carries its header's RBR_KALK as BR_DOK and its DOBAV as PODUZECE, with a
  // price of 1 that the run has to replace.
  append("STATIST", {j("DOM", "VELE", "KAL", 10, 0, 1, 1, 5, "DOBAVLJAC"), j("IMP", "VELE", "KAL", 3, 0, 1, 2, 6, "UVOZNIK")},
         "DBFVAR", {"statist", "statist2"});
  ASSERT_TRUE(reconcilePurchasePrices());
  // DOM: 36.00 / 10 = 3.60 per unit.
  EXPECT_EQ(prices("DOM"), std::vector<double>{3.60});
  // IMP: 38.00 / 3 = 12.666…, stored as 12.67; with no earlier stock the card takes the same
  // price.
  EXPECT_EQ(prices("IMP"), std::vector<double>{12.67});
  EXPECT_DOUBLE_EQ(card("skl_1", "IMP"), 12.67);
}

TEST_F(PurchaseTest, TransfersTillSalesAndDocumentsGetThePrices) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}}});
  warehouse("DUCAN", 'M', 2, {{{"SIF_PRO1", C("A")}}}, "1");
  // VELE receives 10 at 5.00 and moves 4 to DUCAN under MSP number 9 (one row out of VELE, one
  // into DUCAN), then issues on invoice 31, delivery note 41 and issue 51.
  append("STATIST",
         {j("A", "VELE", "KAL", 10, 0, 5.00, 1), j("A", "VELE", "MSP", 0, 4, 0, 2, 9), j("A", "DUCAN", "MSP", 4, 0, 0, 2, 9),
          j("A", "VELE", "FAK", 0, 2, 0, 3, 31), j("A", "VELE", "OTP", 0, 1, 0, 3, 41), j("A", "VELE", "IZD", 0, 1, 0, 3, 51)},
         "DBFVAR", {"statist", "statist2"});
  // The transfer record carries number 9, the number of the two MSP rows.
  append("MSKLAD", {{{"RBR", N(9)}, {"SIF_PRO1", C("A")}, {"DATUM", D(2026, 1, 2)}, {"IZV_SKL", C("VELE")},
                     {"CILJ_SKL", C("DUCAN")}, {"KOLICINA", N(4)}}});
  // A till sale in the shop whose NABVR of 1 is expected to become 5.00.
  append("MALOPROD", {{{"BR_MALO", C("1000007")}, {"SIF_PRO1", C("A")}, {"DATUM", D(2026, 1, 4)}, {"KOLICINA", N(1.5)},
                       {"CIJENA", N(9)}, {"NABVR", N(1)}}});
  append("FAKTURE", {{{"BR_FAK", N(31)}, {"DAT_FAK", D(2026, 1, 3)}}});
  append("FAKT_ARH", {{{"BR_FAK", N(31)}, {"SIF_PRO1", C("A")}, {"SKLAD", C("VELE")}, {"KOLICINA", N(2)}}}, "DBFVAR",
         {"fakt_arh", "fakt_ar2", "fakt_ar3"});
  append("OTPREM", {{{"BR_OTP", N(41)}, {"DAT_OTP", D(2026, 1, 3)}}});
  append("IZDAT", {{{"BR_IZD", N(51)}, {"DAT_IZD", D(2026, 1, 3)}}});
  // Creates the line table of one document, named by its prefix and number, with the fields the
  // reconciliation reads and writes, then fills it.
  auto lines = [&](const std::string& table, const std::vector<Row>& rowsIn) {
    std::vector<platform::tables::FieldDef> f{{"SIF_PRO1", 'C', 15, 0}, {"KOLICINA", 'N', 12, 2}, {"CIJENA", 'N', 16, 2},
                                              {"IZNOS", 'N', 19, 2},    {"NABVR", 'N', 16, 2},    {"SKLAD", 'C', 10, 0}};
    ASSERT_TRUE(platform::tables::DbfTable::create((dir_ / "JADRAN" / "DBF" / (table + ".dbf")).string(), f, true).isOk());
    append(table, rowsIn);
  };
  // The second line's warehouse "!!!!!" is no stock warehouse, so its NABVR of 10 is left alone.
  lines("FA_31", {{{"SIF_PRO1", C("A")}, {"KOLICINA", N(2)}, {"SKLAD", C("VELE")}},
                  {{"SIF_PRO1", C("USLUGA")}, {"KOLICINA", N(1)}, {"NABVR", N(10)}, {"SKLAD", C("!!!!!")}}});
  lines("OT_41", {{{"SIF_PRO1", C("A")}, {"KOLICINA", N(1)}, {"SKLAD", C("VELE")}}});
  lines("IZ_51", {{{"SIF_PRO1", C("A")}, {"KOLICINA", N(1)}, {"SKLAD", C("VELE")}}});
  ASSERT_TRUE(reconcilePurchasePrices());
  EXPECT_DOUBLE_EQ(num(live("MSKLAD")[0], "CIJENA"), 5.00);
  EXPECT_EQ(prices("A", "DUCAN"), std::vector<double>{5.00}) << "the transfer carries its price to the target";
  EXPECT_DOUBLE_EQ(card("skl_2", "A"), 5.00);
  EXPECT_DOUBLE_EQ(num(live("MALOPROD")[0], "NABVR"), 5.00);
  const std::vector<Row> fa = live("FA_31");
  EXPECT_DOUBLE_EQ(num(fa[0], "NABVR"), 5.00);
  EXPECT_DOUBLE_EQ(num(fa[1], "NABVR"), 10.00) << "a line outside the stock keeps its price";
  // Header NABVR = 2 × 5.00 from the stock line + 1 × 10.00 from the service line = 20.00.
  EXPECT_DOUBLE_EQ(num(live("FAKTURE")[0], "NABVR"), 20.00) << "and is still counted in the header";
  EXPECT_DOUBLE_EQ(num(live("FAKT_ARH")[0], "NABVR"), 5.00);
  EXPECT_DOUBLE_EQ(num(live("OT_41")[0], "NABVR"), 5.00);
  EXPECT_DOUBLE_EQ(num(live("OTPREM")[0], "NABVR"), 5.00);
  const Row iz = live("IZ_51")[0];
  // The issue line gets both a unit price and an amount: 1 × 5.00, which the header's UK_IZNOS
  // then carries.
  EXPECT_DOUBLE_EQ(num(iz, "CIJENA"), 5.00);
  EXPECT_DOUBLE_EQ(num(iz, "IZNOS"), 5.00);
  EXPECT_DOUBLE_EQ(num(live("IZDAT")[0], "UK_IZNOS"), 5.00);
  // No journal row is left with the kind XXX after a finished run.
  for (const Row& r : rows("STATIST")) EXPECT_NE(text(r, "DOK"), "XXX");
}

TEST_F(PurchaseTest, EndedAfterAnyPhaseLeavesNoTemporaryRowsAndSoundIndexes) {
  warehouse("DUCAN", 'M', 1, {{{"SIF_PRO1", C("A")}}}, "1");
  // The run is ended at each of phases 1 to 11 in turn, each time on freshly filled tables.
  for (int stop = 1; stop <= 11; ++stop) {
    SCOPED_TRACE("ended after phase " + std::to_string(stop));
    empty("STATIST", {"statist", "statist2"});
    empty("MALOPROD");
    append("STATIST", {j("A", "DUCAN", "KAL", 10, 0, 5.00, 1)}, "DBFVAR", {"statist", "statist2"});
    append("MALOPROD", {{{"BR_MALO", C("1000001")}, {"SIF_PRO1", C("A")}, {"DATUM", D(2026, 1, 2)}, {"KOLICINA", N(1)}}});
    // The hook gets each phase number; returning false at the chosen phase ends the run there.
    setPhaseHook([stop](int phase) { return phase != stop; });
    kit().pause(3);
    EXPECT_FALSE(reconcilePurchasePrices());
    setPhaseHook({});
    const std::vector<Row> all = rows("STATIST");
    // Whatever the phase, the journal ends as it began: one KAL row.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(text(all[0], "DOK"), "KAL");
    ASSERT_TRUE(core::openTable("DBFVAR", "STATIST", "CHK", false, 1, {"statist", "statist2"}));
    auto& c = *platform::tables::workAreas().find("CHK");
    (void)c.seek(C("DUCAN     A"));
    EXPECT_TRUE(c.found()) << "the index \"statist\" finds the row";
    (void)c.setOrder(2);
    (void)c.seek(C("KAL"));
    EXPECT_TRUE(c.found()) << "the index \"statist2\" finds the row";
    closeAlias("CHK");
  }
}

// A run killed in phase 4, before the reordered journal takes the old one's
// place, leaves the old journal whole; the next run ends as one would.
TEST_F(PurchaseTest, KilledWhileReorderingLeavesTheJournalWhole) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}}});
  append("STATIST", {j("A", "VELE", "KAL", 10, 0, 5.00, 1), j("A", "VELE", "KAL", 10, 0, 7.00, 2),
                     j("A", "VELE", "FAK", 0, 5, 0, 3)},
         "DBFVAR", {"statist", "statist2"});
  // Throwing at phase 40 leaves the run without any normal ending.
  setPhaseHook([](int phase) -> bool {
    if (phase == 40) throw std::runtime_error("killed");
    return true;
  });
  EXPECT_THROW((void)reconcilePurchasePrices(), std::runtime_error);
  setPhaseHook({});
  (void)platform::tables::workAreas().closeAll();
  EXPECT_EQ(rows("STATIST").size(), 3u) << "the old journal, all its rows";
  ASSERT_TRUE(reconcilePurchasePrices());
  // After the interrupted run the next one gives the same 6.00 average as a run from the start.
  EXPECT_EQ(prices("A"), (std::vector<double>{5.00, 7.00, 6.00}));
}

TEST_F(PurchaseTest, WithoutTheJournalItSaysSo) {
  // The journal table and both its index files are removed.
  for (const char* f : {"STATIST.dbf", "statist.ntx", "statist2.ntx"})
    std::filesystem::remove(dir_ / "JADRAN" / "DBF" / f);
  // One Enter for each message the run is scripted to show.
  kit().keys("Enter").keys("Enter").keys("Enter");
  EXPECT_FALSE(reconcilePurchasePrices());
}

}  // namespace
}  // namespace zolt::warehouse::testing
