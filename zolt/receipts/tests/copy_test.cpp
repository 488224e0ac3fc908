// copy_test.cpp - a taken-over receipt copied open under a new number: the
// header and line texts identical, the register row of the new number, the
// kind's counter raised; numbers the kind has refused; nothing else touched.
#include <gtest/gtest.h>

#include "zolt/kit/counter.h"
#include "zolt/receipts/copy.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {
namespace {

class CopyTest : public ReceiptFixture {
 protected:
  ReceiptSpec receipt(ReceiptKind kind, long number) {
    ReceiptSpec r;
    r.kind = kind;
    r.number = number;
    r.invoice = "R-2026/15";
    r.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "4", "10%", "25.00%", "15.00"},
               {"1002", "Paški sir", "HRANA", "12.00", "10", "", "13.00%", "16.95"}};
    if (kind == ReceiptKind::Import) {
      r.supplierCode = "30";
      r.supplier = "Feinkost Müller GmbH";
      r.origin = "2";
      r.rate = 7.5345;
      r.lines[0].extra = {{"CJ_VAL", "1.33"}, {"CARINA", "10%"}};
    }
    return r;
  }
  int counter(const char* field) { return documents::readCounter({"KLK_RBR", field}).value_or(-1); }
  // Every table a copy could touch, as stored.
  std::vector<std::vector<std::map<std::string, std::string>>> everything() {
    std::vector<std::vector<std::map<std::string, std::string>>> out;
    for (const char* t : {"KLK_IMNK", "KAZG_01", "KALK_01", "KAZG_02", "KALK_02", "KAZG_01P", "KALK_01P", "KAZG_02P",
                          "KALK_02P", "STATIST", "KUR", "A_ANLT", "POREZ", "skl_3"})
      out.push_back(rows(t));
    return out;
  }
};

// The row without the fields a copy changes.
std::map<std::string, std::string> without(std::map<std::string, std::string> r, std::initializer_list<const char*> fields) {
  for (const char* f : fields) r.erase(f);
  return r;
}

TEST_F(CopyTest, CopiesTheTextsUnderTheNewNumberOfEachKind) {
  for (const ReceiptKind kind : {ReceiptKind::Domestic, ReceiptKind::Import}) {
    const bool import = kind == ReceiptKind::Import;
    const std::string header = import ? "KAZG_01" : "KAZG_02", lines = import ? "KALK_01" : "KALK_02";
    const char* field = import ? "RBR_KALK1" : "RBR_KALK2";
    const char* other = import ? "RBR_KALK2" : "RBR_KALK1";
    addReceipt(receipt(kind, 907));
    const TakeOverOutcome taken = takeOver(kind, 907, {});
    ASSERT_TRUE(taken.done) << taken.message;
    const auto postedHeader = rows(header + "P");
    // Without currency prices the posted import header keeps the rate typed in it.
    if (import) {
      EXPECT_EQ(postedHeader.at(0).at("TECAJ"), "7.534500");
    }
    const auto postedLines = rows(lines + "P");
    const auto journal = rows("STATIST");
    const auto book = rows("KUR");
    const int otherCounter = counter(other);

    const CopyOutcome o = copyReceipt(kind, 907, 931);
    ASSERT_TRUE(o.done) << o.message;
    EXPECT_EQ(counter(field), 931);
    EXPECT_EQ(counter(other), otherCounter);
    const auto h = rows(header);
    ASSERT_EQ(h.size(), 1u) << header;
    EXPECT_EQ(h[0].at("RBR_KALK"), "931");
    EXPECT_EQ(without(h[0], {"RBR_KALK"}), without(postedHeader.at(0), {"RBR_KALK"}));
    const auto l = rows(lines);
    ASSERT_EQ(l.size(), postedLines.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_EQ(l[i].at("RBR_KALK"), "931");
      EXPECT_EQ(without(l[i], {"RBR_KALK"}), without(postedLines[i], {"RBR_KALK"})) << i;
    }
    auto reg = rowsWith("KLK_IMNK", "RBR_KALK", "931");
    std::erase_if(reg, [&](auto& r) { return r["BAZA_ZAP"] != lines; });
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].at("BAZA_ZAP"), lines);
    EXPECT_EQ(reg[0].at("PREUZETA"), "F");
    EXPECT_EQ(reg[0].at("SKLAD"), "TRGOVINA");
    EXPECT_EQ(reg[0].at("SIF_DOB"), import ? "30" : "1");
    EXPECT_EQ(reg[0].at("DAT_KALK"), "20260302");
    // The taken-over receipt and the books stay as they were.
    EXPECT_EQ(rows(header + "P"), postedHeader);
    EXPECT_EQ(rows(lines + "P"), postedLines);
    EXPECT_EQ(rows("STATIST"), journal);
    EXPECT_EQ(rows("KUR"), book);
    // The copy is an open receipt like any other: it is taken over.
    const TakeOverOutcome again = takeOver(kind, 931, {});
    EXPECT_TRUE(again.done) << again.message;
  }
}

TEST_F(CopyTest, NumbersTheKindHasAreRefusedAndANumberBelowTheCounterIsTaken) {
  addReceipt(receipt(ReceiptKind::Domestic, 907));
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, 907, {}).done);
  addReceipt(receipt(ReceiptKind::Domestic, 950));  // open
  addReceipt(receipt(ReceiptKind::Import, 960));    // another kind's number is free for this one
  const auto before = everything();
  const int seen = counter("RBR_KALK2");
  for (const long taken : {907L, 950L}) {
    const CopyOutcome o = copyReceipt(ReceiptKind::Domestic, 907, taken);
    EXPECT_FALSE(o.done) << taken;
    EXPECT_EQ(o.message, "Uneseni broj već postoji !") << taken;
    EXPECT_EQ(everything(), before) << taken;
    EXPECT_EQ(counter("RBR_KALK2"), seen);
  }
  // An open receipt is not copied.
  EXPECT_FALSE(copyReceipt(ReceiptKind::Domestic, 950, 990).done);
  EXPECT_EQ(everything(), before);

  ASSERT_TRUE(copyReceipt(ReceiptKind::Domestic, 907, 960).done);
  ASSERT_TRUE(copyReceipt(ReceiptKind::Domestic, 907, 5).done);  // below the counter: it stays
  EXPECT_EQ(counter("RBR_KALK2"), std::max(seen, 960));
  EXPECT_EQ(rowsWith("KLK_IMNK", "RBR_KALK", "5").size(), 1u);
}

TEST_F(CopyTest, MenuCopiesTheChosenReceiptToTheProposedNumber) {
  addReceipt(receipt(ReceiptKind::Domestic, 907));
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, 907, {}).done);
  // Domestic; the one taken-over receipt; "DA"; the proposed number 908; then Esc.
  kit().keys("Enter");
  kit().expectRowContains(5, "907");
  kit().keys("Enter Enter");
  kit().expectRowContains(23, "Na koji NOVI broj");
  kit().keys("Enter Esc");
  KAL_PRE2();
  expectScriptClean();
  const auto reg = rowsWith("KLK_IMNK", "RBR_KALK", "908");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("PREUZETA"), "F");
  EXPECT_EQ(rowsWith("KALK_02", "RBR_KALK", "908").size(), 2u);
}

}  // namespace
}  // namespace zolt::receipts::testing
