// The line screen's key loop driven by the scripted keyboard: new lines by
// code, EAN and "!", delete and restore, the walking keys, bad input.
#include <gtest/gtest.h>

#include "lines_fixture.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/util.h"
#include "zolt/lines/key_loop.h"

namespace zolt::partners::lines::testing {
namespace {

namespace con = platform::console;

const std::vector<StockCard> kCards = {
    {.code = "A100", .code2 = "X-A", .ean = "3850000200011", .name = "Kava mljevena 250 g", .stock = 10,
     .signal = 2, .purchase = 2.1, .wholesale = 3.2, .retail = 4.5, .vat = 25, .group = "HRANA"},
    {.code = "B200", .code2 = "X-B", .ean = "3850000200028", .name = "Čaj kamilica", .stock = 5, .signal = 1,
     .purchase = 1.1, .wholesale = 1.6, .retail = 2.0, .vat = 13, .group = "HRANA"},
    {.code = "C300", .name = "Šećer 1 kg", .stock = 3, .signal = 5, .purchase = 0.8, .wholesale = 1.0,
     .retail = 1.3, .vat = 5, .group = "HRANA"},
    {.code = "S900", .name = "Prijevoz robe", .stock = 0, .wholesale = 20, .vat = 25, .group = "USL",
     .mskl = "USLUGA"},
    {.code = "D400", .name = "Mineralna voda 1,5 l", .stock = 20, .signal = 2, .purchase = 0.4, .wholesale = 0.6,
     .retail = 0.75, .vat = 25, .group = "AMB", .konto = "0.07"},
};

std::string golden(const std::string& name) {
  return std::string(ZOLT_SOURCE_DIR) + "/zolt/partners/tests/golden/" + name;
}

class KeyLoop : public LinesTest {
 protected:
  Context invoice(int number, const std::vector<RefLine>& lines = {}) {
    stockWarehouse(7, "VP2", "V", kCards);
    activate("VP2");
    core::setVar("PRZ_USL", Value::number(25, 5, 2));
    core::setVarText("KNT_USL", "7600");
    Context ctx;
    ctx.kind = DocKind::Invoice;
    ctx.vrCij = "V";
    ctx.vrskl = "V";
    ctx.dBaza = lineTable("FA_", number, lines);
    return ctx;
  }
  void run(Context& ctx) {
    drawLineScreen(ctx, "FAKTURA BR. 1");
    runKeyLoop(ctx);
    expectScriptClean();
  }
};

TEST_F(KeyLoop, LinesByCodeEanAndOutsideTheStockFile) {
  Context ctx = invoice(1);
  typeLine(kit(), {.code = "A100"});
  kit().expectRowContains(5, "1.  A100");
  kit().expectRowContains(6, "Kava mljevena 250 g");
  typeLine(kit(), {.code = "3850000200028", .quantity = "4"});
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
  EXPECT_EQ(rows[0].amount, 400);  // 3.20 + 25 %
  EXPECT_EQ(rows[1].code, "B200");  // found by EAN, stored by code
  EXPECT_EQ(rows[1].amount, 723);   // 6.40 + 0.83
  EXPECT_EQ(rows[2].sklad, "!!!!!");
  EXPECT_EQ(rows[2].amount, 625);
  EXPECT_TRUE(rows[2].deleted);
  EXPECT_FALSE(rows[0].deleted || rows[1].deleted);
  EXPECT_EQ(ctx.mZbroj, 400 + 723);
  EXPECT_EQ(cardQty(7, "A100"), 900);
  EXPECT_EQ(cardQty(7, "B200"), 100);
  expectStockInvariant(ctx);
}

// Enter on a line changes it: the quantity alone moves only the difference,
// a new code moves the old quantity back and the new one off.
TEST_F(KeyLoop, ChangeQuantityThenCode) {
  Context ctx = invoice(2);
  typeLine(kit(), {.code = "A100", .quantity = "5"});
  kit().keys("Up Enter Enter");  // the code kept
  typeLine(kit(), {.code = "", .quantity = "3"});
  kit().check("quantity changed", [&](const con::Screen&) {
    return cardQty(7, "A100") == 700 ? std::string() : "A100 holds " + std::to_string(cardQty(7, "A100"));
  });
  kit().keys("Enter").type("B200");  // "@K": the first key clears the old code
  kit().keys("Enter");
  typeLine(kit(), {.code = ""});
  kit().keys("Esc");
  run(ctx);
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_EQ(cardQty(7, "B200"), 200);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "B200");
  EXPECT_EQ(rows[0].amount, 542);  // 3 × 1.60 = 4.80 + 0.62
  EXPECT_EQ(ctx.mZbroj, 542);
  expectStockInvariant(ctx);
}

// Bad input: an unknown code gives the tone and no line, append mode stays;
// a line too big for its fields is refused in the form until it fits.
TEST_F(KeyLoop, UnknownCodeAndTooBigLine) {
  Context ctx = invoice(3);
  kit().type("ZZZ").keys("Enter");
  kit().check("no line started", [&](const con::Screen& s) {
    return s.rowText(5).find("1.") == std::string::npos ? std::string() : "row 5: " + s.rowText(5);
  });
  kit().type("A100").keys("Enter D Enter Ctrl+Y").type("999999999").keys("Enter Ctrl+Y").type("9999999999");
  kit().keys("Enter Enter");
  kit().expectRowContains(22, "prevelik").keys("Enter");
  kit().keys("Enter Ctrl+Y").type("2").keys("Enter Ctrl+Y").type("3.2").keys("Enter Enter D Esc");
  const std::size_t tonesBefore = kit().tones().tones().size();
  run(ctx);
  EXPECT_GT(kit().tones().tones().size(), tonesBefore);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].quantity, 200);
  EXPECT_EQ(rows[0].amount, 800);
  EXPECT_EQ(cardQty(7, "A100"), 800);
  expectStockInvariant(ctx);
}

