// The till's money rules, each figure checked against cents computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zolt/core/platform/expr/transform.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/report_text.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/till.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {
namespace {

ReceiptLine line(std::string code, double qty, double price, double vat = 25, double fee = 0) {
  ReceiptLine l;
  l.code = std::move(code);
  l.quantity = qty;
  l.price = price;
  l.vat = vat;
  l.packaging = fee;
  l.amount = partners::lines::gross(qty, price);
  return l;
}

TEST(TillMoney, MergeKeepsTheFirstLineAndDropsCodesThatCancelOut) {
  std::vector<ReceiptLine> in = {line("A", 1, 10), line("B", 1, 3), line("A", 2, 11), line("A", 1, 12),
                                 line("C", 1, 5), line("C", -1, 5)};
  in[0].discount = 10;
  const std::vector<ReceiptLine> out = mergeLines(in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].code, "A");
  EXPECT_DOUBLE_EQ(out[0].quantity, 4);
  EXPECT_DOUBLE_EQ(out[0].price, 10);
  // 4 × 10.00 − 4 × ROUND(10.00 × 10 / 100, 2) = 40.00 − 4.00
  EXPECT_EQ(out[0].amount, 3600);
  EXPECT_EQ(out[1].code, "B");
}

TEST(TillMoney, PercentDiscountRoundsEachLineAndTotalsTheLines) {
  // 5 % on 33.33 + 66.67 + 0.10: discounts 1.67, 3.33, 0.01 (half a cent away from zero).
  std::vector<ReceiptLine> lines = {line("A", 1, 33.33), line("B", 1, 66.67), line("C", 1, 0.10)};
  const Cents total = applyPercent(lines, 5);
  EXPECT_EQ(lines[0].amount, 3333 - 167);
  EXPECT_EQ(lines[1].amount, 6667 - 333);
  EXPECT_EQ(lines[2].amount, 10 - 1);
  EXPECT_EQ(total, lineSum(lines));
  EXPECT_EQ(total, 10010 - 501);
}

TEST(TillMoney, AmountDiscountLandsExactlyOnTheLastLine) {
  struct Case {
    std::vector<ReceiptLine> lines;
    Cents discount;
  };
  const std::vector<Case> cases = {
      {{line("A", 1, 10), line("B", 1, 10), line("C", 1, 10)}, 100},  // 30.00 → 29.00
      {{line("A", 3, 0.33), line("B", 1, 7.77)}, 1},
      {{line("A", 0.333, 9.99), line("B", 1.5, 2.49)}, 37},
      {{line("A", 1, 0.01), line("B", 1, 0.01), line("C", 1, 19.99)}, 7},
  };
  for (const Case& c : cases) {
    std::vector<ReceiptLine> lines = c.lines;
    const Cents before = lineSum(lines);
    const double pct = std::round(double(c.discount) / double(before) * 1e7) / 1e7 * 100;
    applyPercent(lines, pct);
    EXPECT_TRUE(settleLastLine(lines, before - c.discount));
    EXPECT_EQ(lineSum(lines), before - c.discount);
    const ReceiptLine& last = lines.back();
    const Cents k = partners::lines::gross(last.quantity, last.price);
    EXPECT_EQ(k - partners::lines::percentOf(k, last.discount), last.amount) << "the percent gives the amount";
  }
  // A last line worth 0 cannot take a difference: the lines stay as they were.
  std::vector<ReceiptLine> zero = {line("A", 1, 10), line("B", 1, 0)};
  EXPECT_FALSE(settleLastLine(zero, 999));
  EXPECT_EQ(lineSum(zero), 1000);
}

