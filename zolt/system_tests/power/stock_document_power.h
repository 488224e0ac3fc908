// stock_document_power.h - a stock document's save and save again with the
// power failing at a seeded write, and with the disk full from a write on,
// for the delivery notes' and issue slips' runs.
//
// The parent prepares the document as the line editor leaves it (its line
// table written, the stock its lines took moved); the run itself is the
// save from the entry. After the cut (or with room made) the document is
// opened again as the number entry opens it, which finishes a cut-off run
// or names it; a named run is saved again, as the user is told. Then the
// document holds the rows of one save whole, or none, in every table the
// kind writes, and the books agree. Last the user saves it (again) from
// its lines: the rows of that save, whole, and the books still agree.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "zolt/stock_documents/register.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/kinds.h"
#include "zolt/kit/posting.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/boxes.h"
#include "zolt/system_tests/power/power_cut.h"
#include "zolt/system_tests/power/tally.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::documents::testing {

enum class Step { Save, SaveAgain };
inline const char* nameOf(Step s) { return s == Step::Save ? "save" : "save again"; }

// The document's warehouse and the books it writes besides the journal and
// its archive.
struct Where {
  const char* name;
  const char* warehouse;
  int warehouseNumber;
  char warehouseKind;
  bool tradeBook, taxBook;  // TRGOVAC, POREZ (a retail warehouse's note)
};

