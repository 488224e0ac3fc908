// lookups_test.cpp - the look-ups of the receipt entry by scripted keys: F2
// of the supplier field, F2 in the sheet's code, name and price rows (the
// card's prices taken over), the code of an earlier receipt's line, and
// the list of a receipt's lines with its deletion and renumbering.
#include <gtest/gtest.h>

#include "zolt/core/company_tables.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/lookups.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {
namespace {

class LookupsTest : public ReceiptFixture {
 protected:
  // The header of a new domestic receipt: supplier found by F2 from "Konz",
  // invoice R-77, no header amounts; the line number field follows.
  void header() {
    kit().keys("Enter Enter Enter Enter").type("Konz").keys("F2 Enter Enter Enter").type("R-77");
    kit().keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter");
    kit().keys("Enter Enter Enter Enter Enter");
  }
  ReceiptSpec threeLines(long number) {
    ReceiptSpec r;
    r.number = number;
    r.warehouse = "VELEPROD";
    r.lines = {{"1001", "Maslinovo ulje", "HRANA", "7.20", "1", "", "25.00%", "11.98"},
               {"7777", "Stari proizvod", "OSTALO", "3.00", "2", "", "25.00%", "5.00"},
               {"1003", "Brašno", "HRANA", "0.80", "3", "", "5.00%", "1.20"}};
    r.lines[1].extra = {{"MJ", "KG"}};
    return r;
  }
};

TEST_F(LookupsTest, F2TakesTheSupplierTheProductAndTheCardsPrices) {
  const std::string lastPurchase = rowsWith("skl_1", "SIF_PRO1", "1001").at(0).at("NAB_CIJ");
  header();
  // Line 1: "100" and F2 lists the cards from "100" (the card "100", then
  // 1001), Down and Enter take 1001; F2 in the price, wholesale and retail
  // rows takes the card's last purchase price, 9.58 and 11.98.
  kit().keys("Enter").type("100").keys("F2 Down Enter");
  kit().expectRowContains(3, "1001");
  kit().expectRowContains(4, "Maslinovo ulje");
  kit().keys("Enter Enter Enter Enter");
  kit().keys("F2 Enter").type("10").keys("Enter");
  kit().keys("Enter Enter Enter Enter Enter");
  kit().expectRowContains(18, "<- F2 aktualna cijena");
  kit().keys("F2 Enter Enter F2 Enter");
  kit().expectRowContains(24, "POHRANA-IZLAZ");
  kit().keys("Enter Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  const auto reg = rows("KLK_IMNK");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("SIF_DOB"), "1");
  const auto lines = rows("KALK_02");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("SIF_PRO1"), "1001");
  EXPECT_EQ(lines[0].at("CJ_KN"), lastPurchase);
  EXPECT_EQ(lines[0].at("KOLICINA"), "10");
  // The retail price typed sets the wholesale price again: 11.98 × 10 / 1.25 / 10.
  EXPECT_EQ(lines[0].at("VEL_CIJ"), "9.58");
  EXPECT_EQ(lines[0].at("PR_CIJ"), "11.98");
}

TEST_F(LookupsTest, NamePickListGoesBackToTheCodeAndAnEarlierLineFillsAnUnknownCode) {
  addReceipt(threeLines(905));
  header();
  // Line 1: the name row's F2 with "*IVO S" (names holding it) chooses the
  // beer; the sheet is back on the code row.
  kit().keys("Enter Enter").type("*ivo s").keys("F2 Enter");
  kit().expectRowContains(3, "4002");
  kit().expectRowContains(4, "Pivo svijetlo");
  // A code with no card, on a line of receipt 905: its name, group and unit.
  kit().keys("Ctrl+Y").type("7777").keys("Enter");
  kit().expectRowContains(4, "STARI PROIZVOD");  // in the name row's upper-case field
  kit().expectRowContains(5, "OSTALO");
  kit().expectRowContains(6, "KG");
  kit().keys("Esc Esc");
  KAL_ULAZ();
  for (const auto& e : errors_) ADD_FAILURE() << e;
  expectScriptClean();
  EXPECT_EQ(rows("KALK_02").size(), 3u) << "Esc stores nothing";
}

TEST_F(LookupsTest, LinesListChoosesDeletesAndRenumbers) {
  addReceipt(threeLines(905));
  const KindTables& t = tablesOf(ReceiptKind::Domestic);
  ASSERT_TRUE(core::openTable("DBFVAR", "KALK_02", "ZAPIS", false, 0.2, {"kalk_02"}));
  // Enter on the third line gives its number.
  kit().keys("Down Down Enter");
  EXPECT_EQ(F2_STAVKE(t, 905), 3);
  // Del on the second, "NE" first (the default), then "DA".
  kit().keys("Down Del");
  kit().expectRowContains(23, "Jeste li sigurni da želite obrisati ovu stavku ?");
  kit().keys("Enter Del Left Enter");
  EXPECT_EQ(F2_STAVKE(t, 905), std::nullopt);
  expectScriptClean();
  ASSERT_TRUE(core::areaOf("ZAPIS")) << "the line table open again";
  core::closeTable("ZAPIS");
  const auto lines = rowsWith("KALK_02", "RBR_KALK", "905");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("SIF_PRO1"), "1001");
  EXPECT_EQ(lines[0].at("BR_STVK"), "1");
  EXPECT_EQ(lines[1].at("SIF_PRO1"), "1003");
  EXPECT_EQ(lines[1].at("BR_STVK"), "2");
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "KALK_02.dbf").string()).isOk());
    EXPECT_EQ(s.current().recordCount(), 2u) << "packed: no other station had the table";
  }

  // With the table open on another station the row stays marked and the
  // lines are numbered again all the same.
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "KALK_02.dbf").string()).isOk());
  ASSERT_TRUE(core::openTable("DBFVAR", "KALK_02", "ZAPIS", false, 0.2, {"kalk_02"}));
  kit().keys("Del Left Enter");
  EXPECT_EQ(F2_STAVKE(t, 905), std::nullopt);
  expectScriptClean();
  core::closeTable("ZAPIS");
  (void)other.current().table().recount();
  EXPECT_EQ(other.current().table().recordCount(), 2u);
  (void)other.closeAll();
  const auto left = rowsWith("KALK_02", "RBR_KALK", "905");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].at("SIF_PRO1"), "1003");
  EXPECT_EQ(left[0].at("BR_STVK"), "1");
}

