// card_intake_test.cpp - goods into a card: the card made (or the blank one a
// cut-off append left taken), the stock with prices under one lock, and a
// run cut off after any write finished without counting twice.
#include <gtest/gtest.h>

#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/warehouse/card_intake.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse_documents/stocktaking.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace tb = platform::tables;

// Builds one card row named "Proizvod" plus the code; its retail price is always twice the
// purchase price, so the name tells a card from the set-up from one the intake made.
Row card(const std::string& code, double stock, double price) {
  return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Proizvod " + code)}, {"SKL_KOL", N(stock)},
          {"NAB_CIJ2", N(price)}, {"MALO_CIJ", N(price * 2)},       {"POREZ", N(25)}};
}

class CardIntakeTest : public WarehouseTest {
 protected:
  // Reads back the rows of warehouse 4's stock card table, the table that TESTNO is set up with in
  // every test here.
  std::vector<Row> cards() { return rows(stockCardTable(4)); }
  // One intake of `qty` of `code` at purchase price `price` under journal
  // "TEST_1"; `stopAt` ("-KEY") stops the run there, as a kill would.
  bool intake(const std::string& code, double qty, double price, const std::string& stopAt = {}) {
    // The hook is called with the name of each posting step; throwing PostingStopped at the step
    // named `stopAt` ends the run there, as a kill would, with the journal left open.
    core::setPostingHook([&](const std::string& at) {
      if (at == stopAt) throw core::PostingStopped{};
    });
    bool complete = false;
    {
      EXPECT_TRUE(openStockCards(stockCardTable(4), false, 1, "CARDS"));
      tb::WorkArea& a = *core::areaOf("CARDS");
      core::PostingJournal j;
      // The journal must not be Busy; an open that finds a journal left behind by a stopped run
      // still goes on, and the second intake of the cut-off test relies on this.
      EXPECT_NE(j.open("DBFVAR", "TEST_1"), core::PostingJournal::Open::Busy);
      CardIntake in;
      in.code = code;
      in.quantity = qty;
      in.cardKey = "K/new";
      in.stockKey = "K";
      // The callback only sets the name, so "Novi A1" on the card proves that the intake made the
      // card rather than finding it.
      in.newCard = [&](tb::WorkArea& c) { (void)c.replace("NAZIV1", C("Novi " + code)); };
      // Checks through the same area that the card can be found by code before its stock changes,
      // so the card is always written before its stock.
      in.beforeStock = [&] { EXPECT_TRUE(seekCode(a, code)) << "the card exists before its stock moves"; };
      in.withStock = [&](tb::WorkArea& c) {
        // Runs after the stock has been raised by `qty`, so the stock before is the current stock
        // less `qty`. For a card the intake made, 6 - 6 = 0, so the average is simply the new
        // price, 12.5.
        const double before = c.get("SKL_KOL").num() - qty;
        const double avg = before <= 0 ? price : (c.get("NAB_CIJ2").num() * before + price * qty) / (before + qty);
        (void)c.replace("NAB_CIJ2", N(avg));
      };
      // Only a run that gets through calls finish(); a stopped run only closes the journal, so
      // leftBehind() still finds it afterwards.
      try {
        takeIntoCard(j, a, "skl_4", in);
        j.finish();
        complete = true;
      } catch (const core::PostingStopped&) {
        j.close();
      }
      // The table is closed and the hook cleared before returning, so the next case or run starts
      // with no area open and no stop pending.
      core::closeTable("CARDS");
    }
    core::setPostingHook({});
    return complete;
  }
};

