// positions.cpp - reading a position table by field name.
#include "zolt/kit/positions.h"

#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/partners/common.h"

namespace zolt::documents {

namespace tb = platform::tables;
using core::t852;

bool isRowField(std::string_view field) {
  // The length test keeps a field named just "_GR" from counting as a row field.
  return (field.size() > 3 && field.substr(field.size() - 3) == "_GR") || field == "REDP_POC" || field == "REDP_MAX";
}

// Only the first record is read. 'L' fields go to flags, 'N' fields are cut to int, and fields of
// any other type are dropped. A row field is stored minus `shift`: ADR_GR 10 with shift 3 is held
// as 7.
std::optional<Positions> Positions::read(tb::WorkArea& area, int shift) {
  (void)area.goTop();
  if (area.eof()) return std::nullopt;
  Positions p;
  for (const auto& f : area.table().fields()) {
    if (f.type == 'L') {
      p.flags_[f.name] = area.get(f.name).flag();
    } else if (f.type == 'N') {
      const int v = int(area.get(f.name).num());
      p.numbers_[f.name] = isRowField(f.name) ? v - shift : v;
    }
  }
  return p;
}

std::optional<Positions> Positions::load(const PrintKind& kind, const PositionTable& table, bool wMode, int shift) {
  const std::string alias(table.alias);
  // The file is looked up in the DBF2VAR folder under the W name or the plain one.
  const std::string path = core::joinWin(core::varText("DBF2VAR"), std::string(wMode ? table.wName : table.name));
  if (!core::openTable(partners::tableAt(path, alias, {}))) return std::nullopt;
  std::optional<Positions> p = read(tb::workAreas().current(), shift);
  // The alias is closed straight after reading, before any message, so an empty table is never
  // left open.
  zolt::core::closeTable(alias);
  if (!p) {
    core::ZVUK_UPOZ();
    partners::rowMessage(t852("Tablica položaja ispisa ") + path + t852(" je prazna - " + std::string(kind.noun) + " nije ispisana !"));
  }
  return p;
}

Positions::Place Positions::place(std::string_view item) const {
  const std::string name(item);
  // A missing half of the pair reads as 0, so an item whose table lacks it lands at row or column
  // 0.
  return {number(name + "_GR"), number(name + "_LM")};
}

int Positions::number(std::string_view field) const {
  const auto at = numbers_.find(field);
  return at == numbers_.end() ? 0 : at->second;
}

bool Positions::flag(std::string_view field) const {
  const auto at = flags_.find(field);
  return at != flags_.end() && at->second;
}

// Both maps are checked, so a logical field counts as present even when it is false.
bool Positions::has(std::string_view field) const { return numbers_.contains(field) || flags_.contains(field); }

}  // namespace zolt::documents
