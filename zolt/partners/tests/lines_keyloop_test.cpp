// The line screen's key loop driven by the scripted keyboard: new lines by
// code, EAN and "!", delete and restore, the walking keys, bad input.
#include <gtest/gtest.h>

#include "lines_fixture.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/partners/lines/key_loop.h"

namespace zolt::partners::lines::testing {
namespace {

const std::vector<StockCard> kCards = {
    {.code = "A100", .code2 = "X-A", .ean = "3850000200011", .name = "Kava mljevena 250 g", .stock = 10,
     .signal = 2, .purchase = 2.1, .wholesale = 3.2, .retail = 4.5, .vat = 25, .group = "HRANA"},
    {.code = "B200", .code2 = "X-B", .ean = "3850000200028", .name = "Čaj kamilica", .stock = 5, .signal = 1,
     .purchase = 1.1, .wholesale = 1.6, .retail = 2.0, .vat = 13, .group = "HRANA"},
    {.code = "C300", .name = "Šećer 1 kg", .stock = 3, .signal = 5, .purchase = 0.8, .wholesale = 1.0,
     .retail = 1.3, .vat = 5, .group = "HRANA"},
    {.code = "S900", .name = "Prijevoz robe", .stock = 0, .wholesale = 20, .vat = 25, .group = "USL",
     .mskl = "USLUGA"},
};

// Fixture that stocks a warehouse, builds an invoice context on an empty or given line table, then
// runs the line screen on keys queued beforehand.
class KeyLoop : public LinesTest {
 protected:
  // Stocks warehouse 7 as "VP2" of kind "V" with kCards and makes it active, so codes typed on the
  // screen resolve against these cards.
  Context invoice(int number, const std::vector<RefLine>& lines = {}) {
    stockWarehouse(7, "VP2", "V", kCards);
    activate("VP2");
    core::setVar("PRZ_USL", Value::number(25, 5, 2));
    core::setVarText("KNT_USL", "7600");
    Context ctx;
    ctx.kind = DocKind::Invoice;
    ctx.vrCij = "V";
    ctx.vrskl = "V";
    // The line table is made from the invoice number and the given lines; on an empty list the
    // screen starts with no lines.
    ctx.dBaza = lineTable("FA_", number, lines);
    return ctx;
  }
  // Every key must already be queued with kit().keys or typeLine, because the loop reads only the
  // script.
  void run(Context& ctx) {
    drawLineScreen(ctx, "FAKTURA BR. 1");
    runKeyLoop(ctx);
    // Checked after the loop, so any keys the loop left unread or asked for beyond the script fail
    // this test.
    expectScriptClean();
  }
};

TEST_F(KeyLoop, LinesByCodeEanAndOutsideTheStockFile) {
  Context ctx = invoice(1);
  typeLine(kit(), {.code = "A100"});
  kit().expectRowContains(5, "1.  A100");
  kit().expectRowContains(6, "Kava mljevena 250 g");
  // The EAN of B200 with quantity 4: wholesale 1.60 × 4 = 6.40.
  typeLine(kit(), {.code = "3850000200028", .quantity = "4"});
  // A "!" line is outside the stock file; it carries its own code, name and price and touches no
  // stock card.
  typeLine(kit(), {.code = "!", .outsideCode = "A100", .name = "Tuđa roba", .price = "5"});
  kit().keys("Up Del");
  kit().expectRowContains(9, "*3.");
  kit().keys("Del");
  kit().expectRowContains(9, " 3.");
  kit().keys("Del Esc");
  run(ctx);

  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].code, "A100");
  // 3.20 × 1.25 = 4.00, stored in cents.
  EXPECT_EQ(rows[0].amount, 400);  // 3.20 + 25 %
  EXPECT_EQ(rows[1].code, "B200");  // found by EAN, stored by code
  EXPECT_EQ(rows[1].amount, 723);   // 6.40 + 0.83
  EXPECT_EQ(rows[2].sklad, "!!!!!");
  // 5.00 + 25 % = 6.25.
  EXPECT_EQ(rows[2].amount, 625);
  EXPECT_TRUE(rows[2].deleted);
  EXPECT_FALSE(rows[0].deleted || rows[1].deleted);
  EXPECT_EQ(ctx.mZbroj, 400 + 723);
  // Quantities are in hundredths: A100 goes from 10 to 9 (900) and B200 from 5 to 1 (100).
  EXPECT_EQ(cardQty(7, "A100"), 900);
  EXPECT_EQ(cardQty(7, "B200"), 100);
  expectStockInvariant(ctx);
}

}  // namespace
}  // namespace zolt::partners::lines::testing