// Each case rebuilds TESTNO with its own cards, and the card taken in is always the last row read
// back.
TEST_F(CardIntakeTest, StockAndAverageOnTheCardMadeOrFound) {
  struct Case {
    const char* what;
    std::vector<Row> before;
    std::size_t rowsAfter;
    double stock, average;
    bool made;
  };
  // In the blank-card case, the blank row is filled instead of a new one being appended, so the
  // count stays at 2, not 3.
  const Case cases[] = {
      // 4 at 10 and 6 at 12.50: (40 + 75) / 10 = 11.50
      {"an existing card", {card("A1", 4, 10)}, 1, 10, 11.5, false},
      {"a missing card", {card("B1", 1, 1)}, 2, 6, 12.5, true},
      {"the blank card a cut-off append left", {card("B1", 1, 1), Row{}}, 2, 6, 12.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    warehouse("TESTNO", 'V', 4, c.before);
    ASSERT_TRUE(intake("A1", 6, 12.5));
    const std::vector<Row> after = cards();
    ASSERT_EQ(after.size(), c.rowsAfter);
    const Row& a1 = after.back();
    EXPECT_EQ(core::trim(a1.at("SIF_PRO1").text()), "A1");
    EXPECT_DOUBLE_EQ(a1.at("SKL_KOL").num(), c.stock);
    EXPECT_DOUBLE_EQ(a1.at("NAB_CIJ2").num(), c.average);
    EXPECT_EQ(core::trim(a1.at("NAZIV1").text()), c.made ? "Novi A1" : "Proizvod A1");
  }
}

// Each stop cuts off the first run and leaves its journal; the second run, with no stop, must
// finish it. The result is exactly two cards, with stock 6 rather than 12 and an average of 12.5,
// so neither the card nor the stock move is done twice.
TEST_F(CardIntakeTest, ARunCutOffAfterAnyWriteMakesOneCardAndMovesOnce) {
  for (const std::string stop : {"-K/new", "+K", "-K"}) {
    SCOPED_TRACE(stop);
    warehouse("TESTNO", 'V', 4, {card("B1", 1, 1)});
    ASSERT_FALSE(intake("A1", 6, 12.5, stop));
    ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", "TEST_1"));
    ASSERT_TRUE(intake("A1", 6, 12.5));
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "TEST_1"));
    const std::vector<Row> after = cards();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_DOUBLE_EQ(after[1].at("SKL_KOL").num(), 6);
    EXPECT_DOUBLE_EQ(after[1].at("NAB_CIJ2").num(), 12.5);
  }
}

// A counted product without a card takes the blank card a cut-off append
// left, instead of leaving it and appending another.
TEST_F(CardIntakeTest, ACountTakesTheBlankCardACutOffAppendLeft) {
  // The journal and count tables are emptied, and the count file and its index are removed, so
  // that openCountTable(true) creates them fresh.
  empty("STATIST", {"statist", "statist2"});
  empty("INVENTUR", {"inv_sif", "inv_naz"});
  std::filesystem::remove(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
  std::filesystem::remove(dir_ / "JADRAN" / "DBF2" / "INV_POM.ntx");
  // The empty Row after B1 stands for the card that a cut-off append left taken.
  warehouse("TESTNO", 'V', 4, {card("B1", 1, 1), Row{}});
  ASSERT_TRUE(openCountTable(true));
  // The count table is only opened so it gets created; it is closed again so append() can write
  // the counted row through DBF2VAR.
  core::closeTable("INVENT");
  append("INVENT", {{{"SIF_PRO1", C("NOVI")}, {"NAZIV1", C("Novi proizvod")}, {"N_KOLIC", N(3)}, {"CIJENA", N(5)},
                     {"POREZ", N(25)}}},
         "DBF2VAR");
  // The new product NOVI must fill the blank row: two rows afterwards, the second holding the
  // counted 3 and the count's price 5 as its retail price.
  ASSERT_TRUE(takeOverCounts().outcome.complete);
  (void)tb::workAreas().closeAll();
  const std::vector<Row> after = cards();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(core::trim(after[1].at("SIF_PRO1").text()), "NOVI");
  EXPECT_DOUBLE_EQ(after[1].at("SKL_KOL").num(), 3);
  EXPECT_DOUBLE_EQ(after[1].at("MALO_CIJ").num(), 5);
}

}  // namespace
}  // namespace zolt::warehouse::testing
