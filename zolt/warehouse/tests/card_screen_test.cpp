// card_screen_test.cpp - "Kartoteka" with scripted keys on a small warehouse,
// the card display's positions, and two stations working on one card.
#include <gtest/gtest.h>

#include <fstream>

#include "zolt/core/screens.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/card_screen.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace tb = platform::tables;

class CardScreenTest : public WarehouseTest {
 protected:
  // Three cards are set up, and the last one, C300, is then marked deleted under a record lock, so
  // the screen shows it tagged "<obrisano>".
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    warehouse("VELE", 'V', 1,
              {{{"SIF_PRO1", C("A100")}, {"NAZIV1", C("ARTIKL A")}, {"EAN", C("3850000100014")}, {"MALO_CIJ", N(12)},
                {"VELE_CIJ", N(9.6)}, {"SKL_KOL", N(10)}, {"POREZ", N(25)}},
               {{"SIF_PRO1", C("B200")}, {"NAZIV1", C("ARTIKL B")}, {"EAN", C("3850000100021")}, {"MALO_CIJ", N(25)},
                {"NAB_CIJ2", N(8)}, {"VELE_CIJ", N(10)}, {"DIO_MJ_JED", N(10)}, {"MJ2", C("KOM")}},
               {{"SIF_PRO1", C("C300")}, {"NAZIV1", C("ARTIKL C")}}});
    ASSERT_TRUE(openStockCards("skl_1"));
    auto& a = *tb::workAreas().find("skl_1");
    (void)a.goBottom();
    ASSERT_TRUE(a.lockRecord().isOk());
    (void)a.remove();
    (void)tb::workAreas().closeAll();
  }
  // Runs the card screen until the script's Esc.
  void run() {
    // SKL_KART takes its keys from the script; expectScriptClean() checks that every scripted key
    // and expectation was used.
    SKL_KART();
    expectScriptClean();
  }
  // Opens the warehouse under another alias, as a second station would.
  void asStationB(const std::function<void(tb::WorkArea&)>& work) {
    // AreaGuard keeps the current work areas while the same file is opened under the alias
    // STANICA_B, the way a second station would hold it.
    AreaGuard keep;
    ASSERT_TRUE(openStockCards("skl_1", false, 1, "STANICA_B"));
    work(*tb::workAreas().find("STANICA_B"));
    core::closeTable("STANICA_B");
  }
};

TEST_F(CardScreenTest, MinusOnFirstAndPlusOnLastKeepTheCard) {
  // Minus on the first card and plus on the last both show a message and stay on the card; on the
  // way, the plus step through B200 also reaches the deleted C300.
  kit().keys("Home Enter")
      .expectRowContains(24, "Početak datoteke !")
      .pause(1.5)
      .expectRowContains(2, "A100")
      .keys("Right Enter")
      .expectRowContains(2, "B200")
      .keys("Enter")
      .expectRowContains(1, "<obrisano>")
      .keys("Enter")
      .expectRowContains(24, "Kraj datoteke !")
      .pause(1.5)
      .expectRowContains(2, "C300")
      .keys("Esc");
  run();
}

TEST_F(CardScreenTest, FindByCodeThenBarCodeThenNeither) {
  // The search takes a code first and then a bar code; an unknown value shows its message and
  // leaves the screen on the card it was on, A100.
  kit().keys("Home Right Right Enter")
      .expectRowContains(24, "Unesite šifru ili F2 (naziv)")
      .type("B200")
      .keys("Enter")
      .expectRowContains(2, "B200")
      .keys("Enter")
      .type("3850000100014")
      .keys("Enter")
      .expectRowContains(2, "A100")
      .keys("Enter")
      .type("NEMA")
      .keys("Enter")
      .expectRowContains(24, "Nema kartice sa šifrom ni bar-kodom NEMA !")
      .keys("Enter")
      .expectRowContains(2, "A100")
      .keys("Esc");
  run();
}

