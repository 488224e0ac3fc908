// totals.h - the totals of a document from its line table: the sum of the
// line amounts, the line discount, the packaging fee and the VAT broken down
// per rate.
//
// The line table is named by its alias (the document's D_BAZA) and must be
// open; it needs CIJENA, KOLICINA, RABAT, POREZ, AMBALAZA and IZNOS. Rows
// marked deleted are never counted, so a table not yet packed gives the same
// totals as the packed one and agrees with the editor's running total. Each
// routine leaves the selected work area and the line table's position as
// they were, and sets its result variable (M_ZBROJ, M_IZNRAB, M_IZR_AMB,
// M_IZNPOR) as well as returning it in cents.
//
// The VAT breakdown rounds every step per line (gross, line discount,
// document discount UK_RAB, cash discount M_SKTOPP, VAT) and sums per rate;
// the rows are written into the station's work table POREZ2 (DBF2VAR, index
// "porez2" on POSTO), emptied first, one row per rate in order of first
// appearance. POREZ2 missing, or without its index, is made again from the
// built-in table definition; a damaged one gives a message on row 24 and the
// routine returns nullopt: nothing may be posted or printed from it then.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/lines/money.h"

namespace zolt::partners::lines {

// Which document-level discounts reduce the tax base.
enum class Discounts {
  Line,                 // IZR_POREZ: line discount only
  LineAndDocument,      // IZR_POR3: and UK_RAB
  LineDocumentAndCash,  // IZR_POR2: and M_SKTOPP
};

struct RateRow {
  double rate = 0;  // POSTO, per cent
  Cents base = 0;   // OSNOVICA
  Cents vat = 0;    // PORIZN
};

struct Breakdown {
  Cents vat = 0;              // Σ PORIZN
  std::vector<RateRow> rows;  // in order of first appearance
};

// Σ OSNOVICA: the net amount after the breakdown's discounts, line by line.
inline Cents baseOf(const Breakdown& b) {
  Cents sum = 0;
  for (const RateRow& r : b.rows) sum += r.base;
  return sum;
}

// One line's figures as the breakdown takes them.
struct LineFigures {
  double qty = 0, price = 0, discount = 0, vat = 0;
};
// Adds a line to a breakdown: its base after the discounts of `which`, its
// VAT, each rounded, summed into its rate's row.
void addLine(Breakdown& b, const LineFigures& line, Discounts which, double docDiscount, double cashDiscount);

// The breakdown of an open line table, without touching POREZ2.
Breakdown computeBreakdown(platform::tables::WorkArea& lines, Discounts which, double docDiscount, double cashDiscount);
// Empties POREZ2 and writes the rows; false (with a message) when it cannot.
bool writePorez2(const Breakdown& b);

// Σ IZNOS; M_ZBROJ. nullopt when no table of that alias is open.
std::optional<Cents> ZBR_REK(std::string_view alias);
// Σ ROUND(ROUND(CIJENA × KOLICINA, 2) × RABAT / 100, 2); M_IZNRAB.
std::optional<Cents> IZR_RABAT(std::string_view alias);
// Σ ROUND(AMBALAZA × KOLICINA, 2); M_IZR_AMB.
std::optional<Cents> IZR_AMB(std::string_view alias);
// The breakdown with the discounts of `which` (UK_RAB and M_SKTOPP read from
// the variables), POREZ2 rebuilt; M_IZNPOR.
std::optional<Breakdown> vatBreakdown(std::string_view alias, Discounts which);
inline std::optional<Breakdown> IZR_POREZ(std::string_view alias) { return vatBreakdown(alias, Discounts::Line); }
inline std::optional<Breakdown> IZR_POR3(std::string_view alias) {
  return vatBreakdown(alias, Discounts::LineAndDocument);
}
inline std::optional<Breakdown> IZR_POR2(std::string_view alias) {
  return vatBreakdown(alias, Discounts::LineDocumentAndCash);
}

}  // namespace zolt::partners::lines
