// fixture.h - a copy of the test demo company with the company variables set
// (JADRAN, level 1), and helpers to build small warehouses and read tables.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse::testing {

using Row = std::map<std::string, platform::Value>;
using platform::Value;

inline Value C(const std::string& utf8) { return Value::character(platform::cp::utf8ToCp852(utf8)); }
inline Value N(double v) { return Value::number(v); }
inline Value L(bool b) { return Value::logical(b); }
inline Value D(int y, int m, int d) { return Value::date(platform::dates::fromYmd(y, m, d)); }

class WarehouseTest : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("PRIORITY", "1");
    core::setVarText("MSKLAD", "DUCAN");
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
  }
  void TearDown() override {
    platform::dates::setToday(0);
    DemoTest::TearDown();
  }

  // Appends rows to a table of DBFVAR (or another folder variable) as it is.
  void append(const std::string& table, const std::vector<Row>& rows, const std::string& folder = "DBFVAR",
              std::initializer_list<std::string_view> indexes = {}) {
    auto& wa = platform::tables::workAreas();
    const int keep = wa.selected();
    ASSERT_TRUE(core::openTable(folder, table, "FIXTURE", true, 1, indexes)) << table;
    auto& a = *wa.find("FIXTURE");
    for (const Row& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      for (const auto& [f, v] : r) ASSERT_TRUE(a.replace(f, v).isOk()) << table << "." << f;
    }
    core::closeTable("FIXTURE");
    (void)wa.select(keep);
  }

  // Adds a warehouse to the register (replacing the demo's rows when asked)
  // with its stock cards; makes it the active one.
  void warehouse(const std::string& name, char kind, int number, const std::vector<Row>& cards,
                 const std::string& pos = "") {
    append("SKL_ID",
           {{{"NAZIV", C(name)}, {"VRSTA", C(std::string(1, kind))}, {"IME_DBF", N(number)}, {"IME_NTX1", N(number)},
             {"IME_NTX2", N(number)}, {"IME_NTX3", N(number)}, {"IME_NTX4", N(number)}, {"BR_PROD", C(pos)}}},
           "DBFVAR", {"skl_id"});
    const std::filesystem::path folder = dir_ / "JADRAN" / "DBF";
    std::filesystem::remove(folder / (stockCardTable(number) + ".dbf"));
    for (const IndexFile& i : stockCardIndexes(number)) std::filesystem::remove(folder / (i.file + ".ntx"));
    ASSERT_TRUE(createStockCardTable("JADRAN\\DBF", number));
    const auto ix = stockCardIndexes(number);
    append(stockCardTable(number), cards, "DBFVAR", {ix[0].file, ix[1].file, ix[2].file, ix[3].file});
    setActiveWarehouse({name, kind, number, pos});
  }

  // Empties a table of DBFVAR (the demo's register rows, for example).
  void empty(const std::string& table, std::initializer_list<std::string_view> indexes = {}) {
    ASSERT_TRUE(core::openTable("DBFVAR", table, "FIXTURE", true, 1, indexes)) << table;
    ASSERT_TRUE(platform::tables::workAreas().find("FIXTURE")->zap().isOk());
    core::closeTable("FIXTURE");
  }

  // Every row of a table (deleted ones too, with "_DEL" set), in natural order.
  std::vector<Row> rows(const std::string& table, const std::string& folder = "DBFVAR") {
    auto& wa = platform::tables::workAreas();
    const int keep = wa.selected();
    std::vector<Row> out;
    EXPECT_TRUE(core::openTable(folder, table, "READBACK", false, 1, {})) << table;
    auto* a = wa.find("READBACK");
    if (!a) return out;
    for (std::uint32_t n = 1; n <= a->recordCount(); ++n) {
      (void)a->goTo(n);
      Row r;
      for (const auto& f : a->table().fields()) r[f.name] = a->get(f.name);
      if (a->isDeleted()) r["_DEL"] = L(true);
      out.push_back(r);
    }
    core::closeTable("READBACK");
    (void)wa.select(keep);
    return out;
  }
  std::vector<Row> live(const std::string& table, const std::string& folder = "DBFVAR") {
    std::vector<Row> out;
    for (Row& r : rows(table, folder))
      if (!r.count("_DEL")) out.push_back(r);
    return out;
  }
  static std::string text(const Row& r, const std::string& f) { return core::trim(r.at(f).text()); }
  static double num(const Row& r, const std::string& f) { return r.at(f).num(); }
};

}  // namespace zolt::warehouse::testing
