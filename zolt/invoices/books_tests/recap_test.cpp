// recap_test.cpp - the recapitulations of the archive as golden print files,
// their totals against figures worked out apart, and the edge cases of the
// ranges as one table.
#include <gtest/gtest.h>

#include "books_fixture.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/recap.h"
#include "zolt/kit/recaps.h"

namespace zolt::invoices::testing {
namespace {

// Builds the path of a golden print file under the source tree, so each test compares its printout
// with the file kept beside these tests.
std::string golden(const std::string& name) {
  return std::string(ZOLT_SOURCE_DIR) + "/zolt/invoices/books_tests/golden/" + name;
}

// Fixture for the recapitulation tests: archive() fills the invoice archive with a small fixed set
// of rows, secondCode() sets a partner's second code before posting, and money() formats expected
// totals the way they are searched for in the printouts.
class RecapTest : public BooksTest {
 protected:
  // Invoices of two customers and two kinds; partner 1 in sector "AB",
  // area "ZD"; partner 2 in sector "CD", area "ST".
  void archive() {
    secondCode("1", "ABZD");
    secondCode("2", "CDST");
    posted(60, {{"2", "9.58", "10", "25"}, {"1", "55.00", "0", "13"}}, "1");
    posted(61, {{"3", "1.59", "0", "5"}, {"1", "120.00", "0", "0"}}, "2", 5);
    // Invoice 62 is built and posted by hand rather than through posted(), so its kind can be
    // changed to MAL first; the archive then holds a second kind for the kind ranges to select.
    Invoice i62 = invoice(62, {{"4", "9.58", "0", "25"}}, 0, 0, "1");
    i62.vrsta = "MAL";
    ASSERT_TRUE(post(i62).complete);
    closeTable(i62.lineAlias);
    // A row without a purchase value.
    put("FAKT_ARH", {{{"BR_FAK", Value::number(63)}, {"SIF_STR", Value::character("2")},
                      {"NAZ_STR", Value::character("Ribarnica Lanterna obrt")}, {"SIF_PRO1", Value::character("P9")},
                      {"NAZIV1", Value::character("Usluga dostave")}, {"KOLICINA", Value::number(1)},
                      {"CIJENA", Value::number(10)}, {"IZNOS", Value::number(10)}, {"POREZ", Value::number(25)},
                      {"VRSTA", Value::character("VP")}, {"DAT_FAK", Value::date(day(2026, 3, 2))},
                      {"VELVR", Value::number(10)}}});
  }
  // Walks every partner row and rewrites SIFRA2 on each row whose trimmed SIFRA1 equals the code,
  // locking each row before the write. ADR_1 is closed afterwards so the posting and printing that
  // follow open it themselves.
  void secondCode(const std::string& code, const std::string& code2) {
    ASSERT_TRUE(ensureOpen(partnerTable("adr_1")));
    tb::WorkArea& p = *areaOf("ADR_1");
    for ((void)p.goTop(); !p.eof(); (void)p.skip(1))
      if (core::trim(p.get("SIFRA1").text()) == code) {
        ASSERT_TRUE(p.lockRecord().isOk());
        (void)p.replace("SIFRA2", Value::character(code2));
        (void)p.unlock();
      }
    closeTable("ADR_1");
  }
  // Formats a cent amount as a number field 18 wide with 2 decimals; for example 12345 cents is
  // printed as 123.45.
  std::string money(std::int64_t c) { return platform::numfmt::str(double(c) / 100, 18, 2); }
};

TEST_F(RecapTest, ByInvoiceGoldenWithTheGrandTotalOfTheArchive) {
  archive();
  std::int64_t values = 0;
  // The expected grand total is summed straight from the archive rows, including the hand-written
  // row 63, so it does not depend on the recap code.
  for (const Row& a : rows("FAKT_ARH")) values += cents(a.at("IZNOS"));
  const std::string out = printed([] { writeRecapByInvoice(defaultRecapRanges()); });
  EXPECT_EQ(platform::console::compareWithGolden(core::testing::utf8(out), golden("rekap_fakture.txt")), "");
  // The search starts at the grand-total label, so an invoice subtotal with the same amount
  // printed earlier cannot make the check pass.
  const std::size_t at = out.find("SVEUKUPNO: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(out.find(money(values), at), std::string::npos) << "the grand total of values is the archive's";
}

// Each of the three recapitulations and the product summary is printed over the same archive and
// compared with its own golden file.
TEST_F(RecapTest, ByProductAndByCustomerGolden) {
  archive();
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeRecapByProduct(defaultRecapRanges()); })), golden("rekap_proizvodi.txt")),
            "");
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeRecapByCustomer(defaultRecapRanges()); })), golden("rekap_kupci.txt")),
            "");
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeProductSummary(defaultRecapRanges()); })), golden("rekap_sazetak.txt")),
            "");
}

