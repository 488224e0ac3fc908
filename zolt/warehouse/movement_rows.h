// movement_rows.h - one product's journal rows of one warehouse, collected
// through the station work tables: "STAT_PM2" (the journal's own structure,
// ordered on ABS(IZLAZ) - ABS(ULAZ), inputs of a day before its outputs)
// and then "stat_pom" (code and four-digit date).
#pragma once
#include <string_view>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/warehouse/lists.h"

namespace zolt::warehouse {

// The journal's structure as the station table STAT_PM2 (DBF2VAR), created
// anew and opened exclusively under the alias "STAT_PM2" in a free area;
// nullptr when it cannot be.
platform::tables::WorkArea* openJournalCopy(platform::tables::WorkArea& journal);

// The journal read shared and both station tables held exclusively while it
// lives (stat_pom created from its definition when missing).
class JournalRows {
 public:
  JournalRows();
  ~JournalRows();
  JournalRows(const JournalRows&) = delete;
  JournalRows& operator=(const JournalRows&) = delete;
  bool ok() const { return ok_; }
  // The rows of `warehouse` and `code` not marked deleted, in stat_pom order.
  std::vector<MovementRow> rows(std::string_view warehouse, std::string_view code);

 private:
  core::OpenedHere opened_;
  bool ok_ = false;
};

}  // namespace zolt::warehouse
