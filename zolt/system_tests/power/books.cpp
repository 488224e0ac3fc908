// books.cpp - opening rows and the checks of books.h.
#include "zolt/system_tests/power/books.h"

#include <algorithm>
#include <cstdlib>

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"

namespace zolt::power {
namespace {

namespace tb = platform::tables;
using platform::Value;

// Opens the table file named `table` in `folder` under the alias OPENING, appends one blank row,
// fills in `fields` and commits. It returns false if no file matches, or if opening, appending,
// any replace or the commit fails.
bool appendRow(const std::filesystem::path& folder, const std::string& table,
               const std::vector<std::pair<std::string, Value>>& fields) {
  tb::WorkAreas s;
  tb::UseOptions o;
  o.alias = "OPENING";
  std::filesystem::path path;
  // File names are compared in upper case against table + ".DBF", so "statist.dbf" matches
  // "STATIST". If several files match, the last one listed wins.
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::string want = table + ".DBF";
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (name == want) path = e.path();
  }
  if (path.empty() || !s.use(path.string(), o).isOk()) return false;
  tb::WorkArea& a = s.current();
  bool ok = a.appendBlank().isOk();
  // Once `ok` is false, the && skips every later replace and the commit, but the work areas are
  // still closed before returning.
  for (const auto& [f, v] : fields) ok = ok && a.replace(f, v).isOk();
  ok = ok && a.commit().isOk();
  (void)s.closeAll();
  return ok;
}

// Text is converted from UTF-8 to code page 852 before it is stored as a character value.
Value text(const std::string& utf8) { return Value::character(platform::cp::utf8ToCp852(utf8)); }

}  // namespace

std::vector<std::string> openBooks(const reconcile::Company& company) {
  // Each pass takes the current mismatch and appends one opening row for it. The loop stops on no
  // mismatch, on a mismatch from another check, on a failed append, or after 500 passes.
  for (int i = 0; i < 500; ++i) {
    const reconcile::Result m = reconcile::checkCards(company);
    if (!m || m->what != "SKL_KOL") break;
    // For example, found 2500 and expected 1000 give 1.5, which goes to ULAZ with IZLAZ 0. A
    // negative result goes to IZLAZ as a positive value.
    const double quantity = double(m->found - m->expected) / 1000;
    if (!appendRow(company.folder, "STATIST",
                   {{"DOK", text("POC")}, {"SKLAD", text(m->kind)}, {"SIF_PRO1", text(m->number)},
                    {"ULAZ", Value::number(quantity > 0 ? quantity : 0)},
                    {"IZLAZ", Value::number(quantity < 0 ? -quantity : 0)}}))
      break;
  }
  for (int i = 0; i < 500; ++i) {
    const reconcile::Result m = reconcile::checkBalances(company);
    if (!m || (m->what != "KUPAC" && m->what != "DOBAV")) break;
    // The mismatch kind, KUPAC or DOBAV, names the field that receives the difference divided by
    // 100.
    if (!appendRow(company.folder, "A_ANLT",
                   {{"DOK", text("POC")}, {"ADR", text(m->kind)}, {"SIFRA1", text(m->number)},
                    {m->what, Value::number(double(m->found - m->expected) / 100)}}))
      break;
  }
  std::vector<std::string> left;
  for (const reconcile::Mismatch& m : reconcile::runAll(company)) left.push_back(m.check);
  return left;
}

std::string booksDisagree(const reconcile::Company& company, const std::vector<std::string>& left) {
  std::string out;
  for (const reconcile::Check& c : reconcile::checks()) {
    if (std::find(left.begin(), left.end(), c.name) != left.end()) continue;
    // Results that knownDemoFault accepts are skipped, and each remaining mismatch adds one line.
    if (const reconcile::Result m = c.run(company); m && !reconcile::knownDemoFault(*m)) out += m->text() + "\n";
  }
  return out;
}

std::vector<core::SweptRun> openCompany() {
  // Both folders are recovered before finishCutOffRuns runs.
  for (const char* folder : {"DBFVAR", "DBF2VAR"})
    core::recoverAfterRestart(platform::os::mapPathForOpen(core::varText(folder)));
  std::vector<core::SweptRun> runs = core::finishCutOffRuns();
  (void)tb::workAreas().closeAll();
  return runs;
}

std::string notFinished(const std::vector<core::SweptRun>& runs) {
  std::string out;
  for (const core::SweptRun& r : runs)
    if (!r.finished) out += r.journal + ": " + platform::cp::cp852ToUtf8(r.todo.empty() ? r.what : r.todo) + "\n";
  return out;
}

}  // namespace zolt::power
