// line_table.cpp - creating, opening and giving back the line table of a
// document of any kind.
#include "zolt/kit/line_table.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/kit/posting.h"
#include "zolt/lines/editor.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::documents {

namespace con = platform::console;
namespace fs = std::filesystem;
namespace lines = partners::lines;
namespace tb = platform::tables;
using core::t852;

namespace {

std::string prefixOf(const DocumentKind& kind) {
  return kind.lineKind ? std::string(lines::rules(*kind.lineKind).prefix) : std::string();
}

// The table's file in DBFVAR, found without regard to case.
std::string tablePath(std::string_view name) { return core::tableFile(core::joinWin(core::varText("DBFVAR"), name)); }

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Beside a return's line table: the way its lines moved stock ("U" in,
// "I" out), the menu's when the table was made.
fs::path wayPath(const std::string& dbfPath) {
  fs::path p = dbfPath;
  return p.replace_extension(".smj");
}

void removeFiles(const std::string& dbfPath) {
  std::error_code ec;
  fs::path memo = dbfPath;
  memo.replace_extension(".dbt");
  fs::remove(memo, ec);
  fs::remove(dbfPath, ec);
  fs::remove(wayPath(dbfPath), ec);
}

void rowFailure(std::string_view cp852) {
  con::Console& c = con::console();
  core::ZVUK_UPOZ();
  {
    con::ColourGuard colour(c);
    (void)c.setColour("W+/N");
    (void)core::rowMessageUntilKey(cp852);
  }
  c.clear(24, 0, 24, 79);
}

// The sign a return's table was typed with, kept beside it; 0 when none is kept.
int keptWay(const std::string& dbfPath) {
  std::ifstream in(wayPath(dbfPath));
  char c = 0;
  in >> c;
  return c == 'U' ? +1 : c == 'I' ? -1 : 0;
}

// The sign of a line's quantity on its card while the document is typed
// (the editor's move); giving back moves the other way. 0: no move.
int editorSign(const DocumentKind& kind) {
  if (kind.stockMovedBy != StockMovedBy::LineEditor) return 0;
  switch (kind.movement) {
    case Movement::Out:
      return -1;
    case Movement::In:
      return +1;
    case Movement::ByDirection:
      return kind.hooks.returnDirection ? kind.hooks.returnDirection() : 0;
    default:
      return 0;
  }
}

// The sign the lines of the table at `dbfPath` moved stock with: a return's
// as kept beside it (the menu's when there is none), any other kind's own.
int tableSign(const DocumentKind& kind, const std::string& dbfPath) {
  if (kind.movement == Movement::ByDirection && kind.stockMovedBy == StockMovedBy::LineEditor)
    if (const int kept = keptWay(dbfPath)) return kept;
  return editorSign(kind);
}

// A new return's table keeps its menu's way beside it.
void keepWay(const DocumentKind& kind, const std::string& dbfPath) {
  const int sign = editorSign(kind);
  if (kind.movement != Movement::ByDirection || sign == 0) return;
  std::ofstream(wayPath(dbfPath), std::ios::trunc) << (sign > 0 ? "U" : "I");
}

// The numbers the header table holds (rows marked deleted skipped); read
// row by row, not by the index, since a wrong answer would give back a
// saved document. nullopt when the table cannot be read.
std::optional<std::set<long>> headerNumbers(const DocumentKind& kind) {
  core::OpenedHere opened;
  std::vector<std::string> indexes;
  for (std::string_view i : kind.header.indexes)
    if (!i.empty()) indexes.emplace_back(i);
  const core::CompanyTable header{std::string(kind.header.name), indexes};
  if (!opened.ensure(header, core::openWait())) return std::nullopt;
  tb::WorkArea& h = *core::areaOf(header.alias());
  const int field = h.fieldIndex(kind.numberField);
  if (field < 0) return std::nullopt;
  std::set<long> numbers;
  core::forEachLive(h, [&](const core::RowView& r) {
    numbers.insert(long(r.num(field)));
    return true;
  });
  return numbers;
}

enum class GiveBack { Done, Busy, Stopped };

// Gives back the stock of the line table open exclusively under `alias`,
// under the journal "<table>_GB", then removes the table. A run cut off is
// finished by the next: moves marked done are not made again.
GiveBack giveBack(const DocumentKind& kind, const std::string& name, const std::string& path) {
  core::PostingJournal j;
  switch (j.open("DBFVAR", name + "_GB")) {
    case core::PostingJournal::Open::Busy:
      return GiveBack::Busy;
    case core::PostingJournal::Open::Failed:
      return GiveBack::Stopped;
    default:
      break;
  }
  const int sign = -tableSign(kind, path);
  struct Move {
    std::uint32_t recno;
    std::string code, warehouse;
    double qty;
  };
  std::vector<Move> moves;
  if (sign != 0) {
    tb::WorkArea& t = *core::areaOf(core::upper(name));
    const int code = t.fieldIndex("SIF_PRO1"), qty = t.fieldIndex("KOLICINA"), sklad = t.fieldIndex("SKLAD"),
              service = t.fieldIndex("USLUGA");
    core::forEachLive(t, [&](const core::RowView& r) {
      const std::string w = r.text(sklad);
      if (!w.empty() && w != lines::kOutsideStock && !(service >= 0 && r.flag(service)) && r.num(qty) != 0)
        moves.push_back({r.recno(), r.text(code), w, r.num(qty)});
      return true;
    });
  }
  try {
    for (const Move& m : moves) {
      const warehouse::StockMove r =
          warehouse::moveStock(m.warehouse, m.code, sign * m.qty, &j, "GB/" + std::to_string(m.recno));
      if (r == warehouse::StockMove::NotOpen || r == warehouse::StockMove::GivenUp) {
        j.close();
        return GiveBack::Stopped;
      }
    }
  } catch (const core::PostingStopped&) {
    j.close();
    return GiveBack::Stopped;
  }
  core::closeTable(core::upper(name));
  removeFiles(path);
  j.finish();
  return GiveBack::Done;
}

// The line table's definition: the kind's template for the number, under
// the table's own name.
std::optional<core::tabledefs::TableDef> lineTableDef(const DocumentKind& kind, long number, const std::string& name) {
  std::string tmpl(kind.lineTemplate);
  if (const std::size_t dot = tmpl.rfind('.'); dot != std::string::npos) tmpl.resize(dot);
  if (const std::size_t hash = tmpl.find('#'); hash != std::string::npos) tmpl.replace(hash, 1, std::to_string(number));
  std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(tmpl.empty() ? name : tmpl);
  if (def) def->name = name;
  return def;
}

bool openExclusively(const std::string& name) { return core::ensureOpen(core::CompanyTable{name, {}}, true, 1); }

}  // namespace

