// amount_limits_test.cpp - no amount is written wider than its field: the
// running total at line entry, the total at the footer and every amount of
// the posting are checked against the fields they go into; too large is
// refused with a message naming the limit and nothing is written. The
// limits are worked out by hand from the layouts: UK_IZNOS of FAKTURE and
// KIR, and KUPAC of A_ANLT are N 15 2 (999,999,999,999.99); a negative
// NAB_IZN of TRGOVAC keeps one place for its sign (99,999,999,999.99).
#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include "zolt/core/money.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/lines/editor.h"

namespace zolt::invoices::testing {
namespace {

namespace lines = partners::lines;

const std::string kMost = core::t852("Iznos fakture je prevelik (najviše 999,999,999,999.99) !");
const std::string kMostRetail = core::t852("Iznos fakture je prevelik (najviše 99,999,999,999.99) !");

// What the books hold, to see that a refused posting wrote nothing.
struct Books {
  std::size_t headers, journal, archive, ledger, book, trade;
  std::int64_t balance;
  bool operator==(const Books&) const = default;
};

class AmountLimitsTest : public InvoiceTest {
 protected:
  // The fixture's invoice with IZNOS worked out by the money module (the
  // test reference's integers do not reach these amounts).
  Invoice bigInvoice(int n, const RefLine& line) {
    Invoice inv = invoice(n, {line});
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    (void)t.goTo(1);
    EXPECT_TRUE(t.replace("IZNOS", Value::number(money::toNumber(money::lineAmount(
                                        std::stod(line.quantity), std::stod(line.price), std::stod(line.discount),
                                        std::stod(line.vat)))))
                    .isOk());
    const std::optional<Totals> totals = footerTotals(inv.lineAlias, 0, 0);
    EXPECT_TRUE(totals);
    if (totals) inv.totals = *totals;
    return inv;
  }
  Books books() {
    return {rows("FAKTURE").size(), rows("STATIST").size(), rows("FAKT_ARH").size(), rows("A_ANLT").size(),
            rows("KIR").size(),     rows("TRGOVAC").size(),  balance("1")};
  }
};

TEST_F(AmountLimitsTest, APostingWithAnAmountTooLargeForItsFieldWritesNothing) {
  const struct {
    const char* what;
    RefLine line;
    const char* vrskl;
    std::int64_t total;          // cents, as the footer computes it, by hand
    const std::string* refused;  // nullptr: posted
  } cases[] = {
      // 9,999,999 × 999,999.99 = 9,999,998,900,000.01; with 25 % far beyond the
      // field (its sixteen digits are past what an amount is read with: not compared).
      {"the oversized line", {"9999999", "999999.99", "0", "25"}, "V", 0, &kMost},
      // 799,999,999,999.99 + 25 % (199,999,999,999.9975 → 200,000,000,000.00) fills UK_IZNOS exactly.
      {"the largest total", {"1", "799999999999.99", "0", "25"}, "V", 99999999999999, nullptr},
      // One cent of base more: 1,000,000,000,000.00.
      {"one cent over", {"1", "800000000000.00", "0", "25"}, "V", 100000000000000, &kMost},
      // A retail invoice books its goods as a negative NAB_IZN of TRGOVAC: one place less.
      {"retail, the trade book's limit", {"1", "80000000000.00", "0", "25"}, "M", 10000000000000, &kMostRetail},
      {"retail, just inside", {"1", "79999999999.99", "0", "25"}, "M", 9999999999999, nullptr},
  };
  int number = 300;
  for (const auto& c : cases) {
    Invoice inv = bigInvoice(++number, c.line);
    inv.vrskl = c.vrskl;
    if (c.total) {
      ASSERT_EQ(inv.totals.total, c.total) << c.what;
    }
    const Books before = books();
    const PostingResult r = post(inv);
    if (c.refused) {
      EXPECT_FALSE(r.complete) << c.what;
      EXPECT_EQ(r.tooLarge, *c.refused) << c.what;
      EXPECT_EQ(books(), before) << c.what;
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "FAK_" + std::to_string(number))) << c.what;
    } else {
      ASSERT_TRUE(r.complete) << c.what << ": " << r.failedTable;
      EXPECT_TRUE(r.tooLarge.empty()) << c.what;
      const auto header = rows("FAKTURE", [&](const Row& h) { return int(h.at("BR_FAK").num()) == number; });
      ASSERT_EQ(header.size(), 1u) << c.what;
      EXPECT_EQ(cents(header[0].at("UK_IZNOS")), c.total) << c.what;
      const auto book = rows("KIR", [&](const Row& k) { return core::trim(k.at("BR_IFA").text()) == std::to_string(number); });
      ASSERT_EQ(book.size(), 1u) << c.what;
      EXPECT_EQ(cents(book[0].at("UK_IZNOS")), c.total) << c.what;
      EXPECT_EQ(balance("1"), before.balance + c.total) << c.what;
    }
  }
}

// At line entry the running total (M_ZBROJ with the line, a changed line's
// old amount taken out) is checked; at the footer the total with the
// packaging fee.
TEST_F(AmountLimitsTest, TheRunningTotalIsCheckedAtLineEntryAndAtTheFooter) {
  Invoice inv = bigInvoice(320, {"1", "999999999000.00", "0", "0"});
  lines::Context ctx = lineContext(inv);
  ctx.mZbroj = 99999999900000;  // the line stored: 999,999,999,000.00
  const struct {
    const char* what;
    lines::Line line;
    std::uint32_t row;  // 0: a new line; 1: the stored line changed
    const std::string* refused;
  } cases[] = {
      {"a new line up to the limit", {.kolicina = 1, .cijena = 999.99}, 0, nullptr},
      {"a new line one cent over", {.kolicina = 1, .cijena = 1000.00}, 0, &kMost},
      {"the oversized line", {.kolicina = 9999999, .cijena = 999999.99, .prz = 25}, 0, &kMost},
      {"the stored line changed to the limit", {.kolicina = 1, .cijena = 999999999999.99}, 1, nullptr},
      {"the stored line changed one cent over", {.kolicina = 1, .cijena = 1000000000000.00}, 1, &kMost},
  };
  for (const auto& c : cases) {
    lines::Line l = c.line;
    l.rbrStvk = c.row ? c.row : 2;
    EXPECT_EQ(lines::tooBigMessage(ctx, l), c.refused ? *c.refused : std::string()) << c.what;
  }

  // The lines fit the running total; the packaging fee takes the total over.
  const struct {
    const char* what;
    RefLine line;
    const std::string* refused;
  } footers[] = {
      {"fee up to the limit", {"1", "999999999998.99", "0", "0", "1.00"}, nullptr},
      {"fee one cent over", {"1", "999999999999.00", "0", "0", "1.00"}, &kMost},
  };
  int number = 330;
  for (const auto& f : footers) {
    Invoice withFee = bigInvoice(++number, f.line);
    EXPECT_EQ(documents::totalMessage(*documents::findKind("FAK"), withFee.totals.total),
              f.refused ? *f.refused : std::string())
        << f.what;
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
