// tabledefs.h - the layouts and indexes of the tables the system ships or
// creates, compiled into the programs from the same text sources the data
// generator reads (data/tables/<NAME>.tbl, format in data/README.md). A table
// is defined once there; programs that create, rebuild or reindex a table
// take its fields and index keys from here, never from a second list.
//
// Numbered tables (stock cards "skl_<n>", partner files "adr_<n>") are one
// template each: the .tbl says `template skl_#` and its index file names carry
// "#" ("s_s1_#"); find("skl_3") gives the template with "#" replaced by "3".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/status.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::core::tabledefs {

namespace tb = zolt::platform::tables;

struct Index {
  std::string file;  // index file name without ".ntx" (no folder)
  std::string key;   // key expression
};

struct TableDef {
  std::string name;    // table (file) name without ".dbf"; "skl_#" for a template
  std::string folder;  // folder kind: work | mem | dbf | dbf2
  std::vector<tb::FieldDef> fields;
  std::vector<Index> indexes;  // in the order the table opens them
  // A station work table ("worktable" in its .tbl): emptied and rebuilt at
  // every use before it is read, so its files carry no durability (see
  // platform::tables::isWorkFile): no syncs, not named by posting runs,
  // left alone by a restart's repair.
  bool work = false;
  bool isTemplate() const { return name.find('#') != std::string::npos; }
  // The table of number `n` of a template (the template itself for others).
  TableDef instance(std::string_view n) const;
};

// A definition as the data generator reads it: the layout plus the
// installation rows and row rules that only the generator uses.
struct TableSource {
  using Row = std::vector<std::pair<std::string, std::string>>;  // FIELD (upper case), UTF-8 text
  struct Password {  // check value of name, code, the row's @PASSWORD, level
    std::string target, name, code, level;
  };
  TableDef def;
  std::optional<Password> password;
  bool helpRows = false;
  std::vector<Row> rows;
};

// Parses one .tbl text; `name` is the file name without ".tbl". On a bad
// line returns nullopt and sets `error` ("<where>:<line>: ...").
std::optional<TableSource> parse(std::string_view name, std::string_view text, std::string& error);
// Rows only: "ROW" starts a record, then "FIELD = value" lines (".rows" files).
std::optional<std::vector<TableSource::Row>> parseRows(std::string_view text, std::string_view where,
                                                      std::string& error);

// Every built-in definition (templates included), sorted by name.
const std::vector<TableDef>& all();
// The definition of a table by name, case-insensitive; "skl_3" resolves the
// template "skl_#". nullopt when the system defines no such table.
std::optional<TableDef> find(std::string_view tableName);

// Creates the empty table `dbfPath` (memo file too when it has memo fields)
// and every index of `def` in the same folder. Code::Exists when the table is
// there already.
tb::Status create(const TableDef& def, const std::filesystem::path& dbfPath);
// Creates the table as create() does and opens it exclusively under `alias`
// in the selected area of `areas`: one create and one open. A table made a
// moment ago with O_EXCL cannot have a cut-off pack's side files beside it,
// so the open does not look for them. Its indexes are built in that open and
// stay attached (the first is the order). On a failure after the create the
// area is left closed and the files stay (Code::Exists: the table was there).
tb::Status createOpen(const TableDef& def, const std::filesystem::path& dbfPath, tb::WorkAreas& areas,
                      const std::string& alias);
// Builds the index files of `def` that are missing beside `dbfPath` (the
// table is opened exclusively for it); existing index files are left alone.
tb::Status createMissingIndexes(const TableDef& def, const std::filesystem::path& dbfPath);
// Whether `path` is a file of a work table: its last part, without the
// extension, names a work table or one of its index files, and the extension
// is one of a table, memo, index or index page journal (.dbf .dbt .ntx .ntj;
// the side files of a pack are synced as any other's, so that a pack cut off
// by a power cut is finished or dropped as it is elsewhere). The file layer
// asks this for every file it opens.
bool isWorkTableFile(const std::string& path);

// The index file paths of `def` beside `dbfPath`, in order.
std::vector<std::filesystem::path> indexPaths(const TableDef& def, const std::filesystem::path& dbfPath);

}  // namespace zolt::core::tabledefs