TEST_F(RecapTest, GroupFormsForTheOneCompanyGolden) {
  archive();
  core::setVarText("FIRMA", "KVAM d.o.o.");
  // The group forms are printed only after the company rule is shown to hold for the company name
  // set on the line before.
  EXPECT_TRUE(companyRule(CompanyRule::GroupRecapItem));
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeGroupByCustomer(defaultRecapRanges(), true); })),
                golden("rekap_kupci_sektor.txt")),
            "");
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeGroupByProduct(defaultRecapRanges(), false); })),
                golden("rekap_proizvodi_podrucje.txt")),
            "");
}

// The invoice's recapitulations are the kit's one routine on the invoice's
// kind row: its words, columns and values come from the row.
TEST_F(RecapTest, TheKitsRoutinePrintsTheInvoicesRecapitulationsFromTheKindRow) {
  archive();
  const documents::DocumentKind& fak = invoiceKind();
  EXPECT_EQ(fak.recap.title, "Rekapitulacija faktura, ");
  EXPECT_EQ(fak.bookForms.recapScreen, "fak_rek1");
  const documents::DocRanges r = documents::recapRanges();
  const auto kit = [&](documents::RecapBy by) {
    return core::testing::utf8(printed([&] { EXPECT_TRUE(documents::writeRecap(fak, by, r)); }));
  };
  // The kit's routine must print exactly what the dedicated writers print, so it is checked
  // against the same golden files they use.
  EXPECT_EQ(platform::console::compareWithGolden(kit(documents::RecapBy::Document), golden("rekap_fakture.txt")), "");
  EXPECT_EQ(platform::console::compareWithGolden(kit(documents::RecapBy::Product), golden("rekap_proizvodi.txt")), "");
  EXPECT_EQ(platform::console::compareWithGolden(kit(documents::RecapBy::Summary), golden("rekap_sazetak.txt")), "");
}

