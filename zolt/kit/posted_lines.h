// posted_lines.h - the lines of a document's line table as saving reads and
// completes them: every live line with its card found in the line's own
// warehouse (opened before anything is written), the net price after the
// line, document and cash discount, the purchase price, unit, group and
// weight from the card, written back into the line table.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_steps.h"

namespace zolt::documents {

using money::Cents;

struct PostLine {
  std::uint32_t recno = 0;
  std::string code, code2, name, sklad, konto;
  double qty = 0, rabat = 0, porez = 0;
  Cents price = 0, amount = 0, packaging = 0;  // per unit for price and packaging
  bool service = false;
  Cents nabvr = 0, velvr = 0;  // per unit
  std::string unit, group = std::string(10, ' ');
  double weight = 0;      // the card's SELEKT as a number (offers' TEZINA)
  std::string cardAlias;  // empty: outside the stock file or no card
  bool onCard = false;    // the product was found in its warehouse
};

// The live lines of a line table in record order.
std::vector<PostLine> readPostLines(platform::tables::WorkArea& lines);

// The unit price after the line discount, the document discount and the
// cash discount: V2 = ROUND(price × (1 − rabat) × (1 − doc), 2), then
// ROUND(V2 × (1 − cash), 2).
Cents netPrice(Cents price, double rabat, double docDiscount, double cashDiscount = 0);

// Opens the card table of every warehouse the lines name and sets each
// line's cardAlias; the table (or "SKL_ID (<name>)") that could not be had.
std::optional<std::string> prepareCards(std::vector<PostLine>& lines, core::OpenedHere& opened);

// VELVR by netPrice; NABVR, MJ_JED, GR_PR and the weight from the card
// (not found: NABVR = VELVR, blank unit and group, weight 0).
void lineValues(std::vector<PostLine>& lines, double docDiscount, double cashDiscount = 0);

// The first of those values that its field in `table` cannot hold.
core::AmountCheck lineValuesTooLarge(const platform::tables::WorkArea& table, const std::vector<PostLine>& lines);
// NABVR, VELVR, MJ_JED (and TEZINA where the table has it) into the lines;
// false when a value does not fit (checked first: then nothing is written)
// or the table refuses one.
bool writeLineValues(platform::tables::WorkArea& table, const std::vector<PostLine>& lines);

// Hands what an area holds back to the system (exclusive appends, cached
// index pages) without forcing it to disk.
void writeOut(platform::tables::WorkArea& a);

}  // namespace zolt::documents
