// support.h - small shared pieces of the warehouse routines: money rounding,
// the register row of a warehouse, opening its stock cards.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/money.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::warehouse {

// ROUND(v, 2), half away from zero on the decimal digits.
using money::round2;
// VAL() of a text ("" and other text give 0).
double textValue(std::string_view text);

// A register row of SKL_ID.
struct Warehouse {
  std::string name;  // trimmed
  char kind = ' ';   // 'A' material, 'V' wholesale, 'M' retail
  int number = 0;    // IME_DBF
  std::string pos;   // BR_PROD, trimmed
  std::string table() const { return "skl_" + std::to_string(number); }
};

// The register row of a warehouse name; nullopt when the register cannot be
// opened or has no such row. Leaves the selected area as it was.
std::optional<Warehouse> findWarehouse(std::string_view name);
// The register row of the warehouse whose cards are "skl_<number>" (IME_DBF).
std::optional<Warehouse> warehouseNumbered(int number);
// Registers with the company's opening the resume of a run kept per
// warehouse (journal `prefix` + the warehouse's number, "NIV_1"): `finish`
// runs with that warehouse the active one and returns "" when the run was
// finished, else row 24's words of what stopped it. The run is named by the
// kind's `genitive` (UTF-8) and the warehouse ("nivelacije cijena skladišta VELEPROD").
void registerWarehouseResume(std::string prefix, std::string_view genitive, std::function<std::string()> finish);
// The active warehouse (SKL_NAZ).
std::optional<Warehouse> activeWarehouse();
// Makes a warehouse the active one: SKL_AKT, SKL_NAZ, SKL_AKI1 ... SKL_AKI4.
void setActiveWarehouse(const Warehouse& w);

// Opens stock-card table `table` ("skl_n") with its four indexes under its
// own alias (core::openTable).
bool openStockCards(const std::string& table, bool exclusive = false, double wait = 0, std::string alias = {});
// Seeks exactly this product code in order 1 (the code index) of `cards`;
// true when found (the card becomes current, deleted or not).
bool seekCode(platform::tables::WorkArea& cards, std::string_view code);

// Row-24 message centred (a wider one broken over row 23 too), a wait of up
// to `seconds` (0: a key); the rows come back.
void message24(std::string_view cp852Text, double seconds = 0);

// The next number of a numbered book: the last row not marked deleted of
// the table open under `alias`, its field + 1 (1 for an empty table), taken
// while the caller holds the table's file lock or an exclusive open.
// Rows without a number and those `skip` accepts are passed over.
int nextNumber(std::string_view alias, std::string_view field,
               const std::function<bool(platform::tables::WorkArea&)>& skip = {});

// Keeps the selected work area across a routine.
class AreaGuard {
 public:
  AreaGuard() : area_(platform::tables::workAreas().selected()) {}
  ~AreaGuard() { (void)platform::tables::workAreas().select(area_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  int area_;
};

}  // namespace zolt::warehouse
