// common.cpp - helpers of the service routines.
#include "zolt/service/common.h"

#include "zolt/core/net.h"
#include "zolt/core/util.h"

namespace zolt::service {

std::string tablePath(std::string_view folderVar, std::string_view name) {
  return core::joinWin(core::varText(folderVar), name);
}

tb::WorkArea* openTable(std::string_view folderVar, std::string_view name, std::string_view mode, double wait,
                        std::string_view index) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  const std::string path = tablePath(folderVar, name);
  if (!core::NET_USE(path, mode, wait)) return nullptr;
  tb::WorkArea& a = wa.current();
  if (!index.empty() && !core::openIndex(tablePath(folderVar, index))) {
    (void)wa.close(a.number());
    return nullptr;
  }
  return &a;
}

void closeAllTables() { (void)tb::workAreas().closeAll(); }

std::string fieldText(tb::WorkArea& a, std::string_view field) {
  if (a.fieldIndex(field) < 0) return {};
  platform::Value v = a.get(field);
  return v.isText() ? v.text() : std::string();
}

double fieldNumber(tb::WorkArea& a, std::string_view field) {
  if (a.fieldIndex(field) < 0) return 0;
  return a.get(field).num();
}

std::string cp(std::string_view utf8) { return core::t852(utf8); }

}  // namespace zolt::service
