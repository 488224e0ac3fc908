// positions.h - a print position table read by field name.
//
// A position table is one record: the head items' rows ("_GR") and columns
// ("_LM") in pairs named by the item ("ADR_GR", "ADR_LM"), the columns of
// the line items ("RB", "SIFRA", ...), the line area (REDP_POC first row,
// REDP_MAX last row of a page), further columns (UKUPNO_R, IZNOS2, ...) and
// the logical NASLOV (print the column heading). Each kind's table has the
// fields its print uses; a field it lacks reads as 0 (false).
//
// Rows (every "_GR" field, REDP_POC, REDP_MAX) are held moved up by the
// print's row shift (a picture letterhead, letterhead.h).
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/document_kinds/print_kind.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::documents {

class Positions {
 public:
  struct Place {
    int row = 0, col = 0;
  };

  // The first record of `area`, its rows moved up by `shift`; nullopt when
  // the table has no record.
  static std::optional<Positions> read(platform::tables::WorkArea& area, int shift);
  // Opens layout `table` ("W" twin when `wMode`) in the station's folder,
  // reads it and closes it; nullopt after a message on row 24 when it cannot
  // be opened or is empty (the print of `kind` is not made).
  static std::optional<Positions> load(const PrintKind& kind, const PositionTable& table, bool wMode, int shift);

  // Head item `item` ("ADR"): row ADR_GR, column ADR_LM.
  Place place(std::string_view item) const;
  // A numeric field (names in upper case), rows shifted; 0 when the table has no such field.
  int number(std::string_view field) const;
  // A logical field; false when the table has no such field.
  bool flag(std::string_view field) const;
  bool has(std::string_view field) const;

 private:
  std::map<std::string, int, std::less<>> numbers_;
  std::map<std::string, bool, std::less<>> flags_;
};

// True for the fields that hold rows: "_GR" fields, REDP_POC and REDP_MAX.
bool isRowField(std::string_view field);

}  // namespace zolt::documents
