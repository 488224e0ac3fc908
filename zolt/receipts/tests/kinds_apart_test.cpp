// kinds_apart_test.cpp - an import and a domestic receipt share the journal
// kind "KAL" and number apart: with one number each, both taken over, the
// storno of one leaves every row of the other as it was; a receipt whose
// rows nothing could tell from the other kind's is refused up front.
#include <gtest/gtest.h>

#include "zolt/document_kinds/kind.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {
namespace {

constexpr long kNumber = 907;

class KindsApartTest : public ReceiptFixture {
 protected:
  ReceiptSpec domestic() {
    ReceiptSpec r;
    r.number = kNumber;
    r.invoice = "R-2026/15";
    r.lines = {{"1002", "Paški sir", "HRANA", "12.00", "10", "", "13.00%", "16.95"}};
    return r;
  }
  ReceiptSpec import() {
    ReceiptSpec r;
    r.kind = ReceiptKind::Import;
    r.number = kNumber;
    r.supplierCode = "30";
    r.supplier = "Feinkost Müller GmbH";
    r.origin = "2";
    r.invoice = "FM-88";
    r.rate = 7.5345;
    r.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "5", "", "25.00%", "15.00", {{"CJ_VAL", "1.33"}, {"CARINA", "10%"}}}};
    return r;
  }
  // The rows of each table that belong to the import receipt, as stored.
  std::map<std::string, std::vector<std::map<std::string, std::string>>> importRows() {
    std::map<std::string, std::vector<std::map<std::string, std::string>>> out;
    const auto of907 = [](std::vector<std::map<std::string, std::string>> rs) {
      std::erase_if(rs, [](auto& r) { return r["BR_DOK"] != "907"; });
      return rs;
    };
    out["STATIST"] = of907(rowsWith("STATIST", "PODUZECE", cp("Feinkost Müller GmbH")));
    out["A_ANLT"] = of907(rowsWith("A_ANLT", "SIFRA1", "30"));
    for (const char* k : {"KU", "CA"})
      for (auto& r : of907(rowsWith("POREZ", "VRSTA2", k))) out["POREZ"].push_back(r);
    out["KUR"] = rowsWith("KUR", "VRSTA", "E");
    out["TRGOVAC"] = rowsWith("TRGOVAC", "BR_DOK", "FM-88");
    out["partner"] = rowsWith("adr_1", "SIFRA1", "30");
    out["KALK_01P"] = rows("KALK_01P");
    out["KAZG_01P"] = rows("KAZG_01P");
    return out;
  }
  double stock(const std::string& code) { return num(rowsWith("skl_3", "SIF_PRO1", code).at(0), "SKL_KOL"); }
};

TakeOverChoices withBook() {
  TakeOverChoices c;
  c.receivedBook = true;
  return c;
}

