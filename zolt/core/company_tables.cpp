// company_tables.cpp - opening a company's tables, with or without telling
// the user why one cannot be had.
#include "zolt/core/company_tables.h"
#include "zolt/core/posting_journal.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

// Opens `tbl` in the first free work area under its alias and attaches its indexes in order. An
// index that fails closes that area again, so a failed try leaves no half-opened table for the
// next try to meet.
tb::Status tryOpen(const CompanyTable& tbl, bool exclusive) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string folder = varText(tbl.folder);
  const int free = wa.freeArea();
  // freeArea() gives 0 when every area is taken; that is reported as Invalid rather than a
  // conflict, so openFor does not keep waiting on it.
  if (free == 0) return {tb::Code::Invalid, "no free work area"};
  (void)wa.select(free);
  tb::UseOptions opt;
  opt.alias = tbl.alias();
  opt.share = exclusive ? tb::lock::Share::Exclusive : tb::lock::Share::Shared;
  tb::Status s = wa.use(core::tableFile(joinWin(folder, tbl.name)), opt);
  if (!s.isOk()) return s;
  for (const std::string& ix : tbl.indexes) {
    s = wa.current().openIndex(core::indexFile(joinWin(folder, ix)));
    if (!s.isOk()) {
      (void)wa.close(free);
      return s;
    }
  }
  // The first index listed becomes the controlling order.
  if (!tbl.indexes.empty()) (void)wa.current().setOrder(1);
  return s;
}


// Seconds of waiting used by TableUse and by the settings read; tests change it through
// setOpenWait.
double g_openWait = 3;