// The line discount and the loyalty member's discount are off the goods;
// the packaging fee (included in the price) stays whole. Figures by hand.
TEST(TillMoney, DiscountsAreOffTheGoodsAndTheFeeStaysWhole) {
  struct Case {
    const char* name;
    double qty, price, fee, percent;
    Cents discount, amount;
  };
  const Case cases[] = {
      // 3 × (1.00 + 0.50) at 5 %: goods 3.00, discount 0.15; 4.50 − 0.15.
      {"bottled water", 3, 1.50, 0.50, 5, 15, 435},
      // 1 × (1.40 + 0.50) at 5 %: goods 1.40, discount 0.07; 1.90 − 0.07.
      {"bottled juice", 1, 1.90, 0.50, 5, 7, 183},
      // Half a cent of a discount rounds away from zero: 0.90 × 5 % = 0.045.
      {"half a cent", 1, 1.40, 0.50, 5, 5, 135},
      // Without a fee the discount is off the whole price, as before.
      {"no fee", 3, 1.50, 0, 5, 23, 427},
      // A full discount leaves the fee alone.
      {"all off", 2, 1.50, 0.50, 100, 200, 100},
      {"no discount", 4, 1.75, 0.50, 0, 0, 700},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(goodsDiscount(c.qty, c.price, c.fee, c.percent), c.discount) << c.name;
    EXPECT_EQ(receiptLineAmount(c.qty, c.price, c.fee, c.percent), c.amount) << c.name;
  }
  // The payment's percent (the kind's discount plus the member's) on every line.
  std::vector<ReceiptLine> lines = {line("W5", 3, 1.50, 25, 0.50), line("W6", 1, 1.90, 25, 0.50),
                                    line("A", 1, 10.00)};
  EXPECT_EQ(applyPercent(lines, 5), 435 + 183 + 950);
  // Merged lines take the discount per unit off the goods: 4 × ROUND(1.00 × 5 %, 2) = 4 × 0.05.
  std::vector<ReceiptLine> same = {line("W5", 1, 1.50, 25, 0.50), line("W5", 3, 1.50, 25, 0.50)};
  same[0].discount = 5;
  const std::vector<ReceiptLine> merged = mergeLines(same);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].amount, 600 - 20);
  // An amount discount lands on a last line with a fee: the goods take it.
  std::vector<ReceiptLine> forced = {line("A", 1, 10.00), line("W5", 3, 1.50, 25, 0.50)};
  const Cents before = lineSum(forced);  // 14.50
  applyPercent(forced, 6.89655);
  ASSERT_TRUE(settleLastLine(forced, before - 100));
  EXPECT_EQ(lineSum(forced), before - 100);
  const ReceiptLine& last = forced.back();
  EXPECT_EQ(receiptLineAmount(last.quantity, last.price, last.packaging, last.discount), last.amount);
  EXPECT_GE(last.amount, 150) << "the fee stays whole";
}

TEST(TillMoney, PaymentPartsAlwaysAddUpToTheTotal) {
  struct Case {
    char kind;
    Cents total, cheques, cash, cheque, card, transfer, other;
  };
  const Case cases[] = {
      {kCash, 10000, 0, 10000, 0, 0, 0, 0},
      {kCash, 10000, 3000, 7000, 3000, 0, 0, 0},
      {kCard, 10000, 2500, 0, 2500, 7500, 0, 0},
      {kCheque, 10000, 4000, 0, 10000, 0, 0, 0},  // the kind cheque takes the whole total
      {kCash, 9500, 10000, 0, 9500, 0, 0, 0},     // cheques recorded above a discounted total
      {kTransfer, 10000, 1000, 0, 1000, 0, 9000, 0},
      {kOther, 10000, 0, 0, 0, 0, 0, 10000},
      // A refund is paid in the kind chosen, whole: no cheque part.
      {kCash, -81, 0, -81, 0, 0, 0, 0},
      {kCard, -81, 0, 0, 0, -81, 0, 0},
      {kCheque, -81, 0, 0, -81, 0, 0, 0},
      {kTransfer, -81, 0, 0, 0, 0, -81, 0},
      {kOther, -81, 0, 0, 0, 0, 0, -81},
      // Cheques taken before a discount made the total a refund count nothing.
      {kCash, -500, 2000, -500, 0, 0, 0, 0},
      {kCard, -500, 2000, 0, 0, -500, 0, 0},
      {kCash, 0, 2000, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.total) + " " + std::to_string(c.cheques));
    const PaymentParts p = paymentParts(c.kind, c.total, c.cheques);
    EXPECT_EQ(p.sum(), c.total);
    EXPECT_EQ(p.cash, c.cash);
    EXPECT_EQ(p.cheque, c.cheque);
    EXPECT_EQ(p.card, c.card);
    EXPECT_EQ(p.transfer, c.transfer);
    EXPECT_EQ(p.other, c.other);
  }
}

