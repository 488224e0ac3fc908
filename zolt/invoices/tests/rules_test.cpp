// rules_test.cpp - the company-name rules, the header checks, the storno
// scratch clean-up and number allocation between two stations.
#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include "zolt/core/platform/tables/tests/file_calls.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/numbers.h"

namespace zolt::invoices::testing {
namespace {

TEST(CompanyRules, EachRuleMatchesItsPrefixAsTheRowSays) {
  struct Case {
    const char* firma;
    CompanyRule rule;
    bool applies;
  };
  const Case cases[] = {
      {"STROJAMATIK d.o.o.", CompanyRule::StationCounters, true},
      {"  strojamatik", CompanyRule::StationCounters, true},
      {"STROJAMATI", CompanyRule::StationCounters, false},
      {"Kvam d.d.", CompanyRule::GroupRecapItem, true},
      {"JADRAN TRGOVINA", CompanyRule::GroupRecapItem, false},
      {"Loreni", CompanyRule::WholesaleOnly, true},
      {"7K PROMET", CompanyRule::JournalAtPurchase, true},
      {"17K", CompanyRule::JournalAtPurchase, false},
      {"MIRKO", CompanyRule::RetailAsTransfer, true},
      {"MIRKO", CompanyRule::StationCounters, false},
  };
  for (const Case& c : cases) EXPECT_EQ(companyRule(c.rule, c.firma), c.applies) << c.firma;
}

TEST(BookKinds, OnlyZeroAndSevenToSixteenAreAccepted) {
  for (const char* ok : {"00", "0", "7", " 9", "14", "15", "16"}) EXPECT_TRUE(FAK_VR3(ok, false)) << ok;
  for (const char* bad : {"", "  ", "5", "6", "17", "A", "1A"}) EXPECT_FALSE(FAK_VR3(bad, false)) << bad;
  EXPECT_EQ(bookKindText("15"), core::t852("izvozne isporuke"));
}

class InvoiceEntryTest : public InvoiceTest {};

TEST_F(InvoiceEntryTest, SecondKindCodeBeginsWithOneOfItsLetters) {
  for (const char* ok : {"R", "A ", "E", "V", "I", "O", "T"}) EXPECT_TRUE(FAK_VR2(ok)) << ok;
  for (const char* bad : {"", "X", " R"}) EXPECT_FALSE(FAK_VR2(bad)) << bad;
}

TEST_F(InvoiceEntryTest, ScratchCleanUpKeepsOneRowPerWholeCode) {
  fixtureTable("stasi", {{"SIF_PRO1", 'C', 15, 0}, {"IZLAZ", 'N', 12, 2}},
               {{{"SIF_PRO1", "12"}, {"IZLAZ", "1"}},
                {{"SIF_PRO1", "123"}, {"IZLAZ", "2"}},
                {{"SIF_PRO1", "12"}, {"IZLAZ", "3"}},
                {{"SIF_PRO1", "7"}, {"IZLAZ", "4"}}});
  ASSERT_TRUE(ensureOpen(CompanyTable{"stasi", {}}, true));
  ASSERT_TRUE(CLEAR_STASI());
  closeTable("STASI");
  std::vector<std::pair<std::string, int>> left;
  for (Row& r : rows("stasi")) left.emplace_back(core::trim(r["SIF_PRO1"].text()), int(r["IZLAZ"].num()));
  EXPECT_EQ(left, (std::vector<std::pair<std::string, int>>{{"123", 2}, {"12", 3}, {"7", 4}}));
}

TEST_F(InvoiceEntryTest, TwoStationsNeverGetOneNumberAndNeitherWaitsOnTheOthersPrompt) {
  const std::optional<int> a = readCounter();  // station A shows its proposal
  const std::optional<int> b = readCounter();  // station B too, at the same time
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  const ClaimResult first = claimNumber(*a + 1, *a);
  EXPECT_EQ(first.claim, Claim::Raised);
  const ClaimResult second = claimNumber(*b + 1, *b);
  EXPECT_EQ(second.claim, Claim::Taken) << "B must not get A's number";
  const std::optional<int> again = readCounter();
  ASSERT_TRUE(again);
  EXPECT_EQ(claimNumber(*again + 1, *again).claim, Claim::Raised);
  EXPECT_EQ(readCounter(), *a + 2);
  // A number below the counter: a reopen or a gap, the counter stays.
  EXPECT_EQ(claimNumber(*a + 1, *a + 2).claim, Claim::NotAbove);
  EXPECT_EQ(readCounter(), *a + 2);
  // Twenty above raises it to the typed number.
  EXPECT_EQ(claimNumber(*a + 22, *a + 2).claim, Claim::Raised);
  EXPECT_EQ(readCounter(), *a + 22);
}

TEST_F(InvoiceEntryTest, HeaderDefaultsFollowThePartnersOrigin) {
  struct Case {
    const char* origin;
    const char* kind;
  };
  for (const Case c : {Case{"1", "00"}, Case{"2", "  "}, Case{"3", "15"}}) {
    Invoice inv;
    FAK_INIT(inv, PartnerTerms{.origin = c.origin, .selection = "SEL", .documentDiscount = 4});
    EXPECT_EQ(inv.vr3, c.kind) << c.origin;
    EXPECT_EQ(inv.valuta, " kn");
    EXPECT_EQ(inv.ukRab, 4);
    EXPECT_EQ(core::trim(inv.narud), "");
  }
  core::setVarText("FIRMA", "KVO TRADE");
  Invoice inv;
  FAK_INIT(inv, PartnerTerms{.origin = "1", .selection = "SEL"});
  EXPECT_EQ(core::trim(inv.narud), "SEL");
}

TEST_F(InvoiceEntryTest, ALineTableHeldElsewhereIsNeverReplacedAndALeftOverOneGivesItsGoodsBack) {
  // Invoice 5's lines are open on another station.
  const std::string held = lineTable("FA_", 5, {{"2", "9.58"}});
  closeTable(held);
  {
    tb::WorkAreas other;
    ASSERT_TRUE(other.use((dbf() / "FA_5.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    kit().keys("Enter");  // the refusal on row 24
    Invoice inv;
    inv.number = 5;
    EXPECT_FALSE(openLineTable(inv));
  }
  EXPECT_EQ(rows("FA_5").size(), 1u) << "the other station's lines stay";

  // Invoice 6's lines were left by an entry cut off before its header: the
  // editor had taken 4 pieces off the card.
  const std::string left = lineTable("FA_", 6, {{"4", "9.58"}});
  closeTable(left);
  const std::int64_t before = cardQty(1, "P1");
  Invoice inv;
  inv.number = 6;
  ASSERT_TRUE(openLineTable(inv));
  closeTable("FA_6");
  EXPECT_EQ(cardQty(1, "P1"), before + 400);
  EXPECT_TRUE(rows("FA_6").empty());
  expectScriptClean();
}

// A new invoice's line table is created and opened once, exclusively, without
// a look for a cut-off pack's side files; the selected area stays.
TEST_F(InvoiceEntryTest, ANewLineTableIsCreatedAndOpenedOnce) {
  tb::testing::FileCalls calls("FA_7.");
  Invoice inv;
  inv.number = 7;
  const int selected = tb::workAreas().selected();
  {
    const auto counting = calls.count();
    ASSERT_TRUE(openLineTable(inv));
  }
  EXPECT_EQ(calls.opens(), 2) << "the create and one open";
  EXPECT_EQ(calls.probes(), 0) << "side files looked for";
  EXPECT_EQ(tb::workAreas().selected(), selected);
  tb::WorkArea* a = tb::workAreas().find("FA_7");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->table().shared());
  EXPECT_EQ(a->recordCount(), 0u);
  closeTable("FA_7");
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::invoices::testing
