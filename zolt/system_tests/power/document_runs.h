// document_runs.h - the power-cut and full-disk runs of one posting on a
// company folder put back before each run: the run counted whole first, then
// cut at a seeded write (or refused by a full disk from the Nth write), the
// company opened again as after a restart, and what the posting leaves
// compared with the whole run's rows and with the rows before it. After each
// cut the company is opened as the programs open it (the sweep finishes the
// cut-off run) and every reconciliation check runs before a document is touched.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/boxes.h"
#include "zolt/system_tests/power/power_cut.h"

namespace zolt::power {

struct DocumentRun {
  std::string what;                  // "transfer 00001", for the failure messages
  std::filesystem::path company;     // the folder put back before each run (the tables and the station's)
  std::filesystem::path tables;      // the folder of the journals (DBFVAR)
  std::function<bool()> perform;     // the run as the menu starts it: true when it was complete
  std::function<std::string()> said; // what the last run said (CP852): row 24, its message
  // The document's own open, after the company's opening named a run it
  // could not finish (as its box tells the user); row 24 (CP852).
  std::function<std::string()> reopen;
  // The posting's rows by key in every table it writes, as text.
  std::function<std::string()> state;
  // Whether the run left a journal (a run still to finish); by default any
  // journal of the DBFVAR folder left behind.
  std::function<bool()> journalLeft;
  // The test's console: a write the full disk refused waits in a box for a
  // key (Esc given, the screen kept); and the table layer's errors.
  platform::console::TestKit* kit = nullptr;
  std::vector<std::string>* errors = nullptr;
};

namespace detail {
inline std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}
}  // namespace detail

// The live rows of table `table` of `folder` (its file's name in any case),
// every field or `fields`, one row a line: what a posting left, to compare
// as text. Deleted rows are left out (a restart marks lost appends deleted).
inline std::string tableText(const std::filesystem::path& folder, const std::string& table,
                             const std::vector<std::string>& fields = {}) {
  namespace tb = platform::tables;
  tb::WorkAreas s;
  std::string out = table + "\n";
  std::filesystem::path path;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (detail::upper(e.path().filename().string()) == detail::upper(table + ".dbf")) path = e.path();
  if (path.empty()) return out + " missing\n";
  if (!s.use(path.string(), {.alias = "POWERREAD", .share = tb::lock::Share::Shared, .readOnly = true}).isOk())
    return out + " cannot be opened\n";
  tb::WorkArea& a = s.current();
  std::vector<std::string> names = fields;
  if (names.empty())
    for (const tb::FieldDef& f : a.table().fields()) names.push_back(f.name);
  for (std::uint32_t n = 1; n <= a.recordCount(); ++n) {
    (void)a.goTo(n);
    if (a.isDeleted()) continue;
    for (const std::string& f : names) {
      const platform::Value v = a.get(f);
      char num[64];
      if (v.isNumber()) std::snprintf(num, sizeof num, "%.4f", v.num());
      out += " " + f + "=" +
             (v.isNumber() ? std::string(num) : v.isDate() ? std::to_string(v.day()) : v.isLogical() ? (v.flag() ? "T" : "F") : core::trim(v.text()));
    }
    out += "\n";
  }
  (void)s.closeAll();
  return out;
}

namespace detail {

inline bool anyJournalLeft(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".JRN" && core::PostingJournal::leftBehind("DBFVAR", e.path().stem().string()))
      return true;
  return false;
}


// Whether `text` names a file of `folders` (or one under them, one level
// down), a table by its name or a file by its name and extension.
inline bool namesAFile(const std::string& text, const std::vector<std::filesystem::path>& folders) {
  const std::string t = upper(text);
  if (t.find(".JRN") != std::string::npos) return true;
  for (const std::filesystem::path& folder : folders)
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string stem = upper(e.path().stem().string());
      if (e.is_regular_file() && stem.size() >= 3 && t.find(stem) != std::string::npos) return true;
    }
  return false;
}

inline void closeAll() { (void)platform::tables::workAreas().closeAll(); }

inline void putBack(const std::filesystem::path& saved, const std::filesystem::path& company) {
  closeAll();
  std::filesystem::remove_all(company);
  std::filesystem::copy(saved, company, std::filesystem::copy_options::recursive);
}

// What the sweep met, one run a line.
inline std::string sweptText(const std::vector<core::SweptRun>& runs) {
  std::string out;
  for (const core::SweptRun& r : runs)
    out += " " + r.journal + ": " + platform::cp::cp852ToUtf8(r.what) + (r.finished ? " finished" : " not finished") +
           (r.todo.empty() ? "" : " - " + platform::cp::cp852ToUtf8(r.todo)) + "\n";
  return out;
}

