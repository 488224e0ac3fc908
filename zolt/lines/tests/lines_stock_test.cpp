// Stock moved by new, changed, deleted and restored lines, as a table of
// scenarios; the stock invariant holds after every step.
#include <gtest/gtest.h>

#include "lines_fixture.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/util.h"
#include "zolt/lines/editor.h"

namespace zolt::partners::lines::testing {
namespace {

// Cards of the wholesale warehouse "VP2": goods A and B, service S.
const std::vector<StockCard> kCards = {
    {.code = "A100",
     .code2 = "X-A",
     .ean = "3850000200011",
     .name = "Kava mljevena 250 g",
     .stock = 10,
     .signal = 2,
     .purchase = 2.1,
     .wholesale = 3.2,
     .retail = 4.5,
     .vat = 25,
     .group = "HRANA"},
    {.code = "B200",
     .code2 = "X-B",
     .ean = "3850000200028",
     .name = "Čaj kamilica",
     .stock = 5,
     .signal = 1,
     .purchase = 1.1,
     .wholesale = 1.6,
     .retail = 2.0,
     .vat = 13,
     .group = "HRANA"},
    {.code = "S900", .name = "Prijevoz robe", .stock = 0, .wholesale = 20, .vat = 25, .group = "USL", .mskl = "USLUGA"},
};

struct Scenario {
  const char* name;
  DocKind kind;
  const char* vrCij;
  bool povr;
  const char* code;     // the first line's card
  bool outside;         // typed as "!" (outside the stock file)
  const char* newCode;  // the code the change step gives it
  // A, B, S after: enter 3, quantity 5, code changed, deleted, restored
  std::int64_t after[5][3];
};

const Scenario kScenarios[] = {
    {"InvoiceWholesale",
     DocKind::Invoice,
     "V",
     false,
     "A100",
     false,
     "B200",
     {{7, 5, 0}, {5, 5, 0}, {10, 0, 0}, {10, 5, 0}, {10, 0, 0}}},
    {"IssueSlipMaterialPrice",
     DocKind::IssueSlip,
     "A",
     false,
     "A100",
     false,
     "B200",
     {{7, 5, 0}, {5, 5, 0}, {10, 0, 0}, {10, 5, 0}, {10, 0, 0}}},
    {"IncomingReturn",
     DocKind::Return,
     "V",
     true,
     "A100",
     false,
     "B200",
     {{13, 5, 0}, {15, 5, 0}, {10, 10, 0}, {10, 5, 0}, {10, 10, 0}}},
    {"OrderMovesNothing",
     DocKind::Order,
     "N",
     false,
     "A100",
     false,
     "B200",
     {{10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}}},
    {"OfferMovesNothing",
     DocKind::Offer,
     "PV",
     false,
     "A100",
     false,
     "B200",
     {{10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}}},
    {"ServiceMovesNothing",
     DocKind::Invoice,
     "V",
     false,
     "S900",
     false,
     "S900",
     {{10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 0}}},
    // typed "!" with the code of A: A never moves; the change into a stock
    // line moves only the new quantity
    {"OutsideLineBecomesStockLine",
     DocKind::Invoice,
     "V",
     false,
     "A100",
     true,
     "B200",
     {{10, 5, 0}, {10, 5, 0}, {10, 0, 0}, {10, 5, 0}, {10, 0, 0}}},
};

using LineEditor = LinesTest;

TEST_F(LineEditor, StockScenarios) {
  int number = 0;
  for (const Scenario& sc : kScenarios) {
    SCOPED_TRACE(sc.name);
    ++number;
    warehouses_.clear();
    stockWarehouse(7, "VP2", "V", kCards);
    activate("VP2");
    Context ctx;
    ctx.kind = sc.kind;
    ctx.vrCij = sc.vrCij;
    ctx.povr = sc.povr;
    ctx.dBaza = lineTable(std::string(rules(sc.kind).prefix), number, {});
    auto expectAfter = [&](int step) {
      SCOPED_TRACE(step);
      const char* codes[] = {"A100", "B200", "S900"};
      for (int i = 0; i < 3; ++i) EXPECT_EQ(cardQty(7, codes[i]), sc.after[step][i] * 100) << codes[i];
      expectStockInvariant(ctx);
    };

    Line line = cardLine(ctx, "VP2", sc.code, 3);
    if (sc.outside) {
      line.sklad = std::string(kOutsideStock);
      line.naziv1 = "Tuđa roba";
    }
    ASSERT_TRUE(storeNewLine(ctx, line));
    EXPECT_EQ(ctx.mZbroj, line.amount());
    expectAfter(0);

    tb::WorkArea* lines = tb::workAreas().find(ctx.dBaza);
    ASSERT_TRUE(lines && lines->goTo(line.rbrStvk).isOk());
    Line before = DOK_REV1(ctx);
    Line changed = before;
    changed.kolicina = 5;
    ASSERT_TRUE(storeChangedLine(ctx, before, changed));
    expectAfter(1);

    before = DOK_REV1(ctx);
    changed = cardLine(ctx, "VP2", sc.newCode, 5);
    ASSERT_TRUE(storeChangedLine(ctx, before, changed));
    EXPECT_EQ(ctx.mZbroj, changed.amount());
    expectAfter(2);

    ASSERT_TRUE(toggleDeleted(ctx));
    EXPECT_EQ(ctx.mZbroj, 0);
    EXPECT_TRUE(DOK_REV1(ctx).stvkObr);
    expectAfter(3);
    ASSERT_TRUE(toggleDeleted(ctx));
    EXPECT_EQ(ctx.mZbroj, changed.amount());
    expectAfter(4);
    core::closeTable(ctx.dBaza);
  }
  expectScriptClean();
}

// A "!!!!!" line: deleting and restoring moves nothing, PROM_SKL reports
// "no warehouse" and the active warehouse stays.
TEST_F(LineEditor, OutsideLineNeverTouchesACard) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  Context ctx{.kind = DocKind::Invoice, .dBaza = lineTable("FA_", 2, {})};
  Line l = cardLine(ctx, "VP2", "A100", 4);
  l.sklad = std::string(kOutsideStock);
  ASSERT_TRUE(storeNewLine(ctx, l));
  ASSERT_TRUE(toggleDeleted(ctx));
  ASSERT_TRUE(toggleDeleted(ctx));
  ASSERT_TRUE(toggleDeleted(ctx));
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_FALSE(PROM_SKL("!!!!!"));
  EXPECT_EQ(core::varText("SKL_AKT"), "skl_7");
  expectStockInvariant(ctx);
  expectScriptClean();
}

// PROM_SKL to an unknown name, or to a warehouse whose table is missing:
// the message, the old warehouse active and open, nothing else changed.
TEST_F(LineEditor, FailedSwitchKeepsTheOldWarehouse) {
  stockWarehouse(7, "VP2", "V", kCards);
  stockWarehouse(8, "MP1", "M", kCards);
  activate("VP2");
  std::filesystem::remove(dbf() / "skl_8.dbf");
  kit().expectRowContains(24, "SKLADIŠTE NIJE PRONAĐENO").keys("Enter");
  EXPECT_FALSE(PROM_SKL("NEMA"));
  kit().expectRowContains(24, "skl_8").keys("Enter");
  EXPECT_FALSE(PROM_SKL("MP1"));
  EXPECT_EQ(core::varText("SKL_AKT"), "skl_7");
  EXPECT_EQ(core::varText("SKL_NAZ"), "VP2");
  ASSERT_TRUE(activeWarehouse());
  EXPECT_TRUE(activeWarehouse()->isOpen());
  expectScriptClean();
}

// The card is read again once its lock is held: a sale made meanwhile on
// another station is kept. Esc during the wait for a held card leaves the
// line, the total and the card as they were.
TEST_F(LineEditor, CardLockWaitAndGiveUp) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  Context ctx{.kind = DocKind::Invoice, .dBaza = lineTable("FA_", 3, {})};
  Line first = cardLine(ctx, "VP2", "A100", 1);
  ASSERT_TRUE(storeNewLine(ctx, first));