// Opens `tbl`; another station's hold is waited for up to `wait` seconds
// (inside a run with a screen, unless `shortTry`, until Esc).
bool openFor(const CompanyTable& tbl, bool exclusive, double wait, bool told, bool shortTry) {
  // A table already open under its alias is taken as it stands; nothing is reopened, whatever
  // share was asked for.
  if (areaOf(tbl.alias())) return true;
  SelectGuard keep;
  const bool screen = wait > 0 && platform::console::hasConsole();
  // Inside a run with a screen, an ordinary open waits as a lock wait: waitWhileHeld gets 0, the
  // until-Esc wait. A pack's short try keeps its deadline instead.
  const bool asLock = screen && inRun() && !shortTry;
  // Told: row 24 says why the run stands, and Esc gives the wait up.
  if (asLock || (exclusive && told && screen))
    return waitWhileHeld([&] { return tryOpen(tbl, exclusive); }, " NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... ",
                         asLock ? 0 : wait);
  // The silent path polls every 100 ms until the deadline. Example: wait 3 allows about 30 tries,
  // while wait 0 makes exactly one, since the first conflict already finds the deadline passed. A
  // failure other than another station's hold ends it at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  for (;;) {
    const tb::Status s = tryOpen(tbl, exclusive);
    if (s.isOk()) return true;
    if (!s.isConflict() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

double openWait() { return g_openWait; }
void setOpenWait(double seconds) { g_openWait = seconds; }

std::string CompanyTable::alias() const { return core::upper(name); }


// The settings variable `var` is pointed at the station's folder only when the table file is
// there, so the returned CompanyTable resolves to that folder through `var`.
std::optional<CompanyTable> stationsOwnTable(const CompanyTable& own, const std::string& stationFolder,
                                             const std::string& var) {
  if (!std::filesystem::exists(tableFile(joinWin(stationFolder, own.name)))) return std::nullopt;
  setVarText(var, stationFolder);
  return CompanyTable{own.name, own.indexes, var};
}

tb::WorkArea* areaOf(std::string_view alias) { return tb::workAreas().find(alias); }

bool ensureOpen(const CompanyTable& tbl, bool exclusive, double wait, bool told) {
  return openFor(tbl, exclusive, wait, told, false);
}

void closeTable(std::string_view alias) {
  tb::WorkAreas& wa = tb::workAreas();
  // Closing an alias that is not open does nothing.
  if (tb::WorkArea* a = wa.find(alias)) (void)wa.close(a->number());
}

OpenedHere::~OpenedHere() {
  for (const std::string& a : aliases_) closeTable(a);
}

bool OpenedHere::ensure(const CompanyTable& tbl, double wait) {
  // A table already open is not recorded, so the destructor leaves the caller's own table open.
  if (areaOf(tbl.alias())) return true;
  if (!ensureOpen(tbl, false, wait)) return false;
  aliases_.push_back(tbl.alias());
  return true;
}

// The sequence is: close, reopen exclusively as a short try, pack, then reopen shared. When the
// exclusive open fails, control falls through to the shared reopen and the rows stay marked
// deleted.
bool packTable(const CompanyTable& tbl, double wait, bool keepExclusive, bool told) {
  beforeRenumbering();
  closeTable(tbl.alias());
  // A pack is a short try, inside a run too: the rows stay marked deleted.
  // A cut-off run's rows keep their numbers until it is finished.
  if (openFor(tbl, true, wait, told, true)) {
    // When a cut-off run wrote to this table file it is not packed, so that run's record numbers
    // stay valid. It is only reopened shared, or kept exclusive when asked.
    if (PostingJournal::cutOffRunWrote(areaOf(tbl.alias())->table().path())) {
      if (keepExclusive) return true;
      closeTable(tbl.alias());
      return ensureOpen(tbl, false, wait);
    }
    (void)areaOf(tbl.alias())->pack();
    if (keepExclusive) return true;
    closeTable(tbl.alias());
  }
  // Reached both after a pack that dropped exclusivity and after an exclusive open that failed;
  // its result is the function's result.
  return ensureOpen(tbl, false, wait);
}

bool shareAgain(const CompanyTable& tbl, double wait) {
  const tb::WorkArea* a = areaOf(tbl.alias());
  // A table that is not open, or is already shared, needs nothing, and this counts as success.
  if (!a || a->table().shared()) return true;
  closeTable(tbl.alias());
  return ensureOpen(tbl, false, wait);
}

std::string stationSetting(std::string_view field) {
  const platform::Value v = stationSettingValue(field);
  // A field that is missing, or holds something other than text, gives "".
  return v.isText() ? v.text() : std::string();
}

// An already open SETUP area is read where its record pointer stands. Otherwise DBF2VAR's setup is
// opened for this call, put on its first record and closed again when `opened` goes out of scope.
platform::Value stationSettingValue(std::string_view field) {
  core::SelectGuard keep;
  tb::WorkArea* s = areaOf("SETUP");
  OpenedHere opened;
  if (!s) {
    if (!opened.ensure(CompanyTable{"setup", {}, "DBF2VAR"}, openWait())) return {};
    s = areaOf("SETUP");
    (void)s->goTop();
  }
  // The value is taken before `opened` closes the table. A field name the record lacks gives an
  // empty Value.
  return s->fieldIndex(field) >= 0 ? s->get(field) : platform::Value();
}

// ---------------------------------------------------------------- told opens

namespace {

// While in scope, the table layer's run-time errors (a missing or damaged
// file) are noted here instead of ending the program.
class NoteErrors {
 public:
  // Swaps in a handler that only sets a flag, and the destructor puts the previous one back.
  // Copying is deleted because the handler captures `this`.
  NoteErrors() : previous_(tb::runtimeErrorHandler()) {
    tb::setRuntimeErrorHandler([this](const tb::Status&) { any_ = true; });
  }
  ~NoteErrors() { tb::setRuntimeErrorHandler(previous_); }
  NoteErrors(const NoteErrors&) = delete;
  NoteErrors& operator=(const NoteErrors&) = delete;
  bool any() const { return any_; }

 private:
  tb::RuntimeErrorHandler previous_;
  bool any_ = false;
};

bool isFile(const std::string& posixPath) {
  std::error_code ec;
  // The error_code overload turns unreadable paths into false instead of an exception.
  return std::filesystem::is_regular_file(posixPath, ec);
}

// The last part of a Windows-form path.
std::string_view lastPart(std::string_view path) {
  const auto slash = path.find_last_of('\\');
  // Example: "A\B\C" gives "C"; a path without a backslash is returned whole.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Attaches the indexes to the selected area; the first that is missing or
// cannot be opened is returned as the fault.
std::optional<OpenFailure> attachIndexes(const TableOpen& t) {
  for (const std::string& ix : t.indexes) {
    // A missing index file is told as MissingIndex before anything tries to open it. Only an index
    // that exists but will not open counts as damaged.
    if (!isFile(indexFile(ix))) return OpenFailure{OpenFault::MissingIndex, t.path, ix};
    // Scoped per index, so a damaged index is noted here instead of reaching the program's error
    // handler.
    NoteErrors errors;
    if (!openIndex(ix)) return OpenFailure{OpenFault::DamagedIndex, t.path, ix};
  }
  return std::nullopt;
}

tb::WorkArea* failed(const TableOpen& t, const OpenFailure& f) {
  if (t.tell) t.tell(f);
  return nullptr;
}

}  // namespace

void tellDamaged(const OpenFailure& f) {
  // The message names the table (f.table) even when an index is the file at fault.
  SIGNAL2();
  (void)rowMessageUntilKey(t852("Datoteka ") + std::string(lastPart(f.table)) + t852(" je oštećena ili nedostaje ! (tipka)"));
}

tb::WorkArea* openTable(const TableOpen& t, CallerSite caller) {
  // Cleared first, so every failure, and every reuse of an area already open, leaves it false.
  if (t.opened) *t.opened = false;
  tb::WorkAreas& wa = tb::workAreas();
  // An explicit alias is cut to the work-area limit, so finding and opening both use the same
  // shortened name.
  const std::string alias = t.alias.empty() ? aliasOf(t.path) : t.alias.substr(0, tb::WorkAreas::kMaxAlias);
  if (tb::WorkArea* a = wa.find(alias)) {
    (void)wa.select(a->number());
    // An open area that already has indexes is returned as it is, even when other indexes were
    // asked for.
    if (a->indexCount() > 0 || t.indexes.empty()) return a;
    if (const std::optional<OpenFailure> f = attachIndexes(t)) {
      (void)a->closeIndexes();
      return failed(t, *f);
    }
    return a;
  }
  // Missing files are told before anything waits for another station.
  if (!isFile(tableFile(t.path))) return failed(t, {OpenFault::MissingTable, t.path, t.path});
  for (const std::string& ix : t.indexes)
    if (!isFile(indexFile(ix))) return failed(t, {OpenFault::MissingIndex, t.path, ix});
  const bool areaFree = t.area > 0 && t.area <= tb::WorkAreas::kMaxAreas && !wa.area(t.area).isOpen();
  // A failure to select is returned as nullptr with nothing told.
  if (!wa.select(areaFree ? t.area : 0).isOk()) return nullptr;
  {
    NoteErrors errors;
    // After a failed NET_USE2, only a noted run-time error is told as a damaged table. A hold or
    // Esc returns nullptr silently, since NET_USE tells its own failure line.
    if (!NET_USE2(t.path, t.exclusive ? "E" : "S", t.wait, alias, caller))
      return errors.any() ? failed(t, {OpenFault::DamagedTable, t.path, t.path}) : nullptr;
  }
  tb::WorkArea& a = wa.current();
  if (const std::optional<OpenFailure> f = attachIndexes(t)) {
    (void)wa.close(a.number());
    return failed(t, *f);
  }
  // With indexes the area stands on the first record in index order.
  if (!t.indexes.empty()) (void)a.goTop();
  if (t.opened) *t.opened = true;
  return &a;
}

tb::WorkArea* openTable(std::string_view folderVar, std::string_view name, std::string_view alias, bool exclusive,
                        double wait, std::initializer_list<std::string_view> indexes, CallerSite caller) {
  const std::string folder = varText(folderVar);
  TableOpen t{joinWin(folder, name), std::string(alias), {}, exclusive, wait};
  // Index names are joined with the same folder as the table.
  for (std::string_view ix : indexes) t.indexes.push_back(joinWin(folder, ix));
  return openTable(t, caller);
}

tb::WorkArea* openTable(const CompanyTable& table, bool exclusive, double wait, CallerSite caller) {
  const std::string folder = varText(table.folder);
  TableOpen t{joinWin(folder, table.name), table.alias(), {}, exclusive, wait};
  for (const std::string& ix : table.indexes) t.indexes.push_back(joinWin(folder, ix));
  return openTable(t, caller);
}

// ---------------------------------------------------------------- station indexes

std::string stationIndexPath(std::string_view file) { return indexFile(joinWin(varText("DBF2VAR"), file)); }

// Existing indexes are closed first, so the temporary index becomes order 1. The other indexes
// come back after it, read from DBFVAR.
bool tempIndex(std::string_view alias, std::string_view file, const std::string& key,
               std::initializer_list<std::string_view> others) {
  tb::WorkArea* a = areaOf(alias);
  if (!a) return false;
  SelectGuard keep;
  (void)tb::workAreas().select(a->number());
  (void)a->closeIndexes();
  tb::IndexOptions o;
  if (!a->createIndex(stationIndexPath(file), key, o).isOk()) return false;
  for (std::string_view ix : others)
    if (!openIndex(joinWin(varText("DBFVAR"), ix))) return false;
  (void)a->setOrder(1);
  return true;
}

}  // namespace zolt::core

namespace zolt::core {

bool createWhenMissing(std::string_view name) {
  const std::optional<tabledefs::TableDef> def = tabledefs::find(name);
  if (!def) return false;
  // A definition folder other than these three leaves the name unjoined, relative to the current
  // directory.
  const std::string folder = def->folder == "dbf"    ? varText("DBFVAR")
                             : def->folder == "dbf2" ? varText("DBF2VAR")
                             : def->folder == "mem"  ? varText("MEMVAR")
                                                     : std::string();
  const std::string winPath = folder.empty() ? std::string(name) : joinWin(folder, name);
  const std::string file = tableFile(winPath);
  // An existing file counts as success without being compared against the definition.
  if (std::filesystem::exists(file)) return true;
  return tabledefs::create(*def, platform::os::mapPathForCreate(winPath + ".dbf")).isOk();
}

}  // namespace zolt::core