// A discount of 100 % and over is refused at its field, with its limit; the
// cursor stays there until one the line table holds is typed.
TEST_F(KeyLoop, DiscountOfAHundredAndOverRefusedAtTheField) {
  Context ctx = invoice(5);
  kit().type("A100").keys("Enter D Enter Ctrl+Y").type("1").keys("Enter Ctrl+Y").type("3.2").keys("Enter");
  for (const char* discount : {"150", "100"}) {
    kit().keys("Ctrl+Y").type(discount).keys("Enter");
    kit().expectRowContains(22, "Rabat stavke je prevelik (najviše 99.99 %) !").keys("Enter");
  }
  kit().check("the cursor stays in the discount field", [](const con::Screen& s) {
    return s.cursorCol() == 49 ? std::string() : "cursor at column " + std::to_string(s.cursorCol());
  });
  kit().keys("Ctrl+Y").type("10").keys("Enter D Esc");
  run(ctx);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].amount, 360);  // 3.20 − 0.32 = 2.88, + 25 % 0.72
  EXPECT_EQ(cardQty(7, "A100"), 900);
  expectStockInvariant(ctx);
}

// Esc leaves the line form whatever a field holds: after a refused discount
// of 150, "Da" is refused at the store with the discount's limit and "Ne"
// stores nothing; a changed line left so stays as it was, its stock too.
TEST_F(KeyLoop, EscLeavesTheLineFormAfterARefusedDiscount) {
  Context ctx = invoice(6);
  typeLine(kit(), {.code = "B200", .quantity = "2"});
  for (const char* answer : {"D", "N"}) {
    kit().type("A100").keys("Enter D Enter Ctrl+Y").type("1").keys("Enter Ctrl+Y").type("3.2").keys("Enter");
    kit().keys("Ctrl+Y").type("150").keys("Enter");
    kit().expectRowContains(22, "Rabat stavke je prevelik (najviše 99.99 %) !").keys("Enter");
    kit().keys("Esc");
    kit().expectRowContains(22, "ispravno").keys(answer);
    if (std::string(answer) == "D") kit().expectRowContains(22, "Rabat stavke je prevelik").keys("Enter");
  }
  // The stored line changed: the same refusal, Esc, "Da".
  kit().keys("Up Enter Enter Enter D Enter Enter Enter Ctrl+Y").type("150").keys("Enter");
  kit().expectRowContains(22, "Rabat stavke je prevelik").keys("Enter Esc");
  kit().expectRowContains(22, "ispravno").keys("D");
  kit().expectRowContains(22, "Rabat stavke je prevelik").keys("Enter Esc");
  run(ctx);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "B200");
  EXPECT_EQ(rows[0].amount, 362);  // 2 × 1.60 = 3.20 + 13 % 0.42 (0.416)
  EXPECT_EQ(ctx.mZbroj, 362);
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_EQ(cardQty(7, "B200"), 300);
  expectStockInvariant(ctx);
}

// The confirmation bar's "+" takes every value of the next card, its VAT
// rate included; "Prekid" abandons the line with nothing stored.
TEST_F(KeyLoop, ConfirmationBarNeighbourAndAbandon) {
  Context ctx = invoice(4);
  typeLine(kit(), {.code = "A100", .bar = "+ D"});
  typeLine(kit(), {.code = "A100", .bar = "P"});
  kit().keys("Esc");
  run(ctx);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "B200");
  EXPECT_EQ(rows[0].amount, 181);  // 1.60 + 13 % (0.21)
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_EQ(cardQty(7, "B200"), 400);
}