std::string lineTableName(const DocumentKind& kind, long number) { return prefixOf(kind) + std::to_string(number); }

bool openLineTable(const DocumentKind& kind, long number, bool existing) {
  const std::string name = lineTableName(kind, number);
  const std::string path = tablePath(name);
  const std::string failure =
      t852("Datoteka ") + name + t852(" nije dostupna (druga stanica?) - unos je prekinut.");
  core::closeTable(core::upper(name));
  if (!existing && exists(path)) {
    // A table of this number with no header: an entry that was never saved.
    if (!openExclusively(name) || giveBack(kind, name, path) != GiveBack::Done) {
      core::closeTable(core::upper(name));
      rowFailure(failure);
      return false;
    }
  }
  if (!exists(path)) {
    // The journal of a giving back cut off after its table went: every move was made.
    if (core::PostingJournal::leftBehind("DBFVAR", name + "_GB")) core::PostingJournal::discard("DBFVAR", name + "_GB");
    const std::optional<core::tabledefs::TableDef> def = lineTableDef(kind, number, name);
    const std::string target = platform::os::mapPathForCreate(core::joinWin(core::varText("DBFVAR"), name + ".dbf"));
    // Made and opened here in one go: a table this open has just created is
    // no other station's and holds nothing (no check of its rows on disk).
    core::SelectGuard keep;
    tb::WorkAreas& wa = tb::workAreas();
    const int free = wa.freeArea();
    if (!def || free == 0 || !wa.select(free).isOk() ||
        !core::tabledefs::createOpen(*def, target, wa, core::upper(name)).isOk()) {
      rowFailure(failure);
      return false;
    }
    keepWay(kind, target);
    return true;
  }
  if (!openExclusively(name)) {
    rowFailure(failure);
    return false;
  }
  // A table cut off on disk holds fewer lines than its header counts: it is
  // refused rather than edited and posted without its last lines.
  if (!core::areaOf(core::upper(name))->table().wholeOnDisk()) {
    core::closeTable(core::upper(name));
    rowFailure(t852("Datoteka ") + name + t852(" je oštećena - unos je prekinut."));
    return false;
  }
  return true;
}

bool createLineTable(const DocumentKind& kind, long number) {
  const std::string name = lineTableName(kind, number);
  core::closeTable(core::upper(name));
  const std::string path = tablePath(name);
  std::error_code ec;
  fs::remove(path, ec);
  const std::optional<core::tabledefs::TableDef> def = lineTableDef(kind, number, name);
  const std::string target = platform::os::mapPathForCreate(core::joinWin(core::varText("DBFVAR"), name + ".dbf"));
  if (!def || !core::tabledefs::create(*def, target).isOk()) return false;
  keepWay(kind, target);
  return true;
}

