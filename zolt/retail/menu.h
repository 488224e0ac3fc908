// menu.h - the retail menu (MAL_GL), the till menu (MAL_UNOS), the
// salesperson pick-list (F2_PROD) and the registration of the retail
// routines by name.
#pragma once
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"

#include "zolt/retail/till.h"

namespace zolt::retail {

void MAL_GL();
void MAL_UNOS();
// Item 17 of the retail menu: card kinds and card amounts.
void MAL_CARDS();
// F2 of the salesperson field: the salesperson chosen from PRODAV, or
// nullopt (then the caller blanks its fields).
struct Salesperson {
  std::string code, name, oib;
};
std::optional<Salesperson> F2_PROD();

// The till settings from SETUP (station folder), DIPS and the program-wide
// variables. False when SETUP cannot be opened.
bool loadTillSettings(TillSettings& s);

// Why a salesperson cannot sell: "" when the row is fit (a name and an
// 11-character tax number).
bool salespersonValid(const Salesperson& p);

// A company table edited in a browse under its file lock (opened
// exclusively), then packed: the card kinds, the cheques, the trade book.
// `rows`, when given, limits the rows shown. False when it cannot be had.
struct BrowseBox {
  int top, left, bottom, right;
};
bool editLockedTable(std::string_view table, std::string_view index, std::vector<std::string> fields,
                     std::vector<std::string> headings, BrowseBox box,
                     const std::function<bool(platform::tables::WorkArea&)>& rows = {});

// Registers MAL_GL, MAL_UNOS, OTV_LAD, CONV_MAL ... by name.
void registerRetailRoutines();

// The settings of the till menu now open (for key handlers and the seam).
TillSettings& currentTill();

}  // namespace zolt::retail
