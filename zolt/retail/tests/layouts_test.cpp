// The eight receipt layouts over a small table of receipts, byte for byte
// against golden files, with the figures that must agree checked by hand.
#include <gtest/gtest.h>

#include <fstream>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"
#include "zolt/retail/layouts.h"
#include "zolt/retail/tests/receipt_lines.h"

namespace zolt::retail {
namespace {

using testing::printLine;

// `name` names the golden file, and `business` chooses the customer, transfer payment and paper
// number. `paymentBasis` is copied into the till settings.
struct Case {
  const char* name;
  bool business;
  bool paymentBasis;
  std::vector<ReceiptLine> lines;
};

// The business case holds the figures checked by hand below: quantities 1.5, 3 and 0.125 at 0.85,
// 1.40 and 0.84, with a 5 % discount and a fee of 0.50 on the juice.
std::vector<Case> cases() {
  return {
      {"plain", false, false,
       {printLine("1001", "Maslinovo ulje ekstra djevičansko 1 l", 1, 11.98, 25),
        printLine("1002", "Paški sir 500 g", 0.333, 15.85, 13), printLine("4005", "Mineralna voda negazirana 0,5 l", 2, 1.00, 25, 0, 0.50)}},
      {"business", true, true,
       {printLine("1003", "Brašno pšenično T-550 1 kg", 1.5, 0.85, 5, 5), printLine("4006", "Sok od jabuke 0,2 l boca", 3, 1.40, 25, 5, 0.50),
        printLine("5003", "Poštanska marka, tuzemna", 0.125, 0.84, 0, 5)}},
  };
}

class LayoutsTest : public ::testing::Test {
 protected:
  // Variables are cleared and the long date format is set before each test, so output depends on
  // no earlier test. TearDown puts back "dd.mm.yy".
  void SetUp() override {
    platform::variables().clear();
    platform::dates::setFormat("dd.mm.yyyy");
    s_.codePage = "852";
    s_.tillNumber = "1";
    s_.separator = "/";
    s_.company = "JADRAN TRGOVINA";
    s_.header[0] = "JADRANSKA TRGOVINA MORNAR d.o.o.";
    s_.header[1] = "Obala kneza Branimira 12, Zadar";
    s_.header[2] = "OIB: 12345678903";
    s_.footer[0] = core::t852("Hvala na kupnji!");
    s_.feedRows = 2;
  }
  void TearDown() override { platform::dates::setFormat("dd.mm.yy"); }

  // Number, date, time, JIR and ZKI are fixed so that every run prints the same bytes. Business
  // receipts pay by transfer and carry paper number P-17.
  Receipt receipt(const Case& c) {
    Receipt r;
    r.number = "1000042";
    r.date = platform::dates::fromYmd(2026, 3, 2);
    r.time = "10:15:30";
    r.salesperson = "Ana Mornar";
    r.business = c.business;
    r.partnerCode = "12";
    r.customer = std::string(60, ' ');
    r.paymentKind = c.business ? kTransfer : kCash;
    r.paperNumber = c.business ? "P-17" : "";
    r.jir = "a1b2c3d4-e5f6-4711-8899-aabbccddeeff";
    r.zki = "0123456789abcdef0123456789abcdef";
    r.fiscalPremises = "1";
    r.fiscalTill = "1";
    return r;
  }

