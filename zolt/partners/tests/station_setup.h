// station_setup.h - what a station process of the two-station tests sets up
// before its work: the working folder, the company's folders with a station
// folder of its own, stored expressions reading variables by name, and
// run-time errors told on stderr.
#pragma once
#include <cstdio>
#include <filesystem>

#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"

namespace zolt::partners::testing {

inline void setUpStation(const char* workFolder, const char* stationFolder) {
  namespace tb = platform::tables;
  std::filesystem::current_path(workFolder);
  tb::workAreas().setVariableLookup(platform::expr::lookupVariable);
  tb::setRuntimeErrorHandler([](const tb::Status& s) { std::fprintf(stderr, "error: %s\n", s.message().c_str()); });
  core::setVarText("MEMVAR", "MEM");
  core::setVarText("DBFVAR", "JADRAN\\DBF");
  core::setVarText("DBF2VAR", stationFolder);
}

}  // namespace zolt::partners::testing