TEST_F(LookupsTest, LinesListShowsEachFieldInItsColumn) {
  addReceipt(threeLines(905));
  const KindTables& t = tablesOf(ReceiptKind::Domestic);
  ASSERT_TRUE(core::openTable("DBFVAR", "KALK_02", "ZAPIS", false, 0.2, {"kalk_02"}));
  // The headings over the columns, the lines under them in number order.
  kit().expectRowContains(3, "Broj stavke");
  kit().expectRowContains(3, "Šifra proizvoda");
  kit().expectRowContains(3, "Naziv proizvoda");
  kit().expectRowContains(5, "1001");
  kit().expectRowContains(5, "Maslinovo ulje");
  kit().expectRowContains(6, "Stari proizvod");
  kit().expectRowContains(7, "Brašno");
  // The last columns further right: the VAT rate and the retail price.
  kit().keys("Ctrl+End");
  kit().expectRowContains(3, "Malopr. cijena");
  kit().expectRowContains(5, "11.98");
  kit().expectRowContains(7, "5.00%");
  kit().keys("Esc");
  EXPECT_EQ(F2_STAVKE(t, 905), std::nullopt);
  expectScriptClean();
  core::closeTable("ZAPIS");
}

TEST_F(LookupsTest, MotoAndAutoSifFillFromTheActiveWarehouse) {
  std::vector<std::string> moto = {"1002", "", "", ""}, auto_ = {"1002", "", "x", "y"}, none = {"0000", "", "", ""};
  ASSERT_TRUE(MOTO_SIF(moto));
  EXPECT_EQ(core::trim(moto[0]), "1002");
  EXPECT_EQ(utf8(core::trim(moto[1])), "Paški sir 500 g");
  EXPECT_EQ(core::trim(moto[3]), "HRANA");  // the group in row 4, the unit in row 3
  ASSERT_TRUE(AUTO_SIF(auto_));
  EXPECT_EQ(utf8(core::trim(auto_[1])), "Paški sir 500 g");
  EXPECT_EQ(auto_[2], "x");
  EXPECT_FALSE(MOTO_SIF(none));
}

}  // namespace
}  // namespace zolt::receipts::testing