// The levelling offer on a retail warehouse reaches the real levelling: "Da"
// levels the card to the typed price with its VAT, "Kol." records the
// difference for the line's quantity only.
TEST_F(KeyLoop, LevellingOfferOnARetailWarehouse) {
  stockWarehouse(8, "MP2", "M", kCards);
  activate("MP2");
  Context ctx;
  ctx.kind = DocKind::Invoice;
  ctx.vrCij = "V";
  ctx.vrskl = "M";
  ctx.dBaza = lineTable("FA_", 5, {});
  typeLine(kit(), {.code = "A100", .price = "4", .levelling = "D"});
  typeLine(kit(), {.code = "B200", .quantity = "2", .price = "2.05", .levelling = "K"});
  kit().keys("Esc");
  run(ctx);

  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "skl_8.dbf").string()).isOk());
  tb::WorkArea& cards = s.current();
  ASSERT_TRUE(cards.goTo(1).isOk());
  EXPECT_EQ(decimalUnits(std::to_string(cards.get("MALO_CIJ").num()), 2), 500);  // 4.00 × 1.25
  EXPECT_EQ(decimalUnits(std::to_string(cards.get("VELE_CIJ").num()), 2), 400);
  ASSERT_TRUE(cards.goTo(2).isOk());
  EXPECT_EQ(decimalUnits(std::to_string(cards.get("MALO_CIJ").num()), 2), 200);  // "Kol." leaves the card
  ASSERT_TRUE(s.use((dbf() / "NIVEL.dbf").string()).isOk());
  tb::WorkArea& nivel = s.current();
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> levelled;  // code -> (new price, quantity)
  for ((void)nivel.goTop(); !nivel.eof(); (void)nivel.skip(1))
    levelled[core::trim(nivel.get("SIF_PRO1").text())] = {
        decimalUnits(std::to_string(nivel.get("N_CIJ").num()), 2),
        decimalUnits(std::to_string(nivel.get("KOLICINA").num()), 2)};
  // the card's whole stock, before the line takes its quantity
  EXPECT_EQ(levelled["A100"], std::make_pair(std::int64_t(500), std::int64_t(1000)));
  EXPECT_EQ(levelled["B200"], std::make_pair(std::int64_t(232), std::int64_t(200)));  // 2.05 × 1.13 = 2.3165
  (void)s.closeAll();
}

// The walking keys from the first line of a document, as a table: the line
// highlighted afterwards, its row, append mode, and whether a tone sounded.
struct Walk {
  const char* name;
  int lines;
  const char* keys;
  std::uint32_t record;  // 0: append mode
  int row;
  bool tone;
};

const Walk kWalks[] = {
    {"HomeAfterEnd", 10, "End Home", 1, 5, false},
    {"EndMoreThanSeven", 10, "End", 10, 17, false},
    {"EndFewerThanSeven", 3, "End", 3, 5, false},
    {"PgUpBelowRecordSeven", 10, "Down PgUp", 2, 7, true},
    {"PgUpFromTheEnd", 10, "End PgUp", 7, 17, false},
    {"PgDnMoreThanSevenFollow", 10, "PgDn", 10, 9, false},
    {"PgDnSevenOrFewerFollow", 5, "PgDn", 1, 5, true},
    {"DownIntoAppendMode", 3, "Down Down Down", 0, 11, false},
    {"UpOutOfAppendMode", 3, "Down Down Down Up", 3, 9, false},
    {"DownScrollsPastRow18", 10, "Down Down Down Down Down Down Down Down", 9, 17, false},
    {"UpScrollsAboveRow5", 10, "End Up Up Up Up Up Up Up", 3, 5, false},
    {"UpOnTheFirstLine", 3, "Up", 1, 5, false},
    {"HomeOnAnEmptyDocument", 0, "Home", 0, 5, true},
};

TEST_F(KeyLoop, WalkingKeys) {
  int number = 10;
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.name);
    Context ctx = invoice(number++, std::vector<RefLine>(std::size_t(w.lines), RefLine{"1", "2.50"}));
    kit().keys(w.keys).keys("Esc");
    const std::size_t tonesBefore = kit().tones().tones().size();
    run(ctx);
    EXPECT_EQ(kit().tones().tones().size() > tonesBefore, w.tone);
    EXPECT_EQ(ctx.mDod, w.record == 0);
    EXPECT_EQ(ctx.red, w.row);
    if (w.record != 0) {
      EXPECT_EQ(ctx.line.rbrStvk, w.record);
      const std::string shown = std::to_string(w.record) + ".";
      EXPECT_EQ(row(w.row).substr(1, shown.size()), shown) << row(w.row);
      EXPECT_NE(row(w.row).find("\u2192"), std::string::npos) << "no arrow: " << row(w.row);
    }
    (void)tb::workAreas().closeAll();
  }
}

