// company_tables.h - the one way a company's tables are opened: without a
// prompt (ensureOpen, OpenedHere, TableUse: the posting steps and the document
// kit open what they write so), or as a routine the user started opens them
// (openTable: NET_USE's wait and failure line, a missing or damaged file told
// on row 24); packing, sharing again, and temporary station indexes.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::core {

// Seconds an open waits while another station holds the table (3; tests shorten it).
double openWait();
void setOpenWait(double seconds);

// A table of a company folder with its index files in order, opened under
// the upper-cased name as alias.
struct CompanyTable {
  std::string name;
  std::vector<std::string> indexes;
  std::string folder = "DBFVAR";  // the settings variable of its folder
  std::string alias() const;
};

// A station's own table `own` as it stands in the folder `stationFolder` of
// the station a cut-off run began at (a run finished elsewhere empties that
// station's work table), reached through the settings variable `var`;
// nullopt when that station's table is gone (nothing left to empty).
std::optional<CompanyTable> stationsOwnTable(const CompanyTable& own, const std::string& stationFolder,
                                             const std::string& var);

// The area of `alias`, nullptr when not open.
platform::tables::WorkArea* areaOf(std::string_view alias);

// Opens the table shared (or exclusively) in a free area unless it is open
// already, waiting up to `wait` seconds while another station holds it;
// no message. Inside a run (RunOpens) with a screen, a wait lasts until the
// table can be had or Esc, told on row 24. With `told` an exclusive open
// (a posting's reopen for a pack) shows " NETKO JE ZAUZEO DATOTEKU,
// PRIČEKAJTE MOLIM ... " on row 24 while it waits, and Esc gives it up.
// False when it cannot be had; nothing is left open then.
bool ensureOpen(const CompanyTable& tbl, bool exclusive = false, double wait = 0, bool told = false);
void closeTable(std::string_view alias);

// Tables this scope opened are closed again when it ends.
class OpenedHere {
 public:
  OpenedHere() = default;
  ~OpenedHere();
  OpenedHere(const OpenedHere&) = delete;
  OpenedHere& operator=(const OpenedHere&) = delete;
  bool ensure(const CompanyTable& tbl, double wait = 0);

 private:
  std::vector<std::string> aliases_;
};

// Packs a table after rows were marked deleted: reopened exclusively (at
// most `wait` seconds, inside a run too), packed, reopened shared. When it cannot be had
// exclusively the rows stay marked deleted. False when the shared reopen
// fails. With `keepExclusive` a packed table stays open exclusively, so
// the caller's next writes go without locks; shareAgain() ends that. With
// `told` the exclusive reopen's wait is shown on row 24 (ensureOpen).
bool packTable(const CompanyTable& tbl, double wait, bool keepExclusive = false, bool told = false);
// Reopens shared a table that is open exclusively (false when it cannot be).
bool shareAgain(const CompanyTable& tbl, double wait);

// A work table of the system's own definition (a station's, for example),
// created empty with its indexes in its definition's folder when it does not
// exist yet, as on a new station. False when it has no definition or cannot
// be created.
bool createWhenMissing(std::string_view name);

// A field of the station's settings record (DBF2VAR\setup), "" when it
// cannot be read.
std::string stationSetting(std::string_view field);
// The same as a value (numbers, flags); nil when it cannot be read.
platform::Value stationSettingValue(std::string_view field);

// A table for the length of a routine: an area already open under its alias
// (a menu's) is used as it is; otherwise it is opened shared with its
// indexes (waiting openWait()) and closed again at the end.
class TableUse {
 public:
  explicit TableUse(const CompanyTable& tbl) : alias_(tbl.alias()) { (void)opened_.ensure(tbl, openWait()); }
  bool ok() const { return area() != nullptr; }
  platform::tables::WorkArea* area() const { return areaOf(alias_); }
  platform::tables::WorkArea& operator*() const { return *area(); }
  platform::tables::WorkArea* operator->() const { return area(); }

 private:
  std::string alias_;
  OpenedHere opened_;
};

// ---------------------------------------------------------------- told opens

// What kept a told open from its table besides another station's hold
// (which NET_USE's failure line tells).
enum class OpenFault { MissingTable, DamagedTable, MissingIndex, DamagedIndex };
struct OpenFailure {
  OpenFault fault;
  std::string table;  // Windows-form path of the table
  std::string file;   // the file at fault: the table's path or an index's
};
// "Datoteka <table name> je oštećena ili nedostaje ! (tipka)" centred on
// row 24 with the alarm; a key is waited for and the row comes back.
void tellDamaged(const OpenFailure& f);

struct TableOpen {
  std::string path;                  // Windows form, without extension
  std::string alias;                 // "": the last part of the path, as NET_USE
  std::vector<std::string> indexes;  // Windows-form paths, attached in order
  bool exclusive = false;
  double wait = 0;                   // seconds another station's hold is waited for; 0: until Esc
  bool* opened = nullptr;            // set to whether this call opened the table
  void (*tell)(const OpenFailure&) = tellDamaged;  // how a fault is told (nullptr: not at all)
  int area = 0;                      // the work area to open it in; 0, or that area in use: the lowest free
};

// Opens a table in a free area (or the one asked for) under its alias and
// selects it: NET_USE's wait (Esc gives up) and failure line naming `caller`
// while another station holds it; a missing or damaged table or index is told by `tell` and never
// ends the program. With indexes the first is the order and the area stands
// on its top. A table already open under the alias is selected (the indexes
// are attached when it has none). nullptr when the table cannot be had; what
// this call attached or opened is closed again then.
platform::tables::WorkArea* openTable(const TableOpen& t, CallerSite caller = CallerSite::current());
// The usual request: table `name` of the folder of settings variable
// `folderVar` ("DBFVAR", "DBF2VAR") under `alias`, with index files of that folder.
platform::tables::WorkArea* openTable(std::string_view folderVar, std::string_view name, std::string_view alias,
                                      bool exclusive, double wait, std::initializer_list<std::string_view> indexes = {},
                                      CallerSite caller = CallerSite::current());
// The same for a table as its owner describes it (folder, name, indexes),
// under its alias.
platform::tables::WorkArea* openTable(const CompanyTable& table, bool exclusive, double wait,
                                      CallerSite caller = CallerSite::current());

// ---------------------------------------------------------------- station indexes

// The POSIX path of a temporary index file in the station's folder (DBF2VAR).
std::string stationIndexPath(std::string_view file);
// Builds a temporary index in the station's folder on the area of `alias`
// and makes it the first order; the area's other indexes (Windows names in
// DBFVAR) are attached after it. False when it cannot be built.
bool tempIndex(std::string_view alias, std::string_view file, const std::string& key,
               std::initializer_list<std::string_view> others = {});

}  // namespace zolt::core
