// common.h - small helpers of the service routines: opening a company table
// in a free work area, closing, field values as text and numbers.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::service {

namespace tb = platform::tables;

// Opens `name` of the folder held by settings variable `folderVar` ("DBFVAR",
// "DBF2VAR") in a free area through NET_USE ("S" or "E", wait in seconds,
// 0 = no limit), with its index of the same name when `index` is given.
// nullptr after the open routine's message.
tb::WorkArea* openTable(std::string_view folderVar, std::string_view name, std::string_view mode, double wait,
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
