// rates_test.cpp - the exchange rate: kuna prices to the cent, a repeat with
// the same rate, a card locked by a second station, Esc and a zero rate.
#include <cmath>
#include <filesystem>

#include "service_fixture.h"
#include "zolt/service/reorg.h"

namespace zolt::service::testing {
namespace {

// Each case is base × rate, rounded half away from zero to the cent: 10.00 × 7.5345 = 75.345 gives
// 75.35, -10.00 gives -75.35 rather than -75.34, 0.01 × 0.5 = 0.005 gives 0.01, and 100.00 ×
// 1.000001 = 100.0001 stays 100.00.
TEST(KunaPrice, RoundsHalfAwayFromZeroToTheCent) {
  struct Case {
    double base, rate, kuna;
  };
  const Case cases[] = {
      {10.00, 7.5345, 75.35},        {12.34, 7.5345, 92.98},  {0.99, 7.5345, 7.46},
      {0, 7.5345, 0},                {9999999.99, 7.5345, 75344999.92},
      {-10.00, 7.5345, -75.35},      {1.00, 7.534500, 7.53},  {0.01, 0.5, 0.01},
      {100.00, 1.000001, 100.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " x " + std::to_string(c.rate));
    const double k = kunaPrice(c.base, 2, c.rate, 2);
    // Both sides are compared as whole cents through llround, so 92.97573 passes as 9298 without
    // needing exact double equality.
    EXPECT_EQ(std::llround(k * 100), std::llround(c.kuna * 100));
  }
}

// Gives every card of skl_1 known B_ prices before each test, so the N_ columns written by the
// rate run can be predicted.
class Rates : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("skl_1.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = wa.current();
    // Cards alternate between these rows: the first, third and so on take row 0, the others take
    // row 1, which holds the largest price and zeros.
    const double prices[][5] = {{10.00, 0.50, 10.00, 12.34, 0.99}, {9999999.99, 0, 1.00, 0, 0}};
    int i = 0;
    for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip(), ++i) {
      const double* p = prices[i % 2];
      const char* fields[] = {"B_NAB", "B_ZAV", "B_NAB2", "B_VELE", "B_MALO"};
      for (int f = 0; f < 5; ++f) (void)a.replace(fields[f], Value::number(p[f]));
      ++cards_;
    }
    (void)wa.closeAll();
  }
  // Reads the N_ columns of every card in file order, in the same field order as the B_ columns
  // set in SetUp.
  std::vector<std::vector<double>> kunaPrices() {
    std::vector<std::vector<double>> out;
    forEach(dbf("skl_1.dbf"), [&](tb::WorkArea& a) {
      std::vector<double> row;
      for (const char* f : {"N_NAB", "N_ZAV", "N_NAB2", "N_VELE", "N_MALO"}) row.push_back(a.get(f).num());
      out.push_back(row);
    });
    return out;
  }
  int cards_ = 0;
};

// The first run converts with 7.5345, so row 0's 0.50 becomes 3.77 (3.76725 rounded) and one TECAJ
// row is appended; the second run accepts the offered rate, leaves skl_1 byte for byte and still
// appends a row.
TEST_F(Rates, RepricesEveryCardAndRecordsTheRateARepeatChangesNoCard) {
  const std::uint32_t history = records(dbf("TECAJ.dbf"));
  kit().keys("Enter Ctrl+Y").type("7.5345").keys("Enter");
  SER_TEC();
  expectScriptClean();
  const auto prices = kunaPrices();
  ASSERT_EQ(int(prices.size()), cards_);
  const std::vector<double> first{75.35, 3.77, 75.35, 92.98, 7.46};
  const std::vector<double> second{75344999.92, 0, 7.53, 0, 0};
  for (std::size_t i = 0; i < prices.size(); ++i)
    for (std::size_t f = 0; f < 5; ++f)
      EXPECT_EQ(std::llround(prices[i][f] * 100), std::llround((i % 2 ? second : first)[f] * 100)) << i << " " << f;
  EXPECT_EQ(records(dbf("TECAJ.dbf")), history + 1);
  std::string code;
  double rate = 0;
  forEach(dbf("TECAJ.dbf"), [&](tb::WorkArea& a) {
    code = text(a, "OZN_VAL");
    rate = a.get("TECAJ").num();
  });
  EXPECT_EQ(code, "EUR");
  EXPECT_DOUBLE_EQ(rate, 7.5345);

  const std::string cardsBefore = bytes(dbf("skl_1.dbf"));
  kit().keys("Enter Enter");  // the rate offered is the last one
  SER_TEC();
  expectScriptClean();
  EXPECT_EQ(bytes(dbf("skl_1.dbf")), cardsBefore);
  EXPECT_EQ(records(dbf("TECAJ.dbf")), history + 2);
}

// A rate of 0 is refused with a message and Escape abandons the run, so both the cards and the
// rate history must stay byte for byte.
TEST_F(Rates, EscAndAZeroRateChangeNothing) {
  const std::string cards = bytes(dbf("skl_1.dbf"));
  const std::string history = bytes(dbf("TECAJ.dbf"));
  kit().keys("Enter Ctrl+Y").type("0").keys("Enter");
  expectScreen("zero refused", "Tečaj mora biti veći od nule!");
  kit().keys("Escape");
  SER_TEC();
  expectScriptClean();
  EXPECT_EQ(bytes(dbf("skl_1.dbf")), cards);
  EXPECT_EQ(bytes(dbf("TECAJ.dbf")), history);
}

TEST_F(Rates, CardLockedElsewhereWaitsAndEscSkipsItWithTheEndMessage) {
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(dbf("skl_1.dbf")).isOk());
  ASSERT_TRUE(station2.current().goTo(2).isOk());
  ASSERT_TRUE(station2.current().lockRecord().isOk());
  // The locked card's code is read before the run because the end message must name it.
  const std::string locked = text(station2.current(), "SIF_PRO1");
  kit().keys("Enter Ctrl+Y").type("2").keys("Enter");
  expectScreen("waiting", "NETKO JE ZAUZEO SLOG");
  kit().keys("Escape");
  expectScreen("end message", "kartica " + locked);
  kit().keys("Enter");
  SER_TEC();
  expectScriptClean();
  (void)station2.closeAll();
  const auto prices = kunaPrices();
  // Row 0 is 10.00 × 2 = 20.00, i.e. 2000 cents; row 1 is the locked card and must still read 0.
  EXPECT_EQ(std::llround(prices[0][0] * 100), 2000) << "the others are repriced";
  EXPECT_EQ(std::llround(prices[1][0] * 100), 0) << "the locked card is not";
}

// Adds a register row numbered 9 whose table does not exist; the run must name it and still
// reprice the cards.
TEST_F(Rates, WarehouseWhoseTableIsMissingIsNamedAndTheOthersAreRepriced) {
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("SKL_ID.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    (void)wa.current().replace("NAZIV", Value::character("MALO9"));
    (void)wa.current().replace("IME_DBF", Value::number(9));
    (void)wa.closeAll();
  }
  kit().keys("Enter Ctrl+Y").type("2").keys("Enter");
  kit().pause(3.5);  // the open failure stays on row 24 for 3 s
  expectScreen("end message", "skladište MALO9");
  kit().keys("Enter");
  SER_TEC();
  expectScriptClean();
  EXPECT_EQ(std::llround(kunaPrices()[0][0] * 100), 2000);
}

}  // namespace
}  // namespace zolt::service::testing