class StockDocumentPower : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    // The company's opening finishes a cut-off run through the resume the module registers.
    registerDocumentRoutines();
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(company());
  }
  void TearDown() override {
    ::unsetenv("ZOLT_BOOT_ID");
    DocumentTest::TearDown();
  }
  static reconcile::Company company() { return reconcile::Company::ofSession(); }

  // Two goods lines of the warehouse's first two cards; the first one's
  // quantity is `first`.
  std::vector<DocLine> docLines(const Where& w, double first) const {
    const bool material = w.warehouseKind == 'A';
    char q[32];
    std::snprintf(q, sizeof q, "%g", first);
    return {{material ? "M1" : "P1", w.warehouse, {q, "10.00", "10", "25"}},
            {material ? "M2" : "P2", w.warehouse, {"2", "55.00", "0", "13"}}};
  }

  // Gets document n ready for the run (nothing held open after): its line
  // table as the editor leaves it; for a save again saved once with the
  // first line's quantity 4, then raised to 6 (the editor moving the 2).
  StockHeader prepare(const DocumentKind& k, const Where& w, Step run, long n) {
    const std::string alias = lines(k, n, docLines(w, 4));
    StockHeader h = header(k, n, alias, w.warehouseKind);
    totals_["4"] = h.total;
    if (run == Step::SaveAgain) {
      const SaveResult r = saveDocument(h, alias);
      EXPECT_TRUE(r.complete) << r.failedTable;
      tb::WorkArea& t = *core::areaOf(alias);
      (void)t.goTop();
      (void)t.replace("KOLICINA", Value::number(6));
      (void)t.replace("IZNOS", Value::number(54.00));
      (void)t.commit();
      EXPECT_EQ(warehouse::moveStock(w.warehouse, docLines(w, 6)[0].code, -2.0), warehouse::StockMove::Done);
      h = header(k, n, alias, w.warehouseKind);
      totals_["6"] = h.total;
    }
    (void)tb::workAreas().closeAll();
    return h;
  }

  // The line table of the document, opened again as the entry holds it.
  static bool openLines(const DocumentKind& k, long n) {
    return core::ensureOpen(core::CompanyTable{documentLineTable(k, n), {}}, true, 0);
  }

  // The save from the entry (F10).
  bool perform(const StockHeader& h) {
    if (!openLines(*h.kind, h.number)) return false;
    const SaveResult r = saveDocument(h, core::upper(documentLineTable(*h.kind, h.number)));
    failed_ = r.failedTable;
    return r.complete;
  }

  // As after a restart: the company opened as the programs open it (the
  // files of cut-off runs repaired, then the sweep finishes each run); a run
  // it names is saved again, as the user is told. What was said, as row 24
  // would say it.
  std::string reopen(const StockHeader& h) {
    const std::vector<core::SweptRun> swept = power::openCompany();
    std::string said;
    for (const core::SweptRun& r : swept)
      said += r.finished ? core::finishedMessage(r.what) : r.todo.empty() ? r.what : r.todo;
    if (!power::notFinished(swept).empty()) {
      EXPECT_TRUE(perform(h)) << "saved again after: " << core::trim(said) << " " << core::trim(failed_);
      (void)tb::workAreas().closeAll();
    }
    return said;
  }

  // What the tables hold of document n: "" (no rows at all), "4" or "6"
  // (every row of a save with that first quantity, whole), else what is
  // wrong.
  std::string state(const DocumentKind& k, const Where& w, long n) {
    const auto ofNumber = [&](const char* field) {
      return [&, field](const Row& r) { return r.count(field) && long(r.at(field).num()) == n; };
    };
    const std::string numberField(k.numberField);
    const std::vector<Row> headers = rows(std::string(k.header.name), ofNumber(numberField.c_str()));
    const std::vector<Row> journal =
        rows("STATIST", [&](const Row& r) { return is(r, "DOK", std::string(k.code)) && long(r.at("BR_DOK").num()) == n; });
    const std::vector<Row> archive = rows(std::string(k.archive.name), ofNumber(numberField.c_str()));
    const std::size_t trade =
        rows("TRGOVAC", [&](const Row& r) { return is(r, "BR_DOK", std::to_string(n)); }).size();
    const std::size_t tax = rows("POREZ", [&](const Row& r) { return is(r, "BR_DOK", std::to_string(n)); }).size();
    if (headers.empty() && journal.empty() && archive.empty() && trade == 0 && tax == 0) return "";
    std::string wrong;
    if (headers.size() != 1) wrong += "headers " + std::to_string(headers.size()) + "; ";
    if (journal.size() != 2) wrong += "journal rows " + std::to_string(journal.size()) + "; ";
    if (archive.size() != 2) wrong += "archive rows " + std::to_string(archive.size()) + "; ";
    if (trade != (w.tradeBook ? 1u : 0u)) wrong += "trade-book rows " + std::to_string(trade) + "; ";
    if (tax != (w.taxBook ? 1u : 0u)) wrong += "tax-book rows " + std::to_string(tax) + "; ";
    if (!wrong.empty()) return wrong;
    // One save's rows: the first line's quantity alike in the journal, the
    // archive, and the header's total that save's.
    double out = 0;
    for (const Row& r : journal) out += r.at("IZLAZ").num() - r.at("ULAZ").num();
    double archived = 0;
    for (const Row& r : archive) archived += r.at("KOLICINA").num();
    if (out != archived) return "journal " + std::to_string(out) + " and archive " + std::to_string(archived) + " differ; ";
    const std::string first = out == 6 ? "4" : out == 8 ? "6" : "";
    if (first.empty()) return "quantity " + std::to_string(out) + " of no save; ";
    // The header's total that save's.
    Row hr = headers[0];
    if (totals_.count(first) && cents(hr["UK_IZNOS"]) != totals_[first])
      return "header total " + std::to_string(cents(hr["UK_IZNOS"])) + " of the save of " + first + "; ";
    if (core::PostingJournal::leftBehind("DBFVAR", journalName(k, n)))
      return first + " with its journal left; ";
    return first;
  }

  // The user saves the document from its lines (again, where it was
  // saved): afterwards the tables hold that save, and the books agree.
  std::string savedByTheUser(const StockHeader& h, const Where& w) {
    EXPECT_TRUE(perform(h)) << core::trim(failed_);
    (void)tb::workAreas().closeAll();
    return state(*h.kind, w, h.number);
  }

  // The power-cut run of `steps` over the warehouses `where`, `ciSeeds`
  // seeds each unless the environment asks for others.
  void powerCuts(const DocumentKind& k, const std::vector<Where>& where, const std::vector<Step>& steps, long n,
                 int ciSeeds);
  // The full-disk run.
  void fullDisk(const DocumentKind& k, const std::vector<Where>& where, const std::vector<Step>& steps, long n);

  std::vector<std::string> left_;
  std::string failed_;
  std::map<std::string, std::int64_t> totals_;  // the header's total of the save of a first quantity
};

