// reservations.cpp - "reservations": each card's ordered (NAR_KOL) and
// reserved (REZ_KOL) quantity against the open orders and offers.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

using Sums = std::map<std::pair<std::string, std::string>, Amount>;  // (warehouse, code) -> thousandths

// What a document's journal holds as reserved while the document is being
// edited (reopened and not saved yet: "<KIND>_<n>.JRN", an "H" record
// "RES" of code, warehouse and quantity per card); false when none.
bool heldReservation(const std::filesystem::path& dir, const std::string& name, Sums& sums) {
  std::ifstream in(dir / (name + ".JRN"), std::ios::binary);
  for (std::string line; in && std::getline(in, line);) {
    if (line.rfind("H\tRES\t", 0) != 0) continue;
    std::istringstream cards(line.substr(6));
    for (std::string card; std::getline(cards, card, '\x1e');) {
      const std::size_t a = card.find('\x1f'), b = card.find('\x1f', a + 1);
      if (b == std::string::npos) continue;
      Amount& s = sums[{card.substr(a + 1, b - a - 1), card.substr(0, a)}];
      s = plus(s, Amount(std::llround(std::strtod(card.c_str() + b + 1, nullptr) * 1000)));
    }
    return true;
  }
  return false;
}

// The lines of every saved document of a header table (of one being edited,
// the lines its journal holds as last saved); taken-over ones have handed
// their quantities on. Orders reserve no services.
Result sumLines(const std::filesystem::path& dir, const char* headers, const char* number, const char* prefix,
                bool services, Sums& sums) {
  if (!tableExists(dir, headers)) return std::nullopt;
  for (const Row& h : liveRows(dir, headers)) {
    const std::string status = h.text("STATUS");
    if ((status != "P" && status != "p") || h.flag("PREU")) continue;
    const std::int64_t n = h.integer(number);
    const std::string table = prefix + std::to_string(n);
    if (heldReservation(dir, std::string(headers).substr(0, 3) + "_" + std::to_string(n), sums)) continue;
    if (!tableExists(dir, table))
      return Mismatch{"reservations", headers, std::to_string(n), "line table missing", Unit::Rows, 1, 0};
    for (const Row& l : liveRows(dir, table)) {
      if (!services && l.flag("USLUGA")) continue;
      Amount& s = sums[{l.text("SKLAD"), l.text("SIF_PRO1")}];
      s = plus(s, l.quantity("KOLICINA"));
    }
  }
  return std::nullopt;
}

}  // namespace

Result checkReservations(const Company& company) {
  return guarded("reservations", [&]() -> Result {
    const auto& dir = company.folder;
    Sums ordered, reserved;
    if (Result r = sumLines(dir, "NARUD", "BR_NAR", "NA_", false, ordered)) return r;
    if (Result r = sumLines(dir, "PREDRAC", "BR_PRE", "PR_", true, reserved)) return r;
    for (const Row& w : liveRows(dir, "SKL_ID")) {
      const std::string name = w.text("NAZIV");
      if (name.empty()) continue;
      const std::string cards = "skl_" + std::to_string(w.integer("IME_DBF"));
      if (!tableExists(dir, cards)) continue;
      for (const Row& card : liveRows(dir, cards)) {
        const std::pair<std::string, std::string> key{name, card.text("SIF_PRO1")};
        for (const auto& [field, sums] : {std::pair{"NAR_KOL", &ordered}, std::pair{"REZ_KOL", &reserved}}) {
          const Amount expected = sums->count(key) ? divRound(sums->at(key), 10) * 10 : 0;
          const Amount found = card.quantity(field);
          if (expected != found)
            return Mismatch{"reservations", utf8(name), utf8(key.second), field, Unit::Quantity, expected, found};
        }
      }
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
