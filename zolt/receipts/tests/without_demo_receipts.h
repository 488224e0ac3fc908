// without_demo_receipts.h - the tests that work figures out by hand on a copy
// of the test demo start from a company without goods receipts: the demo's
// receipts and its book of received invoices are emptied.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "zolt/core/company_tables.h"

namespace zolt::receipts::testing {

inline void clearDemoReceipts() {
  static const char* const kTables[][2] = {
      {"KLK_IMNK", "klk_imnk"}, {"KAZG_01", "kazg_01"},   {"KAZG_02", "kazg_02"},   {"KALK_01", "kalk_01"},
      {"KALK_02", "kalk_02"},   {"KAZG_01P", "kazg_01p"}, {"KAZG_02P", "kazg_02p"}, {"KALK_01P", "kalk_01p"},
      {"KALK_02P", "kalk_02p"}, {"KUR", "kur"},           {"KUR_UPL", "kUR_UPL"}};
  for (const auto& [table, index] : kTables) {
    const core::CompanyTable t{table, {index}};
    ASSERT_TRUE(core::ensureOpen(t, true)) << table;
    EXPECT_TRUE(core::areaOf(t.alias())->zap().isOk()) << table;
    core::closeTable(t.alias());
  }
}

}  // namespace zolt::receipts::testing
