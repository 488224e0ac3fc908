// common.h - small helpers of the service routines: how they open a company
// table, closing, field values as text and numbers.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::service {

namespace tb = platform::tables;

// The service routines' request to open a table (for core::openTable):
// `name` of the folder held by settings variable `folderVar` ("DBFVAR",
// "DBF2VAR") under its own name, "S" shared or "E" exclusive, waiting `wait`
// seconds (0: until Esc), with index file `index` of that folder when given.
// A missing or damaged file is named on row 24 for 3 seconds:
// "Neuspješno otvaranje-> <path> (ne postoji ili je oštećena)".
core::TableOpen serviceTable(std::string_view folderVar, std::string_view name, std::string_view mode, double wait,
                             std::string_view index = {});
// The Windows-form path of a table of a company folder.
std::string tablePath(std::string_view folderVar, std::string_view name);
// While in scope, run-time errors of the table layer (a missing or damaged
// file) are collected here instead of ending the program.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  const std::string& error() const { return error_; }
  void clear() { error_.clear(); }

 private:
  std::function<void(const tb::Status&)> previous_;
  std::string error_;
};

// Closes every table.
void closeAllTables();

std::string fieldText(tb::WorkArea& a, std::string_view field);  // "" when absent
double fieldNumber(tb::WorkArea& a, std::string_view field);     // 0 when absent
// The UTF-8 literal as CP852 (screen texts).
std::string cp(std::string_view utf8);

}  // namespace zolt::service