TEST_F(KindsApartTest, StornoOfOneKindLeavesTheOtherKindsRowsOfTheSameNumber) {
  addReceipt(domestic());
  addReceipt(import());
  const double oilBefore = stock("1001"), cheeseBefore = stock("1002");
  const auto partnerBefore = rowsWith("adr_1", "SIFRA1", "30");
  const auto ledgerBefore = rows("A_ANLT");
  const auto taxBefore = rows("POREZ");
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, withBook()).done);
  const TakeOverOutcome imported = takeOver(ReceiptKind::Import, kNumber, withBook());
  ASSERT_TRUE(imported.done) << imported.message;
  const auto importBefore = importRows();
  ASSERT_EQ(importBefore.at("STATIST").size(), 1u);
  ASSERT_EQ(importBefore.at("A_ANLT").size(), 1u);
  ASSERT_EQ(importBefore.at("POREZ").size(), 2u);  // "KALKULAC." and "CARINA"
  ASSERT_EQ(importBefore.at("KUR").size(), 1u);
  ASSERT_EQ(importBefore.at("TRGOVAC").size(), 1u);

  const TakeOverOutcome s = stornoReceipt(ReceiptKind::Domestic, kNumber, 908, true);
  ASSERT_TRUE(s.done) << s.message;
  for (const auto& e : errors_) ADD_FAILURE() << e;
  // Every row of the import receipt as it was, and no reversing row of it.
  const auto importAfter = importRows();
  for (const auto& [table, want] : importBefore) EXPECT_EQ(importAfter.at(table), want) << table;
  EXPECT_DOUBLE_EQ(stock("1001"), oilBefore + 5);
  EXPECT_DOUBLE_EQ(stock("1002"), cheeseBefore);
  // The domestic receipt's rows are all taken back.
  double konzumIn = 0;
  for (const auto& r : rowsWith("STATIST", "BR_DOK", "907"))
    if (r.at("PODUZECE") == "Konzum Dalmacija d.o.o.") konzumIn += num(r, "ULAZ");
  EXPECT_DOUBLE_EQ(konzumIn, 0);
  std::vector<std::map<std::string, std::string>> konzumLedger;
  for (const auto& r : ledgerBefore)
    if (r.at("SIFRA1") == "1") konzumLedger.push_back(r);
  EXPECT_EQ(rowsWith("A_ANLT", "SIFRA1", "1"), konzumLedger);
  for (const auto& r : rowsWith("POREZ", "VRSTA2", "KD")) EXPECT_NE(r.at("BR_DOK"), "907") << "the domestic tax rows go";
  double domesticBook = 0;
  for (const auto& r : rowsWith("KUR", "VRSTA", "R")) domesticBook += num(r, "UK_IZNOS");
  EXPECT_DOUBLE_EQ(domesticBook, 0);

  // The import's storno in turn takes back exactly its own rows.
  const TakeOverOutcome t = stornoReceipt(ReceiptKind::Import, kNumber, 909, true);
  ASSERT_TRUE(t.done) << t.message;
  EXPECT_EQ(rows("A_ANLT"), ledgerBefore);
  EXPECT_EQ(rows("POREZ"), taxBefore);
  EXPECT_DOUBLE_EQ(num(rowsWith("adr_1", "SIFRA1", "30").at(0), "DOBAV"), num(partnerBefore.at(0), "DOBAV"));
  EXPECT_DOUBLE_EQ(stock("1001"), oilBefore);
  int twins = 0;
  for (const auto& r : rowsWith("STATIST", "BR_DOK", "907")) twins += r.at("DOK") == "S.K";
  EXPECT_EQ(twins, 2);
}

TEST_F(KindsApartTest, AReceiptNothingCouldTellFromTheOtherKindsIsRefused) {
  addReceipt(domestic());
  ReceiptSpec same = import();
  same.supplierCode = "1";  // the domestic receipt's supplier, on its date
  same.supplier = "Konzum Dalmacija d.o.o.";
  addReceipt(same);
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, withBook()).done);
  const auto before = std::vector{rows("STATIST"), rows("A_ANLT"), rows("POREZ"), rows("KUR"), rows("KLK_IMNK")};
  const TakeOverOutcome o = takeOver(ReceiptKind::Import, kNumber, withBook());
  EXPECT_FALSE(o.done);
  EXPECT_NE(o.message.find("domaća kalkulacija br. 907 preuzeta je s istim datumom"), std::string::npos) << o.message;
  EXPECT_EQ((std::vector{rows("STATIST"), rows("A_ANLT"), rows("POREZ"), rows("KUR"), rows("KLK_IMNK")}), before);
}

// Each receipt kind's tables are its own row's, never the other kind's.
TEST(ReceiptKindTables, ComeFromTheirOwnRow) {
  struct Case {
    ReceiptKind kind;
    std::string_view journal, header, postedHeader, lines, postedLines, counter, title;
  };
  const Case cases[] = {
      {ReceiptKind::Import, "KAL1", "KAZG_01", "KAZG_01P", "KALK_01", "KALK_01P", "RBR_KALK1", "Inozemna kalkulac."},
      {ReceiptKind::Domestic, "KAL2", "KAZG_02", "KAZG_02P", "KALK_02", "KALK_02P", "RBR_KALK2", "Domaća kalkulacija"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.journal));
    const KindTables& t = tablesOf(c.kind);
    EXPECT_EQ(t.kind, c.kind);
    ASSERT_EQ(t.row, documents::findJournalKind(c.journal));
    EXPECT_EQ(t.header, c.header);
    EXPECT_EQ(t.postedHeader, c.postedHeader);
    EXPECT_EQ(t.lines, c.lines);
    EXPECT_EQ(t.postedLines, c.postedLines);
    EXPECT_EQ(t.counterField, c.counter);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.row->archive.name, t.postedLines);
  }
}

}  // namespace
}  // namespace zolt::receipts::testing