  // another station sells 2 of A and keeps the card locked
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "skl_7.dbf").string()).isOk());
  tb::WorkArea& card = other.current();
  ASSERT_TRUE(card.goTo(1).isOk());
  ASSERT_TRUE(card.lockRecord().isOk());
  ASSERT_TRUE(card.replace("SKL_KOL", Value::number(card.get("SKL_KOL").num() - 2)).isOk());
  ASSERT_TRUE(card.commit().isOk());

  Line second = cardLine(ctx, "VP2", "A100", 3);
  kit().expectRowContains(24, "NETKO JE ZAUZEO SLOG").keys("Esc");
  kit().expectRowContains(22, "nije promijenjena").keys("Enter");
  EXPECT_FALSE(storeNewLine(ctx, second));
  EXPECT_EQ(ctx.mZbroj, first.amount());
  EXPECT_EQ(tb::workAreas().find(ctx.dBaza)->recordCount(), 1u);
  EXPECT_EQ(cardQty(7, "A100"), 700);

  // a change given up moves back what it moved already
  tb::WorkArea* lines = tb::workAreas().find(ctx.dBaza);
  ASSERT_TRUE(lines->goTo(1).isOk());
  Line before = DOK_REV1(ctx);
  Line toB = cardLine(ctx, "VP2", "B200", 2);
  kit().expectRowContains(24, "NETKO JE ZAUZEO SLOG").keys("Esc");
  kit().expectRowContains(22, "nije promijenjena").keys("Enter");
  EXPECT_FALSE(storeChangedLine(ctx, before, toB));
  EXPECT_EQ(cardQty(7, "B200"), 500);
  EXPECT_EQ(cardQty(7, "A100"), 700);
  EXPECT_EQ(core::trim(DOK_REV1(ctx).sifPro1), "A100");

  ASSERT_TRUE(card.unlock().isOk());
  ASSERT_TRUE(storeNewLine(ctx, second));
  EXPECT_EQ(cardQty(7, "A100"), 400);  // 10 − 1 − 2 elsewhere − 3
  expectScriptClean();
}

