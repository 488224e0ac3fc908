// Invoice print: golden print files of the three layouts, the figures of the
// totals against an independent computation, page breaks, the picture
// letterhead, export and EU invoices, footers, the cash-discount block, the
// company-name rules, and the failures that must not print.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "zolt/core/build_variant.h"
#include "zolt/core/output/words.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/print/tests/print_fixture.h"

namespace zolt::invoices::print::testing {
namespace {

// ---- independent figures, in whole cents, half away from zero
long long c2(double v) { return std::llround(v * 100 + (v >= 0 ? 1e-6 : -1e-6)); }
// Rounds a percentage of a cent amount as c2 does, half away from zero. A tiny nudge makes a half
// held just below .5 still round up. Example: 3 % of 59292 is 1778.76, giving 1779.
long long pct(long long cents, double percent) {
  const double v = double(cents) * percent / 100;
  return std::llround(v + (v >= 0 ? 1e-6 : -1e-6));
}
// Formats cents with thousands commas and two decimals, as the print writes amounts: 123456789
// gives "1,234,567.89".
std::string money(long long cents) {
  char buf[32];
  const long long whole = cents / 100;
  std::string w = std::to_string(whole);
  for (int i = int(w.size()) - 3; i > 0; i -= 3) w.insert(std::size_t(i), ",");
  std::snprintf(buf, sizeof buf, "%s.%02lld", w.c_str(), std::llabs(cents % 100));
  return buf;
}

// All amounts are in cents; rates maps each VAT rate in percent to the sums of its bases and of
// its VAT.
struct Expected {
  long long sum = 0, lineDiscount = 0, docDiscount = 0, base = 0, vat = 0, packaging = 0, total = 0;
  std::map<double, std::pair<long long, long long>> rates;  // base, VAT
};

// Rounds each line on its own: gross, line discount, then the document discount on what remains,
// then VAT. In threeRateInvoice, line one is 12 × 54.90 = 65880, less 10 % = 59292, less 3 %
// (1779) = 57513, and VAT at 5 % is 2876. Packaging takes no discount or VAT and is only added to
// the total.
Expected figures(const TestInvoice& inv) {
  Expected e;
  for (const TestLine& l : inv.lines) {
    const long long gross = c2(l.qty * l.price);
    const long long disc = pct(gross, l.discount);
    const long long afterLine = gross - disc;
    const long long base = afterLine - pct(afterLine, inv.docDiscount);
    e.sum += gross;
    e.lineDiscount += disc;
    e.docDiscount += afterLine - base;  // the document discount line by line
    e.rates[l.vat].first += base;
    e.rates[l.vat].second += pct(base, l.vat);
    e.packaging += c2(l.qty * l.packaging);
  }
  // Equals the sum of the rate bases, since each line's base is its gross less both discounts.
  e.base = e.sum - e.lineDiscount - e.docDiscount;
  for (const auto& [rate, r] : e.rates) e.vat += r.second;
  e.total = e.base + e.vat + e.packaging;
  return e;
}

std::string slurp(const fs::path& p) { return fileBytes(p); }

fs::path goldenDir() { return fs::path(ZOLT_SOURCE_DIR) / "zolt/invoices/print/tests/golden"; }

// A golden print file: the exact bytes, date and time normalised. With
// ZOLT_UPDATE_GOLDEN set the file is written instead (a changed layout is
// accepted by replacing the file).
void expectGolden(const std::string& name, const std::string& print) {
  const fs::path p = goldenDir() / name;
  if (std::getenv("ZOLT_UPDATE_GOLDEN")) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << print;
    return;
  }
  // A missing golden file fails the test; it is created only when the update variable is set.
  ASSERT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(slurp(p), print) << "golden " << name << " differs";
}

using InvoicePrint = PrintTest;

TEST_F(InvoicePrint, LayoutsMatchTheirGoldenFiles) {
  write(threeRateInvoice());
  // Invoice 7 is printed in layouts 1, 2 and 3, each compared with layout<n>.prn.
  for (int layout = 1; layout <= 3; ++layout) {
    const std::string out = render(7, layout);
    ASSERT_FALSE(out.empty()) << "layout " << layout;
    expectGolden("layout" + std::to_string(layout) + ".prn", normalised(out));
  }
}

TEST_F(InvoicePrint, TotalsVatRowsAndWordsAgreeWithIndependentFigures) {
  const TestInvoice inv = threeRateInvoice();
  write(inv);
  const Expected e = figures(inv);
  ASSERT_EQ(e.total, 268961);  // the figures worked by hand: 2,295.78 + 381.83 + 12.00
  for (int layout : {1, 2}) {
    const std::string text = plain(render(7, layout));
    SCOPED_TRACE("layout " + std::to_string(layout));
    // Each amount is looked for with the two spaces and "kn" that follow amounts in the totals.
    EXPECT_NE(text.find(money(e.sum) + "  kn"), std::string::npos) << "Ukupno";
    EXPECT_NE(text.find(money(e.lineDiscount) + "  kn"), std::string::npos) << "Ukupni rabat";
    EXPECT_NE(text.find("Rabat na uk.iznos:      3.00%"), std::string::npos);
    EXPECT_NE(text.find(money(e.docDiscount) + "  kn"), std::string::npos);
    EXPECT_NE(text.find("Uk.iznos bez poreza:"), std::string::npos);
    for (const auto& [rate, r] : e.rates) {
      char row[64];
      // A rate row: rate 5 with base 57513 gives "  5.00% osn.:     575.13", i.e. the rate six
      // wide with two decimals and the base right-aligned in ten.
      std::snprintf(row, sizeof row, "%6.2f%% osn.: %10s", rate, money(r.first).c_str());
      EXPECT_NE(text.find(row), std::string::npos) << row;
      EXPECT_NE(text.find(money(r.second) + "  kn"), std::string::npos) << "VAT at " << rate;
    }
    EXPECT_NE(text.find("Ambalažna naknada:"), std::string::npos);
    const std::size_t sve = text.find("Sveukupno:");
    ASSERT_NE(sve, std::string::npos);
    // Searching from the "Sveukupno:" label makes only the grand total after it count.
    EXPECT_NE(text.find(money(e.total) + "  kn", sve), std::string::npos);
    // The words are SLOV_FUN's for the total in kuna, 2689.61 here.
    EXPECT_NE(text.find("Slovima: " + utf8(core::SLOV_FUN(double(e.total) / 100))), std::string::npos);
  }
}

// The document discount taken line by line, figures worked by hand: the
// amount without VAT is the sum of the VAT bases, and with the VAT the total.
TEST_F(InvoicePrint, TheDocumentDiscountIsTakenLineByLine) {
  struct Case {
    const char* name;
    std::vector<TestLine> lines;
    double docDiscount;
    const char *discount, *base, *vat, *total;
  };
  // Six lines of one unit at 0.07, at the default 25 % VAT.
  const std::vector<TestLine> sixLines(6, TestLine{"1001", "Bombon", 1, 0.07});
  const std::vector<Case> cases = {
      // 6 x (0.07 - 0.01) = 0.36, not 0.42 - 0.03 = 0.39; VAT 6 x 0.02
      {"six lines of 0.07 at 7.77 %", sixLines, 7.77, "0.06", "0.36", "0.12", "0.48"},
      // 23.83 + 9.37 + 20.49 + 11.80 = 65.49, not 67.51 - 2.03 = 65.48
      {"demo invoice 6",
       {{"3001", "Deterdžent", 3, 8.19}, {"3002", "Sredstvo", 6, 1.61}, {"3003", "Ručnici", 12, 1.76},
        {"3004", "Vreće", 8, 1.52}},
       3, "2.02", "65.49", "16.37", "81.86"},
  };
  // Cases get numbers 21 and 22, so each writes a line table of its own.
  int number = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestInvoice inv;
    inv.number = ++number;
    inv.docDiscount = c.docDiscount;
    inv.lines = c.lines;
    write(inv);
    const std::string text = plain(render(inv.number, 1));
    // Returns the last word after the label on its row, skipping "kn", or "(no <label>)", so a
    // missing label shows in the failure.
    const auto amountAfter = [&](const std::string& label) {
      const std::size_t at = text.find(label);
      if (at == std::string::npos) return std::string("(no " + label + ")");
      const std::size_t end = text.find('\n', at);
      std::istringstream row(text.substr(at + label.size(), end - at - label.size()));
      std::string last, word;
      while (row >> word)
        if (word != "kn") last = word;
      return last;
    };
    EXPECT_EQ(amountAfter("Rabat na uk.iznos:"), c.discount);
    EXPECT_EQ(amountAfter("Uk.iznos bez poreza:"), c.base);
    // The base is padded to ten characters, as in the rate-row format above.
    EXPECT_NE(text.find(std::string("25.00% osn.: ") + std::string(10 - std::strlen(c.base), ' ') + c.base),
              std::string::npos)
        << text;
    // Every line carries 25 %, so the first rate row is the only one and its last figure is the
    // VAT.
    EXPECT_EQ(amountAfter("% osn.:"), c.vat);
    EXPECT_EQ(amountAfter("Sveukupno:"), c.total);
  }
}

