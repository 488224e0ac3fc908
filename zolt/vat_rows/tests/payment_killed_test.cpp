// payment_killed_test.cpp - an invoice's payment killed at each of its file
// events, as a station switched off there, on a book row that already holds
// a payment of the same amount, day and note: another station's start
// finishes it, and the box says so. The paid amount, flag and date are those
// of an uncut run to the cent, the earlier payment's row is untouched, and
// the payment row is there once. Killed at its journal's first moments, it
// is whole or absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/killed_books.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/util.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/vat_rows/books.h"

namespace zolt::vat {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;
using platform::dates::fromYmd;

class PaymentKilled : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("MEMVAR", "MEM");
    registerPaymentResumes();
  }

  // Each row of `table` (deleted ones marked) with the fields named.
  static std::vector<std::string> rowsOf(const std::string& table, const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    EXPECT_TRUE(core::openTable("DBFVAR", table, "ROWS_PK", false, 1)) << table;
    tb::WorkArea* a = tb::workAreas().find("ROWS_PK");
    if (!a) return out;
    for (std::uint32_t n = 1; n <= a->recordCount(); ++n) {
      if (!a->goTo(n).isOk()) continue;
      std::string line = a->isDeleted() ? "*" : " ";
      for (const std::string& f : fields) {
        const platform::Value v = a->get(f);
        line += " " + f + "=" +
                (v.isNumber() ? std::to_string(money::cents(v.num())) : v.isDate() ? std::to_string(v.day())
                 : v.isLogical() ? (v.flag() ? "T" : "F") : core::trim(v.text()));
      }
      out.push_back(line);
    }
    core::closeTable("ROWS_PK");
    return out;
  }
  static std::vector<std::string> book() {
    return rowsOf("KIR", {"BR_IFA", "SIF_KUP", "DATUM", "UK_IZNOS", "PLAC_IZN", "PLACENO", "DAT_PLAC"});
  }
  static std::vector<std::string> payments() {
    return rowsOf("KIR_UPL", {"BR_IFA", "SIF_KUP", "DAT_RAC", "UPL_IZN", "DAT_UPL", "NAPOMENA"});
  }
  static std::string joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string s;
    for (const auto* v : {&a, &b})
      for (const std::string& l : *v) s += l + "\n";
    return s;
  }

  // The record of invoice 4's book row: 20.66, of which 10.33 was paid on
  // 1 March as "akontacija".
  std::uint32_t rowOfInvoice4() {
    const std::vector<std::string> rows = book();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].rfind("  BR_IFA=4 ", 0) == 0) return std::uint32_t(i + 1);
    return 0;
  }

  // The open rest paid as the payment screen pays it, with the earlier
  // payment's day and note.
  void payTheRest(std::uint32_t row) {
    const Book& b = issuedBook();
    ASSERT_TRUE(openPaymentTables(b));
    tb::WorkArea& rows = *core::areaOf(b.table.alias());
    ASSERT_TRUE(rows.goTo(row).isOk());
    (void)addPayment(b, rows, *core::areaOf(b.payments.table.alias()), 1033, fromYmd(2026, 3, 1), "akontacija");
    closePaymentTables(b);
    (void)tb::workAreas().closeAll();
  }

  const core::testing::WithoutSyncs noSyncs_;
};

TEST_F(PaymentKilled, AnywhereOverAnEqualEarlierPaymentIsFinishedByAnotherStationsStart) {
  const reconcile::Company company = reconcile::Company::ofSession();
  ASSERT_EQ(reconcile::checkCards(company), std::nullopt);
  const std::uint32_t row = rowOfInvoice4();
  ASSERT_NE(row, 0u);
  const std::vector<std::string> bookBefore = book(), paymentsBefore = payments();
  ASSERT_NE(bookBefore[row - 1].find(" UK_IZNOS=2066 PLAC_IZN=1033 PLACENO=F"), std::string::npos)
      << bookBefore[row - 1];

  const fs::path folder = dir_ / "JADRAN", saved = dir_ / "saved";
  fs::copy(folder, saved, fs::copy_options::recursive);
  const auto restore = [&] {
    (void)tb::workAreas().closeAll();
    fs::remove_all(folder);
    fs::copy(saved, folder, fs::copy_options::recursive);
  };
  const auto pay = [&] { payTheRest(row); };
  const int events = core::testing::fileEventsOf(pay);
  ASSERT_GE(events, 4);
  restore();
  pay();
  // 10.33 + 10.33 = 20.66: paid in full on 1 March, two payment rows.
  const std::vector<std::string> paidBook = book(), paidRows = payments();
  EXPECT_NE(paidBook[row - 1].find(" PLAC_IZN=2066 PLACENO=T DAT_PLAC=" + std::to_string(fromYmd(2026, 3, 1))),
            std::string::npos)
      << paidBook[row - 1];
  ASSERT_EQ(paidRows.size(), paymentsBefore.size() + 1);
  EXPECT_EQ(paidRows.back(), "  BR_IFA=4 SIF_KUP=2 DAT_RAC=" + std::to_string(fromYmd(2026, 2, 17)) +
                                 " UPL_IZN=1033 DAT_UPL=" + std::to_string(fromYmd(2026, 3, 1)) + " NAPOMENA=akontacija");
  const std::string whole = joined(paidBook, paidRows);

  const std::string journal = "KIR_UPL_" + std::to_string(row);
  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    restore();
    const std::string event = core::testing::killedAt(at, pay);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + " of " + std::to_string(events) + ")");
    ASSERT_FALSE(event.empty());
    const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(folder);
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_TRUE(swept[0].finished) << core::testing::utf8(swept[0].todo);
    EXPECT_EQ(core::testing::utf8(swept[0].what), "uplate uz redak " + std::to_string(row) + " knjige KIR");
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
    const std::vector<std::string> nowBook = book(), nowRows = payments();
    EXPECT_EQ(core::testing::differences(whole, joined(nowBook, nowRows)), "");
    // Every other book row, and every payment row before the run, as it was.
    for (std::size_t i = 0; i < bookBefore.size(); ++i) {
      if (i != row - 1) {
        EXPECT_EQ(nowBook[i], bookBefore[i]) << "book row " << i + 1;
      }
    }
    EXPECT_EQ(core::testing::changedRows(paymentsBefore, nowRows), "");
    EXPECT_EQ(reconcile::checkCards(company), std::nullopt);
  }

  // Killed at its journal's first moments (before any write): the payment
  // whole or absent after another station's start, no journal left.
  const std::string none = joined(bookBefore, paymentsBefore);
  restore();
  const std::vector<std::string> points = core::testing::widePointsOf(pay, (dir_ / "points.txt").string());
  int tried = 0;
  for (std::size_t i = 0; i < points.size() && !HasFatalFailure(); ++i) {
    if (points[i].empty() || std::string("<>=").find(points[i][0]) == std::string::npos) continue;
    ++tried;
    restore();
    SCOPED_TRACE("killed at " + points[i]);
    ASSERT_TRUE(core::testing::killedWideAt(int(i) + 1, pay));
    (void)core::testing::anotherStationsStart(folder);
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
    const std::string now = joined(book(), payments());
    EXPECT_TRUE(now == whole || now == none) << core::testing::differences(whole, now);
  }
  EXPECT_GE(tried, 3);
}

}  // namespace
}  // namespace zolt::vat
