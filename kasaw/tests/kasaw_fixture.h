// kasaw_fixture.h - the till program's tests on a copy of the test demo:
// the session of the demo's shop (JADRAN, warehouse TRGOVINA, a fixed day)
// and the rows of a table as its own open reads them.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kasaw/codes.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/retail/seam.h"
#include "zolt/warehouse/support.h"

namespace zolt::kasaw::testing {

class KasawDemoTest : public core::testing::DemoTest {
 protected:
  using Value = platform::Value;
  void SetUp() override {
    DemoTest::SetUp();
    retail::registerTillForms();
    registerCompanyRules();
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("BR_NET", "1");
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    activate("TRGOVINA");
  }
  void TearDown() override {
    platform::dates::setToday(0);
    DemoTest::TearDown();
  }
  void activate(const char* name) {
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(name);
    ASSERT_TRUE(w);
    warehouse::setActiveWarehouse(*w);
  }

  using Row = std::map<std::string, Value>;
  // The live rows of a table, read through its own open.
  std::vector<Row> rows(const std::string& name, const char* folder = "DBFVAR") {
    core::SelectGuard keep;
    std::vector<Row> out;
    const core::CompanyTable t{name, {}, folder};
    const bool wasOpen = core::areaOf(t.alias()) != nullptr;
    if (!wasOpen && !core::ensureOpen(t)) return out;
    platform::tables::WorkArea& a = *core::areaOf(t.alias());
    (void)core::forEachLive(a, [&](const core::RowView& r) {
      Row row;
      (void)a.goTo(r.recno());
      for (const platform::tables::FieldDef& f : a.table().fields()) row[f.name] = a.get(f.name);
      out.push_back(std::move(row));
      return true;
    });
    if (!wasOpen) core::closeTable(t.alias());
    return out;
  }
  Row card(const std::string& table, const std::string& code) {
    for (Row& r : rows(table))
      if (core::trim(r["SIF_PRO1"].text()) == code) return r;
    ADD_FAILURE() << "no card " << code << " in " << table;
    return {};
  }
};

}  // namespace zolt::kasaw::testing