TEST_F(InvoicePrint, LongInvoiceRepeatsNumberAndPageOnEveryContinuation) {
  TestInvoice inv;
  // 45 lines of one unit at 10 make three pages and a sum of 450.00.
  for (int i = 1; i <= 45; ++i) inv.lines.push_back({"A" + std::to_string(i), "Artikl " + std::to_string(i), 1, 10});
  write(inv);
  const std::string raw = render(7, 1);
  expectGolden("three_pages.prn", normalised(raw));
  const std::string text = plain(raw);
  int pages = 1;
  // The page count is the number of form feeds plus one.
  for (char ch : text) pages += ch == '\f';
  EXPECT_EQ(pages, 3);
  for (int p = 2; p <= 3; ++p) EXPECT_NE(text.find("Stranica: " + std::to_string(p)), std::string::npos) << p;
  std::size_t heads = 0;
  // The number line is counted once per page, hence three.
  for (std::size_t at = 0; (at = text.find("Račun br. 7/1/1  ", at)) != std::string::npos; ++at) ++heads;
  EXPECT_EQ(heads, 3u);  // the head and two continuations
  // No line is lost across the breaks, and the total is of all of them.
  EXPECT_NE(text.find("Artikl 45"), std::string::npos);
  EXPECT_NE(text.find("450.00  kn"), std::string::npos);
}

