// An invoice's save, its save again and its storno with the power failing at
// a seeded write, and with the disk full from every write on: the next open
// of the company finishes the cut-off run (or names it, and it is saved
// again), the invoice is wholly posted or not at all, and the books agree.
// After each cut the company is opened as the programs open it: the sweep
// finishes the cut-off run, and every check holds before a document is touched.
//
// ZOLT_POWER_SEEDS=3,17 runs those seeds; ZOLT_POWER_SEEDS_COUNT=300 runs
// many; ZOLT_POWER_ALL_WRITES=1 fills the disk from every write. A seed's cut
// write depends on the tables the runs before it left: a failure is replayed
// with the same settings it was found with (ZOLT_POWER_TRACE=1 lists the writes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "invoice_fixture.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/register.h"
#include "zolt/invoices/storno.h"
#include "zolt/lines/editor.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/boxes.h"
#include "zolt/system_tests/power/power_cut.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;
namespace lines = partners::lines;

const std::vector<RefLine> kLines = {{"2", "10.00", "0", "25"}, {"1", "4.00", "0", "13"}};

long numberOf(const Value& v) { return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str()); }

enum class Step { Save, SaveAgain, Storno };
const char* nameOf(Step r) { return r == Step::Save ? "save" : r == Step::SaveAgain ? "save again" : "storno"; }

