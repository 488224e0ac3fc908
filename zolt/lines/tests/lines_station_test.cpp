// Two stations as two real processes on one company folder: both sell the
// same product at once; a card held by the other station is waited for, and
// Esc during that wait leaves everything as it was.
#include <gtest/gtest.h>

#include <chrono>

#include "lines_fixture.h"
#include "zolt/lines/key_loop.h"

namespace zolt::partners::lines::testing {
namespace {

class TwoStations : public LinesTest {
 protected:
  Context invoice(int number) {
    stockWarehouse(7, "VP2", "V",
                   {{.code = "A100", .name = "Kava mljevena 250 g", .stock = 200, .wholesale = 3.2, .vat = 25}});
    activate("VP2");
    Context ctx;
    ctx.kind = DocKind::Invoice;
    ctx.dBaza = lineTable("FA_", number, {});
    return ctx;
  }
};

TEST_F(TwoStations, BothSellTheSameProductAtOnce) {
  Context ctx = invoice(1);
  // The other station holds the card between its own lines: each wait moves
  // the fake clock on with no key typed, as long as the other process needs.
  kit().backend().setIdleLimit(std::chrono::hours(24 * 365));
  auto other = startStation({"sell", "VP2", "A100", "60", "2"});
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(findProduct("A100"));
    Line l = lineFromCard(ctx, *activeWarehouse(), DOK_IN1(ctx));
    ASSERT_TRUE(storeNewLine(ctx, l));
  }
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
  EXPECT_EQ(cardQty(7, "A100"), (200 - 60 - 60) * 100);
}

TEST_F(TwoStations, HeldCardIsWaitedFor) {
  Context ctx = invoice(3);
  auto holder = startStation({"hold", "7", "A100", "700"});
  ASSERT_TRUE(holder->readUntil("LOCKED"));
  typeLine(kit(), {.code = "A100"});
  kit().expectRowContains(24, "NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ...");
  kit().check("the other station frees the card",
              [&](const platform::console::Screen&) { return holder->readUntil("FREE") ? "" : "no FREE"; });
  kit().pause(1);
  kit().keys("Esc");
  drawLineScreen(ctx, "FAKTURA");
  runKeyLoop(ctx);
  expectScriptClean();
  EXPECT_EQ(holder->finish(), 0);
  EXPECT_EQ(lineRows(ctx.dBaza).size(), 1u);
  EXPECT_EQ(cardQty(7, "A100"), 19900);
  EXPECT_EQ(ctx.mZbroj, 400);
}

TEST_F(TwoStations, EscDuringTheWaitLeavesEverything) {
  Context ctx = invoice(4);
  auto holder = startStation({"hold", "7", "A100", "300"});
  ASSERT_TRUE(holder->readUntil("LOCKED"));
  typeLine(kit(), {.code = "A100"});
  kit().expectRowContains(24, "NETKO JE ZAUZEO SLOG").keys("Esc");
  kit().expectRowContains(22, "nije promijenjena").keys("Enter");
  kit().keys("Esc");
  drawLineScreen(ctx, "FAKTURA");
  runKeyLoop(ctx);
  expectScriptClean();
  EXPECT_EQ(holder->finish(), 0);
  EXPECT_TRUE(lineRows(ctx.dBaza).empty());
  EXPECT_EQ(cardQty(7, "A100"), 20000);
  EXPECT_EQ(ctx.mZbroj, 0);
}

}  // namespace
}  // namespace zolt::partners::lines::testing
