// posting_test.cpp - invoice posting: money to the cent in every book,
// repeated postings that count once, the book's number and year, kinds
// without VAT, retail trade-book rows, and a book held by another station.
#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "zolt/core/posting_journal.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/lines/money.h"
#include "zolt/invoices/company_rules.h"

namespace zolt::invoices::testing {
namespace {

using partners::lines::testing::decimalUnits;
using partners::lines::testing::RefTotals;

// Matches a journal or ledger row of invoice n: its trimmed DOK must read "FAK", and BR_DOK must
// equal n whether the table stores it as a number or as text. A row without DOK never matches.
bool ofInvoice(const Row& r, int n) {
  const auto it = r.find("DOK");
  return it != r.end() && core::trim(it->second.text()) == "FAK" &&
         (r.at("BR_DOK").isNumber() ? int(r.at("BR_DOK").num()) == n : core::trim(r.at("BR_DOK").text()) == std::to_string(n));
}

// Divides and rounds to the nearest whole, halves away from zero, by rounding the magnitude as (2n
// + d) / 2d and restoring the sign. For example, n = 5 and d = 2 give 12 / 4 = 3, and n = -5 gives
// -3. The code expects a positive d.
std::int64_t roundDiv(__int128 n, __int128 d) {
  const bool neg = n < 0;
  if (neg) n = -n;
  const __int128 q = (n * 2 + d) / (d * 2);
  return std::int64_t(neg ? -q : q);
}

// The figures of an invoice worked out from the decimal texts.
struct Expected {
  // pk is the amount net of VAT before the document discount. rab and skto are the document and
  // cash discounts in cents. total leaves the cash discount out and shown takes it off. vat and
  // deposit come from the document-discount stage.
  std::int64_t pk, rab, skto, total, shown, vat, deposit, lineDiscount;
  RefTotals ref1;
};
// Builds three reference totals, the second given the document discount and the third the cash
// discount as well. For one line of 100.00 at 25 % with 10 and 2: pk 10000, rab 1000, skto 9000 -
// 8820 = 180, total 9000 + 2250 = 11250, shown 8820 + 2205 = 11025.
Expected expected(const std::vector<RefLine>& lines, const std::string& doc, const std::string& cash) {
  const RefTotals r0 = refTotals(lines, 0);
  const RefTotals r1 = refTotals(lines, 1, doc);
  const RefTotals r2 = refTotals(lines, 2, doc, cash);
  Expected e{};
  // The document and cash discounts are taken line by line: what they take
  // off is the difference of the sums of the bases.
  const auto bases = [](const RefTotals& r) {
    std::int64_t sum = 0;
    for (const auto& [rate, rr] : r.rates) sum += rr.base;
    return sum;
  };
  e.pk = r0.amount - r0.vat;
  e.rab = e.pk - bases(r1);
  e.skto = bases(r1) - bases(r2);
  // The stored total keeps the cash discount in, so it uses the first-stage VAT and deposit.
  e.total = e.pk - e.rab + r1.vat + r1.deposit;
  // The shown figure takes the cash discount off and uses the VAT and deposit reckoned after it.
  e.shown = e.pk - e.rab - e.skto + r2.vat + r2.deposit;
  e.vat = r1.vat;
  e.deposit = r1.deposit;
  e.lineDiscount = r0.discount;
  e.ref1 = r1;
  return e;
}

// Net unit price after line and document discount, in cents.
std::int64_t netUnit(const RefLine& l, const std::string& doc) {
  // Both discounts are in hundredths of a percent, so 10 becomes 1000 and its factor 9000. The
  // three factors are multiplied in 128 bits and rounded once. For example, 10.00 with 10 and 5
  // gives 1000 × 9000 × 9500 / 10^8 = 855.
  return roundDiv(__int128(decimalUnits(l.price, 2)) * (10000 - decimalUnits(l.discount, 2)) *
                      (10000 - decimalUnits(doc, 2)),
                  100000000);
}

TEST_F(InvoiceTest, FooterOfThePartsExampleShowsTheCashDiscountAndStoresTheTotalWithoutIt) {
  // One line of 100.00 at 25 %, with a 10 % document discount and a 2 % cash discount.
  const Invoice inv = invoice(3, {{"1", "100.00", "0", "25"}}, 10, 2);
  EXPECT_EQ(inv.totals.rab, 1000);
  // skto is 2 % of the 9000 left after the document discount, porezShown is 25 % of 8820, and
  // shown is 8820 + 2205. total is 9000 + 2250, without the cash discount.
  EXPECT_EQ(inv.totals.skto, 180);
  EXPECT_EQ(inv.totals.porezShown, 2205);
  EXPECT_EQ(inv.totals.shown, 11025);
  EXPECT_EQ(inv.totals.total, 11250);
}

// With lines that round apart, the box's cash discount is what the discount
// takes off line by line: the amount shown is the sum of the bases its VAT
// is computed on, as the print's cash-discount block and the confirmation
// at payment have it.
TEST_F(InvoiceTest, FooterCashDiscountIsTakenLineByLine) {
  const Invoice inv = invoice(4, {{"2", "9.58", "10", "25"}, {"3", "55.00", "0", "13"}, {"10", "1.59", "0", "5"}}, 5, 3);
  // Per line: net after the line discount, less 5 %, less 3 %, each rounded.
  //   17.24 -> 16.38 -> 15.89 (25 %: 3.97); 165.00 -> 156.75 -> 152.05
  //   (13 %: 19.77); 15.90 -> 15.10 -> 14.65 (5 %: 0.73)
  const std::int64_t net = 1589 + 15205 + 1465, vat = 397 + 1977 + 73;
  // pkIzn sums the line amounts after only the line discount: 2 × 9.58 less 10 % is 17.24.
  EXPECT_EQ(inv.totals.pkIzn, 1724 + 16500 + 1590);
  // The line-by-line cuts 0.86 + 8.25 + 0.80 make 9.91, and so does 5 % of 198.14 rounded.
  EXPECT_EQ(inv.totals.rab, 991);
  // 198.14 - 9.91 - 182.59 = 5.64, the difference of the bases rather than a rate of the whole.
  EXPECT_EQ(inv.totals.skto, inv.totals.pkIzn - inv.totals.rab - net);
  EXPECT_EQ(inv.totals.skto, 564) << "the 3 % of the whole, 5.65, would leave the box a cent off its VAT bases";
  EXPECT_EQ(inv.totals.porezShown, vat);
  EXPECT_EQ(inv.totals.shown, net + vat);
}

// The discounts are kept as decimal text so that expected() reads them exactly, while invoice()
// gets them through stod.
struct MoneyCase {
  const char* name;
  std::vector<RefLine> lines;
  std::string doc, cash;
};

TEST_F(InvoiceTest, EveryBookAgreesToTheCentWithFiguresComputedApart) {
  const std::vector<MoneyCase> cases = {
      {"110.25 shown, 112.50 stored", {{"1", "100.00", "0", "25"}}, "10", "2"},
      {"four rates, half cents, packaging",
       {{"3.35", "9.58", "12.5", "25"},
        {"0.75", "55.00", "3", "13"},
        {"7", "1.59", "0", "5"},
        {"1", "120.00", "0", "0"},
        {"24", "1.20", "0", "25", "0.50"}},
       "3",
       "2"},
      {"awkward quantities, no discounts", {{"2.33", "0.15", "0", "25"}, {"1.01", "0.05", "0", "13"}}, "0", "0"},
  };
  // Each case gets its own invoice number, 21 to 23, so its rows can be told apart in the shared
  // tables.
  int number = 20;
  for (const MoneyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    // The balance is taken before posting so that the check after it measures only this invoice.
    const std::int64_t before = balance("1");
    Invoice inv = invoice(number, c.lines, std::stod(c.doc), std::stod(c.cash));
    const Expected e = expected(c.lines, c.doc, c.cash);
    EXPECT_EQ(inv.totals.total, e.total);
    EXPECT_EQ(inv.totals.shown, e.shown);
    ASSERT_TRUE(post(inv).complete);

    // Header.
    const auto header = rows("FAKTURE", [&](const Row& r) { return int(r.at("BR_FAK").num()) == number; });
    ASSERT_EQ(header.size(), 1u);
    Row h = header[0];
    EXPECT_EQ(cents(h["UK_IZNOS"]), e.total);
    // Just after posting, the difference column is expected to equal the whole total.
    EXPECT_EQ(cents(h["RAZLIKA"]), e.total);
    EXPECT_EQ(cents(h["POREZ"]), e.vat);
    EXPECT_EQ(cents(h["AMBALAZA"]), e.deposit);
    EXPECT_EQ(cents(h["RABAT"]), e.lineDiscount);
    EXPECT_EQ(core::trim(h["STATUS"].text()), "P");
    // These are the purchase prices of products P1 to P5, and line i is paired with P(i+1).
    static const std::map<std::string, std::string> purchase = {
        {"P1", "7.20"}, {"P2", "41.10"}, {"P3", "1.10"}, {"P4", "90"}, {"P5", "0.80"}};
    // Prices in cents are multiplied by quantities in ten-thousandths, so each sum is divided by
    // 10000 and rounded once for the whole invoice. For example, 7.20 × 3.35 gives 720 × 33500 /
    // 10000 = 2412.
    __int128 nab = 0, vel = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const std::int64_t q = decimalUnits(c.lines[i].quantity, 4);
      nab += __int128(decimalUnits(purchase.at("P" + std::to_string(i + 1)), 2)) * q;
      vel += __int128(netUnit(c.lines[i], c.doc)) * q;
    }
    EXPECT_EQ(cents(h["NABVR"]), roundDiv(nab, 10000));
    EXPECT_EQ(cents(h["VELVR"]), roundDiv(vel, 10000));

    // Journal and archive: one row per line.
    const auto journal = rows("STATIST", [&](const Row& r) { return ofInvoice(r, number); });
    ASSERT_EQ(journal.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      Row j = journal[i];
      // The journal's outgoing quantity is compared at two decimals.
      EXPECT_EQ(decimalUnits(c.lines[i].quantity, 2), cents(j["IZLAZ"]));
      EXPECT_EQ(cents(j["CIJENA"]), decimalUnits(c.lines[i].price, 2));
      // MAL_CIJ is the list price grossed up by the line's rate, without any discount. For
      // example, 9.58 at 25 % gives 958 × 12500 / 10000 = 1197.5, which rounds to 1198.
      EXPECT_EQ(cents(j["MAL_CIJ"]),
                roundDiv(__int128(decimalUnits(c.lines[i].price, 2)) * (10000 + decimalUnits(c.lines[i].vat, 2)),
                         10000));
    }
    const auto archive = rows("FAKT_ARH", [&](const Row& r) { return int(r.at("BR_FAK").num()) == number; });
    ASSERT_EQ(archive.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      Row a = archive[i];
      // The archive keeps the net unit price after both discounts, and the rate as a percent with
      // two decimals.
      EXPECT_EQ(cents(a["VELVR"]), netUnit(c.lines[i], c.doc));
      EXPECT_EQ(cents(a["POREZ"]), decimalUnits(c.lines[i].vat, 2));
    }

    // Ledger and balance.
    const auto ledger = rows("A_ANLT", [&](const Row& r) { return ofInvoice(r, number); });
    ASSERT_EQ(ledger.size(), 1u);
    // The ledger carries the stored total, without the cash discount, and the buyer's balance
    // grows by the same amount.
    EXPECT_EQ(cents(ledger[0].at("KUPAC")), e.total);
    EXPECT_EQ(balance("1"), before + e.total);

    // Book: the breakdown after line and document discount.
    const auto book =
        rows("KIR", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == std::to_string(number); });
    ASSERT_EQ(book.size(), 1u);
    Row k = book[0];
    EXPECT_EQ(cents(k["UK_IZNOS"]), e.total);
    EXPECT_EQ(cents(k["NPOR_UK"]), e.deposit);
    // A rate the invoice lacks is compared against a value-initialized RefRate.
    const auto rate = [&](std::int64_t r) {
      auto it = e.ref1.rates.find(r);
      return it == e.ref1.rates.end() ? partners::lines::testing::RefRate{} : it->second;
    };
    // Rates are keyed in hundredths of a percent, so 2500 is 25 %.
    EXPECT_EQ(cents(k["O_25_OSN"]), rate(2500).base);
    EXPECT_EQ(cents(k["O_25_POR"]), rate(2500).vat);
    // The O_10 columns are checked against the 13 % rate.
    EXPECT_EQ(cents(k["O_10_OSN"]), rate(1300).base);
    EXPECT_EQ(cents(k["O_10_POR"]), rate(1300).vat);
    EXPECT_EQ(cents(k["O_5_OSN"]), rate(500).base);
    EXPECT_EQ(cents(k["O_5_POR"]), rate(500).vat);
    EXPECT_EQ(cents(k["NULA_OSN"]), rate(0).base);
    // The non-taxable, deposit and per-rate base and VAT columns must add up to the book's total.
    std::int64_t columns = cents(k["NEOPOREZIV"]) + cents(k["NPOR_UK"]);
    for (const auto& [r, rr] : e.ref1.rates) columns += rr.base + rr.vat;
    EXPECT_EQ(columns, cents(k["UK_IZNOS"])) << "the book's columns make its total";
    EXPECT_EQ(core::trim(k["PDV_BROJ"].text()).empty(), false) << "the buyer's VAT number from the partner";
    // The invoice's line table is closed before the next case builds its own.
    closeTable(inv.lineAlias);
  }
}