class InvoicePower : public InvoiceTest {
 protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The finishing of a cut-off run goes through the routines the program registers.
    registerInvoiceRoutines();
    registerInvoiceBookRoutines();
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(company());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    InvoiceTest::TearDown();
  }
  reconcile::Company company() { return reconcile::Company::ofSession(); }

  static bool useWarehouse() {
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse("VELEPROD");
    if (!w) return false;
    warehouse::setActiveWarehouse(*w);
    return FAK_BAZE();
  }
  // The line table the parent wrote, opened again as the entry has it.
  bool reopenLines(const Invoice& in) {
    tb::WorkAreas& wa = tb::workAreas();
    core::SelectGuard keep;
    (void)wa.select(0);
    const std::string path = (dbf() / (in.lineAlias + ".dbf")).string();
    return wa.use(path, {.alias = in.lineAlias, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk();
  }

  // Gets invoice n ready for the run in the parent (nothing held open after).
  Invoice prepare(Step run, int n) {
    Invoice in = invoice(n, kLines);
    if (run != Step::Save) {
      EXPECT_TRUE(post(in).complete);
    }
    (void)tb::workAreas().closeAll();
    return in;
  }
  // The run itself, as the entry or the storno list runs it.
  bool perform(Step run, Invoice in) {
    if (!useWarehouse()) return false;
    if (run == Step::Save) {
      if (!reopenLines(in)) return false;
      const PostingResult r = FAK_POH(in);
      failed_ = r.failedTable;
      return r.complete;
    }
    if (run == Step::SaveAgain) {
      in.existing = true;
      if (!openLineTable(in)) return false;
      if (!holdEditing(in, &failed_)) {
        closeTable(in.lineAlias);
        return false;
      }
      lines::Context ctx = lineContext(in);
      if (!lines::findProduct("P3")) return false;
      lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
      if (!lines::storeNewLine(ctx, l)) return false;
      const std::optional<Totals> t = footerTotals(in.lineAlias, 0, 0);
      if (!t) return false;
      in.totals = *t;
      const PostingResult r = FAK_POH(in);
      failed_ = r.failedTable;
      closeTable(in.lineAlias);
      return r.complete;
    }
    TableUse headers(headerTable());
    if (!headers.ok()) return false;
    tb::WorkArea& h = *headers;
    (void)h.setOrder(1);
    const std::string key = std::to_string(in.number);
    (void)h.seek(Value::character(std::string(8 - key.size(), ' ') + key));
    while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
    if (!h.found() || h.eof()) return false;
    return stornoInvoice(h, &failed_) == StornoOutcome::Done;
  }
  // After the restart: the company opened again, as the programs open it
  // (the sweep finishes the cut-off run), and every reconciliation check run
  // at once (booksAfterOpen_). Then the invoices opened: an editing cut off
  // before its save (the journal holds its mark only, no run) is saved again
  // as the invoice's open saves it, and a run the sweep named is saved again,
  // as the user is told. What was said, as row 24 would say it.
  std::string reopen(Step run, Invoice in) {
    const std::vector<core::SweptRun> swept = power::openCompany();
    std::string said;
    for (const core::SweptRun& r : swept)
      said += r.finished ? core::finishedMessage(r.what) : r.todo.empty() ? r.what : r.todo;
    const bool named = !power::notFinished(swept).empty();
    const std::string name = "FAK_" + std::to_string(in.number);
    const bool editing = core::PostingJournal::heldIn("DBFVAR", name, std::string(kEditingMark)).has_value();
    booksAfterOpen_ = named || editing ? std::string() : power::booksDisagree(company(), left_);
    EXPECT_TRUE(useWarehouse());
    if (editing) said += finishCutOffPosting(in.number);
    (void)tb::workAreas().closeAll();
    // A storno whose invoice is still in the list is finished from the list.
    if (run == Step::Storno && core::PostingJournal::leftBehind("DBFVAR", "FAK_" + std::to_string(in.number))) {
      EXPECT_TRUE(perform(run, in)) << core::trim(failed_);
      said = failed_;
      (void)tb::workAreas().closeAll();
    }
    if (named && said.find(core::t852("nije dovršeno")) != std::string::npos) {
      EXPECT_NE(run, Step::Storno) << said;
      EXPECT_TRUE(useWarehouse());
      EXPECT_TRUE(reopenLines(in));
      in.existing = run == Step::SaveAgain;
      in.totals = *footerTotals(in.lineAlias, 0, 0);
      EXPECT_TRUE(FAK_POH(in).complete) << "saved again after: " << core::trim(said);
      (void)tb::workAreas().closeAll();
    }
    return said;
  }

  std::size_t keyed(const std::string& table, const std::string& dok, int n) {
    return rows(table, [&](const Row& r) {
             Row row = r;
             return core::trim(row["DOK"].text()) == dok && numberOf(row["BR_DOK"]) == n;
           })
        .size();
  }
  // Wholly posted or not at all (the books' agreement is checked apart).
  std::string whole(Step run, int n) {
    const auto header = rows("FAKTURE", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; });
    const std::size_t ledger = keyed("A_ANLT", "FAK", n), journal = keyed("STATIST", "FAK", n),
                      stornoRows = keyed("STATIST", "S.F", n);
    const std::size_t book = rows("KIR", [&](const Row& r) { return numberOf(Row(r)["BR_IFA"]) == n; }).size();
    std::string out;
    if (!header.empty()) {
      if (header.size() != 1) out += "headers " + std::to_string(header.size()) + "; ";
      if (ledger != 1 || book != 1) out += "ledger/book rows " + std::to_string(ledger) + "/" + std::to_string(book) + "; ";
      if (journal == 0) out += "no journal rows; ";
      if (stornoRows != 0) out += "storno rows beside its header; ";
    } else if (run == Step::Save) {
      if (ledger + book + journal != 0) out += "rows without a header; ";
    } else {
      if (stornoRows == 0 && ledger + book != 0) out += "half stornoed; ";
      if (ledger != 0) out += "ledger row of a stornoed invoice; ";
    }
    if (core::PostingJournal::leftBehind("DBFVAR", "FAK_" + std::to_string(n))) out += "journal left; ";
    return out;
  }

  // The screen as the user sees it (a box a run waits in).
  std::string screenText() {
    std::string out;
    for (int r = 1; r <= 25; ++r) out += platform::cp::cp852ToUtf8(row(r)) + "\n";
    return out;
  }

  std::vector<std::string> left_;
  std::string failed_;  // what the run said when it could not go on
  std::string booksAfterOpen_;  // the checks right after the company's opening, before any document
};