// F3 in append mode runs the code pick-list; the chosen code starts the
// line. On an order the card already below its signal quantity is warned
// of for a new line, and no stock moves; a change of the line warns no more.
TEST_F(KeyLoop, PickListAndOrderWarnings) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  Context ctx;
  ctx.kind = DocKind::Order;
  ctx.vrCij = "N";
  ctx.dBaza = lineTable("NA_", 8, {});
  kit().keys("F3 Down Enter");  // the second card of the list: B200
  kit().expectRowContains(5, "B200");
  typeLine(kit(), {.code = ""});
  typeLine(kit(), {.code = "C300", .warning = true});
  kit().expectRowContains(22, "Pretraž.");
  kit().keys("Up Enter Enter");
  typeLine(kit(), {.code = "", .quantity = "2"});
  kit().keys("Esc");
  run(ctx);
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "B200");
  EXPECT_EQ(rows[1].quantity, 200);
  EXPECT_EQ(cardQty(7, "C300"), 300);
  EXPECT_EQ(cardQty(7, "B200"), 500);
}

// Alt+S switches the active warehouse to another of its kind and shows it;
// the next line is taken from there.
TEST_F(KeyLoop, AltSSwitchesTheWarehouse) {
  Context ctx = invoice(9);
  kit().keys("Alt+S");
  kit().keys("Down Down Down Enter");  // by name: MATERIJAL, TRGOVINA, VELEPROD, VP-SPLIT
  kit().expectRowContains(1, "Skladište: VP-SPLIT");
  typeLine(kit(), {.code = "1001"});
  kit().keys("Esc");
  run(ctx);
  EXPECT_EQ(core::varText("SKL_NAZ"), "VP-SPLIT");
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sklad, "VP-SPLIT");
}

// Golden captures of the line screen: two rows per line with the columns
// and pictures of DOK_PR_RED, the "A" of packaging, the "*" of a deleted
// line; then Down past the last line and new lines past row 20 scroll the
// page up by two rows.
TEST_F(KeyLoop, LineScreenCaptures) {
  Context ctx = invoice(6);
  typeLine(kit(), {.code = "A100", .quantity = "2", .discount = "10"});
  typeLine(kit(), {.code = "3850000200028"});
  typeLine(kit(), {.code = "C300", .warning = true});
  typeLine(kit(), {.code = "S900"});
  typeLine(kit(), {.code = "D400", .quantity = "6"});
  typeLine(kit(), {.code = "!", .outsideCode = "X1", .name = "Montaža police", .price = "15"});
  typeLine(kit(), {.code = "A100"});
  kit().keys("Up Up Up Up Up Del");
  kit().check("page", [](const con::Screen& s) { return con::compareWithGolden(s.dump(), golden("lines_page.txt")); });
  kit().keys("End Down");
  typeLine(kit(), {.code = "B200"});
  typeLine(kit(), {.code = "D400"});
  kit().check("scrolled",
              [](const con::Screen& s) { return con::compareWithGolden(s.dump(), golden("lines_scrolled.txt")); });
  kit().keys("Esc");
  run(ctx);
  EXPECT_EQ(lineRows(ctx.dBaza).size(), 9u);
  expectStockInvariant(ctx);
}

// PP_INFO: the card of the active warehouse; for a company whose name
// begins with "YXI" the purchase prices, costs and margin only for levels 1
// and 2.
TEST_F(KeyLoop, ProductCardCaptures) {
  invoice(7);
  core::setVarText("FIRMA", "YXI TRGOVINA d.o.o.");
  struct Case {
    const char* level;
    const char* file;
  } cases[] = {{"1", "pp_info_level1.txt"}, {"2", "pp_info_level1.txt"}, {"3", "pp_info_level3.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    core::setVarText("PRIORITY", c.level);
    ASSERT_TRUE(findProduct("D400"));
    kit().check("card", [&](const con::Screen& s) { return con::compareWithGolden(s.dump(), golden(c.file)); });
    kit().keys("Enter");
    PP_INFO();
    expectScriptClean();
  }
}

}  // namespace
}  // namespace zolt::partners::lines::testing
