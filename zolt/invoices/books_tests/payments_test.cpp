// payments_test.cpp - payment entry to the cent, refusals that change nothing,
// the reconciliation as one table of book rows and payments, a book held
// elsewhere, and the two payment reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "books_fixture.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/invoices/payments.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/core/posting_journal.h"

namespace zolt::invoices::testing {
namespace {

using platform::dates::fromYmd;

// Stands KIR (the payment menu's area) on the book row of invoice `n`.
void onBookRow(int n) {
  tb::WorkArea& k = *areaOf("KIR");
  for (std::uint32_t r = 1; r <= k.recordCount(); ++r) {
    (void)k.goTo(r);
    if (!k.isDeleted() && core::trim(k.get("BR_IFA").text()) == std::to_string(n)) return;
  }
  ADD_FAILURE() << "no book row " << n;
}

class PaymentTest : public BooksTest {};

// 600.00 and 400.00 settle an invoice of 1,000.00 with the second date; the
// reconciliation gives the same state from the two payment rows.
TEST_F(PaymentTest, TwoPaymentsSettleTheInvoiceWithTheSecondDate) {
  Invoice inv = posted(1, {{"1", "800.00", "0", "25"}});
  ASSERT_EQ(inv.totals.total, 100000);
  ASSERT_TRUE(openPaymentTables());
  onBookRow(1);
  EXPECT_EQ(recordPayment(600, fromYmd(2026, 3, 5), "prva"), "");
  Row k = bookRow(1);
  EXPECT_EQ(cents(k["PLAC_IZN"]), 60000);
  EXPECT_FALSE(k["PLACENO"].flag());
  EXPECT_EQ(k["DAT_PLAC"].day(), 0);
  EXPECT_EQ(recordPayment(400, fromYmd(2026, 3, 12), ""), "");
  k = bookRow(1);
  EXPECT_EQ(cents(k["PLAC_IZN"]), 100000);
  EXPECT_TRUE(k["PLACENO"].flag());
  EXPECT_EQ(k["DAT_PLAC"].day(), fromYmd(2026, 3, 12));
  const auto pays = rows("KIR_UPL");
  ASSERT_EQ(pays.size(), 2u);
  EXPECT_EQ(core::trim(pays[0].at("NAPOMENA").text()), "prva");
  EXPECT_EQ(core::trim(pays[0].at("SIF_KUP").text()), "1");
  EXPECT_EQ(pays[1].at("DAT_RAC").day(), inv.datFak);

  ASSERT_TRUE(reconcilePayments());
  k = bookRow(1);
  EXPECT_EQ(cents(k["PLAC_IZN"]), 100000);
  EXPECT_TRUE(k["PLACENO"].flag());
  EXPECT_EQ(k["DAT_PLAC"].day(), fromYmd(2026, 3, 12));
  EXPECT_TRUE(areaOf("KIR") && areaOf("KIR_UPL")) << "the menu's tables are open again";
}

TEST_F(PaymentTest, AmountsAboveTheOpenAmountOrBelowZeroAreRefusedAndChangeNothing) {
  posted(2, {{"1", "800.00", "0", "25"}});
  ASSERT_TRUE(openPaymentTables());
  onBookRow(2);
  ASSERT_EQ(recordPayment(300, fromYmd(2026, 3, 5), ""), "");
  struct Case {
    double amount;
    const char* says;
  };
  for (const Case& c : {Case{700.01, "veći od neplaćenog"}, Case{-0.01, "negativan"}, Case{1000, "veći od neplaćenog"}}) {
    onBookRow(2);
    const std::string why = recordPayment(c.amount, fromYmd(2026, 3, 6), "");
    EXPECT_NE(core::testing::utf8(why).find(c.says), std::string::npos) << c.amount << ": " << core::testing::utf8(why);
  }
  EXPECT_EQ(cents(bookRow(2)["PLAC_IZN"]), 30000);
  EXPECT_EQ(rows("KIR_UPL").size(), 1u);
  onBookRow(2);
  EXPECT_EQ(recordPayment(700, fromYmd(2026, 3, 6), ""), "") << "the open amount to the cent";
  EXPECT_TRUE(bookRow(2)["PLACENO"].flag());
}

// One table: book rows and payments in, the paid state of every row out.
TEST_F(PaymentTest, ReconciliationRebuildsThePaidStateOfEveryRow) {
  const auto d = [](int dd) { return Value::date(fromYmd(2026, 2, dd)); };
  const auto book = [&](const char* n, const char* cust, int dd, double total) {
    return Row{{"BR_IFA", Value::character(n)}, {"SIF_KUP", Value::character(cust)}, {"DATUM", d(dd)},
               {"UK_IZNOS", Value::number(total)}, {"PLAC_IZN", Value::number(5)}, {"PLACENO", Value::logical(true)},
               {"KUPAC", Value::character("Kupac")}};
  };
  const auto pay = [&](const char* n, const char* cust, int dd, double amount, int paidDay, bool deleted = false) {
    return Row{{"BR_IFA", Value::character(n)}, {"SIF_KUP", Value::character(cust)}, {"DAT_RAC", d(dd)},
               {"UPL_IZN", Value::number(amount)}, {"DAT_UPL", Value::date(fromYmd(2026, 3, paidDay))},
               {"DELETED", Value::logical(deleted)}};
  };
  put("KIR", {book("5", "1", 3, 300.00),     // the same number and date as the next, another total
              book("5", "1", 3, 250.00),     // settled by one exact payment in the first pass
              book("6", "2", 4, 1000.00),    // two partial payments, the later one completes it
              book("7", "2", 4, 99.99),      // a payment of another customer does not count
              book("8", "3", 9, 10.00),      // a deleted payment row does not count
              book("9", "3", 9, 40.00)});    // partial only
  put("KIR_UPL", {pay("5", "1", 3, 250.00, 10), pay("5", "1", 3, 100.00, 11), pay("6", "2", 4, 400.00, 15),
                  pay("6", "2", 4, 600.00, 12), pay("7", "9", 4, 99.99, 12), pay("8", "3", 9, 10.00, 12, true),
                  pay("9", "3", 9, 15.50, 20)});
  ASSERT_TRUE(openPaymentTables());
  ASSERT_TRUE(reconcilePayments());
  struct Want {
    std::int64_t paid;
    bool full;
    platform::DayNumber on;
  };
  const std::vector<Want> want = {{10000, false, 0},
                                  {25000, true, fromYmd(2026, 3, 10)},
                                  {100000, true, fromYmd(2026, 3, 15)},
                                  {0, false, 0},
                                  {0, false, 0},
                                  {1550, false, 0}};
  const auto k = rows("KIR");
  ASSERT_EQ(k.size(), want.size());
  for (std::size_t i = 0; i < k.size(); ++i) {
    EXPECT_EQ(cents(k[i].at("PLAC_IZN")), want[i].paid) << "row " << i + 1;
    EXPECT_EQ(k[i].at("PLACENO").flag(), want[i].full) << "row " << i + 1;
    EXPECT_EQ(k[i].at("DAT_PLAC").day(), want[i].on) << "row " << i + 1;
  }
}

// A payment corrected in KIR_UPL shows in the book only after the reconciliation.
TEST_F(PaymentTest, ACorrectedPaymentShowsAfterTheReconciliation) {
  posted(3, {{"1", "100.00", "0", "25"}});
  ASSERT_TRUE(openPaymentTables());
  onBookRow(3);
  ASSERT_EQ(recordPayment(125, fromYmd(2026, 3, 5), ""), "");
  {
    tb::WorkArea& p = *areaOf("KIR_UPL");
    (void)p.goTop();
    ASSERT_TRUE(p.lockRecord().isOk());
    (void)p.replace("UPL_IZN", Value::number(100));
    (void)p.unlock();
    (void)p.commit();
  }
  EXPECT_TRUE(bookRow(3)["PLACENO"].flag()) << "the book keeps the old amount";
  ASSERT_TRUE(reconcilePayments());
  const Row k = bookRow(3);
  EXPECT_FALSE(k.at("PLACENO").flag());
  EXPECT_EQ(cents(k.at("PLAC_IZN")), 10000);
  EXPECT_EQ(k.at("DAT_PLAC").day(), 0);
}

// Another station holding the book: nothing changes and the menu's tables
// stay open shared.
TEST_F(PaymentTest, ReconciliationChangesNothingWhenTheBookIsHeldElsewhere) {
  posted(4, {{"1", "100.00", "0", "25"}});
  put("KIR_UPL", {{{"BR_IFA", Value::character("4")}, {"SIF_KUP", Value::character("1")},
                   {"DAT_RAC", Value::date(fromYmd(2026, 3, 2))}, {"UPL_IZN", Value::number(125)},
                   {"DAT_UPL", Value::date(fromYmd(2026, 3, 3))}}});
  ASSERT_TRUE(openPaymentTables());
  tb::WorkAreas other;
  ASSERT_TRUE(other.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "KIR")), {.alias = "OTHER"}).isOk());
  EXPECT_FALSE(reconcilePayments());
  EXPECT_FALSE(bookRow(4)["PLACENO"].flag());
  EXPECT_TRUE(areaOf("KIR") && areaOf("KIR_UPL"));
  (void)other.closeAll();
  EXPECT_TRUE(reconcilePayments());
  EXPECT_TRUE(bookRow(4)["PLACENO"].flag());
}