TEST_F(InvoicePower, SaveSaveAgainAndStornoSurviveAPowerCutAtAnyWrite) {
  for (const std::string& c : left_) RecordProperty("left_out_" + c, "disagrees before the runs");
  int n = 500;
  for (Step run : {Step::Save, Step::SaveAgain, Step::Storno}) {
    ++n;
    Invoice counted = prepare(run, n);
    const power::ChildRun dry = power::runCut(0, 0, "power-count", [&] { return perform(run, counted); });
    ASSERT_TRUE(dry.finished) << nameOf(run) << ": " << dry.report;
    ASSERT_GT(dry.writes, 3);
    // The fixture writes line tables directly (no entry moved the cards or
    // priced the lines): what a whole run leaves disagreeing is no fault of
    // a cut, and is left out.
    for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
    for (std::uint64_t seed : power::seeds(8)) {
      ++n;
      SCOPED_TRACE(std::string(nameOf(run)) + ", ZOLT_POWER_SEEDS=" + std::to_string(seed));
      const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
      Invoice in = prepare(run, n);
      const power::ChildRun child =
          power::runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return perform(run, in); });
      const std::string journals = power::journalsIn(dbf().string());
      const std::string cut = std::string(nameOf(run)) + " of invoice " + std::to_string(n) +
                              ", ZOLT_POWER_SEEDS=" + std::to_string(seed) + ", power cut at write " +
                              std::to_string(at) + " of " + std::to_string(dry.writes) + "\n" + child.report +
                              "journals after the cut:\n" + journals;
      std::string said;
      try {
        said = reopen(run, in);
      } catch (const std::exception& e) {
        // The restart waits for a key (a box): the seed and the screen left.
        FAIL() << cut << e.what() << "\nscreen:\n" << screenText();
      }
      const std::string context = cut + "row 24: " + platform::cp::cp852ToUtf8(said);
      // A run's writes differ with the state of its indexes (a page split or
      // not): one that ended before the seeded write had the power fail after it.
      EXPECT_TRUE(child.cut || (child.finished && child.writes < at)) << context;
      if (!said.empty()) {
        EXPECT_NE(said.find(core::t852("dovršeno")), std::string::npos) << context;
      }
      EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening\n" << context;
      EXPECT_EQ(whole(run, n), "") << context;
      const std::string books = power::booksDisagree(company(), left_);
      EXPECT_EQ(books, "") << context;
      if (!books.empty()) break;  // the books stay broken for the seeds after
    }
  }
}

TEST_F(InvoicePower, SaveSaveAgainAndStornoWithTheDiskFullFromAnyWrite) {
  int n = 700;
  for (Step run : {Step::Save, Step::SaveAgain, Step::Storno}) {
    ++n;
    Invoice counted = prepare(run, n);
    long writes = 0;
    {
      power::FullDisk counting(0x7fffffff);
      ASSERT_TRUE(perform(run, counted));
      writes = power::FullDisk::writes();
    }
    (void)tb::workAreas().closeAll();
    for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
    const bool all = std::getenv("ZOLT_POWER_ALL_WRITES") != nullptr;
    for (long from = 1; from <= writes; from += all ? 1 : std::max(1L, writes / 6)) {
      ++n;
      Invoice in = prepare(run, n);
      errors_.clear();
      // A box the failure waits in: its screen kept, then a key.
      std::string boxes;
      power::escapeBoxes(kit(), boxes, 4);
      bool complete = false;
      {
        power::FullDisk full(from);
        complete = perform(run, in);
      }
      (void)tb::workAreas().closeAll();
      const std::string context = std::string(nameOf(run)) + " of invoice " + std::to_string(n) +
                                  ", disk full from write " + std::to_string(from) + " of " + std::to_string(writes);
      if (!complete) {
        // The message names the file the disk refused.
        std::string shown = "result: " + failed_ + "\n" + boxes;
        for (const std::string& e : errors_) shown += e + "\n";
        shown += row(24);
        // The entry shows the table a posting could not write on row 24
        // ("Datoteka FAKTURE nije dostupna ..."); the table layer's own box
        // names the file. The line editor's refusal of the card names none.
        const bool named = !failed_.empty() || shown.find("se ne mo") != std::string::npos;
        EXPECT_TRUE(named || shown.find("Kartica nije zaključana") != std::string::npos)
            << context << "\nshown: " << shown;
      }
      const std::string journals = power::journalsIn(dbf().string());
      const std::string said = reopen(run, in);
      EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening\n" << context;
      EXPECT_EQ(whole(run, n), "") << context << "\nrow 24: " << platform::cp::cp852ToUtf8(said)
                                   << "\njournals when room was made:\n" << journals;
      ASSERT_EQ(power::booksDisagree(company(), left_), "") << context;
    }
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