// Many invoices over several pages: every page break of the three main
// recapitulations as printed (page headers, repeated columns, room kept),
// and the grand totals against the archive's own sums.
TEST_F(RecapTest, LongArchiveAcrossPagesGolden) {
  std::vector<Row> lines;
  std::int64_t values = 0, discounts = 0;
  // Invoices 100 to 129 get 1 + n % 4 lines each, which is 73 lines in all. For n = 100: one line
  // with p = 700 % 12 = 4, quantity 1, price 3.33 * 5 = 16.65, no discount, customer "1", kind
  // MAL, dated March 1. Because p == 4, that line also has a purchase value of 0.
  for (int n = 100; n < 130; ++n)
    for (int k = 0; k < 1 + n % 4; ++k) {
      const int p = (n * 7 + k) % 12;
      // The amount is rounded to cents before it is summed, so the expected totals use the same
      // cents the archive rows hold.
      const double qty = 1 + k * 1.5, price = 3.33 * (p + 1), amount = zolt::money::round2(qty * price);
      values += zolt::money::cents(amount);
      // Discounts are worked out apart with the money helpers. The first line of each invoice (k =
      // 0) has a 0 % discount, so it adds nothing to the total.
      discounts += zolt::money::percentOf(zolt::money::cents(amount), k * 2.5);
      lines.push_back({{"BR_FAK", Value::number(n)}, {"SIF_STR", Value::character(n % 3 ? "1" : "2")},
                       {"NAZ_STR", Value::character(n % 3 ? "Konzum Dalmacija d.o.o." : "Ribarnica Lanterna obrt")},
                       {"SIF_PRO1", Value::character("P" + std::to_string(p + 1))},
                       {"NAZIV1", Value::character("Artikl " + std::to_string(p + 1))}, {"KOLICINA", Value::number(qty)},
                       {"CIJENA", Value::number(price)}, {"IZNOS", Value::number(amount)},
                       {"RABAT", Value::number(k * 2.5)}, {"POREZ", Value::number(p % 2 ? 25 : 13)},
                       {"VRSTA", Value::character(n % 5 ? "VP" : "MAL")},
                       {"DAT_FAK", Value::date(day(2026, 3, 1 + n % 20))},
                       {"NABVR", Value::number(p == 4 ? 0 : 2.1 * (p + 1))}, {"VELVR", Value::number(3.0 * (p + 1))}});
    }
  put("FAKT_ARH", lines);
  const std::string byInvoice = core::testing::utf8(printed([] { writeRecapByInvoice(defaultRecapRanges()); }));
  EXPECT_EQ(platform::console::compareWithGolden(byInvoice, golden("rekap_fakture_stranice.txt")), "");
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeRecapByProduct(defaultRecapRanges()); })),
                golden("rekap_proizvodi_stranice.txt")),
            "");
  EXPECT_EQ(platform::console::compareWithGolden(
                core::testing::utf8(printed([] { writeProductSummary(defaultRecapRanges()); })),
                golden("rekap_sazetak_stranice.txt")),
            "");
  // Both grand totals are looked for only after the grand-total label. "Stranica: 3" shows that
  // the long archive really runs over at least three pages.
  const std::size_t at = byInvoice.find("SVEUKUPNO: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(byInvoice.find(money(discounts), at), std::string::npos) << "discounts: " << money(discounts);
  EXPECT_NE(byInvoice.find(money(values), at), std::string::npos) << "values: " << money(values);
  EXPECT_NE(byInvoice.find("Stranica: 3"), std::string::npos) << byInvoice;
}

// The ranges' edge cases as one table.
TEST_F(RecapTest, RangeEdges) {
  archive();
  // Each case names the edge it covers, changes the default ranges, picks one writer, and lists
  // strings the printout must contain and must not contain.
  struct Case {
    const char* what;
    std::function<void(RecapRanges&)> set;
    std::function<void(const RecapRanges&)> write;
    std::vector<std::string> has, lacks;
  };
  const std::vector<Case> cases = {
      {"empty kind ranges take every kind", [](RecapRanges&) {}, writeRecapByProduct, {"MAL", "62"}, {}},
      {"a kind range leaves the others out",
       [](RecapRanges& r) { r.kindFrom = r.kindTo = Value::character("MAL"); }, writeRecapByInvoice, {"Br.fakture: 62"},
       {"Br.fakture: 60"}},
      {"a customer without rows gets no heading",
       [](RecapRanges& r) { r.custFrom = Value::character("1"); r.custTo = Value::character("3"); },
       writeRecapByCustomer, {"Konzum", "Ribarnica"}, {"Tommy"}},
      {"a purchase value of 0 gives a margin of 0.00 %",
       [](RecapRanges& r) { r.numFrom = r.numTo = Value::number(63); }, writeRecapByInvoice, {"  0.00%"}, {}},
  };
  for (const Case& c : cases) {
    // Every case starts again from the default ranges, so a change made by one case never carries
    // over into the next.
    RecapRanges r = defaultRecapRanges();
    c.set(r);
    const std::string out = core::testing::utf8(printed([&] { c.write(r); }));
    for (const std::string& s : c.has) EXPECT_NE(out.find(s), std::string::npos) << c.what << ": " << s;
    for (const std::string& s : c.lacks) EXPECT_EQ(out.find(s), std::string::npos) << c.what << ": " << s;
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
