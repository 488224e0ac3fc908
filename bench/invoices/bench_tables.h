// bench_tables.h - the invoice benchmarks' company tables: a table of the
// folder "DBF" created afresh from the system's definition, filled with
// `rows` rows written by `fill`, then indexed.
#pragma once
#include <filesystem>
#include <string>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tabledefs/tabledefs.h"

namespace zolt::bench {

template <class Fill>
void companyTable(const std::string& name, int rows, Fill fill) {
  namespace tb = platform::tables;
  namespace defs = core::tabledefs;
  const auto def = defs::find(name);
  const std::string path = "DBF/" + name + ".dbf";
  std::filesystem::remove(path);
  for (const auto& ix : defs::indexPaths(*def, path)) std::filesystem::remove(ix);
  (void)tb::DbfTable::create(path, def->fields, true);
  tb::WorkAreas s;
  (void)s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false});
  for (int i = 0; i < rows; ++i) {
    (void)s.current().appendBlank();
    fill(s.current(), i);
  }
  (void)s.closeAll();
  (void)defs::createMissingIndexes(*def, path);
}

}  // namespace zolt::bench
