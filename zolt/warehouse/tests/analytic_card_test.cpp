// analytic_card_test.cpp - the analytic stock card: the rows collected for one
// product, the print (golden file, totals as sums of printed values), the
// shop's till sales, and the correction against a second station.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/warehouse/analytic_card.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

class AnalyticCardTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("MALOPROD", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 1");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("CRTA", "-");
    warehouse("DUCAN", 'M', 2, {{{"SIF_PRO1", C("100")}, {"NAZIV1", C("Sok jabuka 1 l")}, {"MJ_JED", C("KOM")}}});
    warehouse("GLAVNO", 'V', 1, {{{"SIF_PRO1", C("100")}, {"NAZIV1", C("Sok jabuka 1 l")}, {"MJ_JED", C("KOM")}}});
  }

  static Row move(const char* wh, const char* code, platform::DayNumber date, const char* dok, int number,
                  const char* partner, double in, double out, double nab, double vel, double mal, double deposit = 0) {
    return {{"SKLAD", C(wh)},     {"SIF_PRO1", C(code)}, {"DATUM", Value::date(date)}, {"DOK", C(dok)},
            {"BR_DOK", N(number)}, {"PODUZECE", C(partner)}, {"ULAZ", N(in)},          {"IZLAZ", N(out)},
            {"NAB_CIJ", N(nab)},   {"VEL_CIJ", N(vel)},      {"MAL_CIJ", N(mal)},      {"AMBALAZA", N(deposit)},
            {"CIJENA", N(mal + deposit)}};
  }
  static platform::DayNumber day(int y, int m, int d) { return platform::dates::fromYmd(y, m, d); }

  // Appends journal rows; those at the 1-based positions in `deleted` are marked deleted.
  void journal(const std::vector<Row>& rowsIn, std::vector<std::uint32_t> deleted = {}) {
    append("STATIST", rowsIn, "DBFVAR", {"statist", "statist2"});
    if (deleted.empty()) return;
    ASSERT_TRUE(core::openTable("DBFVAR", "STATIST", "DEL", true, 1, {"statist", "statist2"}));
    tb::WorkArea& j = *core::areaOf("DEL");
    for (std::uint32_t n : deleted) {
      ASSERT_TRUE(j.goTo(std::uint32_t(j.recordCount()) - std::uint32_t(rowsIn.size()) + n).isOk());
      ASSERT_TRUE(j.remove().isOk());
    }
    core::closeTable("DEL");
  }

  AnalyticCard card(const char* wh, platform::DayNumber from, platform::DayNumber to, char kind) {
    AnalyticCard c;
    c.warehouse = wh;
    c.code = "100";
    c.name = "Sok jabuka 1 l";
    c.unit = "KOM";
    c.from = from;
    c.to = to;
    c.priceKind = kind;
    return c;
  }

  // The card's print into memory, as UTF-8.
  std::string print(const AnalyticCard& c) {
    std::vector<Movement> got;
    {
      MovementCollector collector;
      EXPECT_TRUE(collector.ok());
      EXPECT_TRUE(SKL_KTS0(collector, c));
      got = collector.rows();
    }
    auto& con = con::console();
    con.printFile().openMemory();
    con.routing().screenOut = false;
    con.routing().positionedToPrinter = true;
    con.routing().lineToPrinter = true;
    SKL_KTS1(c, got);
    const std::string out = con.printFile().memory();
    con.routing() = {};
    return core::testing::utf8(out);
  }

  static std::string money(double v) { return core::trim(platform::numfmt::str(round2(v), 12, 2)); }
};

// One product's card over a period starting after its first movements: the
// balance starts at 0 on the first printed row; receipts come before issues
// within a day; the rows of code "1001", of another warehouse and those
// marked deleted stay out; a row dated 1998 sorts before those of 2026.
TEST_F(AnalyticCardTest, PrintOfOneCardGolden) {
  journal({move("GLAVNO", "100", day(2026, 2, 10), "OTP", 7, "Kupac d.o.o.", 0, 3, 8.13, 10.00, 12.50),
           move("GLAVNO", "100", day(1998, 12, 30), "KAL", 5, "Dobavljač d.o.o.", 10, 0, 7.99, 9.50, 12.00),
           move("GLAVNO", "100", day(2026, 2, 10), "KAL", 6, "Dobavljač d.o.o.", 5.25, 0, 8.13, 10.00, 12.50),
           move("GLAVNO", "1001", day(2026, 2, 11), "KAL", 8, "Dobavljač d.o.o.", 99, 0, 1, 1, 1),
           move("DUCAN", "100", day(2026, 2, 12), "MSP", 1, "", 50, 0, 1, 1, 1),
           move("GLAVNO", "100", day(2026, 2, 20), "FAK", 9, "Obrisani d.o.o.", 0, 2.5, 8.13, 10.00, 12.50),
           move("GLAVNO", "100", day(2026, 2, 21), "FAK", 10, "Kupac d.o.o.", 0, 0.75, 8.13, 10.00, 12.50)},
          {6});

  {
    MovementCollector collector;
    ASSERT_TRUE(collector.collect("GLAVNO", "100"));
    std::vector<std::string> order;
    for (const Movement& m : collector.rows()) order.push_back(m.dok + std::to_string(m.number));
    EXPECT_EQ(order, (std::vector<std::string>{"KAL5", "KAL6", "OTP7", "FAK10"}));
  }

  const std::string out = print(card("GLAVNO", day(2026, 2, 1), day(2026, 3, 2), 'A'));
  // Values at the purchase price, each rounded before it is summed.
  const double in = round2(8.13 * 5.25), out1 = round2(8.13 * 3), out2 = round2(8.13 * 0.75);
  EXPECT_NE(out.find(money(in)), std::string::npos) << out;
  EXPECT_NE(out.find(money(out1 + out2)), std::string::npos) << "the total is the sum of the printed values\n" << out;
  EXPECT_EQ(con::compareWithGolden(out, std::string(ZOLT_SOURCE_DIR) + "/zolt/warehouse/tests/golden/analitika.txt"),
            "");
}

