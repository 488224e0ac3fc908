// layout.cpp - the stock-card field list and KRE_SKL.
#include "zolt/warehouse/layout.h"

#include <filesystem>

#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using core::joinWin;
using core::trim;

const std::vector<tb::FieldDef>& stockCardFields() {
  static const std::vector<tb::FieldDef> fields{
      {"SIF_PRO1", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0},   {"NAZIV2", 'C', 40, 0},   {"OPIS", 'C', 40, 0},
      {"SIF_PRO2", 'C', 15, 0}, {"SKL_KOL", 'N', 12, 2},  {"SIG_KOL", 'N', 12, 2},  {"NAB_KOL", 'N', 12, 2},
      {"REZ_KOL", 'N', 12, 2},  {"NAR_KOL", 'N', 12, 2},  {"SKL2_KOL", 'N', 12, 2}, {"POREZ", 'N', 5, 0},
      {"KONTO", 'C', 7, 0},     {"M_SKL", 'C', 10, 0},    {"GR_PR", 'C', 10, 0},    {"SELEKT", 'C', 10, 0},
      {"EAN", 'C', 13, 0},      {"SASTAV", 'L', 1, 0},    {"TEZINA", 'N', 10, 2},   {"MJ_JED", 'C', 3, 0},
      {"DOBAVLJ", 'C', 30, 0},  {"SIF_DOB", 'C', 10, 0},  {"DAT_INV", 'D', 8, 0},   {"DAT_ULA", 'D', 8, 0},
      {"DAT_IZL", 'D', 8, 0},   {"DAT_CIJ", 'D', 8, 0},   {"NAB_CIJ", 'N', 14, 2},  {"ZAV_TR", 'N', 12, 2},
      {"NAB_CIJ2", 'N', 14, 2}, {"VELE_CIJ", 'N', 15, 2}, {"MALO_CIJ", 'N', 15, 2}, {"B_NAB", 'N', 10, 2},
      {"B_ZAV", 'N', 10, 2},    {"B_NAB2", 'N', 10, 2},   {"B_VELE", 'N', 10, 2},   {"B_MALO", 'N', 10, 2},
      {"N_NAB", 'N', 14, 2},    {"N_ZAV", 'N', 12, 2},    {"N_NAB2", 'N', 14, 2},   {"N_VELE", 'N', 15, 2},
      {"N_MALO", 'N', 15, 2},   {"SELECT1", 'L', 1, 0},   {"SELECT2", 'L', 1, 0},   {"SELECT3", 'L', 1, 0},
      {"SELECT4", 'C', 5, 0},   {"SELECT5", 'C', 5, 0},   {"SELECT6", 'C', 10, 0},  {"SELECT7", 'C', 10, 0},
      {"VRSTA", 'C', 2, 0},     {"OPIS2", 'C', 40, 0},    {"MJ2", 'C', 3, 0},       {"DIO_MJ_JED", 'N', 7, 2},
  };
  return fields;
}

std::string stockCardTable(int number) { return "skl_" + std::to_string(number); }

std::vector<IndexSpec> stockCardIndexes(int number) {
  const std::string n = std::to_string(number);
  return {{"s_s1_" + n, "SIF_PRO1"}, {"s_n1_" + n, "NAZIV1"}, {"s_s2_" + n, "SIF_PRO2"}, {"s_ea_" + n, "EAN"}};
}

bool createStockCardTable(const std::string& dbfWin, int number) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string tableWin = joinWin(dbfWin, stockCardTable(number));
  const bool exists = platform::os::fileExists(tableWin + ".dbf");
  std::vector<IndexSpec> missing;
  for (const IndexSpec& ix : stockCardIndexes(number))
    if (!exists || !platform::os::fileExists(joinWin(dbfWin, ix.file) + ".ntx")) missing.push_back(ix);
  if (missing.empty()) return true;
  if (!exists) {
    tb::Status s = tb::DbfTable::create(platform::os::mapPathForCreate(tableWin + ".dbf"), stockCardFields(), false);
    if (!s.isOk()) {
      (void)tb::raiseRuntimeError(s);
      return false;
    }
  }
  const int previous = wa.selected();
  (void)wa.select(0);
  const int area = wa.selected();
  tb::UseOptions opt;
  opt.alias = "KRE_SKL";
  bool ok = wa.use(core::tableFile(tableWin), opt).isOk();
  for (const IndexSpec& ix : missing) {
    if (!ok) break;
    tb::IndexOptions io;
    io.additive = true;
    tb::Status s = wa.current().createIndex(platform::os::mapPathForCreate(joinWin(dbfWin, ix.file) + ".ntx"), ix.key, io);
    if (!s.isOk()) {
      (void)tb::raiseRuntimeError(s);
      ok = false;
    }
  }
  (void)wa.close(area);
  (void)wa.select(previous);
  return ok;
}

bool KRE_SKL() {
  const std::string n = trim(core::varText("M_IME"));
  const int number = int(platform::numfmt::val(n));
  core::setVarText("M_DBFIME", "skl_" + n);
  int i = 1;
  for (const IndexSpec& ix : stockCardIndexes(number)) core::setVarText("M_NTX" + std::to_string(i++), ix.file);
  if (number <= 0) return false;
  return createStockCardTable(core::varText("DBFVAR"), number);
}

}  // namespace zolt::warehouse
