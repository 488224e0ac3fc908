// bench_tables.h - the benchmarks' company tables: a table of the folder
// "DBF" created afresh from the system's definition, filled with `rows` rows
// written by `fill`, then indexed; the one wholesale warehouse and the one
// partner most benchmarks post against.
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

// The register row of the wholesale warehouse "VELEPROD" and its card
// table skl_1 of `cards` cards written by `fill`.
template <class Fill>
void wholesaleWarehouse(int cards, Fill fill) {
  namespace tb = platform::tables;
  companyTable("skl_1", cards, fill);
  companyTable("SKL_ID", 1, [](tb::WorkArea& a, int) {
    (void)a.replace("NAZIV", platform::Value::character("VELEPROD"));
    (void)a.replace("VRSTA", platform::Value::character("V"));
    (void)a.replace("IME_DBF", platform::Value::number(1));
  });
}

// Partner "1" of the partner file adr_1.
inline void partnerOne(const std::string& name) {
  companyTable("adr_1", 1, [&](platform::tables::WorkArea& a, int) {
    (void)a.replace("SIFRA1", platform::Value::character("1"));
    (void)a.replace("PODUZECE", platform::Value::character(name));
  });
}

}  // namespace zolt::bench
