// cash_discount_test.cpp - the cash-discount confirmation to the cent: the
// header, the book's rate columns, the journal, archive and ledger rows, the
// balance and the tax book; refusals that change nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "books_fixture.h"
#include "zolt/core/util.h"
#include "zolt/invoices/cash_discount.h"

namespace zolt::invoices::testing {
namespace {

class CashDiscountTest : public BooksTest {
 protected:
  std::vector<Row> of(const std::string& table, const char* field, int n) {
    return rows(table, [&](const Row& r) {
      const Value& v = r.at(field);
      return v.isNumber() ? int(v.num()) == n : core::trim(v.text()) == std::to_string(n);
    });
  }
};

TEST_F(CashDiscountTest, TwoPerCentOnOneHundredAtTwentyFiveGivesOneHundredTwentyTwoFifty) {
  const Invoice inv = posted(30, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
  ASSERT_EQ(inv.totals.total, 12500);
  const std::int64_t bal = balance("1");
  ASSERT_EQ(confirmCashDiscount(header(30)), "");
  const Row h = rows("FAKTURE")[0];
  EXPECT_EQ(cents(h.at("UK_IZNOS")), 12250);
  EXPECT_EQ(cents(h.at("POREZ")), 2450);
  EXPECT_EQ(cents(h.at("VELVR")), 9800);
  EXPECT_TRUE(h.at("SS").flag());
  const Row k = bookRow(30);
  EXPECT_EQ(cents(k.at("UK_IZNOS")), 12250);
  EXPECT_EQ(cents(k.at("O_25_OSN")), 9800);
  EXPECT_EQ(cents(k.at("O_25_POR")), 2450);
  EXPECT_EQ(cents(k.at("O_22_OSN")), 0) << "nothing beside the posted columns";
  const auto tax = rows("POREZ");
  ASSERT_EQ(tax.size(), 1u);
  EXPECT_EQ(core::trim(tax[0].at("DOK").text()), "FAK.SCTO.");
  EXPECT_EQ(core::trim(tax[0].at("BR_DOK").text()), "30");
  EXPECT_EQ(cents(tax[0].at("POREZ")), 50);
  EXPECT_EQ(cents(tax[0].at("IZNOS")), 200);
  const Value paid = tax[0].at("PLACENO");
  EXPECT_TRUE(paid.isLogical() ? paid.flag() : paid.num() == 1);
  EXPECT_EQ(core::trim(tax[0].at("VRSTA2").text()), "FS");
  const auto ledger = of("A_ANLT", "BR_DOK", 30);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(cents(ledger[0].at("KUPAC")), 12250);
  EXPECT_EQ(balance("1"), bal - 12500 + 12250);
  const auto journal = of("STATIST", "BR_DOK", 30);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(cents(journal[0].at("CIJENA")), 10000) << "wholesale: the line price, as the posting writes it";
  const auto archive = of("FAKT_ARH", "BR_FAK", 30);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(cents(archive[0].at("VELVR")), 9800);
}

// The document discount taken line by line, figures worked by hand: the
// footer, the header, the book (its columns adding up to its total), the
// ledger and the balance agree; after the cash discount is confirmed, the
// tax book's row takes exactly what the header and the book lost.
TEST_F(CashDiscountTest, TheDocumentDiscountIsTakenLineByLineInEveryBook) {
  struct Case {
    const char* name;
    std::vector<RefLine> lines;
    double doc, cash;
    std::int64_t rab, vat, total;           // posted
    std::int64_t vatAfter, totalAfter;      // after the cash discount is confirmed
  };
  const std::vector<RefLine> six(6, RefLine{"1", "0.07", "0", "25"});
  const std::vector<Case> cases = {
      // 6 x (0.07 - 0.01) = 0.36 and 6 x 0.02 VAT; the 2 % cash discount takes nothing off 0.06
      {"six lines of 0.07 at 7.77 %", six, 7.77, 2, 6, 12, 48, 12, 48},
      // bases 23.83 + 9.37 + 20.49 + 11.80 = 65.49, VAT 5.96 + 2.34 + 5.12 + 2.95 = 16.37;
      // less 2 %: 23.35 + 9.18 + 20.08 + 11.56 = 64.17, VAT 5.84 + 2.30 + 5.02 + 2.89 = 16.05
      {"demo invoice 6",
       {{"3", "8.19", "0", "25"}, {"6", "1.61", "0", "25"}, {"12", "1.76", "0", "25"}, {"8", "1.52", "0", "25"}},
       3, 2, 202, 1637, 8186, 1605, 8022},
  };
  int n = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::int64_t bal = balance("1");
    const Invoice inv = posted(n, c.lines, "1", c.doc, c.cash);
    EXPECT_EQ(inv.totals.rab, c.rab) << "X_RAB";
    EXPECT_EQ(inv.totals.pkIzn - inv.totals.rab + inv.totals.porez, c.total) << "the box: net + VAT";
    EXPECT_EQ(inv.totals.total, c.total);
    const Row h = of("FAKTURE", "BR_FAK", n).at(0);
    EXPECT_EQ(cents(h.at("UK_IZNOS")), c.total);
    EXPECT_EQ(cents(h.at("POREZ")), c.vat);
    const Row k = bookRow(n);
    EXPECT_EQ(cents(k.at("UK_IZNOS")), c.total);
    EXPECT_EQ(cents(k.at("O_25_OSN")), c.total - c.vat);
    EXPECT_EQ(cents(k.at("O_25_POR")), c.vat);
    EXPECT_EQ(cents(of("A_ANLT", "BR_DOK", n).at(0).at("KUPAC")), c.total);
    EXPECT_EQ(balance("1"), bal + c.total);

    ASSERT_EQ(confirmCashDiscount(header(n)), "");
    const Row h2 = of("FAKTURE", "BR_FAK", n).at(0);
    EXPECT_EQ(cents(h2.at("UK_IZNOS")), c.totalAfter);
    EXPECT_EQ(cents(h2.at("POREZ")), c.vatAfter);
    const Row k2 = bookRow(n);
    EXPECT_EQ(cents(k2.at("UK_IZNOS")), c.totalAfter);
    EXPECT_EQ(cents(k2.at("O_25_OSN")) + cents(k2.at("O_25_POR")), c.totalAfter);
    const auto tax = of("POREZ", "BR_DOK", n);
    ASSERT_EQ(tax.size(), 1u);
    EXPECT_EQ(cents(tax[0].at("POREZ")), c.vat - c.vatAfter);
    EXPECT_EQ(cents(tax[0].at("IZNOS")) + cents(tax[0].at("POREZ")), c.total - c.totalAfter);
    EXPECT_EQ(balance("1"), bal + c.totalAfter);
  }
}

// An export invoice (book kind 15) with a packaging fee books the fee once:
// in NPOR_UK, not again in NEOPOREZIV; the columns make the total.
TEST_F(CashDiscountTest, AnExportInvoiceBooksItsPackagingFeeOnce) {
  // 12 x 1.20 = 14.40 less 2 % (0.29) = 14.11 at VAT 0 (as the editor gives
  // a kind without VAT); 12 x 0.50 fee = 6.00; total 20.11
  Invoice inv = invoice(70, {{"12", "1.20", "0", "0", "0.50"}}, 2, 0);
  inv.vr3 = "15";
  ASSERT_TRUE(post(inv).complete);
  closeTable(inv.lineAlias);
  const Row k = bookRow(70);
  EXPECT_EQ(cents(k.at("UK_IZNOS")), 2011);
  EXPECT_EQ(cents(k.at("NPOR_UK")), 600);
  EXPECT_EQ(cents(k.at("NEOPOREZIV")), 1411) << "the fee once, in NPOR_UK";
  EXPECT_EQ(cents(k.at("NULA_OSN")), 0);
}

// The journal's CIJENA is written again as the posting wrote it: the line
// price, or the purchase price for a company of the "7K" rule.
TEST_F(CashDiscountTest, TheJournalPriceFollowsThePostingsCompanyRule) {
  struct Case {
    const char* firma;
    bool atPurchase;
  };
  const std::string firma = core::varText("FIRMA");
  int n = 35;
  for (const Case& c : {Case{"JADRAN TRGOVINA", false}, Case{"7K PROMET d.o.o.", true}}) {
    core::setVarText("FIRMA", c.firma);
    posted(n, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
    const auto before = of("STATIST", "BR_DOK", n);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(confirmCashDiscount(header(n)), "") << c.firma;
    const auto after = of("STATIST", "BR_DOK", n);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(cents(after[0].at("CIJENA")), cents(before[0].at("CIJENA"))) << c.firma;
    EXPECT_EQ(cents(after[0].at("CIJENA")), c.atPurchase ? cents(after[0].at("NAB_CIJ")) : 10000) << c.firma;
    EXPECT_NE(cents(after[0].at("NAB_CIJ")), 10000);
    ++n;
  }
  core::setVarText("FIRMA", firma);
}

// Three rates, a line and a document discount and a packaging line: each
// rate's column is rebuilt from the breakdown after all three discounts, and
// the packaging fee stays in the total and out of the difference.
TEST_F(CashDiscountTest, ThreeRatesAndPackagingAreRebuiltPerRate) {
  const Invoice inv =
      posted(31, {{"2", "9.58", "10", "25"}, {"3", "55.00", "0", "13"}, {"10", "1.59", "0", "5"}, {"24", "1.20", "0", "25", "0.50"}},
             "1", 5, 3);
  const std::int64_t bal = balance("1");
  ASSERT_EQ(confirmCashDiscount(header(31)), "");
  // Worked out apart, in cents, per line: net = gross - line discount, then
  // - 5 % and - 3 %, each rounded, and its VAT; summed per rate.
  struct L {
    std::int64_t gross, lineDisc;
    int rate;
  };
  const L ls[] = {{1916, 192, 25}, {16500, 0, 13}, {1590, 0, 5}, {2880, 0, 25}};
  auto pct = [](std::int64_t v, int p100) { return (v * p100 + (v >= 0 ? 5000 : -5000)) / 10000; };
  std::map<int, std::int64_t> base, tax;
  std::int64_t afterLine = 0, vat = 0;
  for (const L& l : ls) {
    const std::int64_t n1 = l.gross - l.lineDisc;
    const std::int64_t n2 = n1 - pct(n1, 500);
    const std::int64_t n3 = n2 - pct(n2, 300);
    base[l.rate] += n3;
    tax[l.rate] += pct(n3, l.rate * 100);
    vat += pct(n3, l.rate * 100);
    afterLine += n1;
  }
  const std::int64_t doc = pct(afterLine, 500);
  // The cash discount is what it takes off line by line: the new net amount
  // is the sum of the bases booked per rate (here 209.13, a cent above the
  // 3 % of the whole amount).
  std::int64_t net = 0;
  for (const auto& [rate, b] : base) net += b;
  ASSERT_EQ(net, 20913);
  const std::int64_t cash = afterLine - doc - net;
  ASSERT_EQ(cash, pct(afterLine - doc, 300) - 1);
  const std::int64_t packaging = 24 * 50;
  const std::int64_t total = afterLine - doc - cash + vat + packaging;
  const Row h = rows("FAKTURE")[0];
  EXPECT_EQ(cents(h.at("UK_IZNOS")), total);
  EXPECT_EQ(cents(h.at("POREZ")), vat);
  const Row k = bookRow(31);
  EXPECT_EQ(cents(k.at("UK_IZNOS")), total);
  EXPECT_EQ(cents(k.at("O_25_OSN")), base[25]);
  EXPECT_EQ(cents(k.at("O_25_POR")), tax[25]);
  EXPECT_EQ(cents(k.at("O_10_OSN")), base[13]) << "13 % in the columns named for 10 %";
  EXPECT_EQ(cents(k.at("O_10_POR")), tax[13]);
  EXPECT_EQ(cents(k.at("O_5_OSN")), base[5]);
  EXPECT_EQ(cents(k.at("O_5_POR")), tax[5]);
  EXPECT_EQ(cents(k.at("O_22_OSN")) + cents(k.at("O_22_POR")), 0);
  const Row t = rows("POREZ")[0];
  const std::int64_t vatDiff = inv.totals.porez - vat;
  EXPECT_EQ(cents(t.at("POREZ")), vatDiff);
  EXPECT_EQ(cents(t.at("IZNOS")), inv.totals.total - total - vatDiff) << "the packaging fee is no part of the difference";
  EXPECT_EQ(balance("1"), bal - inv.totals.total + total);
  EXPECT_EQ(of("STATIST", "BR_DOK", 31).size(), 4u);
  EXPECT_EQ(of("FAKT_ARH", "BR_FAK", 31).size(), 4u);
  const auto ledger = of("A_ANLT", "BR_DOK", 31);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(cents(ledger[0].at("KUPAC")), total);
  for (const Row& j : of("STATIST", "BR_DOK", 31))
    EXPECT_EQ(cents(j.at("CIJENA")), cents(j.at("VEL_CIJ"))) << "wholesale: the line price";
}

// A book row paid in full before the confirmation stays paid against the
// lower total; one paid in part becomes paid when the part reaches it.
TEST_F(CashDiscountTest, ThePaidStateIsWorkedOutAgainstTheNewTotal) {
  const Invoice inv = posted(32, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
  put("KIR_UPL", {{{"BR_IFA", Value::character("32")}, {"SIF_KUP", Value::character("1")},
                   {"DAT_RAC", Value::date(inv.datFak)}, {"UPL_IZN", Value::number(122.50)},
                   {"DAT_UPL", Value::date(day(2026, 3, 8))}}});
  {
    ASSERT_TRUE(ensureOpen(bookTable()));
    tb::WorkArea& k = *areaOf("KIR");
    (void)k.goTop();
    ASSERT_TRUE(k.lockRecord().isOk());
    (void)k.replace("PLAC_IZN", Value::number(122.50));
    (void)k.unlock();
    (void)k.commit();
  }
  ASSERT_EQ(confirmCashDiscount(header(32)), "");
  const Row k = bookRow(32);
  EXPECT_TRUE(k.at("PLACENO").flag());
  EXPECT_EQ(k.at("DAT_PLAC").day(), day(2026, 3, 8));
}

// Nothing is removed before the line table and every warehouse are had.
TEST_F(CashDiscountTest, AMissingLineTableOrWarehouseChangesNothing) {
  posted(33, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
  posted(34, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
  std::filesystem::remove(dbf() / "FA_33.dbf");
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "FA_34.dbf").string(), {.alias = "L", .share = tb::lock::Share::Exclusive}).isOk());
    (void)s.current().goTop();
    (void)s.current().replace("SKLAD", Value::character("NEMA"));
    (void)s.closeAll();
  }
  const auto before = rows("STATIST").size() + rows("FAKT_ARH").size() + rows("A_ANLT").size();
  EXPECT_NE(confirmCashDiscount(header(33)), "");
  EXPECT_NE(core::testing::utf8(confirmCashDiscount(header(34))).find("NEMA"), std::string::npos);
  EXPECT_EQ(rows("STATIST").size() + rows("FAKT_ARH").size() + rows("A_ANLT").size(), before);
  EXPECT_TRUE(rows("POREZ").empty());
  for (const Row& h : rows("FAKTURE")) EXPECT_FALSE(h.at("SS").flag());
}

}  // namespace
}  // namespace zolt::invoices::testing
