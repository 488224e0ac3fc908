// lookups.h - the look-ups of the goods-receipt header, its line loop and
// the calculation sheet: the supplier (F2 pick-list, F3 partner card), the
// receipt's lines (F2 in the line number, Del deletes one), the product
// pick-lists of the sheet's first rows and the take-over of a card's price
// into a price row. The lists are the partners' (lookups.h, choice.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/keyboard.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

struct KindTables;

// ---------------------------------------------------------------- header

// F2_ADR: the partners whose name or code begins with `code`; the code
// chosen, or `code` as it was (Esc).
std::string F2_ADR(std::string_view code);
// F3_ADR: the partner choice on the card screen "ADRESAR", on `code` (new
// partners can be entered there); the code chosen, or `code` as it was.
std::string F3_ADR(std::string_view code);

// While in scope, F2 and F3 of the supplier field run F2_ADR and F3_ADR on
// `code` (the field's value); the keys' earlier handlers come back.
class SupplierKeys {
 public:
  explicit SupplierKeys(platform::Value& code);
  ~SupplierKeys();
  SupplierKeys(const SupplierKeys&) = delete;
  SupplierKeys& operator=(const SupplierKeys&) = delete;

 private:
  platform::console::HotKeyHandler f2_, f3_;
};

// ---------------------------------------------------------------- line loop

// F2_STAVKE with DB_F2_FJ: the lines of receipt `receipt` (the line table
// open as "ZAPIS") browsed in a box, rows 2-23, a column per field of the
// line under its heading; Enter gives the line's number; Del
// asks "Jeste li sigurni da želite obrisati ovu stavku ?" and, on "DA",
// deletes the line, packs the table when no other station has it (once,
// without waiting), renumbers the receipt's lines 1, 2, 3 ... and leaves.
// nullopt when nothing was chosen or the receipt has no lines. When the
// table cannot be opened again after the pack, every table is closed.
std::optional<int> F2_STAVKE(const KindTables& t, long receipt);

// While in scope, F2 of the line-number field runs F2_STAVKE into `line`.
class LineListKey {
 public:
  LineListKey(const KindTables& t, long receipt, platform::Value& line);
  ~LineListKey();
  LineListKey(const LineListKey&) = delete;
  LineListKey& operator=(const LineListKey&) = delete;

 private:
  platform::console::HotKeyHandler f2_;
};

// ---------------------------------------------------------------- sheet

// F2_SIF_PRO (row 1, by code) and F2_NAZ_PRO (row 2, by name): the cards of
// the active warehouse whose code (name) begins with the text, or contains
// it after a leading "*"; the whole warehouse for an empty text. The code
// chosen, or nullopt.
std::optional<std::string> F2_SIF_PRO(std::string_view text);
std::optional<std::string> F2_NAZ_PRO(std::string_view text);

// The F2 take-overs of a card's price into a price row of a sheet.
struct PriceTakeOver {
  std::string_view routine;  // F2_2_PR_N ...
  ReceiptKind kind;
  int row;                   // the sheet row
  char price;                // 'N' purchase (NAB_CIJ), 'V' wholesale, 'M' retail
};
// F2_2_PR_N, F2_2_PR_V, F2_2_PR_M, F2_1_PR_V, F2_1_PR_M; the import sheet
// has no purchase-price take-over.
const std::vector<PriceTakeOver>& priceTakeOvers();
// The take-over of row `row` of the kind's sheet; nullptr for none.
const PriceTakeOver* priceTakeOver(ReceiptKind kind, int row);

// MOTO_SIF and AUTO_SIF (nothing calls them): row 1 of `texts` looked up in
// the active warehouse; found, row 1 gets the code and row 2 the name cut
// to 39; MOTO_SIF also row 3 the unit and row 4 the group. False when not found.
bool MOTO_SIF(std::vector<std::string>& texts);
bool AUTO_SIF(std::vector<std::string>& texts);

}  // namespace zolt::receipts