// F2 in the customer field of a payment dialog picks a partner and leaves
// the menu's tables (the book on its row and order, the payments, the
// partner file) as they were, so the later items find them.
TEST_F(PaymentTest, TheRangePickListLeavesThePaymentTablesAsTheyWere) {
  posted(5, {{"1", "10.00", "0", "25"}});
  posted(6, {{"1", "20.00", "0", "25"}}, "2");
  ASSERT_TRUE(openPaymentTables());
  ASSERT_TRUE(ensureOpen(partnerTable("adr_1")));
  onBookRow(6);
  tb::WorkArea& k = *areaOf("KIR");
  const std::uint32_t recno = k.recno();
  const int order = k.order(), selected = tb::workAreas().selected();
  PaymentRanges r = defaultPaymentRanges();
  kit().type("12").keys("F2").expectRowContains(6, "PARTNER").keys("Enter Enter Enter");
  {
    RangeKeys keys;
    fm::Form f(platform::console::console());
    f.add(21, 47, rangeVar("PART_OD", r.custFrom), "@!");
    f.add(21, 59, rangeVar("PART_DO", r.custTo), "@!");
    (void)f.run({"TEST", 0, ""});
  }
  expectScriptClean();
  EXPECT_EQ(core::trim(r.custFrom.text()), "12") << "the first in name order of codes 12 and 120";
  ASSERT_TRUE(areaOf("KIR") && areaOf("KIR_UPL") && areaOf("ADR_1"));
  EXPECT_EQ(areaOf("KIR")->recno(), recno);
  EXPECT_EQ(areaOf("KIR")->order(), order);
  EXPECT_EQ(tb::workAreas().selected(), selected);
}

