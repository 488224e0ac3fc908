// storno_test.cpp - the storno as one table of invoices: what goes back to
// the cards, what the journal gets, which rows of which books go, and the
// invoices it refuses without changing anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "books_fixture.h"
#include "zolt/core/util.h"
#include "zolt/invoices/cash_discount.h"
#include "zolt/invoices/storno.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;

// Storno scenarios share these helpers, which read the fixture's tables back; `count` and
// `ofNumber` treat a number field and a text field alike, so one call works on KIR's text BR_IFA
// and FAKTURE's numeric BR_FAK.
class StornoTest : public BooksTest {
 protected:
  // A number is cut to int and compared; a text is trimmed and compared with the decimal string,
  // so " 12" matches 12 but never 120.
  bool ofNumber(const Row& r, const char* field, int n) {
    const Value& v = r.at(field);
    return v.isNumber() ? int(v.num()) == n : core::trim(v.text()) == std::to_string(n);
  }
  // A null `dok` counts every document kind; otherwise the trimmed DOK must equal it, which keeps
  // a row's posted "FAK" apart from its cancelling "S.F".
  std::size_t count(const std::string& table, const char* field, int n, const char* dok = nullptr) {
    return rows(table, [&](const Row& r) {
             return ofNumber(r, field, n) && (!dok || core::trim(r.at("DOK").text()) == dok);
           }).size();
  }
  bool lineTableExists(int n) { return fs::exists(dbf() / ("FA_" + std::to_string(n) + ".dbf")); }
  // Changes the line rows of a posted invoice's table (closed again).
  void editLines(int n, const std::function<void(tb::WorkArea&)>& edit) {
    // Opened exclusively, so the edit cannot overlap another holder; if the open fails, the ASSERT
    // returns before `edit` runs.
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / ("FA_" + std::to_string(n) + ".dbf")).string(),
                      {.alias = "L", .share = tb::lock::Share::Exclusive}).isOk());
    edit(s.current());
    (void)s.closeAll();
  }
};

TEST_F(StornoTest, GoodsComeBackServicesAndOutsideItemsDoNot) {
  Invoice inv = invoice(10, {{"3", "9.58", "0", "25"}, {"2", "55.00", "0", "13"}, {"1", "20.00", "0", "25"}});
  {
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    (void)t.goTo(2);
    (void)t.replace("USLUGA", Value::logical(true));
    (void)t.goTo(3);
    (void)t.replace("SKLAD", Value::character("!!!!!"));
  }
  ASSERT_TRUE(post(inv).complete);
  // The fixture's own handle on the line table is closed first; a line table held elsewhere makes
  // the storno refuse with LinesBusy, as the open-elsewhere test shows.
  closeTable(inv.lineAlias);
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2"), p3 = cardStock(1, "P3");
  const std::int64_t bal = balance("1");
  ASSERT_EQ(count("STATIST", "BR_DOK", 10, "FAK"), 3u);
  EXPECT_EQ(stornoInvoice(header(10)), StornoOutcome::Done);
  // Card stock counts hundredths of a unit: the first line's quantity 3 comes back as 300.
  EXPECT_EQ(cardStock(1, "P1"), p1 + 300);
  EXPECT_EQ(cardStock(1, "P2"), p2) << "a service moves no stock";
  EXPECT_EQ(cardStock(1, "P3"), p3) << "an item outside the stock file gives nothing to a card of its code";
  // The journal keeps the posted rows and gets their cancelling twins.
  const auto fak = rows("STATIST", [&](const Row& r) { return ofNumber(r, "BR_DOK", 10) && core::trim(r.at("DOK").text()) == "FAK"; });
  const auto sf = rows("STATIST", [&](const Row& r) { return ofNumber(r, "BR_DOK", 10) && core::trim(r.at("DOK").text()) == "S.F"; });
  ASSERT_EQ(fak.size(), 3u);
  ASSERT_EQ(sf.size(), 3u);
  // Pairing by index relies on the S.F twins being appended in the same order as the FAK rows.
  // Each twin carries the invoice date, not today.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cents(sf[i].at("IZLAZ")), -cents(fak[i].at("IZLAZ")));
    EXPECT_EQ(sf[i].at("DATUM").day(), inv.datFak);
    EXPECT_EQ(cents(sf[i].at("CIJENA")), cents(fak[i].at("CIJENA")));
  }
  EXPECT_EQ(count("KIR", "BR_IFA", 10), 0u);
  EXPECT_EQ(count("FAKT_ARH", "BR_FAK", 10), 0u);
  EXPECT_EQ(count("A_ANLT", "BR_DOK", 10), 0u);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 10), 0u);
  EXPECT_FALSE(lineTableExists(10));
  // The partner's turnover drops by exactly the invoice total.
  EXPECT_EQ(balance("1"), bal - inv.totals.total);
}

