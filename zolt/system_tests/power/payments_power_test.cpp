// A customer's payment of an invoice with the power failing at a seeded
// write, and with the disk full from a write on: the payment menu's next
// opening finishes the cut-off payment (and says so), the payment is in the
// book row and in KIR_UPL whole or not at all, to the cent, and the books
// agree. A part payment and the one that settles the invoice (its paid flag
// and date) both.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many;
// ZOLT_POWER_ALL_WRITES=1 fills the disk from every write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "books_fixture.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/invoices/payments.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/boxes.h"
#include "zolt/system_tests/power/power_cut.h"
#include "zolt/system_tests/power/tally.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::invoices::testing {
namespace {

using platform::dates::fromYmd;

// 2 × 10.00 at 25 % and 1 × 4.00 at 13 %: 25.00 + 4.52 = 29.52.
const std::vector<RefLine> kLines = {{"2", "10.00", "0", "25"}, {"1", "4.00", "0", "13"}};
constexpr std::int64_t kTotal = 2952;

// A part payment of 10.00 on an invoice nothing paid yet; the payment of
// the 19.52 left after it, which settles the invoice.
enum class Step { Part, Settling };
const char* nameOf(Step s) { return s == Step::Part ? "part payment" : "settling payment"; }
std::int64_t before(Step s) { return s == Step::Part ? 0 : 1000; }
std::int64_t amount(Step s) { return s == Step::Part ? 1000 : kTotal - 1000; }
const platform::DayNumber kPaidOn = fromYmd(2026, 3, 12);

class PaymentPower : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    vat::registerPaymentResumes();
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(company());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    BooksTest::TearDown();
  }
  reconcile::Company company() { return reconcile::Company::ofSession(); }

  // Stands KIR (the payment menu's area) on the book row of invoice `n`.
  static bool onBookRow(int n) {
    tb::WorkArea* k = areaOf("KIR");
    if (!k) return false;
    for (std::uint32_t r = 1; r <= k->recordCount(); ++r) {
      (void)k->goTo(r);
      if (!k->isDeleted() && core::trim(k->get("BR_IFA").text()) == std::to_string(n)) return true;
    }
    return false;
  }

  // Invoice n posted; for the settling payment 10.00 paid on it first.
  void prepare(Step run, int n) {
    const Invoice inv = posted(n, kLines);
    EXPECT_EQ(inv.totals.total, kTotal);
    if (run == Step::Settling) {
      EXPECT_TRUE(openPaymentTables());
      EXPECT_TRUE(onBookRow(n));
      EXPECT_EQ(recordPayment(10.00, fromYmd(2026, 3, 5), "prva"), "");
    }
    (void)tb::workAreas().closeAll();
  }
  // The payment as "Unos uplate" records it.
  bool perform(Step run, int n) {
    if (!openPaymentTables() || !onBookRow(n)) return false;
    said_ = recordPayment(money::toNumber(amount(run)), kPaidOn, "izvod");
    return said_.empty();
  }
  // After the restart: the company opened as the programs open it, whose
  // sweep finishes the payments cut off; every reconciliation check right
  // after (booksAfterOpen_), before the payment menu is touched. What the
  // box says of them.
  std::string reopen() {
    const std::vector<core::SweptRun> swept = power::openCompany();
    EXPECT_EQ(power::notFinished(swept), "");
    booksAfterOpen_ = power::booksDisagree(company(), left_);
    std::string said;
    for (const core::SweptRun& r : swept) said += core::finishedMessage(r.what);
    return said;
  }
  std::string booksAfterOpen_;

  // The invoice's book row and payments: "" when the payment is in neither,
  // "paid" when in both whole, else what is wrong (to the cent).
  std::string state(Step run, int n) {
    const std::string number = std::to_string(n);
    const auto book = rows("KIR", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == number; });
    if (book.size() != 1) return "book rows " + std::to_string(book.size());
    Row k = book[0];
    const auto pays = rows("KIR_UPL", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == number; });
    std::int64_t paid = 0;
    for (const Row& p : pays) paid += cents(p.at("UPL_IZN"));
    const std::size_t earlier = run == Step::Part ? 0 : 1;
    std::string out;
    if (cents(k["PLAC_IZN"]) != paid) out += "PLAC_IZN " + std::to_string(cents(k["PLAC_IZN"])) + " and payments " + std::to_string(paid) + "; ";
    const bool full = paid == kTotal;
    if (k["PLACENO"].flag() != full) out += "PLACENO beside " + std::to_string(paid) + "; ";
    if (k["DAT_PLAC"].day() != (full ? kPaidOn : 0)) out += "DAT_PLAC " + std::to_string(k["DAT_PLAC"].day()) + "; ";
    if (!out.empty()) return out;
    if (pays.size() == earlier && paid == before(run)) return "";
    if (pays.size() == earlier + 1 && paid == before(run) + amount(run)) {
      const Row& p = pays.back();
      if (p.at("DAT_UPL").day() != kPaidOn || core::trim(p.at("NAPOMENA").text()) != "izvod")
        return "payment row of another date or note";
      return "paid";
    }
    return "payment rows " + std::to_string(pays.size()) + " of " + std::to_string(paid);
  }
  // The runs left behind unfinished (a journal emptied by the cut, its
  // first record lost, is none: the next payment of its row writes it anew).
  std::string journalsLeft() {
    std::string out;
    for (const auto& f : core::journalFiles(dbf().string()))
      if (core::PostingJournal::leftBehind("DBFVAR", f.stem().string())) out += f.filename().string() + " ";
    return out;
  }

  std::vector<std::string> left_;
  std::string said_;
};