namespace {

// A number given back, and whether its stock went back onto the warehouse
// (its lines had taken it off) or off it (an incoming return's lines).
struct Given {
  long number;
  bool ontoStock;
};

// Gives back the line tables of `numbers` (sorted) that no station holds and
// whose number has no header: an entry that ended without saving. The
// numbers given back.
std::vector<Given> giveBackNumbers(const DocumentKind& kind, const std::vector<long>& numbers, bool keptWayOnly) {
  core::SelectGuard keep;
  std::vector<Given> given;
  std::optional<std::set<long>> headers;
  for (const long n : numbers) {
    const std::string name = lineTableName(kind, n);
    const std::string alias = core::upper(name);
    if (core::areaOf(alias)) continue;  // this station's own
    // Away from a return's menu only a table that kept its way is given back.
    if (keptWayOnly && keptWay(tablePath(name)) == 0) continue;
    // Tables of saved documents are not opened at all.
    if (!headers) headers = headerNumbers(kind);
    if (!headers) return given;
    if (headers->count(n)) continue;
    // A save cut off before its header was stored: the next open of the
    // number finishes it from its journal, with these lines.
    const std::string journal = journalName(kind, n);
    if (core::PostingJournal::leftBehind("DBFVAR", journal)) continue;
    // A save cut off before its journal held its first record wrote nothing
    // (the header is its first write, and there is none): the entry was never
    // saved, its stock goes back like any other's.
    const bool cutBeforeKey = core::PostingJournal::unreadable("DBFVAR", journal);
    // Held by a live station (its entry goes on), or not to be had now.
    if (!core::ensureOpen(core::CompanyTable{name, {}}, true, 0)) continue;
    // Asked again under the table's lock: a posting that ended meanwhile wrote its header.
    headers = headerNumbers(kind);
    // An empty table holds nothing to give back (and may be an entry just
    // beginning on another station, between creating and opening it).
    const bool empty = core::areaOf(alias)->recordCount() == 0;
    if (!headers || headers->count(n) || empty) {
      core::closeTable(alias);
      if (!headers) return given;
      continue;
    }
    if (cutBeforeKey) core::PostingJournal::discard("DBFVAR", journal);
    const bool onto = tableSign(kind, tablePath(name)) < 0;  // read before the way goes with the table
    if (giveBack(kind, name, tablePath(name)) == GiveBack::Done) given.push_back({n, onto});
    core::closeTable(alias);
  }
  return given;
}

}  // namespace

void registerGiveBackResumes() {
  for (const DocumentKind& k : documentKinds()) {
    const std::string prefix = core::upper(prefixOf(k));
    if (prefix.empty() || editorSign(k) == 0) continue;
    core::registerCutOffResume(prefix, "_GB", [&k, prefix](std::string_view, const std::string& name) {
      const long n = core::journalNumber(name, prefix, "_GB");
      if (n <= 0) return core::ResumeOutcome{};
      core::ResumeOutcome o{t852("vraćanja robe iz nesnimljenih stavki ") + core::documentWhat(k.genitive, n), {}};
      // Cut off after its table went, every move was made.
      if (!exists(tablePath(lineTableName(k, n)))) core::PostingJournal::discard("DBFVAR", name);
      // A return without its way kept is its entry's to finish, where the way is chosen.
      else (void)giveBackNumbers(k, {n}, k.movement == Movement::ByDirection);
      return o;
    });
    // Entries cut off before their first save, given back when the company
    // opens; a return's only when its table kept the way it was typed.
    core::registerCutOffGiveBack(std::string(k.code),
                                 [&k] { return giveBackAbandoned(k, k.movement == Movement::ByDirection); });
  }
}

std::string giveBackAbandoned(const DocumentKind& kind, bool keptWayOnly) {
  const std::string prefix = core::upper(prefixOf(kind));
  if (prefix.empty() || editorSign(kind) == 0) return {};
  const std::string folder = platform::os::mapPathForOpen(core::varText("DBFVAR"));
  std::vector<long> numbers;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string file = core::upper(e.path().filename().string());
    if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 4, 4, ".DBF") != 0)
      continue;
    const std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return std::isdigit(ch); }))
      continue;
    numbers.push_back(std::stol(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  const std::vector<Given> given = giveBackNumbers(kind, numbers, keptWayOnly);
  // One sentence for the stock put back, one for the stock taken off again.
  std::string said;
  for (const bool onto : {true, false}) {
    std::string list;
    std::size_t count = 0;
    for (const Given& g : given)
      if (g.ontoStock == onto) {
        list += (list.empty() ? "" : ", ") + std::to_string(g.number);
        ++count;
      }
    if (count == 0) continue;
    said += (said.empty() ? "" : " ") + t852(count == 1 ? "Stavke nedovršene " : "Stavke nedovršenih dokumenata: ") +
            t852(std::string(kind.genitive)) + " " + list +
            t852(onto ? " - roba je vraćena na skladište." : " - roba je skinuta sa skladišta.");
  }
  return said;
}

}  // namespace zolt::documents