// Quantities, prices and amounts that do not fit the line table's fields
// are refused with a message; nothing is stored or cut.
TEST_F(LineEditor, TooBigForItsFieldIsRefused) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  Context ctx{.kind = DocKind::Invoice, .dBaza = lineTable("FA_", 4, {})};
  Line l = cardLine(ctx, "VP2", "A100", 999999999.99);
  l.cijena = 9999999999.99;  // fits, but the amount does not
  kit().expectRowContains(22, "Iznos stavke je prevelik").keys("Enter");
  EXPECT_FALSE(storeNewLine(ctx, l));
  l.kolicina = 1e10;
  kit().expectRowContains(22, "Količina je prevelika").keys("Enter");
  EXPECT_FALSE(storeNewLine(ctx, l));
  EXPECT_EQ(tb::workAreas().find(ctx.dBaza)->recordCount(), 0u);
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  expectScriptClean();
}

// A discount the line table's RABAT cannot hold (100 % and over) is refused
// with its limit, and a quantity the card cannot take says so (not that a
// lock failed): nothing of the line is stored, no card moves.
TEST_F(LineEditor, ADiscountOrAQuantityItsFieldCannotHoldIsRefused) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  Context ctx{.kind = DocKind::Invoice, .dBaza = lineTable("FA_", 4, {})};
  for (const double discount : {100.0, 150.0, 999.99}) {
    SCOPED_TRACE(discount);
    Line l = cardLine(ctx, "VP2", "A100", 1);
    l.rabat = discount;
    EXPECT_EQ(partners::testing::utf8(discountMessage(ctx, discount)), "Rabat stavke je prevelik (najviše 99.99 %) !");
    kit().expectRowContains(22, "Rabat stavke je prevelik (najviše 99.99 %) !").keys("Enter");
    EXPECT_FALSE(storeNewLine(ctx, l));
    EXPECT_FALSE(DOK_POH1(ctx, l, true)) << "the write itself checks every value first";
  }
  EXPECT_EQ(discountMessage(ctx, 99.99), "");
  EXPECT_EQ(tb::workAreas().find(ctx.dBaza)->recordCount(), 0u) << "no row, not even a blank one";
  EXPECT_EQ(cardQty(7, "A100"), 1000);

  // 999,999,999.99 at 0.01 fits the line; the card's 10 less it does not fit SKL_KOL.
  Line big = cardLine(ctx, "VP2", "A100", 999999999.99);
  big.cijena = 0.01;
  kit().expectRowContains(22, "Količina na kartici A100 je premala (najmanje -99,999,999.99) !").keys("Enter");
  EXPECT_FALSE(storeNewLine(ctx, big));
  EXPECT_EQ(tb::workAreas().find(ctx.dBaza)->recordCount(), 0u);
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_EQ(ctx.mZbroj, 0);

  // A line that fits is stored whole; changed to a discount of 100 it stays as it was.
  Line ok = cardLine(ctx, "VP2", "A100", 2);
  ok.rabat = 10;
  ASSERT_TRUE(storeNewLine(ctx, ok));
  Line changed = ok;
  changed.rabat = 100;
  kit().expectRowContains(22, "Rabat stavke je prevelik").keys("Enter");
  EXPECT_FALSE(storeChangedLine(ctx, ok, changed));
  const auto rows = lineRows(ctx.dBaza);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].amount, ok.amount());
  EXPECT_EQ(rows[0].sklad, "VP2");
  tb::WorkArea* a = tb::workAreas().find(ctx.dBaza);
  ASSERT_TRUE(a->goTo(1).isOk());
  EXPECT_DOUBLE_EQ(DOK_REV1(ctx).rabat, 10);
  EXPECT_EQ(cardQty(7, "A100"), 800);
  expectStockInvariant(ctx);
  expectScriptClean();
}

