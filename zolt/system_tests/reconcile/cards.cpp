// cards.cpp - "cards": each stock card's quantity against the movement
// journal and the till's archived sales.
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// The quantity a card shows: two decimals, the sum rounded half away from zero.
Amount onCard(Amount thousandths) { return thousandths == kUnreadable ? kUnreadable : divRound(thousandths, 10) * 10; }

}  // namespace

Result checkCards(const Company& company) {
  return guarded("cards", [&]() -> Result {
    const auto& dir = company.folder;
    std::map<std::pair<std::string, std::string>, Amount> journal;  // (warehouse, code) -> in - out
    for (const Row& r : liveRows(dir, "STATIST")) {
      Amount& sum = journal[{r.text("SKLAD"), r.text("SIF_PRO1")}];
      sum = plus(sum, plus(r.quantity("ULAZ"), -r.quantity("IZLAZ")));
    }
    // The till's sales reduced its warehouse's cards at the sale; a marked line
    // of a business customer's receipt went back at the day-end.
    std::map<std::string, Amount> sold;
    const std::string shop = cp852(company.retailWarehouse);
    if (!shop.empty())
      for (const Receipt& rc : receipts(dir))
        for (const ReceiptLine& l : rc.lines)
          if (!(l.marked && rc.business)) sold[l.code] = plus(sold[l.code], l.quantity);

    for (const Row& w : liveRows(dir, "SKL_ID")) {
      const std::string name = w.text("NAZIV");
      if (name.empty() && w.text("VRSTA").empty()) continue;
      std::set<std::string> codes;
      for (const Row& card : liveRows(dir, "skl_" + std::to_string(w.integer("IME_DBF")))) {
        const std::string code = card.text("SIF_PRO1");
        codes.insert(code);
        if (startsWith(upper(card.text("M_SKL")), "USLUGA")) continue;
        Amount expected = journal.count({name, code}) ? journal[{name, code}] : 0;
        if (name == shop && sold.count(code)) expected = plus(expected, -sold[code]);
        expected = onCard(expected);
        const Amount found = card.quantity("SKL_KOL");
        if (expected != found) return Mismatch{"cards", utf8(name), utf8(code), "SKL_KOL", Unit::Quantity, expected, found};
      }
      for (const auto& [key, sum] : journal)
        if (key.first == name && !codes.count(key.second) && onCard(sum) != 0)
          return Mismatch{"cards", utf8(name), utf8(key.second), "no card", Unit::Quantity, onCard(sum), 0};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