// Whatever the number of lines, no page after the first holds only the
// continuation heading (the number, "Stranica:", the column heading): a
// break is made only for something that follows it.
TEST_F(InvoicePrint, NoPageHoldsOnlyTheContinuationHeading) {
  // A page is heading-only when each of its lines is blank or an invoice-number line (in either
  // spacing), a "Stranica:" line, a rule of dashes, or a line starting with "RB" or "Naziv".
  const auto headingOnly = [](const std::string& page) {
    std::istringstream in(page);
    for (std::string l; std::getline(in, l);) {
      const std::string t = core::trim(l);
      if (t.empty() || t.rfind("Račun br.", 0) == 0 || t.rfind("Račun   br.", 0) == 0 || t.rfind("Stranica:", 0) == 0 ||
          t.find_first_not_of('-') == std::string::npos || t.rfind("RB", 0) == 0 || t.rfind("Naziv", 0) == 0)
        continue;
      return false;
    }
    return true;
  };
  // Every line count from 1 to 40, with and without a 2 % cash discount, with six footer lines and
  // in all three layouts, so each break point is tried.
  for (const double cash : {0.0, 2.0}) {
    for (int n = 1; n <= 40; ++n) {
      TestInvoice inv;
      inv.cashPercent = cash;
      inv.cashDays = 8;
      inv.footer = {"Hvala na povjerenju.", "b", "c", "d", "e", "f"};
      for (int i = 1; i <= n; ++i) inv.lines.push_back({"A" + std::to_string(i), "Artikl " + std::to_string(i), 1, 10});
      write(inv);
      for (int layout = 1; layout <= 3; ++layout) {
        const std::string text = plain(render(7, layout));
        ASSERT_FALSE(text.empty());
        std::size_t at = text.find('\f');
        // Each page is the text after a form feed up to the next form feed or the end.
        for (int page = 2; at != std::string::npos; ++page) {
          const std::size_t next = text.find('\f', at + 1);
          const std::string body = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
          EXPECT_FALSE(headingOnly(body)) << n << " lines, layout " << layout << ", cash " << cash << ": page " << page
                                          << " holds only the heading\n" << text;
          at = next;
        }
      }
    }
  }
}