// The two payment reports as golden print files: an invoice paid in two
// parts, one paid in part, one open, of two customers; each total the sum
// of the printed rows.
TEST_F(PaymentTest, TheTwoPaymentReportsGolden) {
  const auto golden = [](const std::string& name) {
    return std::string(ZOLT_SOURCE_DIR) + "/zolt/invoices/books_tests/golden/" + name;
  };
  const Invoice a = posted(70, {{"1", "800.00", "0", "25"}}, "1");
  const Invoice b = posted(71, {{"2", "9.58", "10", "25"}, {"1", "55.00", "0", "13"}}, "2");
  const Invoice c = posted(72, {{"3", "1.59", "0", "5"}}, "1");
  ASSERT_TRUE(openPaymentTables());
  onBookRow(70);
  ASSERT_EQ(recordPayment(600, fromYmd(2026, 3, 5), "izvod 12"), "");
  onBookRow(70);
  ASSERT_EQ(recordPayment(400, fromYmd(2026, 3, 12), "izvod 15"), "");
  onBookRow(71);
  ASSERT_EQ(recordPayment(50, fromYmd(2026, 3, 9), "akontacija"), "");
  const std::int64_t total = a.totals.total + b.totals.total + c.totals.total, paid = 100000 + 5000;
  const auto money = [](std::int64_t v) { return platform::numfmt::str(double(v) / 100, 11, 2); };
  const PaymentRanges r = defaultPaymentRanges();
  const std::string recap = core::testing::utf8(printed([&] { writePaymentRecap(r, RecapOrder::Number, false); }));
  EXPECT_EQ(platform::console::compareWithGolden(recap, golden("uplate_rekapitulacija.txt")), "");
  const std::string analytic = core::testing::utf8(printed([&] { writePaymentAnalytic(r); }));
  EXPECT_EQ(platform::console::compareWithGolden(analytic, golden("uplate_analitika.txt")), "");
  for (const std::string* out : {&recap, &analytic}) {
    const std::size_t at = out->rfind("UKUPNO");
    ASSERT_NE(at, std::string::npos);
    const std::string line = out->substr(at, out->find('\n', at) - at);
    for (std::int64_t v : {total, paid, total - paid}) {
      std::string m = money(v);
      m.erase(0, m.find_first_not_of(' '));
      std::string spaced = m;  // the analytic's picture groups thousands with blanks
      if (spaced.size() > 6) spaced.insert(spaced.size() - 6, " ");
      EXPECT_TRUE(line.find(m) != std::string::npos || line.find(spaced) != std::string::npos) << m << " in " << line;
    }
  }
}

// Bad input: a damaged payment table is told on screen; the payment menu
// does not open, the book and the file stay as they were.
TEST_F(PaymentTest, ADamagedPaymentTableIsToldAndNothingChanges) {
  posted(7, {{"1", "100.00", "0", "25"}});
  const std::filesystem::path file = dbf() / "KIR_UPL.dbf";
  const std::string damaged = "\x03\x7a\x03\x02 kratko";
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << damaged;
  }
  const Row before = bookRow(7);
  std::string shown;
  kit().check("the damage is told", [&](const platform::console::Screen& s) {
    shown = s.dump();
    return shown.find("KIR_UPL je oštećena") != std::string::npos ? "" : "no message naming KIR_UPL";
  });
  kit().keys("Esc");
  EXPECT_FALSE(openPaymentTables());
  expectScriptClean();
  EXPECT_FALSE(areaOf("KIR") || areaOf("KIR_UPL")) << "nothing left open";
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  const Row after = bookRow(7);
  EXPECT_EQ(cents(after.at("PLAC_IZN")), cents(before.at("PLAC_IZN")));
  EXPECT_EQ(after.at("PLACENO").flag(), before.at("PLACENO").flag());
}