TEST(TillMoney, VatBreakdownPlusPackagingEqualsTheTotal) {
  // Rates 25, 13, 5, 0; a bottled drink with 0.50 fee; quantities 0.333 and 1.5.
  std::vector<ReceiptLine> lines = {line("A", 1, 12.50), line("B", 0.333, 9.99, 13), line("C", 1.5, 4.99, 5),
                                    line("D", 1, 3.00, 0), line("E", 2, 10.50, 25, 0.50)};
  lines[0].discount = 5;
  lines[0].amount = 1250 - 63;  // ROUND(12.50 × 5 / 100, 2) = 0.63
  const ReceiptVat v = receiptVatOf(lines);
  EXPECT_EQ(v.total(), lineSum(lines));
  EXPECT_EQ(v.packaging(), 100);
  ASSERT_EQ(v.rates.size(), 4u);
  auto rate = [&](int r) {
    for (const VatRateRow& row : v.rates)
      if (row.rate == r * 100) return row;
    ADD_FAILURE() << "no rate " << r;
    return VatRateRow{};
  };
  // 25 %: line A gross 11.87 → base ROUND(11.87 / 1.25) = 9.50; line E gross 21.00 − 1.00 = 20.00 → base 16.00.
  EXPECT_EQ(rate(25).gross, 1187 + 2000);
  EXPECT_EQ(rate(25).base, 950 + 1600);
  EXPECT_EQ(rate(25).vat, 3187 - 2550);
  // 13 %: ROUND(0.333 × 9.99) = 3.33 → base ROUND(3.33 / 1.13) = 2.95.
  EXPECT_EQ(rate(13).base, 295);
  EXPECT_EQ(rate(0).vat, 0);
}

// The reports write cents into pictures of nines directly; what they write
// is what the picture itself shows, to the last blank, also for amounts
// that do not fit and for other pictures.
TEST(TillMoney, CentsInAPictureReadAsThePictureShowsThem) {
  const char* const pictures[] = {"9999999.99", "999999999.99", "99.99", "999,999,999.99", "9999.999", "99999"};
  const money::Cents amounts[] = {0, 1, -1, 5, 99, 100, -100, 123456, -123456, 999999999, 1000000000, -99999999,
                                  -999999999, 123456789012};
  for (const char* p : pictures)
    for (const money::Cents c : amounts)
      EXPECT_EQ(report::money(c, p), platform::expr::transform(platform::Value::number(money::toNumber(c)), p))
          << p << " " << c;
  // Numbers too: halves, binary noise, near zero, many decimals, large.
  std::vector<double> values = {0.005, -0.005, 0.0049, -0.0049, 2.675, 1.005, 0.125, -0.125, 1.0 / 3, -2.0 / 3,
                                0.18 * 1.25, 99.995, 9999999.994, 9999999.995, 1e11 + 0.5, 123456.785, -0.015};
  for (int i = -2000; i <= 2000; ++i) values.push_back(i * 0.0137);
  for (const char* p : pictures)
    for (const double v : values)
      EXPECT_EQ(report::number(v, p), platform::expr::transform(platform::Value::number(v), p)) << p << " " << v;
}

TEST(TillMoney, FiscalNumberDropsLeadingZeros) {
  EXPECT_EQ(fiscalNumber("2000042", "1", "2", "/"), "42/1/2");
  EXPECT_EQ(fiscalNumber("1000001", " 1 ", "1", "-"), "1-1-1");
  EXPECT_EQ(fiscalNumber("1000000", "PP", "1", ""), "0/PP/1");
}

