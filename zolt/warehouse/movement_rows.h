// movement_rows.h - one product's journal rows of one warehouse as the
// lists print them, collected into stat_pom by the one collection of
// movements.h.
#pragma once
#include <string_view>
#include <vector>

#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/movements.h"

namespace zolt::warehouse {

// The journal read shared and both station tables held exclusively while it
// lives (stat_pom created from its definition when missing).
class JournalRows {
 public:
  bool ok() const { return collector_.ok(); }
  // The rows of `warehouse` and `code` not marked deleted, in stat_pom order.
  std::vector<MovementRow> rows(std::string_view warehouse, std::string_view code);

 private:
  MovementCollector collector_;
};

}  // namespace zolt::warehouse