inline void StockDocumentPower::powerCuts(const DocumentKind& k, const std::vector<Where>& where,
                                          const std::vector<Step>& steps, long n, int ciSeeds) {
  for (const Where& w : where) {
    for (Step run : steps) {
      SCOPED_TRACE(std::string(w.name) + ", " + nameOf(run));
      ++n;
      const StockHeader counted = prepare(k, w, run, n);
      const power::ChildRun dry = power::runCut(0, 0, "power-count", [&] { return perform(counted); });
      ASSERT_TRUE(dry.finished) << dry.report;
      ASSERT_GT(dry.writes, 3);
      ASSERT_EQ(state(k, w, n), run == Step::Save ? "4" : "6");
      // The fixture moves the cards as the editor does, before any journal
      // row: what a whole run leaves disagreeing is no fault of a cut.
      for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
      power::Tally tally(std::string(k.code) + " " + w.name + ", " + nameOf(run));
      for (std::uint64_t seed : power::seeds(ciSeeds)) {
        ++n;
        power::Tally::Seed mark(tally, seed);
        const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
        const StockHeader h = prepare(k, w, run, n);
        const power::ChildRun child =
            power::runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return perform(h); });
        const std::string journals = power::journalsIn(dbf().string());
        const std::string said = reopen(h);
        const std::string context = std::string(k.code) + " " + std::to_string(n) + ", ZOLT_POWER_SEEDS=" +
                                    std::to_string(seed) + ", power cut at write " + std::to_string(at) + " of " +
                                    std::to_string(dry.writes) + "\n" + child.report + "journals after the cut:\n" +
                                    journals + "row 24: " + platform::cp::cp852ToUtf8(said);
        // A run may make fewer writes than the counted one (an index page
        // not split): then it ends whole, uncut.
        EXPECT_TRUE(child.cut || child.finished) << context;
        mark.cut(child.cut);
        if (!said.empty()) {
          EXPECT_NE(said.find(core::t852("dovršeno")), std::string::npos) << context;
        }
        const std::string found = state(k, w, n);
        if (run == Step::Save) {
          EXPECT_TRUE(found == "" || found == "4") << found << "\n" << context;
        } else {
          EXPECT_TRUE(found == "4" || found == "6") << found << "\n" << context;
        }
        // Lines saved in part or not at all leave the cards the editor
        // moved ahead of the journal until the user saves them.
        std::string books;
        if (found == (run == Step::Save ? "4" : "6")) {
          books = power::booksDisagree(company(), left_);
          EXPECT_EQ(books, "") << context;
        }
        EXPECT_EQ(savedByTheUser(h, w), run == Step::Save ? "4" : "6") << context;
        books = power::booksDisagree(company(), left_);
        EXPECT_EQ(books, "") << "after the user's save\n" << context;
        if (!books.empty()) return;  // the books stay broken for the seeds after
      }
    }
  }
}

inline void StockDocumentPower::fullDisk(const DocumentKind& k, const std::vector<Where>& where,
                                         const std::vector<Step>& steps, long n) {
  const bool all = std::getenv("ZOLT_POWER_ALL_WRITES") != nullptr;
  for (const Where& w : where) {
    for (Step run : steps) {
      SCOPED_TRACE(std::string(w.name) + ", " + nameOf(run));
      ++n;
      const StockHeader counted = prepare(k, w, run, n);
      long writes = 0;
      {
        power::FullDisk counting(0x7fffffff);
        ASSERT_TRUE(perform(counted)) << failed_;
        writes = power::FullDisk::writes();
      }
      (void)tb::workAreas().closeAll();
      for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
      for (long from = 1; from <= writes; from += all ? 1 : std::max(1L, writes / 4)) {
        ++n;
        const StockHeader h = prepare(k, w, run, n);
        errors_.clear();
        failed_.clear();
        // A box the failure waits in: its screen kept, then a key.
        std::string boxes;
        power::escapeBoxes(kit(), boxes, 4);
        bool complete = false;
        {
          power::FullDisk full(from);
          complete = perform(h);
        }
        (void)tb::workAreas().closeAll();
        const std::string context = std::string(k.code) + " " + std::to_string(n) + ", disk full from write " +
                                    std::to_string(from) + " of " + std::to_string(writes);
        if (!complete) {
          // The message names the file the disk refused: the save's result
          // names the table, the table layer's box the file.
          std::string shown = "result: " + failed_ + "\n" + boxes;
          for (const std::string& e : errors_) shown += e + "\n";
          shown += row(24);
          const bool named = !core::trim(failed_).empty() || shown.find("se ne mo") != std::string::npos;
          EXPECT_TRUE(named) << context << "\nshown: " << platform::cp::cp852ToUtf8(shown);
        }
        const std::string journals = power::journalsIn(dbf().string());
        const std::string said = reopen(h);
        const std::string found = state(k, w, n);
        const std::string whole = run == Step::Save ? "4" : "6";
        EXPECT_TRUE(found == whole || (found == (run == Step::Save ? "" : "4") && !complete))
            << found << "\n" << context << "\nrow 24: " << platform::cp::cp852ToUtf8(said)
            << "\njournals when room was made:\n" << journals;
        EXPECT_EQ(savedByTheUser(h, w), whole) << context;
        ASSERT_EQ(power::booksDisagree(company(), left_), "") << context;
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace zolt::documents::testing