TEST(TillRules, CompanyNamesSelectTheirBranches) {
  struct Case {
    CompanyRule rule;
    const char* firma;
    const char* licence;
    bool applies;
  };
  const Case cases[] = {
      {CompanyRule::NoDrawerKey, "Tiro d.o.o.", "", true},  // first four letters, any case
      {CompanyRule::NoDrawerKey, "TIRKIZ", "", false},
      {CompanyRule::NoDrawerKey, "JADRAN", "TIRO", false},  // the company name, not the licence
      {CompanyRule::QuantityInCardForm, "DOLVIN TRADE", "", true},
      {CompanyRule::LoyaltyLineCode, "ZELENA KRUSKA", "", false},  // the licensee's rule
      {CompanyRule::LoyaltyLineCode, "X", "Zelena kruska d.o.o.", true},
      {CompanyRule::NarrowLayout6, "MERATI", "", true},
      {CompanyRule::NarrowLayout6, "JADRAN TRGOVINA", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(companyRule(c.rule, c.firma, c.licence), c.applies) << c.firma << "/" << c.licence;
  // The point-of-sale program adds its own rows to the same table.
  addCompanyRule({CompanyRule::NoDrawerKey, "KASA TEST", false});
  EXPECT_TRUE(companyRule(CompanyRule::NoDrawerKey, "Kasa test obrt", ""));
}

}  // namespace
}  // namespace zolt::retail

namespace zolt::retail {
namespace {

TEST(TillLines, PageKeysMoveByWholePagesAndBeepAtTheEnds) {
  enum Key { Up, Down, End };
  struct Case {
    Key key;
    std::size_t count, top, cur, rows;
    bool moves;
    std::size_t newTop, newCur;
  };
  const Case cases[] = {
      // 30 lines, 12 a page: the next page's last line, the previous page's last line.
      {Down, 30, 0, 0, 12, true, 12, 23},   {Down, 30, 12, 23, 12, true, 24, 29},
      {Down, 30, 24, 29, 12, false, 0, 0},  {Up, 30, 24, 29, 12, true, 12, 23},
      {Up, 30, 12, 12, 12, true, 0, 11},    {Up, 30, 5, 9, 12, true, 0, 4},
      {Up, 30, 0, 7, 12, false, 0, 0},      {Down, 12, 0, 3, 12, false, 0, 0},
      {Down, 13, 0, 0, 12, true, 12, 12},
      // End: 13 lines show lines 3 to 13 with 13 highlighted, a row left free.
      {End, 13, 0, 0, 12, true, 2, 12},     {End, 5, 0, 0, 12, true, 0, 4},
      {End, 0, 0, 0, 12, false, 0, 0},
      // The boxed entry: 6 lines a page.
      {End, 13, 0, 0, 6, true, 8, 12},      {Down, 13, 0, 2, 6, true, 6, 11},
  };
  for (const Case& c : cases) {
    const LineView at{c.top, c.cur};
    const std::optional<LineView> v = c.key == Up     ? pageUp(c.count, at, c.rows)
                                      : c.key == Down ? pageDown(c.count, at, c.rows)
                                                      : pageEnd(c.count, c.rows);
    const std::string what = std::to_string(c.key) + " " + std::to_string(c.count) + "/" + std::to_string(c.top) +
                             "/" + std::to_string(c.cur) + "/" + std::to_string(c.rows);
    ASSERT_EQ(v.has_value(), c.moves) << what;
    if (!v) continue;
    EXPECT_EQ(v->top, c.newTop) << what;
    EXPECT_EQ(v->cur, c.newCur) << what;
    EXPECT_LE(v->top, v->cur) << what << ": the highlighted line is on the page";
    EXPECT_LT(v->cur - v->top, c.rows) << what;
  }
}

}  // namespace
}  // namespace zolt::retail