// Every price kind and the case of no movements at all.
TEST_F(AnalyticCardTest, PriceKindsAndAProductWithoutMovements) {
  const Movement m{.date = 0, .dok = "KAL", .nab = 8.13, .vel = 10.00, .mal = 11.70, .deposit = 0.8};
  EXPECT_DOUBLE_EQ(analyticPrice(m, 'A'), 8.13);
  EXPECT_DOUBLE_EQ(analyticPrice(m, 'V'), 10.00);
  EXPECT_DOUBLE_EQ(analyticPrice(m, 'M'), 12.50) << "with VAT: the retail price plus the deposit";

  journal({move("GLAVNO", "1001", day(2026, 2, 11), "KAL", 8, "Dobavljač d.o.o.", 99, 0, 1, 1, 1)});
  const std::string out = print(card("GLAVNO", 0, day(2026, 3, 2), 'M'));
  EXPECT_NE(out.find("Analitika ulaza/izlaza za proizvod"), std::string::npos) << out;
  EXPECT_NE(out.find("Strana: 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("KAL"), std::string::npos) << "no rows of 1001\n" << out;
  // The totals row holds four zeros and nothing else.
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!core::trim(line).empty()) last = line;
  std::istringstream words(last);
  std::vector<std::string> totals{std::istream_iterator<std::string>(words), {}};
  EXPECT_EQ(totals, (std::vector<std::string>{"0.00", "0.00", "0.00", "0.00"})) << out;
}

// 50 rows take two pages: the second has its head, the balance runs on
// across the page, and the totals are the sums of every printed row.
TEST_F(AnalyticCardTest, TheBalanceRunsOnAcrossPages) {
  std::vector<Row> moves;
  double in = 0, value = 0;
  for (int i = 0; i < 50; ++i) {
    moves.push_back(move("GLAVNO", "100", day(2026, 1, 1) + i, "KAL", i + 1, "Dobavljač d.o.o.", 1.25, 0, 3.33, 4, 5));
    in += 1.25;
    value += round2(3.33 * 1.25);
  }
  journal(moves);
  const std::string out = print(card("GLAVNO", 0, day(2026, 3, 2), 'A'));
  EXPECT_NE(out.find("Strana: 2"), std::string::npos) << out;
  EXPECT_EQ(out.find("Strana: 3"), std::string::npos) << out;
  EXPECT_EQ(out.find("\f"), out.rfind("\f")) << "one page break";
  // The last row's balance and the totals.
  EXPECT_NE(out.find("1.25         0.00        " + money(in)), std::string::npos) << out;
  EXPECT_NE(out.find(money(value)), std::string::npos) << out;
  EXPECT_NE(money(value), money(3.33 * in)) << "the fixture rounds each row";
}

// The shop through the card's dialog: with "S prometom blag." the till's
// sales of the product appear as "BLG" rows at the discounted price; without
// it they do not. Esc at each question prints nothing.
TEST_F(AnalyticCardTest, ShopCardWithAndWithoutTillSales) {
  core::setVarText("MSKLAD", "DUCAN");
  setActiveWarehouse({"DUCAN", 'M', 2, ""});
  journal({move("DUCAN", "100", day(2026, 2, 12), "MSP", 1, "GLAVNO", 20, 0, 8.13, 10.00, 12.00, 0.50)});
  append("MALOPROD",
         {{{"BR_MALO", C("      7")}, {"DATUM", D(2026, 2, 15)}, {"SIF_PRO1", C("100")}, {"KOLICINA", N(3)},
           {"CIJENA", N(12.50)}, {"RABAT", N(10)}, {"AMBALAZA", N(0.50)}, {"NABVR", N(8.13)}, {"VELVR", N(10)}},
          {{"BR_MALO", C("      8")}, {"DATUM", D(2026, 2, 15)}, {"SIF_PRO1", C("1001")}, {"KOLICINA", N(1)},
           {"CIJENA", N(5)}}},
         "DBFVAR", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  // 12.50 less ROUND(12.50 * 10 / 100, 2) = 11.25 a piece (deposit included), 3 sold.
  const double blgValue = round2(11.25 * 3);

  struct Case {
    const char* what;
    std::string tillKey;
    bool blg;
  };
  const Case cases[] = {{"with till sales", "Enter", true}, {"without till sales", "Left Enter", false}};
  for (const Case& c : cases) {
    const std::string naziv = core::varText("NAZIV");
    kit().keys("Enter Enter");  // from: empty, to: today
    kit().keys("Enter");        // "Pregled i ispis"
    kit().keys("Enter");        // " s PDV  ", proposed for a shop
    kit().expectRowContains(24, "S prometom blag.").keys(c.tillKey);
    kit().keys("Esc");  // the output menu
    EXPECT_TRUE(SKL_KTST());
    expectScriptClean();
    ASSERT_NE(core::varText("NAZIV"), naziv) << c.what;
    std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
    const std::string text = core::testing::utf8({std::istreambuf_iterator<char>(in), {}});
    EXPECT_EQ(text.find("BLG") != std::string::npos, c.blg) << c.what << "\n" << text;
    EXPECT_EQ(text.find(money(blgValue)) != std::string::npos, c.blg) << c.what << "\n" << text;
    EXPECT_NE(text.find(money(round2(12.50 * 20))), std::string::npos) << c.what << "\n" << text;
  }

  // Esc at the dates, at the choice, at the price kind and at the till
  // question: no print file is taken.
  const std::string naziv = core::varText("NAZIV");
  for (const char* keys : {"Esc", "Enter Enter Esc", "Enter Enter Enter Esc", "Enter Enter Enter Enter Esc"}) {
    kit().keys(keys);
    EXPECT_TRUE(SKL_KTST());
    expectScriptClean();
  }
  EXPECT_EQ(core::varText("NAZIV"), naziv);
}

// A "to" date before the "from" date is not taken.
TEST_F(AnalyticCardTest, ToDateBeforeFromDateIsRefused) {
  kit().type("100226");  // a full field moves on by itself
  kit().type("010226");
  kit().check("still on the to date", [](const con::Screen& s) {
    return s.cursorRow() == 24 && s.cursorCol() >= 51 ? std::string() : "cursor left the to date:\n" + s.dump();
  });
  kit().keys("Esc");
  const std::string naziv = core::varText("NAZIV");
  EXPECT_TRUE(SKL_KTST());
  expectScriptClean();
  EXPECT_EQ(core::varText("NAZIV"), naziv);
}

// The correction holds the journal exclusively: while a second station has
// it open, the correction is refused and the journal stays as it was; once
// free, a row deleted in the browse is packed away and the rows of other
// products and warehouses stay.
TEST_F(AnalyticCardTest, CorrectionRefusedWhileAnotherStationHoldsTheJournal) {
  journal({move("GLAVNO", "100", day(2026, 2, 10), "KAL", 6, "Dobavljač d.o.o.", 5, 0, 8.13, 10, 12.5),
           move("GLAVNO", "1001", day(2026, 2, 11), "KAL", 8, "Dobavljač d.o.o.", 99, 0, 1, 1, 1),
           move("DUCAN", "100", day(2026, 2, 12), "MSP", 1, "", 50, 0, 1, 1, 1)});
  const auto before = rows("STATIST");
  core::setOpenWait(1);
  {
    auto station = partners::testing::startStationProgram(dir_, "warehouse_station", {"journal", "3000"});
    ASSERT_TRUE(station->readUntil("HELD")) << station->output();
    kit().pause(2);  // the exclusive open gives up after its wait
    kit().expectRowContains(24, "Neuspješno otvaranje").keys("Enter");
    EXPECT_FALSE(SKL_KTS2(card("GLAVNO", 0, 0, 'A')));
    ASSERT_TRUE(station->readUntil("FREE"));
    EXPECT_EQ(station->finish(), 0) << station->output();
  }
  EXPECT_EQ(rows("STATIST").size(), before.size());
  kit().keys("Del Esc");
  EXPECT_TRUE(SKL_KTS2(card("GLAVNO", 0, 0, 'A')));
  expectScriptClean();
  const auto after = rows("STATIST");
  ASSERT_EQ(after.size(), 2u) << "the deleted row packed away";
  EXPECT_EQ(text(after[0], "SIF_PRO1"), "1001");
  EXPECT_EQ(text(after[1], "SKLAD"), "DUCAN");
}

}  // namespace
}  // namespace zolt::warehouse::testing
