// The archive reprint and the cancellation print, as lines of text.
#include <gtest/gtest.h>

#include <algorithm>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/retail/archive_prints.h"

namespace zolt::retail {
namespace {

// Each printed line is converted from CP852 to UTF-8 and ends with a newline, so the tests can
// search for accented text such as "račun" as it is written here.
std::string all(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += platform::cp::cp852ToUtf8(l) + "\n";
  return s;
}

// A receipt with two 25 % lines: A1 at 12.50 and four bottles at 1.75, each carrying a 0.50 fee,
// which gives 7.00. The lines total 19.50.
struct Fixture {
  TillSettings settings;
  Receipt receipt;
  std::vector<ReceiptLine> lines;
  Fixture() {
    settings.separator = "/";
    settings.codePage = "852";  // the installation's receipt code page: the texts stay as written
    settings.premises = "9";  // today's settings: a reprint must not take them
    settings.tillNumber = "8";
    receipt.number = "1000042";
    receipt.date = platform::dates::fromYmd(2026, 2, 27);
    receipt.time = "18:05:44";
    receipt.salesperson = "Ana Horvat";
    receipt.fiscalPremises = "1";
    receipt.fiscalTill = "1";
    receipt.jir = "0a1b2c3d-1111-4222-a333-444455556666";
    receipt.zki = "0123456789abcdef0123456789abcdef";
    receipt.paymentKind = 'K';
    receipt.paid.card = 2250;
    ReceiptLine a;
    a.code = "A1";
    a.name = "Artikl A1";
    a.quantity = 1;
    a.price = 12.50;
    a.vat = 25;
    a.amount = 1250;
    ReceiptLine bottle;  // 1.75 with a fee of 0.50: net unit 1.25 / 1.25 = 1.00
    bottle.code = "SOK";
    bottle.name = "Sok u boci";
    bottle.quantity = 4;
    bottle.price = 1.75;
    bottle.packaging = 0.50;
    bottle.vat = 25;
    bottle.amount = 700;
    lines = {a, bottle};
  }
  PrintInput input() { return PrintInput{settings, receipt, lines, std::nullopt, {}, "-", false}; }
};

// The form's heading names one payment kind. A cheque wins over a card when both are paid, cash is
// named when neither is, and the settings' payment basis turns R1 into R2. MAL_ST3 and MAL_ST4
// must agree.
TEST(ArchivePrints, BusinessReceiptsShowTheirFormAndNetPrices) {
  struct Case {
    const char* name;
    Cents cheque, card;
    bool basis;
    const char* form;
  };
  const Case cases[] = {
      {"card", 0, 2250, false, "- R1 obrazac (plaćen karticom) -"},
      {"cheque and card: the cheque first", 1000, 1250, false, "- R1 obrazac (plaćen čekom) -"},
      {"cash", 0, 0, false, "- R1 obrazac (plaćen gotovinom) -"},
      {"payment basis", 0, 2250, true, "- R2 obrazac (plaćen karticom) -"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.receipt.business = true;
    f.receipt.paid.cheque = c.cheque;
    f.receipt.paid.card = c.card;
    // Cash takes the rest of 22.50, so each case pays the same total.
    f.receipt.paid.cash = 2250 - c.cheque - c.card;
    f.settings.paymentBasis = c.basis;
    for (auto form : {MAL_ST3(f.input()), MAL_ST4(f.input())}) {
      const std::string text = all(form);
      EXPECT_NE(text.find(c.form), std::string::npos) << c.name << "\n" << text;
      // Net unit prices: 12.50 / 1.25 = 10.00; (1.75 - 0.50) / 1.25 = 1.00.
      EXPECT_NE(text.find("   10.00"), std::string::npos) << text;
      EXPECT_NE(text.find("    1.00"), std::string::npos) << text;
    }
  }
}

// The expected "42/1/1" uses the receipt's fiscal premises and till (1 and 1), not the settings' 9
// and 8.
TEST(ArchivePrints, AReprintShowsTheArchivedNumberDateAndCodes) {
  Fixture f;
  const std::string report = all(MAL_ST3(f.input()));
  EXPECT_NE(report.find("Blagajnički račun br. 42/1/1  od 27.02.26 u 18:05:44"), std::string::npos) << report;
  EXPECT_NE(report.find("Blagajna: Ana Horvat"), std::string::npos);
  // 12.50 + 7.00 = 19.50.
  EXPECT_NE(report.find("Ukupno s PDV-om:                19.50 kn"), std::string::npos) << report;
  EXPECT_NE(report.find("JIR:0a1b2c3d-1111-4222-a333-444455556666"), std::string::npos);
  EXPECT_NE(report.find("ZKI:0123456789abcdef0123456789abcdef"), std::string::npos);
  // VAT from the archived lines, the packaging fee apart: 12.50 + 5.00 gross.
  EXPECT_NE(report.find("osnovica:     14.00 kn,  iznos:       3.50 kn"), std::string::npos) << report;
  // The packaging fee printed apart is 4 × 0.50 = 2.00.
  EXPECT_NE(report.find("2.00 kn"), std::string::npos);
  const std::string receipt = all(MAL_ST4(f.input()));
  EXPECT_NE(receipt.find("Blag. račun br. 42/1/1"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("Datum: 27.02.26,  18:05:44"), std::string::npos) << receipt;
  EXPECT_EQ(std::count(receipt.begin(), receipt.end(), '\n') > 10, true);
  // Each receipt line may run at most 4 bytes past 40 columns.
  for (const auto& l : MAL_ST4(f.input())) EXPECT_LE(l.size(), 40u + 4) << l;
}

TEST(ArchivePrints, TheAmountToPayIsWhatTheArchivedLinesWerePaid) {
  // 5 % on 1.5 × 1.59 = 2.385 (twice) and on 2 × 1.50: each line was rounded
  // when sold (2.39 − 0.12 = 2.27; 3.00 − 0.15 = 2.85), so 7.39 was paid;
  // the unrounded 7.77 − 0.3885 would print 7.38.
  Fixture f;
  ReceiptLine bananas;
  bananas.code = "5001";
  bananas.name = "Banane";
  bananas.quantity = 1.5;
  bananas.price = 1.59;
  bananas.vat = 5;
  bananas.discount = 5;
  // 2.39 rounded gross less the 0.12 discount gives 2.27.
  bananas.amount = 239 - 12;
  ReceiptLine water = bananas;
  water.code = "4005";
  water.quantity = 2;
  water.price = 1.50;
  water.amount = 300 - 15;
  f.lines = {bananas, water, bananas};
  const Cents paid = 227 + 285 + 227;
  const std::string report = all(MAL_ST3(f.input()));
  // Gross is 2.39 + 3.00 + 2.39 = 7.78, the discount is 0.12 + 0.15 + 0.12 = 0.39, and 7.78 − 0.39
  // = 7.39.
  EXPECT_NE(report.find("Ukupno s PDV-om:" + std::string(17, ' ') + "7.78 kn"), std::string::npos) << report;
  EXPECT_NE(report.find("Rabat:" + std::string(27, ' ') + "0.39 kn"), std::string::npos) << report;
  EXPECT_NE(report.find("Sveukupno:" + std::string(23, ' ') + "7.39 kn"), std::string::npos) << report;
  EXPECT_EQ(paid, 739);
  const std::string receipt = all(MAL_ST4(f.input()));
  // The short receipt prints the same paid 7.39.
  EXPECT_NE(receipt.find("Ukupno:" + std::string(12, ' ') + "7.39"), std::string::npos) << receipt;
}

// The lines are stored negated, as a cancellation holds them. The time passed in replaces the
// archived 18:05:44, and the operator comes from the lines' salesperson.
TEST(ArchivePrints, TheCancellationPrintsAmountsPositive) {
  Fixture f;
  for (auto& l : f.lines) {
    l.quantity = -l.quantity;
    l.amount = -l.amount;
    l.salesperson = "Iva";
  }
  f.lines[0].discount = 10;
  // 10 % of 12.50 is 1.25.
  f.lines[0].amount = -(1250 - 125);  // the line's amount after its discount
  const std::string text = all(MAL_ISPS(f.input(), "19:00:01"));
  EXPECT_NE(text.find("S T O R N O   BLAG. RAČUNA br. 1000042"), std::string::npos) << text;
  EXPECT_NE(text.find("Datum: 27.02.26,  19:00:01"), std::string::npos);
  EXPECT_NE(text.find("Operater: Iva"), std::string::npos);
  // 11.25 and the bottles' 5.00 at 25 %: 9.00 + 4.00 base.
  EXPECT_NE(text.find("osn.:    13.00 izn:     3.25"), std::string::npos) << text;
  // Zbroj is the gross before discount, 12.50 + 7.00. Ukupno is 19.50 − 1.25 = 18.25.
  EXPECT_NE(text.find("Zbroj:       19.50"), std::string::npos) << text;
  EXPECT_NE(text.find("Rabat:       -1.25"), std::string::npos) << text;
  EXPECT_NE(text.find("Ukupno:      18.25"), std::string::npos) << text;
}

}  // namespace
}  // namespace zolt::retail