// Three lines whose cash-discount block ends two rows above the bottom: the
// total and the footer go on to a second page, which repeats the number,
// the page and the total but shows no empty table of lines.
TEST_F(InvoicePrint, TotalsPageAfterTheCashDiscountBlock) {
  TestInvoice inv;
  inv.number = 1;
  inv.partner = "1";
  inv.docDiscount = 3;
  inv.cashPercent = 2;
  inv.cashDays = 8;
  inv.footer = {"Plaćanje u roku 15 dana, poziv na broj HR01 <BROJ>"};
  inv.lines = {{"1001", "Maslinovo ulje 1 l", 4, 9.58, 0, 25},
               {"1002", "Paški sir 500 g", 6, 14.03, 5, 13},
               {"1003", "Brašno T-550 1 kg", 10, 0.81, 0, 5}};
  write(inv);
  const std::string out = render(1, 1);
  ASSERT_FALSE(out.empty());
  expectGolden("cash_block_page2.prn", normalised(out));
  const std::string text = plain(out);
  const std::size_t page2 = text.find('\f');
  ASSERT_NE(page2, std::string::npos);
  // Everything from the first form feed on, i.e. page two.
  const std::string second = text.substr(page2);
  EXPECT_NE(second.find("Stranica: 2"), std::string::npos);
  EXPECT_NE(second.find("Sveukupno:"), std::string::npos);
  EXPECT_NE(second.find("Način plaćanja:"), std::string::npos);
  EXPECT_EQ(second.find("Šifra proizvoda"), std::string::npos) << "no column heading without lines\n" << second;
}

// Row (counted by line feeds and form feeds) of the first occurrence of `what`.
int rowOf(const std::string& text, const std::string& what) {
  // Only line feeds after the last form feed before the match count, so the result is the
  // zero-based row on its own page; -1 when absent.
  const std::size_t at = text.find(what);
  if (at == std::string::npos) return -1;
  int row = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') ++row;
    if (text[i] == '\f') row = 0;
  }
  return row;
}

TEST_F(InvoicePrint, PictureLetterheadMovesTheHeadNineRowsUp) {
  TestInvoice inv;
  // 80 lines, so the print runs well past a second page.
  for (int i = 1; i <= 80; ++i) inv.lines.push_back({"A" + std::to_string(i), "Artikl " + std::to_string(i), 1, 10});
  write(inv);
  const std::string normal = plain(render(7, 1));
  // With "*SLIKA*" as the first letterhead row, the text rows are expected to be left out and the
  // head to sit nine rows higher.
  core::setVarText("FAKZAG1", "*SLIKA*");
  const std::string pictureRaw = render(7, 1);
  expectGolden("picture_letterhead.prn", normalised(pictureRaw));
  const std::string picture = plain(pictureRaw);
  EXPECT_EQ(picture.rfind("*SLIKA*", 0), 0u);
  EXPECT_EQ(picture.find("JADRANSKA"), std::string::npos);
  // Both the partner block and the first line move up by nine.
  EXPECT_EQ(rowOf(picture, "Tommy trgovina"), rowOf(normal, "Tommy trgovina") - 9);
  EXPECT_EQ(rowOf(picture, "Artikl 1\n"), rowOf(normal, "Artikl 1\n") - 9);
  // The second page ends at the table's own last row, not 9 above it.
  const std::size_t page2 = picture.find('\f');
  ASSERT_NE(page2, std::string::npos);
  const std::size_t page3 = picture.find('\f', page2 + 1);
  // Page two is the text between the first and second form feeds.
  const std::string second = picture.substr(page2 + 1, page3 == std::string::npos ? std::string::npos : page3 - page2);
  int rows = 0;
  for (char ch : second) rows += ch == '\n';
  // At least 60 line feeds show that page two keeps its full length rather than ending nine rows
  // early.
  EXPECT_GE(rows, 60);
}

