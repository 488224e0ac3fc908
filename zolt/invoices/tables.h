// tables.h - the invoice module's tables: FAK_BAZE, and opening a table of
// the module under its alias when it is not open yet.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"

namespace zolt::invoices {

namespace tb = platform::tables;

// Seconds an open waits while another station holds the table (3; tests shorten it).
double openWait();
void setOpenWait(double seconds);

// A company table (DBFVAR) with its index files in order, opened under the
// upper-cased name as alias.
struct CompanyTable {
  std::string name;
  std::vector<std::string> indexes;
  std::string folder = "DBFVAR";  // the settings variable of its folder
  std::string alias() const;
};
const CompanyTable& journalTable();   // STATIST
const CompanyTable& archiveTable();   // FAKT_ARH
const CompanyTable& headerTable();    // FAKTURE
const CompanyTable& ledgerTable();    // A_ANLT
const CompanyTable& bookTable();      // KIR
const CompanyTable& tradeTable();     // TRGOVAC
const CompanyTable& taxBookTable();   // POREZ
CompanyTable partnerTable(std::string_view partnerFile);  // "adr_<n>" and its four indexes
CompanyTable cardsTable(std::string_view table);          // "skl_<n>" and its four indexes

// The area of `alias`, nullptr when not open.
tb::WorkArea* areaOf(std::string_view alias);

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

// FAK_BAZE: closes every table and opens the module's tables; false (all
// closed) when one cannot be opened or the active warehouse is missing from
// the register; VRSKL set from the register's kind.
bool FAK_BAZE();

}  // namespace zolt::invoices
