// layout.cpp - the stock-card table (from its one definition, data/tables/skl_#.tbl)
// and KRE_SKL.
#include "zolt/warehouse/layout.h"

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace td = core::tabledefs;
using core::joinWin;
using core::trim;

namespace {

td::TableDef definition(int number) {
  // A number with no definition yields an empty TableDef, with no fields and no indexes.
  std::optional<td::TableDef> def = td::find("skl_" + std::to_string(number));
  return def ? *def : td::TableDef{};
}

}  // namespace

const std::vector<tb::FieldDef>& stockCardFields() {
  // The field list is taken from the definition of warehouse 1, built once on the first call and
  // returned for every later one.
  static const std::vector<tb::FieldDef> fields = definition(1).fields;
  return fields;
}

std::string stockCardTable(int number) { return "skl_" + std::to_string(number); }

std::vector<IndexFile> stockCardIndexes(int number) {
  std::vector<IndexFile> out;
  for (const td::Index& ix : definition(number).indexes) out.push_back({ix.file, ix.key});
  return out;
}

bool createStockCardTable(const std::string& dbfWin, int number) {
  const td::TableDef def = definition(number);
  const std::string tableWin = joinWin(dbfWin, stockCardTable(number)) + ".dbf";
  tb::Status s;
  // Whether the file exists decides between building only the missing index files and creating the
  // whole table.
  if (platform::os::fileExists(tableWin))
    s = td::createMissingIndexes(def, platform::os::mapPathForOpen(tableWin));
  else
    s = td::create(def, platform::os::mapPathForCreate(tableWin));
  // A failure is raised as a runtime error before false is returned.
  if (!s.isOk()) (void)tb::raiseRuntimeError(s);
  return s.isOk();
}

bool KRE_SKL() {
  const std::string n = trim(core::varText("M_IME"));
  const int number = int(platform::numfmt::val(n));
  // M_DBFIME is set from the trimmed text itself, before the number is checked.
  core::setVarText("M_DBFIME", "skl_" + n);
  int i = 1;
  // M_NTX1 upward take the definition's index files in order; a number with no definition sets
  // none of them.
  for (const IndexFile& ix : stockCardIndexes(number)) core::setVarText("M_NTX" + std::to_string(i++), ix.file);
  // Zero or a negative number creates nothing and returns false, after the variables above are
  // set.
  if (number <= 0) return false;
  return createStockCardTable(core::varText("DBFVAR"), number);
}

}  // namespace zolt::warehouse