TEST_F(StornoTest, InvoiceTwelveLeavesInvoiceOneHundredTwentyAlone) {
  // 120 begins with the digits of 12, so any prefix match in the storno would touch the second
  // invoice's rows.
  const Invoice i12 = posted(12, {{"1", "10.00", "0", "25"}});
  const Invoice i120 = posted(120, {{"2", "10.00", "0", "25"}});
  const std::int64_t bal = balance("1");
  ASSERT_EQ(stornoInvoice(header(12)), StornoOutcome::Done);
  EXPECT_EQ(count("KIR", "BR_IFA", 120), 1u);
  EXPECT_EQ(count("FAKT_ARH", "BR_FAK", 120), 1u);
  EXPECT_EQ(count("A_ANLT", "BR_DOK", 120), 1u);
  EXPECT_EQ(count("STATIST", "BR_DOK", 120, "S.F"), 0u);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 120), 1u);
  EXPECT_TRUE(lineTableExists(120));
  EXPECT_EQ(balance("1"), bal - i12.totals.total);
  (void)i120;
}

// The ledger row names the partner the invoice was posted for; the header
// was changed since: the turnover goes back from the ledger's partner.
TEST_F(StornoTest, LedgerRowsAreReversedAgainstTheirOwnPartner) {
  const Invoice inv = posted(13, {{"1", "10.00", "0", "25"}}, "1");
  {
    tb::WorkArea& h = header(13);
    // The header is changed under a record lock and committed, so the storno reads partner "2"
    // from it while the ledger row still says "1".
    ASSERT_TRUE(h.lockRecord().isOk());
    (void)h.replace("SIF_STR", Value::character("2"));
    (void)h.unlock();
    (void)h.commit();
  }
  const std::int64_t b1 = balance("1"), b2 = balance("2");
  ASSERT_EQ(stornoInvoice(header(13)), StornoOutcome::Done);
  EXPECT_EQ(balance("1"), b1 - inv.totals.total);
  EXPECT_EQ(balance("2"), b2);
}

TEST_F(StornoTest, AnInvoiceWithPaymentsIsRefusedAndNothingChanges) {
  const Invoice inv = posted(14, {{"1", "10.00", "0", "25"}});
  // One payment row in KIR_UPL is enough for the storno to refuse.
  put("KIR_UPL", {{{"BR_IFA", Value::character("14")}, {"SIF_KUP", Value::character("1")},
                   {"DAT_RAC", Value::date(inv.datFak)}, {"UPL_IZN", Value::number(5)},
                   {"DAT_UPL", Value::date(day(2026, 3, 3))}}});
  const std::int64_t p1 = cardStock(1, "P1"), bal = balance("1");
  std::string why;
  // The refusal comes before any write: stock, turnover, books and the line table all stay as
  // posted.
  EXPECT_EQ(stornoInvoice(header(14), &why), StornoOutcome::HasPayments);
  EXPECT_EQ(core::testing::utf8(why), " FAKTURA IMA UPLATE - NE MOŽE SE STORNIRATI ! ");
  EXPECT_EQ(cardStock(1, "P1"), p1);
  EXPECT_EQ(balance("1"), bal);
  EXPECT_EQ(count("KIR", "BR_IFA", 14), 1u);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 14), 1u);
  EXPECT_EQ(count("STATIST", "BR_DOK", 14, "S.F"), 0u);
  EXPECT_TRUE(lineTableExists(14));
}

// Without its line table the invoice is cancelled from its journal rows.
TEST_F(StornoTest, AMissingLineTableIsCancelledFromTheJournal) {
  const Invoice inv = posted(15, {{"4", "9.58", "0", "25"}, {"1", "1.59", "0", "5"}});
  // With FA_15.dbf gone, the returned stock can only come from the two FAK journal rows:
  // quantities 4 and 1 give 400 and 100.
  fs::remove(dbf() / "FA_15.dbf");
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2");
  ASSERT_EQ(stornoInvoice(header(15)), StornoOutcome::Done);
  EXPECT_EQ(cardStock(1, "P1"), p1 + 400);
  EXPECT_EQ(cardStock(1, "P2"), p2 + 100);
  EXPECT_EQ(count("STATIST", "BR_DOK", 15, "S.F"), 2u);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 15), 0u);
  (void)inv;
}