// A first letterhead line "*slika*logo" in each build: the first prints it as
// a text line among the others; the second names the picture to the bridge
// (ESC and the name in double quotes) and leaves the blocks where they are.
TEST_F(InvoicePrint, MarkerWithAPictureNameInEachBuild) {
  TestInvoice inv;
  inv.lines = {{"1001", "Maslinovo ulje 1 l", 2, 75.35, 0, 0}};
  write(inv);
  const std::string normal = plain(render(7, 1));
  core::setVarText("FAKZAG1", "*slika*logo");
  core::setVarText("FAKZAG2", "Obala kneza Branimira 12, Zadar");
  for (core::Build build : {core::Build::First, core::Build::Second}) {
    // ScopedBuild selects the build for the rest of this pass of the loop.
    core::ScopedBuild scoped(build);
    const std::string raw = render(7, 1);
    const std::string text = plain(raw);
    const bool second = build == core::Build::Second;
    SCOPED_TRACE(second ? "second build" : "first build");
    // Looked for in the raw output, since plain drops the escape byte and the byte after it.
    EXPECT_EQ(raw.find("\x1b\"LOGO\"") != std::string::npos, second);
    EXPECT_EQ(text.find("*slika*logo") != std::string::npos, !second);
    EXPECT_EQ(text.find("Obala kneza Branimira") == std::string::npos, second) << "the other letterhead lines";
    EXPECT_EQ(rowOf(text, "Tommy trgovina"), rowOf(normal, "Tommy trgovina")) << "no block shifted";
  }
  // The plain marker shifts nothing in the second build either.
  core::setVarText("FAKZAG1", "*SLIKA*");
  // This build stays selected to the end of the test.
  core::ScopedBuild second(core::Build::Second);
  EXPECT_EQ(rowOf(plain(render(7, 1)), "Tommy trgovina"), rowOf(normal, "Tommy trgovina"));
}

TEST_F(InvoicePrint, ExportInvoicePrintsInItsCurrencyWithoutWords) {
  TestInvoice inv;
  inv.partner = "40";
  inv.vrsta2 = "I";
  inv.currency = "EUR";
  // The rate per thousand is 7534.5, so the price of 75.35 is expected as 10.00, and 100 units as
  // 1,000.00 EUR with a single 0 % row.
  inv.rate1000 = 7534.5;
  inv.lines = {{"1001", "Maslinovo ulje 1 l", 100, 75.35, 0, 0}};
  write(inv);
  const std::string raw = render(7, 1);
  expectGolden("export.prn", normalised(raw));
  const std::string text = plain(raw);
  EXPECT_NE(text.find("10.00 "), std::string::npos) << "price / rate";
  EXPECT_NE(text.find("1,000.00 EUR"), std::string::npos);
  EXPECT_NE(text.find("PDV   0.00% osn.:   1,000.00"), std::string::npos);
  EXPECT_EQ(text.find("Slovima:"), std::string::npos);
  // Neither the amount in words nor the kn suffix appears on this invoice.
  EXPECT_EQ(text.find("  kn"), std::string::npos);
}