  TillSettings s_;
};

// Two cases times eight layouts gives sixteen golden files, named layoutN_case.txt. Lines are
// converted from code page 852 to UTF-8 before comparing, and compareWithGolden returns an empty
// string on a match.
TEST_F(LayoutsTest, EveryLayoutMatchesItsGoldenFile) {
  const Customer customer{"Konzum-Zadar d.o.o.", core::t852("Ivo Ivić"), "Put Murvice 2", "HR", "23000", "Zadar",
                          "69123456782"};
  for (const Case& c : cases()) {
    for (int layout = 1; layout <= 8; ++layout) {
      TillSettings s = s_;
      s.paymentBasis = c.paymentBasis;
      const Receipt r = receipt(c);
      // Only business receipts carry a customer. Plain receipts pass none.
      PrintInput in{s, r, c.lines, c.business ? std::optional<Customer>(customer) : std::nullopt,
                    {"<N>", "<U>", "<S>", "<N2>", "<R>"}, "-", false};
      std::string text;
      for (const std::string& l : receiptLayout(layout, in)) text += platform::cp::cp852ToUtf8(l) + "\n";
      const std::string golden = std::string(ZOLT_SOURCE_DIR) + "/zolt/retail/tests/golden/layout" +
                                 std::to_string(layout) + "_" + c.name + ".txt";
      const std::string diff = platform::console::compareWithGolden(text, golden);
      EXPECT_EQ(diff, "") << golden;
    }
  }
}

// Layout 1 on the business case, with a customer whose second field is empty.
TEST_F(LayoutsTest, FiguresAgreeWithTheLines) {
  const Case c = cases()[1];
  TillSettings s = s_;
  s.paymentBasis = true;
  const Receipt r = receipt(c);
  const Customer customer{"Konzum-Zadar d.o.o.", "", "Put Murvice 2", "HR", "23000", "Zadar", "69123456782"};
  PrintInput in{s, r, c.lines, customer, {}, "-", false};
  std::string all;
  for (const std::string& l : receiptLayout(1, in)) all += platform::cp::cp852ToUtf8(l) + "\n";
  // 1.5 × 0.85 = 1.28 (1.275 half up); 3 × 1.40 = 4.20; 0.125 × 0.84 = 0.11 → 5.59;
  // discounts 0.06 + 0.14 (5 % of the goods 3 × 0.90, the fee 1.50 kept
  // whole) + 0.01 = 0.21; to pay 5.38.
  // Labels at column 5, amounts ending at column 41.
  EXPECT_NE(all.find("     Ukupno s PDV-om:" + std::string(17, ' ') + "5.59 kn"), std::string::npos) << all;
  EXPECT_NE(all.find("     Rabat:" + std::string(27, ' ') + "0.21 kn"), std::string::npos) << all;
  EXPECT_NE(all.find("     Sveukupno:" + std::string(23, ' ') + "5.38 kn"), std::string::npos) << all;
  // Receipt number 1000042 prints as 42, joined to premises 1 and till 1 by the "/" separator set
  // in SetUp.
  EXPECT_NE(all.find("Račun br. 42/1/1 - R2 obrazac -od 02.03.2026 10:15"), std::string::npos) << all;
  EXPECT_NE(all.find("Obračun prema naplaćenim naknadama"), std::string::npos);
  // The fee 3 × 0.50 = 1.50 stays out of the 25 % base: (4.06 − 1.50) / 1.25 = 2.05.
  EXPECT_NE(all.find("PDV 25.00% - osnovica:      2.05 kn,  iznos:       0.51 kn"), std::string::npos) << all;
  EXPECT_NE(all.find("Povratna ambalažna naknada            iznos:       1.50 kn"), std::string::npos) << all;
  EXPECT_NE(all.find("Paragon: P-17"), std::string::npos);
}

TEST_F(LayoutsTest, QuantitiesOfLayoutSixAndTheNarrowRule) {
  TillSettings s = s_;
  const Receipt r = receipt(cases()[0]);
  std::vector<ReceiptLine> lines = {printLine("1", "A", 1.5, 1, 25), printLine("2", "B", 0.125, 8, 25)};
  PrintInput in{s, r, lines, std::nullopt, {}, "-", false};
  std::string all;
  // Printed without conversion, because the names here are plain ASCII.
  for (const std::string& l : receiptLayout(6, in)) all += l + "\n";
  // Name in 15, quantity at 17: two decimals unless a third is there.
  EXPECT_NE(all.find("A" + std::string(16, ' ') + "  1.50 "), std::string::npos) << all;
  EXPECT_NE(all.find("B" + std::string(16, ' ') + "  0.125"), std::string::npos) << all;
  // With the default company, a 40-dash rule is printed.
  EXPECT_NE(all.find(std::string(40, '-')), std::string::npos);
  // With this company, no run of 36 dashes appears at all, yet the total line is still printed.
  s.company = "MERATI d.o.o.";
  PrintInput narrow{s, r, lines, std::nullopt, {}, "-", false};
  all.clear();
  for (const std::string& l : receiptLayout(6, narrow)) all += l + "\n";
  EXPECT_EQ(all.find(std::string(36, '-')), std::string::npos);
  EXPECT_NE(all.find("UKUPNO ZA PLATITI: "), std::string::npos);
}

}  // namespace
}  // namespace zolt::retail