TEST_F(StornoTest, ARetailInvoiceLosesEveryTradeBookRowItsPostingWrote) {
  // The posting happens with the retail warehouse 3 active and the line pointed at it, so posting
  // writes two TRGOVAC rows for invoice 16.
  setWarehouse("TRGOVINA", 3);
  Invoice inv = invoice(16, {{"1", "100.00", "8", "25"}});
  {
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    (void)t.goTo(1);
    (void)t.replace("SKLAD", Value::character("TRGOVINA"));
  }
  inv.vrskl = "M";
  inv.mbrprod = "1";
  ASSERT_TRUE(post(inv).complete);
  closeTable(inv.lineAlias);
  ASSERT_EQ(rows("TRGOVAC", [](const Row& r) { return core::trim(r.at("BR_DOK").text()) == "16"; }).size(), 2u);
  // The storno is decided by the invoice's own warehouse kind, whatever is active.
  setWarehouse("VELEPROD", 1);
  const std::int64_t p1 = cardStock(3, "P1");
  ASSERT_EQ(stornoInvoice(header(16)), StornoOutcome::Done);
  EXPECT_TRUE(rows("TRGOVAC", [](const Row& r) { return core::trim(r.at("BR_DOK").text()) == "16"; }).empty());
  EXPECT_EQ(cardStock(3, "P1"), p1 + 100);
}

TEST_F(StornoTest, AConfirmedCashDiscountTakesItsTaxBookRowAlong) {
  posted(17, {{"1", "100.00", "0", "25"}}, "1", 0, 2);
  // An empty string means the discount was confirmed; that confirmation writes the third POREZ row
  // counted below.
  ASSERT_EQ(confirmCashDiscount(header(17)), "");
  put("POREZ", {{{"DOK", Value::character("FAKTURA")}, {"BR_DOK", Value::character("17")}},
                {{"DOK", Value::character("FAKTURA")}, {"BR_DOK", Value::character("170")}}});
  ASSERT_EQ(rows("POREZ").size(), 3u);
  ASSERT_EQ(stornoInvoice(header(17)), StornoOutcome::Done);
  const auto left = rows("POREZ");
  // Both rows of invoice 17 go, the confirmation's and the FAKTURA one; the row of 170 stays
  // despite sharing the leading digits.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(core::trim(left[0].at("BR_DOK").text()), "170");
}

// An invoice open for editing elsewhere (its line table held) is refused.
TEST_F(StornoTest, AnInvoiceOpenElsewhereIsRefused) {
  posted(18, {{"1", "10.00", "0", "25"}});
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "FA_18.dbf").string(), {.alias = "EDIT", .share = tb::lock::Share::Exclusive}).isOk());
  const std::int64_t p1 = cardStock(1, "P1");
  // The keystroke script is queued before the call because the storno waits on the message shown
  // on screen row 24 until Enter is pressed.
  kit().pause(1.5).expectRowContains(24, "Neuspješno otvaranje").keys("Enter");
  EXPECT_EQ(stornoInvoice(header(18)), StornoOutcome::LinesBusy);
  // This checks that the queued script was used up, so the message really appeared.
  expectScriptClean();
  (void)other.closeAll();
  EXPECT_EQ(cardStock(1, "P1"), p1);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 18), 1u);
  EXPECT_EQ(count("KIR", "BR_IFA", 18), 1u);
}

// The archive held by another station: its rows stay marked deleted, and no
// list counts them.
TEST_F(StornoTest, APackThatCannotHaveTheArchiveLeavesRowsMarkedDeleted) {
  posted(19, {{"1", "10.00", "0", "25"}});
  tb::WorkAreas other;
  // Another work area holds the archive open while the storno runs; the storno still reports Done.
  ASSERT_TRUE(other.use((dbf() / "FAKT_ARH.dbf").string(), {.alias = "ARH"}).isOk());
  ASSERT_EQ(stornoInvoice(header(19)), StornoOutcome::Done);
  (void)other.closeAll();
  // `allRows` includes deleted rows while `count` goes through `rows`, which skips them, so the
  // one row is there but counts as zero.
  const auto all = allRows("FAKT_ARH");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0].at("DELETED").flag());
  EXPECT_EQ(count("FAKT_ARH", "BR_FAK", 19), 0u);
}

}  // namespace
}  // namespace zolt::invoices::testing