TEST_F(InvoicePrint, EuInvoicePrintsTheBuyersVatNumberAndOneZeroRow) {
  TestInvoice inv;
  inv.partner = "30";
  inv.vrsta2 = "E";
  inv.currency = "EUR";
  // A rate of 1000 per thousand; the expected 185.00 is 10 × 12.50 + 2 × 30.
  inv.rate1000 = 1000;
  inv.lines = {{"1001", "Maslinovo ulje 1 l", 10, 12.50, 0, 0}, {"2002", "Sir paški", 2, 30, 0, 0}};
  write(inv);
  const std::string raw = render(7, 1);
  expectGolden("eu.prn", normalised(raw));
  const std::string text = plain(raw);
  EXPECT_NE(text.find("PDV broj kupca: DE"), std::string::npos);
  EXPECT_EQ(text.find("OIB kupca:"), std::string::npos);
  std::size_t rows = 0;
  // The zero-rated lines must give exactly one rate row.
  for (std::size_t at = 0; (at = text.find("% osn.:", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 1u);
  EXPECT_NE(text.find("185.00 EUR"), std::string::npos);
}

TEST_F(InvoicePrint, FooterPlaceholdersAndAdditionalText) {
  TestInvoice inv = threeRateInvoice();
  inv.text = std::string("Napomena prvi red\x8D\ndrugi red");
  write(inv);
  const std::string raw = render(7, 1);
  expectGolden("footer_text.prn", normalised(raw));
  const std::string text = plain(raw);
  // <BROJ> is expected to become 7/1/1 and <KUPAC> the partner code 3.
  EXPECT_NE(text.find("poziv na broj HR01 7/1/1"), std::string::npos);
  EXPECT_NE(text.find("Kupac: 3"), std::string::npos);
  EXPECT_EQ(text.find("<KUPAC>"), std::string::npos);
  EXPECT_NE(text.find("Način plaćanja: Virman // operater: Ana Horvat"), std::string::npos);
  // The additional text on a page of its own, soft breaks made hard.
  EXPECT_NE(raw.find("\f\rNapomena prvi red\r\ndrugi red"), std::string::npos);
}

TEST_F(InvoicePrint, CashDiscountTotalIncludesVatAndPackaging) {
  TestInvoice inv = threeRateInvoice();
  inv.cashPercent = 2;
  inv.cashDays = 8;
  write(inv);
  const Expected e = figures(inv);
  // Line by line: each net amount less the cash discount, rounded; its VAT.
  long long vat = 0, reduced = 0;
  std::map<double, long long> bases;
  // Reduces each line by both discounts and then the cash percent, rounding every step, and takes
  // VAT on the reduced base.
  for (const TestLine& l : inv.lines) {
    const long long gross = c2(l.qty * l.price);
    long long b = gross - pct(gross, l.discount);
    b -= pct(b, inv.docDiscount);
    b -= pct(b, inv.cashPercent);
    vat += pct(b, l.vat);
    reduced += b;
    bases[l.vat] += b;
  }
  // The printed cash discount is the main base less the sum of the reduced bases.
  const long long cash = e.base - reduced;
  EXPECT_NE(cash, pct(e.base, 2)) << "the fixture rounds apart: the 2 % of the whole differs by a cent";
  for (int layout : {1, 2}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    const std::string raw = render(7, layout);
    expectGolden("cash_discount" + std::to_string(layout) + ".prn", normalised(raw));
    const std::string text = plain(raw);
    EXPECT_NE(text.find("OPCIONALNO; Skonto u danima: 8, rok plaćanja: 10.03.26"), std::string::npos);
    const std::size_t block = text.find("OPCIONALNO");
    ASSERT_NE(block, std::string::npos);
    // Searched from the block onward, so the main totals above it do not match.
    const std::size_t skonto = text.find("Uk.skonto (2.00%):-", block);
    ASSERT_NE(skonto, std::string::npos);
    EXPECT_NE(text.find(money(cash) + "  kn", skonto), std::string::npos);
    // The block adds up: its amount without VAT is the sum of its rate rows' bases.
    const std::size_t net = text.find("Uk.iznos bez poreza:", skonto);
    ASSERT_NE(net, std::string::npos);
    EXPECT_NE(text.find(money(reduced) + "  kn", net), std::string::npos);
    for (const auto& [rate, b] : bases) {
      char row[64];
      std::snprintf(row, sizeof row, "%6.2f%% osn.: %10s", rate, money(b).c_str());
      EXPECT_NE(text.find(row, net), std::string::npos) << row;
    }
    // The last "Sveukupno:" is the block's own total: the reduced bases, their VAT and the
    // packaging, which is not reduced.
    const std::size_t second = text.rfind("Sveukupno:");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find(money(reduced + vat + e.packaging) + "  kn", second), std::string::npos);
  }
}

TEST_F(InvoicePrint, HeadItemsAreWrittenInRowOrderWhateverTheTable) {
  write(threeRateInvoice());
  // Order, date and tax rows above the number and the partner block.
  setPositions("fak_koor", {{"ADR_GR", 16}, {"FAK_GR", 14}, {"DAT_GR", 11}, {"OTP_GR", 10}, {"NAR_GR", 12},
                            {"DOS_GR", 13}, {"STR_GR", 15}});
  // The partner block is put at row 16 and the number at 14, with the other head items above them.
  // The head must still print in row order with no page eject.
  const std::string raw = render(7, 1);
  expectGolden("head_rows_above.prn", normalised(raw));
  const std::string text = plain(raw);
  EXPECT_EQ(text.find('\f'), std::string::npos) << "a head item ejected a page";
  EXPECT_LT(rowOf(text, "OIB kupca:"), rowOf(text, "Račun br."));
  EXPECT_EQ(rowOf(text, "Tommy trgovina"), 16);
  EXPECT_EQ(rowOf(text, "Račun br."), 14);
}

TEST_F(InvoicePrint, MissingPositionTableGivesAMessageAndNoPrint) {
  write(threeRateInvoice());
  // Without the position table, a message is expected; the queued Enter dismisses it, and render
  // returns "".
  fs::remove(dbf2() / "fak_koor.dbf");
  kit().keys("Enter");
  EXPECT_EQ(render(7, 1), "");
}

TEST_F(InvoicePrint, StoredTextIsTheFileByteForByteOrNothing) {
  write(threeRateInvoice());
  ASSERT_TRUE(openInvoice(7));
  // A text with CR LF, an escape, a form feed and 2000 more bytes. It is read from the file named
  // in NAZIV and expected in the IZGLED memo byte for byte.
  const std::string text = std::string("Ra\x9f") + "un\r\n\x1b" + "E\x0c" + std::string(2000, 'x');
  std::ofstream("123.dok", std::ios::binary) << text;
  core::setVarText("NAZIV", "123.dok");
  ASSERT_TRUE(storePrintedText());
  EXPECT_EQ(tb::workAreas().find("FAKTURE")->get("IZGLED").text(), text);
  // A text the memo cannot hold is refused and the stored one stays.
  std::ofstream("123.dok", std::ios::binary) << "prije\x1A" << "poslije";
  // Enter dismisses the refusal message.
  kit().keys("Enter");
  EXPECT_FALSE(storePrintedText());
  EXPECT_EQ(tb::workAreas().find("FAKTURE")->get("IZGLED").text(), text);
}

TEST_F(InvoicePrint, QuietPrintWritesANumberedFileAndStoresItsText) {
  write(threeRateInvoice());
  // VR_FAK "3" is expected to pick layout 3.
  core::setVarText("VR_FAK", "3");
  ASSERT_TRUE(openInvoice(7));
  ASSERT_TRUE(printWithoutMenu());
  const std::string file = core::varText("NAZIV");
  ASSERT_FALSE(file.empty());
  // NAZIV names the printed file under dir_.
  const std::string text = fileBytes(dir_ / file);
  EXPECT_NE(text.find(cp("Račun   br. 7/1/1")), std::string::npos) << "layout 3";
  EXPECT_EQ(tb::workAreas().find("FAKTURE")->get("IZGLED").text(), text);
  EXPECT_EQ(tb::workAreas().find("FA_7"), nullptr) << "the line table is closed after the print";
}

TEST_F(InvoicePrint, LayoutRoutineOffersTheOutputMenuThenStoresTheText) {
  write(threeRateInvoice());
  ASSERT_TRUE(openInvoice(7));
  // Esc is queued for the output menu that FAK_ISP2 offers.
  kit().keys("Esc");
  FAK_ISP2();
  const std::string text = fileBytes(dir_ / core::varText("NAZIV"));
  EXPECT_NE(text.find(cp("Šifra          Naziv proizvoda")), std::string::npos) << "layout 2";
  EXPECT_EQ(tb::workAreas().find("FAKTURE")->get("IZGLED").text(), text);
  expectScriptClean();
}

// ---- company-name rules

TEST(CompanyRules, MatchTheirNames) {
  // Each case pairs a rule with a FIRMA value and whether it applies. The cases expect a match
  // from the start of the name, whatever the letter case, so a keyword further in, or one spelled
  // with other punctuation, does not match.
  struct Case {
    CompanyRule rule;
    const char* firma;
    bool applies;
  } cases[] = {
      {CompanyRule::NoFormLine, "BORNEKS d.o.o.", true},      {CompanyRule::NoFormLine, "Borneks", true},
      {CompanyRule::NoFormLine, "X BORNEKS", false},         {CompanyRule::RqtHead, "ARQT d.o.o.", true},
      {CompanyRule::RqtHead, "RQT d.o.o.", false},           {CompanyRule::SevantHead, "SEVANT", true},
      {CompanyRule::RetailPriceColumns, "TAGRON", true},     {CompanyRule::BarCodeHeading, "RIKO j.d.o.o.", true},
      {CompanyRule::RuleOf131, "KOLNIKOS d.o.o.", true},     {CompanyRule::RuleOf131, "KOLNIK-OS D&B", false},
      {CompanyRule::NetNumberHead, "STROJAMATIK", true},     {CompanyRule::PaymentReference, "DRM.- Zagreb", true},
      {CompanyRule::PaymentReference, "DRM Zagreb", false},  {CompanyRule::StationCounters, "JADRAN", false},
  };
  for (const Case& c : cases) EXPECT_EQ(companyRule(c.rule, c.firma), c.applies) << c.firma;
}

TEST_F(InvoicePrint, CompanyNameBranches) {
  // A rule of 132 dashes, which the last case expects to be absent.
  static const std::string rule132(132, '-');
  struct Case {
    const char* firma;
    int layout;
    std::string kind, r1r2;
    const char* present;
    const char* absent;
  } cases[] = {
      {"JADRAN TRGOVINA", 1, "VP", "2", "Obrazac: R2", nullptr},
      {"BORNEKS d.o.o.", 1, "VP", "2", "-obračun prema naplaćenim naknadama", "Obrazac: R2"},
      {"ARQT d.o.o.", 2, "VP", "2", nullptr, "Obrazac: R2"},
      {"RIKO", 1, "VP", "1", "     Naziv i bar code", "     Naziv proizvoda"},
      {"RIKO", 2, "VP", "1", "Naziv i bar code proizvoda", nullptr},
      {"TAGRON", 1, "MAL", "1", "maloprod.", "PDV%"},
      {"TAGRON", 1, "VP", "1", "PDV%", "maloprod."},
      {"SEVANT", 2, "VP", "1", "Račun-otpremnica R1 br. 7/1/1", "Uk.iznos bez poreza:"},
      {"STROJAMATIK", 2, "VP", "1", "Račun br. 1000-3-7", nullptr},
      {"DRM.- d.o.o.", 2, "VP", "1", "Kod uplate koristite poziv na broj: 7/1/1-3", nullptr},
      {"KOLNIK-OS D&B", 1, "VP", "1", "\n-----------------------------------------------------------------------------\n",
       "-------------------------------------------------------------------------------"},
      {"KOLNIKOS d.o.o.", 2, "VP", "1", nullptr, rule132.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firma) + " layout " + std::to_string(c.layout));
    TestInvoice inv = threeRateInvoice();
    inv.kind = c.kind;
    inv.r1r2 = c.r1r2;
    // FAKTURE is emptied on each pass, since write appends another header numbered 7 each time.
    ensureHeaders();
    write(inv);
    // FIRMA is set after the write, so the print reads this case's company name.
    core::setVarText("FIRMA", c.firma);
    const std::string text = plain(render(7, c.layout));
    ASSERT_FALSE(text.empty());
    // A null present or absent text skips that check.
    if (c.present) {
      EXPECT_NE(text.find(c.present), std::string::npos) << c.present;
    }
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.absent;
    }
  }
}

}  // namespace
}  // namespace zolt::invoices::print::testing
