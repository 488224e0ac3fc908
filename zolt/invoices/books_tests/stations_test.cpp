// stations_test.cpp - payments and storno with a second station as a real
// process (invoice_station): payments entered at once on two invoices, an
// invoice posted while the other station has the storno list open, an
// invoice the other station has open refused, and an archive held elsewhere
// during a storno's pack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "books_fixture.h"
#include "zolt/core/util.h"
#include "zolt/invoices/lists.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/recap.h"
#include "zolt/invoices/storno.h"

namespace zolt::invoices::testing {
namespace {

using platform::dates::fromYmd;

class TwoStations : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // Waits for the other station's locks move the fake clock on with no key typed.
    kit().backend().setIdleLimit(std::chrono::hours(24 * 365));
  }
  std::unique_ptr<partners::testing::Process> station(std::vector<std::string> args) {
    return startStation(std::move(args), "invoice_station");
  }
  std::size_t count(const std::string& table, const char* field, int n) {
    return rows(table, [&](const Row& r) {
             const Value& v = r.at(field);
             return v.isNumber() ? int(v.num()) == n : core::trim(v.text()) == std::to_string(n);
           }).size();
  }
};

// Each station pays fifty times 10.00 on its own invoice, at the same time:
// every payment is in KIR_UPL and each book row holds its own fifty.
TEST_F(TwoStations, BothEnterPaymentsForDifferentInvoicesAtOnce) {
  posted(80, {{"1", "800.00", "0", "25"}});
  posted(81, {{"1", "800.00", "0", "25"}}, "2");
  ASSERT_TRUE(openPaymentTables());
  auto other = station({"pay", "81", "10", "50", "20260310"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  tb::WorkArea& k = *areaOf("KIR");
  for (int i = 0; i < 50; ++i) {
    (void)k.goTop();
    while (!k.eof() && core::trim(k.get("BR_IFA").text()) != "80") (void)k.skip(1);
    ASSERT_FALSE(k.eof());
    ASSERT_EQ(recordPayment(10, fromYmd(2026, 3, 9), "A"), "");
  }
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
  closePaymentTables();
  for (int n : {80, 81}) {
    const Row b = bookRow(n);
    EXPECT_EQ(cents(b.at("PLAC_IZN")), 50000) << n;
    EXPECT_FALSE(b.at("PLACENO").flag()) << n;
    EXPECT_EQ(count("KIR_UPL", "BR_IFA", n), 50u) << n;
  }
  EXPECT_EQ(rows("KIR_UPL").size(), 100u);
}

// The storno list open on the other station holds the headers shared only:
// an invoice is entered and posted here without waiting.
TEST_F(TwoStations, AnInvoiceIsPostedWhileTheStornoListIsOpenElsewhere) {
  posted(82, {{"1", "10.00", "0", "25"}});
  auto other = station({"in", "storno", "4000"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  const auto start = std::chrono::steady_clock::now();
  Invoice inv = invoice(83, {{"2", "9.58", "0", "25"}});
  const PostingResult r = post(inv);
  const auto took = std::chrono::steady_clock::now() - start;
  closeTable(inv.lineAlias);
  EXPECT_TRUE(r.complete) << r.failedTable;
  EXPECT_LT(took, std::chrono::milliseconds(3000)) << "no wait behind the other station's list (held 4 s)";
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 83), 1u);
  EXPECT_EQ(count("KIR", "BR_IFA", 83), 1u);
}

// An invoice whose line table the other station has open (for editing) is
// refused by the storno list, and nothing changes.
TEST_F(TwoStations, TheStornoListRefusesAnInvoiceOpenElsewhere) {
  posted(84, {{"1", "10.00", "0", "25"}});
  const std::int64_t p1 = cardStock(1, "P1");
  auto other = station({"edit", "84", "2000"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  kit().pause(1.5).expectRowContains(24, "Neuspješno otvaranje").keys("Enter");
  EXPECT_EQ(stornoInvoice(header(84)), StornoOutcome::LinesBusy);
  expectScriptClean();
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_EQ(cardStock(1, "P1"), p1);
  EXPECT_EQ(count("FAKTURE", "BR_FAK", 84), 1u);
  EXPECT_EQ(count("KIR", "BR_IFA", 84), 1u);
  EXPECT_EQ(count("FAKT_ARH", "BR_FAK", 84), 1u);
  EXPECT_EQ(count("STATIST", "BR_DOK", 84), 1u);
}

// The other station has the archive open while a storno packs: the rows stay
// marked deleted, and neither a recapitulation nor the book counts them (7 x 10.00 of invoice 85
// against 2 x 9.58 of invoice 86).
TEST_F(TwoStations, AStornoWhosePackFindsTheArchiveOpenElsewhere) {
  posted(85, {{"7", "10.00", "0", "25"}});
  posted(86, {{"2", "9.58", "0", "25"}});
  auto other = station({"open", "FAKT_ARH", "3000"});
  ASSERT_TRUE(other->readUntil("HELD")) << other->output();
  ASSERT_EQ(stornoInvoice(header(85)), StornoOutcome::Done);
  const auto all = allRows("FAKT_ARH");
  ASSERT_EQ(all.size(), 2u) << "the pack could not have the archive";
  EXPECT_TRUE(all[0].at("DELETED").flag());
  EXPECT_EQ(other->finish(), 0) << other->output();
  const auto grandTotal = [](const std::string& out) {
    const std::size_t at = out.rfind("SVEUKUPNO");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const std::string byInvoice = core::testing::utf8(printed([] { writeRecapByInvoice(defaultRecapRanges()); }));
  EXPECT_EQ(byInvoice.find("Br.fakture: 85"), std::string::npos);
  EXPECT_NE(grandTotal(byInvoice).find(" 19.16 "), std::string::npos) << grandTotal(byInvoice);
  const std::string byProduct = core::testing::utf8(printed([] { writeRecapByProduct(defaultRecapRanges()); }));
  EXPECT_NE(grandTotal(byProduct).find(" 19.16 "), std::string::npos) << grandTotal(byProduct);
  const std::string summary = core::testing::utf8(printed([] { writeProductSummary(defaultRecapRanges()); }));
  EXPECT_NE(grandTotal(summary).find(" 19.16 "), std::string::npos) << grandTotal(summary);
  const std::string book = core::testing::utf8(printed([] { FAK_LSIS(defaultListRanges()); }));
  EXPECT_EQ(book.find("\n85 "), std::string::npos) << book;
  EXPECT_NE(book.find("\n86 "), std::string::npos) << book;
}

}  // namespace
}  // namespace zolt::invoices::testing

namespace zolt::invoices::testing {
namespace {

// A payment killed (SIGKILL) at each of its writes in turn: the next payment
// finishes it first, and the book row holds both payments once, as KIR_UPL
// does.
TEST_F(TwoStations, APaymentKilledAtAnyWriteIsFinishedByTheNextOnce) {
  ::setenv("ZOLT_POINTS", "1", 1);
  posted(89, {{"1", "800.00", "0", "25"}});
  auto counting = station({"pay", "89", "100", "1", "20260310"});
  (void)counting->readUntil("\x01never");
  (void)counting->finish();
  ::unsetenv("ZOLT_POINTS");
  int points = 0;
  for (std::size_t at = counting->output().find("POINT "); at != std::string::npos;
       at = counting->output().find("POINT ", at + 1))
    ++points;
  ASSERT_GE(points, 4) << counting->output();
  for (int k = 1; k <= points; ++k) {
    const int n = 90 + k;
    SCOPED_TRACE("payment of invoice " + std::to_string(n) + " killed at write " + std::to_string(k));
    posted(n, {{"1", "800.00", "0", "25"}});
    ::setenv("ZOLT_KILL_AT", std::to_string(k).c_str(), 1);
    auto killed = station({"pay", std::to_string(n), "100", "1", "20260310"});
    ::unsetenv("ZOLT_KILL_AT");
    (void)killed->readUntil("\x01never");
    (void)killed->finish();
    EXPECT_EQ(killed->output().find("DONE"), std::string::npos) << killed->output();
    // The next payment, on this station.
    ASSERT_TRUE(openPaymentTables());
    tb::WorkArea& book = *areaOf("KIR");
    (void)book.goTop();
    while (!book.eof() && core::trim(book.get("BR_IFA").text()) != std::to_string(n)) (void)book.skip(1);
    ASSERT_FALSE(book.eof());
    ASSERT_EQ(recordPayment(50, fromYmd(2026, 3, 11), "B"), "");
    closePaymentTables();
    const Row b = bookRow(n);
    EXPECT_EQ(cents(b.at("PLAC_IZN")), 15000);
    std::int64_t paid = 0;
    for (const Row& p : rows("KIR_UPL", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == std::to_string(n); }))
      paid += cents(p.at("UPL_IZN"));
    EXPECT_EQ(paid, 15000);
    EXPECT_EQ(count("KIR_UPL", "BR_IFA", n), 2u);
  }
  // A payment cut off on one invoice is finished by the next payment on another.
  posted(99, {{"1", "800.00", "0", "25"}});
  ::setenv("ZOLT_KILL_AT", "3", 1);
  auto killed = station({"pay", "99", "100", "1", "20260310"});
  ::unsetenv("ZOLT_KILL_AT");
  (void)killed->readUntil("\x01never");
  (void)killed->finish();
  auto next = station({"pay", "89", "10", "1", "20260312"});
  (void)next->readUntil("\x01never");
  EXPECT_EQ(next->finish(), 0) << next->output();
  EXPECT_EQ(cents(bookRow(99).at("PLAC_IZN")), 10000);
  EXPECT_EQ(count("KIR_UPL", "BR_IFA", 99), 1u);
  EXPECT_EQ(cents(bookRow(89).at("PLAC_IZN")), 10000 + 1000);  // the counting run paid 100.00
  // And by the payment menu's opening, which says so on row 24.
  posted(98, {{"1", "800.00", "0", "25"}});
  ::setenv("ZOLT_KILL_AT", "1", 1);
  auto cut = station({"pay", "98", "100", "1", "20260310"});
  ::unsetenv("ZOLT_KILL_AT");
  (void)cut->readUntil("\x01never");
  (void)cut->finish();
  kit().expectRowContains(24, "Prekinuto knjiženje uplata je dovršeno.").keys("Enter").keys("Esc");
  FAK_UPLA();
  expectScriptClean();
  EXPECT_EQ(cents(bookRow(98).at("PLAC_IZN")), 10000);
  EXPECT_EQ(count("KIR_UPL", "BR_IFA", 98), 1u);
}

}  // namespace
}  // namespace zolt::invoices::testing