TEST_F(CardScreenTest, NewCardEscAddsNothingDuplicateAskedAgainNewOneHasVatAndMark) {
  // "Unos" is reached by Home End and four Lefts. The first Esc leaves without a card, the
  // duplicate A100 is refused and asked for again, and N1 is saved with PgDn.
  kit().keys("Home End Left Left Left Left Enter")  // "Unos"
      .keys("Esc")
      .keys("Enter")
      .type("A100")
      .keys("Enter")
      .expectRowContains(24, "Unešena šifra već postoji ! Ponovite unos !")
      .keys("Enter")
      .type("N1")
      .keys("Enter")
      .type("NOVI ARTIKL")
      .keys("PgDn")
      .check("selection mark", [](const platform::console::Screen& s) {
        // Character 15 in the top-left cell is the selection mark of a new card.
        return s.cell(0, 0).ch == 15 ? std::string() : std::string("no selection mark at (0, 0)");
      })
      .expectRowContains(2, "N1")
      .keys("Esc");
  run();
  // Exactly one card was added after the three set-up cards. Its VAT is 25 although none was
  // typed, and both selection flags are set.
  const std::vector<Row> cards = rows("skl_1");
  ASSERT_EQ(cards.size(), 4u);
  const Row& n = cards[3];
  EXPECT_EQ(text(n, "SIF_PRO1"), "N1");
  EXPECT_EQ(text(n, "NAZIV1"), "NOVI ARTIKL");
  EXPECT_EQ(num(n, "POREZ"), 25);
  EXPECT_TRUE(n.at("SELECT2").flag());
  EXPECT_TRUE(n.at("SELECT1").flag());
}

// The card keeps a whole VAT rate: 13.5 is refused at the field with its
// reason, and the rate typed again is stored as shown.
TEST_F(CardScreenTest, NewCardVatWithDecimalsRefusedAtTheField) {
  // Ten Enters move from the name to the "PDV" field; Ctrl+Y clears the refused 13.5 before 13 is
  // typed.
  kit().keys("Home End Left Left Left Left Enter")  // "Unos"
      .type("N2")
      .keys("Enter")
      .type("NOVI ARTIKL")
      .keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter")  // to "PDV"
      .type("13.5")
      .keys("Enter")
      .expectRowContains(24, "Porez kartice je cijeli broj (bez decimala) !")
      .keys("Enter Ctrl+Y")
      .type("13")
      .keys("PgDn")
      .expectRowContains(2, "N2")
      .keys("Esc");
  run();
  const std::vector<Row> cards = rows("skl_1");
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(text(cards[3], "SIF_PRO1"), "N2");
  EXPECT_EQ(num(cards[3], "POREZ"), 13);
}

TEST_F(CardScreenTest, DeleteMarkRecallsADeletedCard) {
  // Two steps from the first card reach the deleted C300; "#Brisanje" on a deleted card recalls
  // it, so all three cards are live again.
  kit().keys("Enter Enter")
      .expectRowContains(1, "<obrisano>")
      .keys("End Left Enter")  // "#Brisanje"
      .check("tag gone", [](const platform::console::Screen& s) {
        return s.rowText(1).find("<obrisano>") == std::string::npos ? std::string() : "still <obrisano>";
      })
      .keys("Esc");
  run();
  EXPECT_EQ(live("skl_1").size(), 3u);
}

TEST_F(CardScreenTest, PricesRefusedToLevelThree) {
  // At level 3 the prices choice is refused, so A100's retail price stays at 12.
  core::setVarText("PRIORITY", "3");
  kit().keys("End Enter").keys("Enter").keys("Esc");
  run();
  EXPECT_DOUBLE_EQ(num(live("skl_1")[0], "MALO_CIJ"), 12);
}

// The display: per-unit line, margin, deposit price, and the rows a "YXI"
// company hides from level 3.
TEST_F(CardScreenTest, CardDisplayPositions) {
  // Each case sets the card variables, the company and the level, then checks a single screen row
  // for the texts that must be present and absent.
  struct Case {
    const char* what;
    double ratio, retail, purchase, wholesale;
    const char* group;
    const char* konto;
    const char* firma;
    const char* level;
    int row;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"ratio 0: no per-unit line", 0, 12, 0, 0, "", "", "JADRAN", "1", 22, {}, {"Cijena"}},
      {"per-unit price with deposit", 10, 25, 0, 0, "AMB", "0.50", "JADRAN", "1", 22,
       {"Cijena s povr. naknadom.          25.50", "Cijena za 1 KOM:      2.55"}, {}},
      {"zero purchase price: amount, no percentage", 0, 0, 0, 10, "", "", "JADRAN", "1", 19, {"10.00"}, {"%"}},
      {"margin percentage", 0, 0, 8, 10, "", "", "JADRAN", "1", 19, {"2.00 =  25.00%"}, {}},
      {"YXI at level 3 sees no purchase rows", 0, 0, 8, 10, "", "", "YXI d.o.o.", "3", 18, {"Nabavna cijena:"},
       {"8.00"}},
      {"YXI at level 2 sees them", 0, 0, 8, 10, "", "", "YXI d.o.o.", "2", 18, {"8.00"}, {}},
  };
  // With group AMB, the retail price 25 and 0.50 give 25.50, and 25.50 / 10 KOM gives 2.55 a
  // piece; with purchase price 8 and wholesale 10, the margin is 2.00, which is 25.00% of 8.
  ASSERT_TRUE(openStockCards("skl_1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::SM("sklad");
    core::setVarText("FIRMA", c.firma);
    core::setVarText("PRIORITY", c.level);
    // The M_ variables are set after SKL_INIT, so the display shows each case's values.
    SKL_INIT();
    core::setVar("M_DIO_MJJED", N(c.ratio));
    core::setVarText("M_MJ2", "KOM");
    core::setVar("M_MALO", N(c.retail));
    core::setVar("M_NAB2", N(c.purchase));
    core::setVar("M_VEL", N(c.wholesale));
    core::setVarText("M_GRPR", c.group);
    core::setVarText("M_KONTO", c.konto);
    SKL_PRIK();
    const std::string got = row(c.row);
    for (const std::string& p : c.present) EXPECT_NE(got.find(p), std::string::npos) << got;
    for (const std::string& a : c.absent) EXPECT_EQ(got.find(a), std::string::npos) << got;
  }
}