// One set of rows per invoice, whatever happened between two postings.
struct Repost {
  // change runs between the two postings. finalPartner and finalFile name where the invoice's
  // amount must end up. deletedRowsStay tells whether deleted-marked journal rows are expected to
  // remain.
  const char* name;
  // The third argument is a slot for a second station's work areas. It stays open through the
  // second posting.
  std::function<void(InvoiceTest&, Invoice&, std::unique_ptr<tb::WorkAreas>&)> change;
  std::string finalPartner = "1";
  int finalFile = 1;
  bool deletedRowsStay = false;
};

TEST_F(InvoiceTest, RepostingLeavesOneSetOfRowsAndBalancesThatCountTheInvoiceOnce) {
  const std::vector<Repost> cases = {
      {"unchanged", [](InvoiceTest&, Invoice&, auto&) {}},
      {"a quantity changed",
       [](InvoiceTest&, Invoice& inv, auto&) {
         // Record 1 gets quantity 5, and IZNOS is recomputed from the same price, discount and
         // rate so that the stored amount agrees with it.
         tb::WorkArea& t = *areaOf(inv.lineAlias);
         (void)t.goTo(1);
         (void)t.replace("KOLICINA", Value::number(5));
         (void)t.replace("IZNOS", Value::number(partners::lines::toNumber(partners::lines::lineAmount(5, 9.58, 10, 25))));
       }},
      {"a line deleted",
       [](InvoiceTest&, Invoice& inv, auto&) {
         // Record 2 is deleted and packed away, so one line stays live.
         tb::WorkArea& t = *areaOf(inv.lineAlias);
         (void)t.goTo(2);
         (void)t.remove();
         (void)t.pack();
       }},
      {"the partner changed", [](InvoiceTest&, Invoice& inv, auto&) { inv.partnerCode = "2"; }, "2"},
      {"the partner file changed",
       [](InvoiceTest&, Invoice& inv, auto&) {
         // Both the partner file and the code change, and the amount must land on partner 5 in
         // file 2.
         inv.partnerFile = "adr_2";
         inv.partnerCode = "5";
       },
       "5", 2},
      {"the journal held open by a second station",
       [](InvoiceTest&, Invoice&, std::unique_ptr<tb::WorkAreas>& other) {
         // The second station opens the journal in its own work areas. In this case alone,
         // deleted-marked journal rows are expected to stay.
         other = std::make_unique<tb::WorkAreas>();
         tb::UseOptions o;
         ASSERT_TRUE(other->use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "STATIST")), o).isOk());
       },
       "1", 1, true},
  };
  int number = 40;
  for (const Repost& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const std::int64_t before1 = balance("1"), before2 = balance("2"), beforeOther = balance("5", 2);
    // Two lines with a 5 % document discount and no cash discount.
    Invoice inv = invoice(number, {{"3", "9.58", "10", "25"}, {"2", "55.00", "0", "13"}}, 5, 0);
    ASSERT_TRUE(post(inv).complete);
    std::unique_ptr<tb::WorkAreas> other;
    c.change(*this, inv, other);
    // The second posting saves the stored invoice again. Its totals are recomputed from the line
    // table, since the change may have altered them.
    inv.existing = true;
    const std::optional<Totals> t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp);
    ASSERT_TRUE(t);
    inv.totals = *t;
    ASSERT_TRUE(post(inv).complete);
    // The packed tables can be had by another station, and their indexes hold every row.
    for (const CompanyTable* tbl : {&journalTable(), &archiveTable(), &ledgerTable()}) {
      tb::WorkAreas s;
      const std::string folder = core::varText("DBFVAR");
      ASSERT_TRUE(s.use(core::tableFile(core::joinWin(folder, tbl->name)), {}).isOk()) << tbl->name;
      tb::WorkArea& a = s.current();
      for (const std::string& ix : tbl->indexes) {
        ASSERT_TRUE(a.openIndex(core::indexFile(core::joinWin(folder, ix))).isOk()) << ix;
        std::vector<tb::NtxEntry> entries;
        // The index just opened is the last one, at indexCount() - 1.
        EXPECT_TRUE(a.index(a.indexCount() - 1).check(&entries).isOk()) << ix;
        EXPECT_EQ(entries.size(), a.recordCount()) << ix;
      }
    }
    // The second station lets go before rows are read and before the next case.
    other.reset();
    closeTable(inv.lineAlias);
    // Only the deleted-line case drops a line.
    const std::size_t liveLines = std::string(c.name) == "a line deleted" ? 1 : 2;

    EXPECT_EQ(rows("STATIST", [&](const Row& r) { return ofInvoice(r, number); }).size(), liveLines);
    EXPECT_EQ(rows("FAKT_ARH", [&](const Row& r) { return int(r.at("BR_FAK").num()) == number; }).size(), liveLines);
    EXPECT_EQ(rows("A_ANLT", [&](const Row& r) { return ofInvoice(r, number); }).size(), 1u);
    EXPECT_EQ(
        rows("KIR", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == std::to_string(number); }).size(),
        1u);
    // Counts the deletion-flagged journal rows across all of the table's rows.
    const std::size_t deletedJournal = [&] {
      std::size_t n = 0;
      for (Row& r : allRows("STATIST"))
        if (r["DELETED"].flag()) ++n;
      return n;
    }();
    EXPECT_EQ(deletedJournal > 0, c.deletedRowsStay);
    const std::int64_t total = inv.totals.total;
    // Partner 1 in file 1 keeps the amount only when neither the partner nor the file changed.
    // Each balance counts the invoice at most once.
    EXPECT_EQ(balance("1"), before1 + (c.finalFile == 1 && c.finalPartner == "1" ? total : 0));
    EXPECT_EQ(balance("2"), before2 + (c.finalPartner == "2" ? total : 0));
    EXPECT_EQ(balance("5", 2), beforeOther + (c.finalFile == 2 ? total : 0));
    freshTable("STATIST");  // the next case starts without marked rows
  }
}