// A full disk: the station's payment order of the book cannot be written.
// It is told on screen naming the file; the menu does not open and the
// payments stay; with room made the menu opens and the payment is taken.
TEST_F(PaymentTest, AnOrderThatCannotBeWrittenIsToldAndNothingChanges) {
  posted(8, {{"1", "100.00", "0", "25"}});
  ASSERT_TRUE(openPaymentTables());
  onBookRow(8);
  ASSERT_EQ(recordPayment(40, fromYmd(2026, 3, 5), ""), "");
  (void)tb::workAreas().closeAll();
  std::string shown;
  kit().check("the file is told", [&](const platform::console::Screen& s) {
    shown = s.rowText(24);
    return shown.find("KIR_POM se ne može zapisati") != std::string::npos ? "" : "no message naming KIR_POM: " + s.dump();
  });
  kit().keys("Esc");
  {
    static platform::tables::FileMethods full = platform::tables::posixFileMethods();
    full.pwrite = [](int, const void*, std::uint64_t, std::uint64_t) -> long long {
      errno = ENOSPC;
      return -1;
    };
    platform::tables::FileMethodsGuard guard(full);
    EXPECT_FALSE(openPaymentTables());
  }
  expectScriptClean();
  EXPECT_FALSE(areaOf("KIR") || areaOf("KIR_UPL")) << "nothing left open";
  EXPECT_EQ(cents(bookRow(8).at("PLAC_IZN")), 4000);
  ASSERT_TRUE(openPaymentTables());
  onBookRow(8);
  EXPECT_EQ(recordPayment(85, fromYmd(2026, 3, 6), ""), "");
  EXPECT_EQ(cents(bookRow(8).at("PLAC_IZN")), 12500);
  EXPECT_EQ(rows("KIR_UPL").size(), 2u);
}

// A power cut lost the begin record of the payment row's append (such
// records are not synced on their own) while the row reached the disk: the
// finishing finds the row after the count the payment's first record holds,
// not the earlier equal payment before it, and appends no second one.
TEST_F(PaymentTest, ACutOffPaymentWhoseAppendLostItsBeginIsNotPaidTwice) {
  struct Stop {};
  posted(9, {{"1", "100.00", "0", "25"}});
  ASSERT_TRUE(openPaymentTables());
  onBookRow(9);
  ASSERT_EQ(recordPayment(30, fromYmd(2026, 3, 5), "izvod"), "");
  core::setPostingHook([](const std::string& p) {
    if (p == "-KIR_UPL/add") throw Stop{};
  });
  onBookRow(9);
  EXPECT_THROW((void)recordPayment(30, fromYmd(2026, 3, 5), "izvod"), Stop);
  core::setPostingHook({});
  (void)tb::workAreas().closeAll();
  int edited = 0;
  for (const auto& e : std::filesystem::directory_iterator(dbf())) {
    if (e.path().extension() != ".JRN") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {}), kept;
    in.close();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("B\tKIR_UPL/add", 0) != 0) kept += line + "\n";
    edited += kept != text;
    std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << kept;
  }
  ASSERT_EQ(edited, 1) << "the payment's journal with its append begun";
  ASSERT_TRUE(openPaymentTables());
  EXPECT_EQ(vat::finishCutOffPayments(vat::issuedBook(), *areaOf("KIR"), *areaOf("KIR_UPL")), 1);
  EXPECT_EQ(rows("KIR_UPL").size(), 2u);
  EXPECT_EQ(cents(bookRow(9).at("PLAC_IZN")), 6000);
}

TEST_F(PaymentTest, NumberRangesCompareNumbersAndCustomerRangesTheirCodes) {
  EXPECT_TRUE(inNumberRange("3", "1", "20"));
  EXPECT_FALSE(inNumberRange("100", "1", "20"));
  EXPECT_TRUE(inNumberRange("100", "", ""));
  EXPECT_TRUE(customerInRange("12", Value::character("12"), Value::character("12")));
  EXPECT_FALSE(customerInRange("120", Value::character("12"), Value::character("12")));
  EXPECT_TRUE(customerInRange("5", Value::character(""), Value::character("")));
  EXPECT_TRUE(customerInRange("5", Value::character("3"), Value::character("")));
}

}  // namespace
}  // namespace zolt::invoices::testing
