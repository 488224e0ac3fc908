// The receipt's VAT breakdown: groups plus packaging equal the total to the
// cent, for a table of receipts checked against figures computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {
namespace {

// The reference: exact rationals in long double with explicit half-away rounding.
long long round2(long double v) { return std::llroundl(v * 100.0L); }

struct Line {
  double qty, price, fee, rate;
  long long amount;  // IZNOS in cents
};

TEST(ReceiptVat, GroupsAndFeeAddUpToTheTotal) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::pair<long long, std::pair<long long, long long>>> expected;  // rate -> base, vat
    long long packaging;
  };
  const Case cases[] = {
      {"25 and 13 %",
       {{1, 10.00, 0, 25, 1000}, {2, 5.65, 0, 13, 1130}},
       {{1300, {1000, 130}}, {2500, {800, 200}}},
       0},
      {"fee 0.50 on four bottles", {{4, 2.50, 0.50, 25, 1000}}, {{2500, {640, 160}}}, 200},
      {"weighed 0.333 kg and 1.5", {{0.333, 12.99, 0, 5, 433}, {1.5, 3.00, 0, 0, 450}},
       {{0, {450, 0}}, {500, {412, 21}}},
       0},
      // A half-cent base: 0.05 / 1.25 = 0.04 exactly; 0.11 / 1.05 = 0.10476 -> 0.10.
      {"small amounts", {{1, 0.05, 0, 25, 5}, {1, 0.11, 0, 5, 11}}, {{500, {10, 1}}, {2500, {4, 1}}}, 0},
      // Two lines of one rate are summed line by line, each rounded on its own.
      {"rounding per line", {{1, 0.03, 0, 25, 3}, {1, 0.03, 0, 25, 3}}, {{2500, {4, 2}}}, 0},
  };
  for (const auto& c : cases) {
    std::vector<VatLine> in;
    long long total = 0;
    for (const auto& l : c.lines) {
      in.push_back({l.amount, l.qty, round2(l.fee), round2(l.rate), false});
      total += l.amount;
    }
    ReceiptVat v = receiptVat(in);
    ASSERT_EQ(v.rates.size(), c.expected.size()) << c.name;
    long long sum = 0;
    for (std::size_t i = 0; i < v.rates.size(); ++i) {
      EXPECT_EQ(v.rates[i].rate, c.expected[i].first) << c.name;
      EXPECT_EQ(v.rates[i].base, c.expected[i].second.first) << c.name;
      EXPECT_EQ(v.rates[i].vat, c.expected[i].second.second) << c.name;
      sum += v.rates[i].base + v.rates[i].vat;
    }
    EXPECT_EQ(v.packaging(), c.packaging) << c.name;
    EXPECT_EQ(sum + v.packaging(), total) << c.name;
    EXPECT_EQ(v.total(), total) << c.name;
  }
}

TEST(ReceiptVat, TheRequestCarriesTheSameFigures) {
  // 0 % goods with a fee: the request's groups and fee line add up to line 5.
  ReceiptVat v = receiptVat({{1150, 3, 50, 0, false}, {1250, 1, 0, 2500, false}});
  fiscal::RequestData r;
  r.day = 1;
  r.month = 2;
  r.year = 2026;
  r.time = "08:00:00";
  r.sequence = 9;
  for (const auto& g : v.rates) r.groups.push_back({g.rate, g.base, g.vat});
  r.packaging = v.packaging();
  r.packagingRate = v.fees.back().fee;
  r.total = v.total();
  r.oib = "12345678903";
  const std::string req = fiscal::formatRequest(r);
  EXPECT_EQ(fiscal::checkRequest(req), std::nullopt) << req;
  EXPECT_NE(req.find("\r\n0.00; 10.00; 0.00; 25.00; 10.00; 2.50\r\n24.00\r\n"), std::string::npos) << req;
}

}  // namespace
}  // namespace zolt::retail