// A state with the rows of each table (lines beginning with a blank, after
// the table's line) in sorted order: a resumed run may append a row the cut
// lost after one it kept.
inline std::string sortedRows(const std::string& state) {
  std::string out;
  std::vector<std::string> rows;
  const auto flush = [&] {
    std::sort(rows.begin(), rows.end());
    for (const std::string& r : rows) out += r + "\n";
    rows.clear();
  };
  std::size_t at = 0;
  while (at < state.size()) {
    std::size_t end = state.find('\n', at);
    if (end == std::string::npos) end = state.size();
    const std::string line = state.substr(at, end - at);
    if (!line.empty() && line[0] == ' ') {
      rows.push_back(line);
    } else {
      flush();
      out += line + "\n";
    }
    at = end + 1;
  }
  flush();
  return out;
}

// Whole or not at all: the rows equal the whole run's, or those before it and
// then a run started again makes them whole. Empty when so.
inline std::string wholeOrNothing(DocumentRun& d, const std::string& beforeRun, const std::string& wholeRun) {
  const std::string before = sortedRows(beforeRun), whole = sortedRows(wholeRun);
  const std::string now = sortedRows(d.state());
  if (now == whole) return {};
  if (now != before) return "half posted:\n" + platform::cp::cp852ToUtf8(now) + "\nwhole:\n" +
                            platform::cp::cp852ToUtf8(whole) + "\nbefore:\n" + platform::cp::cp852ToUtf8(before);
  const bool again = d.perform();
  closeAll();
  if (!again) return "not posted, and started again it stopped: " + platform::cp::cp852ToUtf8(d.said());
  const std::string after = sortedRows(d.state());
  if (after != whole) return "started again it is not the whole run:\n" + platform::cp::cp852ToUtf8(after);
  return {};
}

// Before a run of cuts: the journal check set, every table closed, and the
// company copied aside ("<company>.saved", put back before each cut).
inline std::filesystem::path keepAside(DocumentRun& d) {
  if (!d.journalLeft) d.journalLeft = [&d] { return anyJournalLeft(d.tables); };
  closeAll();
  const std::filesystem::path saved = d.company.string() + ".saved";
  std::filesystem::remove_all(saved);
  std::filesystem::copy(d.company, saved, std::filesystem::copy_options::recursive);
  return saved;
}

}  // namespace detail

// The run cut at a seeded write of each of `seeds` (`known`: seeds that
// once failed, run every time), then the restart: the posting whole or not
// at all, row 24 saying a finished run was finished, the books agreeing.
inline void cutAtSeededWrites(DocumentRun d, std::vector<std::string> left, int ciSeeds,
                              const std::vector<std::uint64_t>& known = {}) {
  namespace fs = std::filesystem;
  const fs::path saved = detail::keepAside(d);
  const reconcile::Company company = reconcile::Company::ofSession();
  const std::string before = d.state();
  const ChildRun dry = runCut(0, 0, "power-count", [&] { return d.perform(); });
  ASSERT_TRUE(dry.finished) << d.what << ": the whole run did not complete\n" << dry.report;
  ASSERT_GT(dry.writes, 3) << d.what;
  const std::string whole = d.state();
  ASSERT_NE(whole, before) << d.what << ": the run wrote nothing";
  // What a whole run leaves disagreeing is no fault of a cut.
  for (const reconcile::Mismatch& m : reconcile::runAll(company)) left.push_back(m.check);
  std::string failed;
  int failures = 0, ran = 0, finished = 0;
  for (std::uint64_t seed : seeds(ciSeeds, known)) {
    detail::putBack(saved, d.company);
    const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
    const ChildRun child = runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return d.perform(); });
    const std::string journals = journalsIn(d.tables.string());
    // The company opened again: the sweep finishes the run, no document is opened.
    std::vector<core::SweptRun> swept;
    std::string thrown;
    try {
      swept = openCompany();
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    detail::closeAll();
    const std::string context = d.what + ", ZOLT_POWER_SEEDS=" + std::to_string(seed) + ", power cut at write " +
                                std::to_string(at) + " of " + std::to_string(dry.writes) + "\n" + child.report +
                                "journals after the cut:\n" + journals + "swept:\n" + detail::sweptText(swept);
    EXPECT_TRUE(child.cut) << context;
    EXPECT_EQ(thrown, "") << context << "\n" << (d.kit ? d.kit->dump() : std::string());
    EXPECT_EQ(notFinished(swept), "") << context;
    if (!swept.empty()) ++finished;
    EXPECT_FALSE(d.journalLeft()) << context;
    // Every check right after the opening, before any document is touched.
    EXPECT_EQ(booksDisagree(company, left), "") << context;
    try {
      EXPECT_EQ(detail::wholeOrNothing(d, before, whole), "") << context;
    } catch (const std::exception& e) {
      ADD_FAILURE() << context << "\nstarted again: " << e.what() << "\n" << (d.kit ? d.kit->dump() : std::string());
    }
    EXPECT_EQ(booksDisagree(company, left), "") << context;
    if (::testing::Test::HasFailure() && failed.empty()) failed = "failed seeds:";
    if (::testing::Test::HasFailure() && failures < ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count()) {
      failed += " " + std::to_string(seed);
      failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }
    ++ran;
  }
  if (!failed.empty()) ADD_FAILURE() << d.what << ": " << failed << " (of " << ran << ")";
  // Most cuts fall after the journal is on the disk: some runs were finished.
  if (ran >= 8) {
    EXPECT_GT(finished, 0) << d.what << ": no cut-off run was finished in " << ran << " seeds";
  }
  detail::putBack(saved, d.company);
  fs::remove_all(saved);
}