TEST_F(PaymentPower, APaymentSurvivesAPowerCutAtAnyWrite) {
  int n = 600;
  for (Step run : {Step::Part, Step::Settling}) {
    SCOPED_TRACE(nameOf(run));
    ++n;
    prepare(run, n);
    const power::ChildRun dry = power::runCut(0, 0, "power-count", [&] { return perform(run, n); });
    ASSERT_TRUE(dry.finished) << dry.report;
    ASSERT_GT(dry.writes, 2);
    ASSERT_EQ(state(run, n), "paid");
    for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
    power::Tally tally(nameOf(run));
    for (std::uint64_t seed : power::seeds(8)) {
      ++n;
      power::Tally::Seed mark(tally, seed);
      const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
      prepare(run, n);
      const power::ChildRun child =
          power::runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return perform(run, n); });
      const std::string journals = power::journalsIn(dbf().string());
      const std::string said = reopen();
      EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening, seed " << seed;
      const std::string context = "invoice " + std::to_string(n) + ", ZOLT_POWER_SEEDS=" + std::to_string(seed) +
                                  ", power cut at write " + std::to_string(at) + " of " + std::to_string(dry.writes) +
                                  "\n" + child.report + "journals after the cut:\n" + journals +
                                  "row 24: " + platform::cp::cp852ToUtf8(said);
      // A run may make fewer writes than the counted one: then it ends
      // whole, uncut.
      EXPECT_TRUE(child.cut || child.finished) << context;
      mark.cut(child.cut);
      const std::string found = state(run, n);
      EXPECT_TRUE(found == "" || found == "paid") << found << "\n" << context;
      // The finishing said so exactly when it finished a payment.
      if (!said.empty()) {
        EXPECT_EQ(found, "paid") << context;
      }
      EXPECT_EQ(journalsLeft(), "") << context;
      const std::string books = power::booksDisagree(company(), left_);
      EXPECT_EQ(books, "") << context;
      if (!books.empty()) return;  // the books stay broken for the seeds after
    }
  }
}

TEST_F(PaymentPower, APaymentWithTheDiskFullFromAnyWrite) {
  int n = 800;
  const bool all = std::getenv("ZOLT_POWER_ALL_WRITES") != nullptr;
  for (Step run : {Step::Part, Step::Settling}) {
    SCOPED_TRACE(nameOf(run));
    ++n;
    prepare(run, n);
    long writes = 0;
    {
      power::FullDisk counting(0x7fffffff);
      ASSERT_TRUE(perform(run, n)) << platform::cp::cp852ToUtf8(said_);
      writes = power::FullDisk::writes();
    }
    (void)tb::workAreas().closeAll();
    for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
    for (long from = 1; from <= writes; from += all ? 1 : std::max(1L, writes / 6)) {
      ++n;
      prepare(run, n);
      errors_.clear();
      said_.clear();
      std::string boxes;
      power::escapeBoxes(kit(), boxes, 4);
      bool complete = false;
      {
        power::FullDisk full(from);
        complete = perform(run, n);
      }
      (void)tb::workAreas().closeAll();
      const std::string context = "invoice " + std::to_string(n) + ", disk full from write " + std::to_string(from) +
                                  " of " + std::to_string(writes);
      if (!complete) {
        // The refusal names the table that was not written, or the table
        // layer's box the file.
        std::string shown = "result: " + said_ + "\n" + boxes;
        for (const std::string& e : errors_) shown += e + "\n";
        const bool named = said_.find("KIR") != std::string::npos || shown.find("se ne mo") != std::string::npos;
        EXPECT_TRUE(named) << context << "\nshown: " << platform::cp::cp852ToUtf8(shown);
      }
      const std::string journals = power::journalsIn(dbf().string());
      const std::string said = reopen();
      EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening\n" << context;
      const std::string found = state(run, n);
      EXPECT_TRUE(found == "paid" || (found == "" && !complete))
          << found << "\n" << context << "\nrow 24: " << platform::cp::cp852ToUtf8(said) << "\njournals:\n" << journals;
      EXPECT_EQ(journalsLeft(), "") << context;
      ASSERT_EQ(power::booksDisagree(company(), left_), "") << context;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
