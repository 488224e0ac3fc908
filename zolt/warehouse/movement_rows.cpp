// movement_rows.cpp - the lists' view of the collected movements.
#include "zolt/warehouse/movement_rows.h"

namespace zolt::warehouse {

// An unusable collector or a failed collection gives an empty vector, so the card reads as having
// no movements. The collected rows' `vel` and `sklad` are not carried over.
std::vector<MovementRow> JournalRows::rows(std::string_view warehouse, std::string_view code) {
  std::vector<MovementRow> out;
  if (!collector_.ok() || !collector_.collect(warehouse, code)) return out;
  for (const Movement& m : collector_.rows()) {
    MovementRow r;
    r.date = m.date;
    r.doc = m.dok;
    r.number = double(m.number);
    r.partner = m.partner;
    r.in = m.in;
    r.out = m.out;
    r.price = m.price;
    r.purchase = m.nab;
    r.retail = m.mal;
    r.deposit = m.deposit;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace zolt::warehouse
