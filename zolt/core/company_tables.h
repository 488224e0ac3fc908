// company_tables.h - opening a company's tables under their aliases without a
// prompt: the posting steps and the document kit open what they write here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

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

// The area of `alias`, nullptr when not open.
platform::tables::WorkArea* areaOf(std::string_view alias);

// Opens the table shared (or exclusively) in a free area unless it is open
// already, waiting up to `wait` seconds while another station holds it; no
// message. False when it cannot be had; nothing is left open then.
bool ensureOpen(const CompanyTable& tbl, bool exclusive = false, double wait = 0);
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
// most `wait` seconds), packed, reopened shared. When it cannot be had
// exclusively the rows stay marked deleted. False when the shared reopen
// fails. With `keepExclusive` a packed table stays open exclusively, so
// the caller's next writes go without locks; shareAgain() ends that.
bool packTable(const CompanyTable& tbl, double wait, bool keepExclusive = false);
// Reopens shared a table that is open exclusively (false when it cannot be).
bool shareAgain(const CompanyTable& tbl, double wait);

// A field of the station's settings record (DBF2VAR\setup), "" when it
// cannot be read.
std::string stationSetting(std::string_view field);

}  // namespace zolt::core