TEST_F(InvoiceTest, BookRowsAreFoundByTheWholeNumberInTheInvoicesYear) {
  {
    tb::WorkAreas s;
    // The book is opened exclusively with all its indexes, so the seeded rows enter them too.
    ASSERT_TRUE(s.use((dbf() / "KIR.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& k = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*core::tabledefs::find("KIR"), dbf() / "KIR.dbf"))
      ASSERT_TRUE(k.openIndex(p.string()).isOk());
    // Seeds 7 of 2025 and 120 of 2026, rows that posting 7 and 12 must leave alone.
    for (const auto& [nr, year] : {std::pair{"7", 2025}, std::pair{"120", 2026}}) {
      ASSERT_TRUE(k.appendBlank().isOk());
      (void)k.replace("BR_IFA", Value::character(nr));
      (void)k.replace("DATUM", Value::date(platform::dates::fromYmd(year, 6, 1)));
      (void)k.replace("UK_IZNOS", Value::number(1));
    }
    (void)s.closeAll();
  }
  // Invoice 7 must not take the 2025 row's place, and 12 must not match 120. The second 12 is a
  // new save and must replace its own row.
  for (int n : {7, 12, 12}) {
    Invoice inv = invoice(n, {{"1", "10.00", "0", "25"}});
    // Only the second posting of 12 finds a stored header, so only that one counts as existing.
    inv.existing = n == 12 && !rows("FAKTURE", [](const Row& r) { return int(r.at("BR_FAK").num()) == 12; }).empty();
    ASSERT_TRUE(post(inv).complete);
    closeTable(inv.lineAlias);
  }
  const auto book = rows("KIR");
  std::multiset<std::string> seen;
  for (const Row& r : book)
    seen.insert(core::trim(r.at("BR_IFA").text()) + "/" +
                std::to_string(platform::dates::toYmd(r.at("DATUM").day()).year));
  // One row of 12 remains after two postings, and both seeded rows survive.
  EXPECT_EQ(seen, (std::multiset<std::string>{"7/2025", "120/2026", "7/2026", "12/2026"}));
}

TEST_F(InvoiceTest, KindWithoutVatBooksTheWholeAmountAsNonTaxable) {
  Invoice inv = invoice(51, {{"2", "120.00", "0", "0"}});
  // vr3 "15" selects the kind without VAT. The book is expected to carry that code in NEOP_VR.
  inv.vr3 = "15";
  ASSERT_TRUE(post(inv).complete);
  const Row h = rows("FAKTURE")[0];
  EXPECT_EQ(cents(h.at("POREZ")), 0);
  for (const Row& a : rows("FAKT_ARH")) EXPECT_EQ(cents(a.at("POREZ")), 0);
  Row k = rows("KIR")[0];
  // 2 × 120.00 goes whole into the non-taxable column.
  EXPECT_EQ(cents(k["NEOPOREZIV"]), 24000);
  for (const char* f : {"O_25_OSN", "O_25_POR", "O_10_OSN", "O_10_POR", "O_5_OSN", "O_5_POR", "O_23_OSN", "O_22_OSN"})
    EXPECT_EQ(cents(k[f]), 0) << f;
  EXPECT_EQ(core::trim(k["NEOP_VR"].text()), "15");
}

TEST_F(InvoiceTest, RetailInvoiceWritesItsTradeBookRowsOnceWithTheDiscountAtEachLinesRate) {
  // The warehouse TRGOVINA is set up with the number 3.
  setWarehouse("TRGOVINA", 3);
  // Goods with a line discount of 8.00, and a service of 20.00 (25.00 with
  // VAT) that the trade book leaves out of the goods sold.
  Invoice inv = invoice(61, {{"1", "100.00", "8", "25"}, {"1", "20.00", "0", "25"}});
  {
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    for (std::uint32_t n : {1u, 2u}) {
      (void)t.goTo(n);
      (void)t.replace("SKLAD", Value::character("TRGOVINA"));
    }
    (void)t.replace("USLUGA", Value::logical(true));
  }
  // Both lines are moved to TRGOVINA before posting.
  inv.vrskl = "M";
  inv.mbrprod = "1";
  ASSERT_TRUE(post(inv).complete);
  inv.existing = true;
  // The second posting saves the same invoice again. The trade book must still hold two rows
  // afterwards.
  ASSERT_TRUE(post(inv).complete);
  // The goods are 100.00 less 8 %, plus 25 %: 115.00. The service is 20.00 plus 25 %: 25.00.
  ASSERT_EQ(inv.totals.total, 11500 + 2500);
  const auto trade = rows("TRGOVAC", [](const Row& r) { return core::trim(r.at("BR_DOK").text()) == "61"; });
  ASSERT_EQ(trade.size(), 2u);
  // The goods enter at 115.00 with VAT. The second row takes off the 8.00 discount at its line's
  // 25 %: 10.00.
  EXPECT_EQ(cents(trade[0].at("NAB_IZN")), -11500);
  EXPECT_EQ(cents(trade[1].at("NAB_IZN")), -1000);
  // Both rows are expected to share one ordinal number.
  EXPECT_EQ(int(trade[0].at("RB").num()), int(trade[1].at("RB").num()));
}

TEST_F(InvoiceTest, LinesOutsideTheStockFileTakeTheNetPriceAsPurchasePrice) {
  Invoice inv = invoice(62, {{"2", "10.00", "10", "25"}}, 5);
  {
    // A warehouse code without a stock file.
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    (void)t.goTo(1);
    (void)t.replace("SKLAD", Value::character("!!!!!"));
  }
  ASSERT_TRUE(post(inv).complete);
  Row a = rows("FAKT_ARH")[0];
  // Without a card, the purchase price falls back to the selling price net of both discounts:
  // 10.00 less 10 % is 9.00, and less 5 % is 8.55.
  EXPECT_EQ(cents(a["NABVR"]), 855);  // 10.00 - 10 % - 5 %
  EXPECT_EQ(cents(a["VELVR"]), 855);
  EXPECT_EQ(core::trim(a["GRPR"].text()), "");
}

// A book held elsewhere for itself is waited for as a lock is; the wait given
// up with Esc leaves the invoice's header stored open under its journal, a
// cut-off run with nothing in the books, which the next save finishes.
TEST_F(InvoiceTest, ABookHeldElsewhereIsWaitedForAndAWaitGivenUpIsFinishedByTheNextSave) {
  const std::int64_t before = balance("1");
  Invoice inv = invoice(71, {{"2", "10.00", "0", "25"}});
  {
    tb::WorkAreas other;
    // The other station's exclusive hold on the book makes the save wait.
    ASSERT_TRUE(other.use((dbf() / "KIR.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    // After a pause, row 24 must show the busy-file message. The check returns an empty string on
    // a match, and otherwise the row's text. Esc then gives up the wait.
    kit().pause(4).check("the save waits", [](const platform::console::Screen& s) {
      return s.rowText(24).find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string()
                                                                                  : "row 24: " + s.rowText(24);
    }).keys("Esc");
    const PostingResult r = post(inv);
    expectScriptClean();
    EXPECT_FALSE(r.complete);
    // The run is cut off: its header is written, it is not complete, and it names KIR.
    EXPECT_TRUE(r.written) << "a cut-off run, never \"not carried out\"";
    EXPECT_EQ(r.failedTable, "KIR");
  }
  // The posting journal file of FAK 71 stays behind for the next save to finish.
  EXPECT_TRUE(core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", 71, 0}.fileName()));
  EXPECT_TRUE(rows("STATIST", [](const Row& r) { return ofInvoice(r, 71); }).empty());
  EXPECT_TRUE(rows("FAKT_ARH").empty());
  EXPECT_TRUE(rows("A_ANLT").empty());
  // Nothing reached the journal, archive, ledger or balance. Only the header is stored, with
  // status P.
  EXPECT_EQ(balance("1"), before);
  const auto header = rows("FAKTURE");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(core::trim(header[0].at("STATUS").text()), "P");

  // The book is free again once the other station's scope has closed.
  inv.existing = true;
  const PostingResult again = post(inv);
  ASSERT_TRUE(again.complete);
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", 71, 0}.fileName()));
  EXPECT_EQ(rows("STATIST", [](const Row& r) { return ofInvoice(r, 71); }).size(), 1u);
  EXPECT_EQ(rows("KIR").size(), 1u);
  // 2 × 10.00 plus 25 % is 25.00, counted once.
  EXPECT_EQ(balance("1"), before + 2500);
}

// The warehouse's cards held elsewhere: the header stored when the wait is
// given up is reckoned without their prices, so the run that finishes the
// invoice writes it again; it ends as a save that never waited.
TEST_F(InvoiceTest, ACardTableHeldElsewhereGivenUpIsFinishedWithTheHeaderOfAWholeSave) {
  // Invoice 73 is saved whole with the same line, as the figures the finished 74 must match.
  Invoice whole = invoice(73, {{"2", "10.00", "0", "25"}});
  ASSERT_TRUE(post(whole).complete);
  Invoice inv = invoice(74, {{"2", "10.00", "0", "25"}});
  tb::WorkAreas& wa = tb::workAreas();
  // Closes this station's own handles on the card table, so that the exclusive open below succeeds
  // and the save has to wait for it.
  for (int n = 1; n <= tb::WorkAreas::kMaxAreas; ++n)
    if (wa.area(n).isOpen() && core::upper(wa.area(n).table().path()).ends_with("SKL_1.DBF")) (void)wa.close(n);
  {
    tb::WorkAreas other;
    ASSERT_TRUE(other.use((dbf() / "skl_1.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    kit().pause(4).keys("Esc");
    const PostingResult r = post(inv);
    expectScriptClean();
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.written);
  }
  EXPECT_TRUE(rows("STATIST", [](const Row& r) { return ofInvoice(r, 74); }).empty());
  // Finished as the company's next opening finishes it.
  EXPECT_EQ(finishCutOffPosting(74), core::finishedMessage(core::t852("fakture 74")));
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", 74, 0}.fileName()));
  EXPECT_EQ(rows("STATIST", [](const Row& r) { return ofInvoice(r, 74); }).size(), 1u);
  std::map<int, Row> headers;
  for (const Row& h : rows("FAKTURE")) headers[int(h.at("BR_FAK").num())] = h;
  ASSERT_TRUE(headers.count(73) && headers.count(74));
  // The header's purchase and selling sums would differ from 73's if the header reckoned without
  // card prices had been kept.
  for (const char* f : {"UK_IZNOS", "POREZ", "NABVR", "VELVR"})
    EXPECT_EQ(cents(headers[74].at(f)), cents(headers[73].at(f))) << f;
}

TEST_F(InvoiceTest, ADamagedBookStopsThePostingBeforeAnyRowAndAMendedOneTakesIt) {
  const std::int64_t before = balance("1");
  Invoice inv = invoice(72, {{"1", "10.00", "0", "25"}});
  {
    // Overwrites four bytes at offset 8 of the book's header, where a dBase header keeps its
    // header and record lengths.
    std::fstream f(dbf() / "KIR.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8);
    f.write("\xff\xff\xff\xff", 4);  // header and record lengths that cannot be
  }
  // The posting must stop at KIR before writing any journal row or moving the balance.
  const PostingResult r = post(inv);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.failedTable, "KIR");
  EXPECT_TRUE(rows("STATIST", [](const Row& row) { return ofInvoice(row, 72); }).empty());
  EXPECT_EQ(balance("1"), before);
  // After the book is remade, a new save of the same invoice goes through whole.
  freshTable("KIR");  // the book mended
  inv.existing = true;
  ASSERT_TRUE(post(inv).complete);
  EXPECT_EQ(rows("KIR").size(), 1u);
  // 10.00 plus 25 % is 12.50.
  EXPECT_EQ(balance("1"), before + 1250);
}

TEST_F(InvoiceTest, RemovalTakesEachLedgerRowOffItsOwnPartner) {
  Invoice inv = invoice(81, {{"1", "40.00", "0", "25"}});
  ASSERT_TRUE(post(inv).complete);
  const std::int64_t after = balance("1");
  // Removal with the book in scope takes off the ledger, book and archive rows.
  const RemovalResult r = removeInvoiceRows(81, inv.datFak, RemovalScope{.book = true});
  EXPECT_TRUE(r.complete);
  // 40.00 plus 25 % is 50.00, reported as removed and taken off partner 1's balance.
  EXPECT_EQ(r.ledgerRemoved, 5000);
  EXPECT_EQ(balance("1"), after - 5000);
  EXPECT_TRUE(rows("A_ANLT").empty());
  EXPECT_TRUE(rows("KIR").empty());
  EXPECT_TRUE(rows("FAKT_ARH").empty());
}

TEST_F(InvoiceTest, TakeOverPostingReplacesTheDeliveryNotesMovementsAndKeepsAnIssueSlips) {
  // Journal rows of delivery note 5 and issue slip 6, as their postings left them.
  {
    tb::WorkAreas s;
    // The journal is opened exclusively with its indexes, so the seeded rows can be found by them.
    ASSERT_TRUE(s.use((dbf() / "STATIST.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& j = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*core::tabledefs::find("STATIST"), dbf() / "STATIST.dbf"))
      ASSERT_TRUE(j.openIndex(p.string()).isOk());
    // Seeds two journal rows of delivery note 5 and one of issue slip 6, each for P1 with 2 out.
    for (const auto& [dok, nr] : {std::pair{"OTP", 5}, std::pair{"OTP", 5}, std::pair{"IZD", 6}}) {
      ASSERT_TRUE(j.appendBlank().isOk());
      (void)j.replace("DOK", Value::character(dok));
      (void)j.replace("BR_DOK", Value::number(nr));
      (void)j.replace("SIF_PRO1", Value::character("P1"));
      (void)j.replace("IZLAZ", Value::number(2));
    }
    (void)s.closeAll();
  }
  const std::int64_t before = balance("1");
  std::int64_t posted = 0;
  struct Case {
    char kind;
    int source, number;
    std::size_t fakRows, otpRows, izdRows;
  };
  // Taking over note 5 leaves no OTP rows and keeps the IZD row. Taking over slip 6 writes no
  // journal or archive row for the invoice, and the IZD row stays.
  for (const Case& c : {Case{'O', 5, 91, 1, 0, 1}, Case{'I', 6, 92, 1, 0, 1}}) {
    SCOPED_TRACE(c.kind);
    Invoice inv = invoice(c.number, {{"2", "10.00", "10", "25"}}, 5);
    // The invoice is posted as a take-over of the given source, of kind 'O' or 'I'.
    const PostingResult r = FAK_POH3(inv, TakeOverSource{c.kind, c.source});
    // The total is added before the check, and the balance at the end must have grown by both
    // invoices.
    posted += inv.totals.total;
    ASSERT_TRUE(r.complete) << r.failedTable;
    closeTable(inv.lineAlias);
    const auto journal = rows("STATIST", [&](const Row& row) { return ofInvoice(row, c.number); });
    EXPECT_EQ(journal.size(), c.kind == 'I' ? 0u : 1u);
    if (!journal.empty()) {
      Row j = journal[0];
      // 10.00 less 10 % and less 5 % is 8.55.
      EXPECT_EQ(cents(j["CIJENA"]), 855);        // the net selling price
      EXPECT_EQ(cents(j["MAL_CIJ"]), 1069);      // 8.55 × 1.25 = 10.6875
      EXPECT_EQ(cents(j["AMBALAZA"]), 0);
    }
    EXPECT_EQ(rows("STATIST", [](const Row& row) { return core::trim(row.at("DOK").text()) == "OTP"; }).size(),
              c.otpRows);
    EXPECT_EQ(rows("STATIST", [](const Row& row) { return core::trim(row.at("DOK").text()) == "IZD"; }).size(),
              c.izdRows);
    const auto archive = rows("FAKT_ARH", [&](const Row& row) { return int(row.at("BR_FAK").num()) == c.number; });
    ASSERT_EQ(archive.size(), c.kind == 'I' ? 0u : 1u);
    if (!archive.empty()) {
      // 10 % then 5 % combine to 1 - 0.90 × 0.95, which is 14.5 %.
      EXPECT_NEAR(archive[0].at("RABAT").num(), 14.5, 1e-9);  // 10 % then 5 %
    }
    const Row k = rows("KIR", [&](const Row& row) { return core::trim(row.at("BR_IFA").text()) == std::to_string(c.number); })[0];
    // The book's R1_R2 column is expected to hold "1".
    EXPECT_EQ(core::trim(k.at("R1_R2").text()), "1");
  }
  EXPECT_EQ(balance("1"), before + posted);
}

// The locks a save takes do not grow with its lines: the cards are looked
// up under one read lock of their indexes, and a save again removes the
// earlier rows under one lock of each book, not a lock (and an index lock)
// a row. The books still hold the rows once.
TEST_F(InvoiceTest, LocksOfASaveDoNotGrowWithItsLines) {
  // The map is static so that the lock hook, which captures nothing, can reach it.
  static std::map<std::string, int> locks;
  tb::FileMethods m = tb::posixFileMethods();  // reads and writes as they are: the maps stay
  m.lock = [](int fd, std::uint64_t s, std::uint64_t l, tb::LockKind k) {
    std::error_code ec;
    // Counts every lock call under the name of the file behind its descriptor, resolved through
    // /proc/self/fd.
    ++locks[std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string()];
    // The lock itself is left to the ordinary POSIX method.
    return tb::posixFileMethods().lock(fd, s, l, k);
  };
  const auto locksOf = [](int lines) {
    std::vector<RefLine> ls;
    // Quantities cycle from 1 to 4 at 9.58 and 25 %.
    for (int i = 0; i < lines; ++i) ls.push_back({std::to_string(1 + i % 4), "9.58", "0", "25"});
    return ls;
  };
  std::map<int, std::map<std::string, int>> first, again;
  for (int lines : {4, 40}) {
    Invoice inv = invoice(70 + lines, locksOf(lines));
    {
      // The guard installs the counting methods only for this save.
      tb::FileMethodsGuard g(m);
      locks.clear();
      ASSERT_TRUE(post(inv).complete);
      // The lock counts of the first save and of the save again are kept apart, for 4 and for 40
      // lines.
      first[lines] = locks;
    }
    inv.existing = true;
    {
      tb::FileMethodsGuard g(m);
      locks.clear();
      ASSERT_TRUE(post(inv).complete);
      again[lines] = locks;
    }
    // Even the 40-line invoice keeps one journal row per line after being saved again.
    EXPECT_EQ(rows("STATIST", [&](const Row& r) {
                return core::trim(r.at("DOK").text()) == "FAK" && long(r.at("BR_DOK").num()) == 70 + lines;
              }).size(),
              std::size_t(lines));
  }
  // For every file, the 40-line save may take at most two more locks than the 4-line one. A file
  // the 4-line save never locked counts there as 0.
  for (auto* runs : {&first, &again})
    for (const auto& [file, n] : (*runs)[40])
      EXPECT_LE(n, (*runs)[4][file] + 2) << file << (runs == &first ? " (first save)" : " (saved again)");
}

// A ledger packed shorter (an invoice's rows removed) is read anew by the
// next save, many rows a read, not one system call a row: the ledger of 3000
// other documents costs it a few reads, and its rows are still found (the
// invoice's own row is taken off again when it is saved once more).
TEST_F(InvoiceTest, TheLedgerIsReadAgainAfterAPackInFewReads) {
  {
    const auto def = core::tabledefs::find("A_ANLT");
    ASSERT_TRUE(def);
    const std::string path = (dbf() / "A_ANLT.dbf").string();
    // The indexes are dropped and built again after the 3000 appends, rather than kept up row by
    // row.
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) std::filesystem::remove(p);
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(s.current().appendBlank().isOk());
      ASSERT_TRUE(s.current().replace("DOK", Value::character("KAL")).isOk());
      // The 3000 other documents are KAL 5000 to 7999.
      ASSERT_TRUE(s.current().replace("BR_DOK", Value::character(std::to_string(5000 + i))).isOk());
    }
    ASSERT_TRUE(s.closeAll().isOk());
    ASSERT_TRUE(core::tabledefs::createMissingIndexes(*def, path).isOk());
  }
  static long ledgerReads = 0;
  tb::FileMethods m = tb::posixFileMethods();
  // Counts positional reads of the ledger's table file alone.
  m.pread = [](int fd, void* buf, std::uint64_t len, std::uint64_t off) {
    std::error_code ec;
    if (core::upper(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string()) ==
        "A_ANLT.DBF")
      ++ledgerReads;
    return tb::posixFileMethods().pread(fd, buf, len, off);
  };
  Invoice a = invoice(91, {{"1", "40.00", "0", "25"}});
  ASSERT_TRUE(post(a).complete);
  // Removing invoice 91's rows packs the ledger shorter before the counted save.
  ASSERT_TRUE(removeInvoiceRows(91, a.datFak, RemovalScope{.book = true}).complete);  // the ledger packed shorter
  Invoice b = invoice(92, {{"2", "55.00", "0", "13"}});
  {
    tb::FileMethodsGuard g(m);
    ledgerReads = 0;
    ASSERT_TRUE(post(b).complete);
    // The 3000 rows must be read in at most 20 calls.
    EXPECT_LE(ledgerReads, 20);
  }
  b.existing = true;
  ASSERT_TRUE(post(b).complete);
  const auto ofB = [](const Row& r) { return ofInvoice(r, 92); };
  EXPECT_EQ(rows("A_ANLT", ofB).size(), 1u);
  // The 3000 seeded rows plus 92's single row: 91's rows are gone, and the repeated save left one
  // row.
  EXPECT_EQ(rows("A_ANLT").size(), 3001u);
}

// The cards of a save's lines are read together, not one call a line: a
// save of 60 lines on 60 cards reads the card table about as often as one of
// 4 lines, and each line still carries its own card's purchase price.
TEST_F(InvoiceTest, CardsOfASaveAreReadTogether) {
  std::vector<partners::lines::testing::StockCard> cards;
  for (int k = 1; k <= 60; ++k)
    cards.push_back({.code = "P" + std::to_string(k), .name = "Artikl " + std::to_string(k), .stock = 100,
                     .purchase = 1 + k / 100.0, .wholesale = 9.58});
  stockWarehouse(1, "VELEPROD", "V", cards);
  static long cardReads = 0;
  tb::FileMethods m = tb::posixFileMethods();
  m.pread = [](int fd, void* buf, std::uint64_t len, std::uint64_t off) {
    std::error_code ec;
    if (core::upper(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string()) ==
        "SKL_1.DBF")
      ++cardReads;
    return tb::posixFileMethods().pread(fd, buf, len, off);
  };
  std::map<int, long> reads;
  for (int lines : {4, 60}) {
    std::vector<RefLine> ls;
    // Line k is paired with card Pk, as the purchase check below relies on.
    for (int k = 1; k <= lines; ++k) ls.push_back({std::to_string(k), "9.58", "0", "25"});
    Invoice inv = invoice(60 + lines, ls);
    {
      tb::FileMethodsGuard g(m);
      cardReads = 0;
      ASSERT_TRUE(post(inv).complete);
      reads[lines] = cardReads;
    }
    const auto archived = rows("FAKT_ARH", [&](const Row& r) { return long(r.at("BR_FAK").num()) == 60 + lines; });
    ASSERT_EQ(archived.size(), std::size_t(lines));
    for (const Row& r : archived) {
      const std::string code = core::trim(r.at("SIF_PRO1").text());
      // Skips the "P" of the code, so P7 must give 107 cents.
      EXPECT_EQ(cents(r.at("NABVR")), 100 + std::atoi(code.c_str() + 1)) << code;
    }
  }
  // 60 lines on 60 cards may read the card table at most twice more than 4 lines.
  EXPECT_LE(reads[60], reads[4] + 2);
}

}  // namespace
}  // namespace zolt::invoices::testing