TEST_F(CardScreenTest, DamagedTableShowsAMessageAndTheScreenReturns) {
  {
    std::fstream f(dir_ / "JADRAN" / "DBF" / "skl_1.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8);
    // The two lengths written at offset 8 make the table fail to open.
    f.write("\x05\x00\xff\xff", 4);  // header and record lengths that cannot be
  }
  // The screen before the run must come back unchanged, and skl_1 must not be left open.
  const std::string before = kit().dump();
  kit().expectRowContains(24, "Datoteka skl_1 je oštećena").keys("Enter");
  run();
  EXPECT_EQ(kit().dump(), before) << "nothing of the card screen is left";
  EXPECT_FALSE(platform::tables::workAreas().find("skl_1"));
}

TEST_F(CardScreenTest, ChangeOfNameKeepsTheStockAnotherStationChanged) {
  ASSERT_TRUE(openStockCards("skl_1"));
  auto& a = *tb::workAreas().find("skl_1");
  (void)a.goTop();
  // Station A reads the first card; station B then raises its stock to 7 before A saves a new name
  // with SKL_POH.
  SKL_REV();
  asStationB([](tb::WorkArea& b) {
    (void)b.goTop();
    ASSERT_TRUE(b.lockRecord().isOk());
    ASSERT_TRUE(b.replace("SKL_KOL", N(7)).isOk());
    (void)b.unlock();
  });
  core::setVarText("M_NAZIV1", "NOVO IME");
  ASSERT_TRUE(SKL_POH());
  (void)tb::workAreas().closeAll();
  const Row card = live("skl_1")[0];
  EXPECT_EQ(text(card, "NAZIV1"), "NOVO IME");
  // A's save must write only the name: both stock fields hold B's 7.
  EXPECT_DOUBLE_EQ(num(card, "SKL_KOL"), 7);
  EXPECT_DOUBLE_EQ(num(card, "SKL2_KOL"), 7);
}

TEST_F(CardScreenTest, SameNewCodeFromTwoStationsIsAddedOnce) {
  // Station B appends N1 after A has typed the same code but before A saves; A's PgDn is refused
  // with "N1 već postoji".
  kit().keys("Home End Left Left Left Left Enter")
      .type("N1")
      .keys("Enter")
      .check("station B adds N1", [this](const platform::console::Screen&) {
        asStationB([](tb::WorkArea& b) {
          EXPECT_TRUE(b.appendBlank().isOk());
          (void)b.replace("SIF_PRO1", C("N1"));
          (void)b.replace("NAZIV1", C("OD STANICE B"));
          (void)b.unlock();
        });
        return std::string();
      })
      .type("OD STANICE A")
      .keys("PgDn")
      .expectRowContains(24, "N1 već postoji")
      .keys("Enter")
      .keys("Esc");
  run();
  // Only one N1 may exist, and it is station B's card.
  int n1 = 0;
  for (const Row& r : live("skl_1"))
    if (text(r, "SIF_PRO1") == "N1") {
      ++n1;
      EXPECT_EQ(text(r, "NAZIV1"), "OD STANICE B");
    }
  EXPECT_EQ(n1, 1);
}

}  // namespace
}  // namespace zolt::warehouse::testing