// The run with the disk full from a sample of its writes (every write with
// ZOLT_POWER_ALL_WRITES=1): the message names the file, nothing is half
// written once room is made and the document opened again.
inline void fullDiskFromWrites(DocumentRun d, std::vector<std::string> left, int ciSamples) {
  namespace fs = std::filesystem;
  const fs::path saved = detail::keepAside(d);
  const reconcile::Company company = reconcile::Company::ofSession();
  const std::string before = d.state();
  long writes = 0;
  {
    FullDisk counting(LONG_MAX);
    ASSERT_TRUE(d.perform()) << d.what << ": " << platform::cp::cp852ToUtf8(d.said());
    writes = FullDisk::writes();
  }
  detail::closeAll();
  const std::string whole = d.state();
  ASSERT_GT(writes, 3) << d.what;
  for (const reconcile::Mismatch& m : reconcile::runAll(company)) left.push_back(m.check);
  const bool all = std::getenv("ZOLT_POWER_ALL_WRITES") != nullptr;
  const long step = all ? 1 : std::max(1L, writes / ciSamples);
  for (long from = 1; from <= writes; from += step) {
    detail::putBack(saved, d.company);
    std::string boxes;
    d.kit->dropScript();
    if (d.errors) d.errors->clear();
    escapeBoxes(*d.kit, boxes, 8);
    bool complete = false;
    {
      FullDisk full(from);
      complete = d.perform();
    }
    detail::closeAll();
    d.kit->dropScript();
    std::string shown = platform::cp::cp852ToUtf8(d.said()) + "\n" + boxes + d.kit->screen().rowText(24) + "\n";
    if (d.errors)
      for (const std::string& e : *d.errors) shown += e + "\n";
    const std::string context = d.what + ", disk full from write " + std::to_string(from) + " of " +
                                std::to_string(writes);
    if (!complete) {
      // The file the disk refused is named: a table of the company or the
      // station, or the run's journal.
      const bool named = detail::namesAFile(shown, {d.tables, d.company});
      EXPECT_TRUE(named) << context << "\nshown: " << shown;
    }
    const std::string journals = journalsIn(d.tables.string());
    // Room made, the company opened again: the sweep finishes the run.
    const std::vector<core::SweptRun> swept = openCompany();
    std::string after = context + "\nshown: " + shown + "\njournals when room was made:\n" + journals + "swept:\n" +
                        detail::sweptText(swept);
    if (notFinished(swept).empty()) {
      // Every check right after the opening, before any document is touched.
      EXPECT_EQ(booksDisagree(company, left), "") << after;
    } else {
      // A run the sweep named (its journal cut short by the full disk): the
      // document's open, as the box says.
      const std::string said = d.reopen();
      detail::closeAll();
      after += "row 24 when the document was opened: " + platform::cp::cp852ToUtf8(said) + "\n";
    }
    EXPECT_FALSE(d.journalLeft()) << after;
    EXPECT_EQ(detail::wholeOrNothing(d, before, whole), "") << after;
    EXPECT_EQ(booksDisagree(company, left), "") << after;
    if (::testing::Test::HasFailure()) break;
  }
  detail::putBack(saved, d.company);
  fs::remove_all(saved);
}

}  // namespace zolt::power
