// sheet.h - the calculation sheet as data: one line of a goods receipt is
// a column of rows, each a value typed (an amount, or a rate ending in "%")
// or computed, with the formula of an amount and the formula of a rate.
// The formulas are expressions of the platform's evaluator over rez_unos
// (the number typed in the row) and medju_rez[n] (the result of row n
// above it), compiled once per sheet.
//
// KLK_UNO2 (domestic, 20 rows, KALK_02) and KLK_UNO1 (import, 22 rows,
// KALK_01) are two tables here, row by row. The screen that edits a line
// (menu module) works from them; nothing here draws.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/expr/expr.h"
#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

enum class Input {
  Text,          // code, name, group, unit
  Amount,        // an amount only
  AmountOrRate,  // an amount or a rate
  Rate,          // a rate; an amount typed gets "%" added
  Computed,      // never edited: its formula over the rows above
};

// What a new line proposes in a row.
enum class Proposal {
  Blank,
  HeaderRate,   // the header amount as a rate of its base (carried over from the line before, after line 1)
  Wholesale,    // proposed whenever the row is reached
  Retail,
  Vat,          // "25.00%"
  KunaPrice,    // ROUND(currency price × rate, 2), whenever reached
};

struct SheetRow {
  std::string_view field;     // the line table's field ("" computed)
  Input input;
  std::string_view formula1;  // of an amount ("rez_unos": the amount itself)
  std::string_view formula2;  // of a rate ("" rates refused)
  Proposal proposal = Proposal::Blank;
  // The letter the row's text is carried to the next line under: the
  // header rate it proposes (D, C, T, O, K, S, V, P, U), or M for the
  // margin, which has no header rate; ' ' not carried.
  char headerRate = ' ';
  int width = 15;             // of the text
  bool notZero = false;       // price and quantity

  bool carried() const { return headerRate != ' '; }
};

struct SheetDef {
  std::string_view name;  // "KLK_UNO2"
  ReceiptKind kind;
  std::vector<SheetRow> rows;
  // Rows by role (1-based).
  int quantityRow, purchaseFrom, purchaseTo, marginRow, wholesaleRow, vatRow, retailValueRow, retailRow;
  int depositRow;  // domestic: the packaging deposit of an "AMB" group; 0 none
};

const SheetDef& domesticSheet();  // KLK_UNO2
const SheetDef& importSheet();    // KLK_UNO1
const SheetDef& sheetOf(ReceiptKind kind);

// A sheet's formulas compiled. A formula that does not compile, or names
// row 0 or a row not above its own, keeps the sheet from opening: the
// error names the sheet, the row and the formula.
class CompiledSheet {
 public:
  static std::optional<CompiledSheet> compile(const SheetDef& def, std::string& error);

  const SheetDef& def() const { return *def_; }
  int rows() const { return int(def_->rows.size()); }
  const SheetRow& row(int n) const { return def_->rows[std::size_t(n - 1)]; }

  // What evaluating row n gave.
  struct Result {
    enum Status { Ok, Refused /* bell: not an input the row takes */, Failed /* the formula's error */ } status = Ok;
    double value = 0;
    std::string message;  // Failed: names the row and its formula
  };
  // Row n with its text (empty for a computed row) over the results of the
  // rows above (results[i] is row i + 1).
  Result evaluate(int n, std::string_view text, const std::vector<double>& results) const;

 private:
  const SheetDef* def_ = nullptr;
  std::vector<platform::expr::Expression> amount_, rate_;
};

// The header amounts a new line's rates are proposed from.
struct HeaderAmounts {
  double vrKn = 0, rabat = 0, csSco = 0;
  double trTra = 0, trOst = 0;                             // domestic
  double trCo = 0, trSped = 0, trDev = 0, trPrev = 0, trCar = 0;  // import
};
// The header rate `letter` as the sheet's text: six decimals and "%",
// right-aligned in 15; a zero base gives the kind's zero rate.
std::string headerRate(ReceiptKind kind, char letter, const HeaderAmounts& h);

// A number as the sheet proposes it: trimmed text padded to 15.
std::string sheetText(double v, int decimals = 2);
// A row's result as the sheet shows it at column 65 ("999,999,999.99").
std::string shownResult(double v);

}  // namespace zolt::receipts