// A write the table refuses after the line's other values went into the
// record (here a line table whose USLUGA takes no flag) leaves nothing of
// the line: the new row blank and marked deleted, the card moved back, and
// row 22 says so.
TEST_F(LineEditor, ALineTheTableRefusesMidwayLeavesNothing) {
  stockWarehouse(7, "VP2", "V", kCards);
  activate("VP2");
  std::vector<tb::FieldDef> fields = lineTableFields("FA_");
  for (tb::FieldDef& f : fields)
    if (f.name == "USLUGA") f.type = 'C';
  const std::string path = (dbf() / "FA_9.dbf").string();
  ASSERT_TRUE(tb::DbfTable::create(path, fields, true).isOk());
  {
    core::SelectGuard keep;
    (void)tb::workAreas().select(0);
    ASSERT_TRUE(tb::workAreas().use(path, {.alias = "FA_9", .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
  }
  Context ctx{.kind = DocKind::Invoice, .dBaza = "FA_9"};
  Line l = cardLine(ctx, "VP2", "A100", 3);
  kit().expectRowContains(22, "Stavka se ne može upisati: ništa nije promijenjeno.").keys("Enter");
  EXPECT_FALSE(storeNewLine(ctx, l));
  tb::WorkArea* a = tb::workAreas().find("FA_9");
  ASSERT_EQ(a->recordCount(), 1u);
  ASSERT_TRUE(a->goTo(1).isOk());
  EXPECT_TRUE(a->isDeleted());
  EXPECT_EQ(core::trim(a->get("SIF_PRO1").text()), "");
  EXPECT_EQ(a->get("KOLICINA").num(), 0);
  EXPECT_EQ(core::trim(a->get("SKLAD").text()), "");
  EXPECT_EQ(cardQty(7, "A100"), 1000);
  EXPECT_EQ(ctx.mZbroj, 0);
  expectScriptClean();
}

// The kinds' rules: VAT 0 on issue slips and on invoices of a kind without VAT.
TEST(LineKinds, VatRateOfANewLine) {
  EXPECT_EQ(lineVatRate(DocKind::IssueSlip, 25, 0), 0);
  EXPECT_EQ(lineVatRate(DocKind::Invoice, 25, 1), 0);
  EXPECT_EQ(lineVatRate(DocKind::Invoice, 13, 0), 13);
  EXPECT_EQ(lineVatRate(DocKind::DeliveryNote, 25, 1), 25);
  EXPECT_EQ(kindOfCode("nar"), DocKind::Order);
  EXPECT_FALSE(kindOfCode("XYZ"));
}

}  // namespace
}  // namespace zolt::partners::lines::testing

namespace zolt::partners::lines::testing {
namespace {

// A code or an EAN finds the card; the line carries the code. "-" and "+"
// take every value of the neighbouring card, service flag and VAT included.
TEST_F(LineEditor, ProductFoundByCodeOrEanAndNeighbourTakesAllValues) {
  std::vector<StockCard> cards = kCards;
  cards.push_back({
      .code = "P300",
      .name = "Povratna boca 0,5 l",
      .stock = 40,
      .wholesale = 0.8,
      .vat = 5,
      .group = "AMB",
      .konto = "0.50",
  });
  stockWarehouse(7, "VP2", "V", cards);
  activate("VP2");
  Context ctx{.kind = DocKind::Invoice, .dBaza = lineTable("FA_", 5, {})};
  EXPECT_FALSE(findProduct("NEMA"));
  ASSERT_TRUE(findProduct("3850000200028"));
  tb::WorkArea* w = activeWarehouse();
  EXPECT_EQ(w->order(), 1);
  Line l = lineFromCard(ctx, *w, DOK_IN1(ctx));
  EXPECT_EQ(core::trim(l.sifPro1), "B200");
  EXPECT_EQ(l.prz, 13);
  EXPECT_EQ(l.cijena, 1.6);
  EXPECT_EQ(core::trim(l.sklad), "VP2");

  // "+" onto the packaging card, then onto the service card
  l.kolicina = 4;
  ASSERT_TRUE(w->skip(1).isOk());
  Line p = lineFromCard(ctx, *w, l);
  EXPECT_EQ(core::trim(p.sifPro1), "P300");
  EXPECT_FALSE(p.usluga);
  EXPECT_EQ(p.prz, 5);
  EXPECT_EQ(p.ambalaza, 0.5);
  EXPECT_EQ(p.kolicina, 4);
  ASSERT_TRUE(w->skip(1).isOk());
  Line s = lineFromCard(ctx, *w, p);
  EXPECT_EQ(core::trim(s.sifPro1), "S900");
  EXPECT_TRUE(s.usluga);
  EXPECT_EQ(s.prz, 25);
  EXPECT_EQ(s.ambalaza, 0);
  ASSERT_TRUE(w->skip(-1).isOk());

  // an invoice of a kind without VAT, and an issue slip, give VAT 0
  ctx.mVr3 = 1;
  EXPECT_EQ(lineFromCard(ctx, *w, p).prz, 0);
  ctx = Context{.kind = DocKind::IssueSlip, .vrCij = "A"};
  Line slip = lineFromCard(ctx, *w, p);
  EXPECT_EQ(slip.prz, 0);
  EXPECT_EQ(slip.cijena, 0);  // the purchase price of the packaging card
  expectScriptClean();
}

// The levelling offer: when it is made and what it passes.
TEST(LineLevelling, OfferAndPrice) {
  platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
  const platform::DayNumber docDate = platform::dates::fromYmd(2026, 2, 27);
  Line l;
  l.cijena = 10.05;
  l.sklad = "VP2";
  struct Row {
    const char* what;
    DocKind kind;
    const char* vrCij;
    const char* vrskl;
    bool change, outside, service;
    bool offered, call;
    double price;
    const char* levelKind;
  } rows[] = {
      {"wholesale invoice", DocKind::Invoice, "V", "V", false, false, false, true, true, 10.05, "V"},
      {"retail: typed price with VAT", DocKind::Invoice, "M", "M", false, false, false, true, true, 12.56, "M"},
      {"material warehouse: asked, no call", DocKind::Invoice, "V", "A", false, false, false, true, false, 10.05, "V"},
      {"material price, new line", DocKind::IssueSlip, "A", "V", false, false, false, false, false, 10.05, "V"},
      {"material price, changed line", DocKind::IssueSlip, "A", "V", true, false, false, true, true, 10.05, "V"},
      {"order, changed line", DocKind::Order, "N", "V", true, false, false, false, false, 10.05, "V"},
      {"offer", DocKind::Offer, "PV", "V", false, false, false, false, false, 10.05, "V"},
      {"service", DocKind::Invoice, "V", "V", false, false, true, false, false, 10.05, "V"},
      {"outside the stock file", DocKind::Invoice, "V", "V", false, true, false, false, false, 10.05, "V"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Context ctx{.kind = r.kind, .vrCij = r.vrCij, .vrskl = r.vrskl, .date = docDate};
    Line line = l;
    line.usluga = r.service;
    if (r.outside) line.sklad = std::string(kOutsideStock);
    const Levelling v = levellingFor(ctx, line, 9.99, 25, r.change);
    EXPECT_EQ(v.offered, r.offered);
    EXPECT_EQ(v.call, r.call);
    EXPECT_EQ(cents(v.price), cents(r.price));
    EXPECT_EQ(v.kind, r.levelKind);
    EXPECT_EQ(v.date, docDate);
  }
  // the same price as the card's: no offer; another caller: today's date
  Context other{.kind = DocKind::Other, .date = docDate};
  EXPECT_FALSE(levellingFor(other, Line{.cijena = 9.99, .sklad = "VP2"}, 9.99, 25, false).offered);
  EXPECT_EQ(levellingFor(other, l, 9.99, 25, false).date, platform::dates::today());
  platform::dates::setToday(0);
}

// MEM_FUN's answers: Esc or F10 then "Da" 27, "Ne" −9; F9 23; other keys 0.
TEST_F(LineEditor, MemoHookAnswers) {
  const platform::forms::EditorEvent esc{.mode = 1, .key = 27, .line = 1, .column = 0, .row = 10, .col = 12};
  kit().expectRowContains(22, "Zaista želite prekinuti obradu teksta?").keys("Left Enter");
  EXPECT_EQ(MEM_FUN(esc), 27);
  kit().keys("Enter");  // "Ne" is preselected
  platform::forms::EditorEvent f10 = esc;
  f10.key = platform::console::keys::kF10;
  EXPECT_EQ(MEM_FUN(f10), -9);
  EXPECT_EQ(kit().screen().cursorRow(), 10);
  EXPECT_EQ(kit().screen().cursorCol(), 12);
  EXPECT_FALSE(partners::testing::utf8(row(22)).find("Zaista") != std::string::npos) << "the screen is restored";
  platform::forms::EditorEvent f9 = esc;
  f9.key = platform::console::keys::kF9;
  EXPECT_EQ(MEM_FUN(f9), 23);
  platform::forms::EditorEvent other = esc;
  other.key = 'a';
  EXPECT_EQ(MEM_FUN(other), 0);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::partners::lines::testing
