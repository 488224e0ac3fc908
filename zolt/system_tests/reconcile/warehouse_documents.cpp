// warehouse_documents.cpp - "transfers": the MSP rows of every transfer taken
// over = its archive lines (MSKLAD) out of the source and into the target,
// the target's prices as the line gives them; "stocktaking": the INV rows =
// the counts the stocktaking archive (INVENTUR) keeps, each difference
// booked once.
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// The register's warehouses: kind (VRSTA) by name, name by table number.
struct Register {
  std::map<std::string, char> kindOf;
  std::map<std::int64_t, std::string> nameOf;
};

Register warehouses(const std::filesystem::path& dir) {
  Register r;
  for (const Row& w : liveRows(dir, "SKL_ID")) {
    const std::string name = w.text("NAZIV"), kind = upper(w.text("VRSTA"));
    if (name.empty()) continue;
    r.kindOf[name] = kind.empty() ? 'V' : kind[0];
    r.nameOf[w.integer("IME_DBF")] = name;
  }
  return r;
}

// ROUND(price / (1 + rate / 100), 2), the rate in hundredths of a per cent.
Amount net(Amount price, Amount rate) { return divRound(__int128(price) * 10000, 10000 + rate); }

// What one warehouse's rows of a transfer carry for a code.
struct Side {
  Amount quantity = 0;  // ULAZ - IZLAZ
  Amount purchase = 0, wholesale = 0, retail = 0, price = 0, packaging = 0;  // Σ ROUND(q × price, 2)
  std::int64_t rows = 0;
  bool operator==(const Side&) const = default;
};

Amount value(Amount quantity, Amount price) { return divRound(__int128(quantity) * price, 1000); }

void add(Side& s, Amount quantity, Amount price, Amount purchase, Amount wholesale, Amount retail, Amount packaging,
         bool withPrices) {
  s.quantity = plus(s.quantity, quantity);
  const Amount q = quantity < 0 ? -quantity : quantity;
  s.packaging += value(q, packaging);
  if (withPrices) {
    s.price += value(q, price);
    s.purchase += value(q, purchase);
    s.wholesale += value(q, wholesale);
    s.retail += value(q, retail);
  }
  ++s.rows;
}

using Place = std::pair<std::string, std::string>;  // code, warehouse

Result compareSides(const std::string& number, const std::vector<Place>& order, std::map<Place, Side> expected,
                    std::map<Place, Side> found) {
  std::vector<Place> all = order;
  for (const auto& [p, s] : found)
    if (!expected.count(p)) all.push_back(p);
  for (const Place& p : all) {
    const Side e = expected[p], f = found[p];
    const std::string where = utf8(p.first + " " + p.second);
    if (e.quantity != f.quantity)
      return Mismatch{"transfers", "MSP", number, where, Unit::Quantity, e.quantity, f.quantity};
    if (e.rows != f.rows) return Mismatch{"transfers", "MSP", number, "rows of " + where, Unit::Rows, e.rows, f.rows};
    const std::pair<const char*, std::pair<Amount, Amount>> values[] = {
        {"CIJENA", {e.price, f.price}},         {"NAB_CIJ", {e.purchase, f.purchase}},
        {"VEL_CIJ", {e.wholesale, f.wholesale}}, {"MAL_CIJ", {e.retail, f.retail}},
        {"AMBALAZA", {e.packaging, f.packaging}}};
    for (const auto& [field, v] : values)
      if (v.first != v.second)
        return Mismatch{"transfers", "MSP", number, std::string(field) + " " + where, Unit::Money, v.first, v.second};
  }
  return std::nullopt;
}

}  // namespace

Result checkTransfers(const Company& company) {
  return guarded("transfers", [&]() -> Result {
    const auto& dir = company.folder;
    if (!tableExists(dir, "MSKLAD")) return std::nullopt;
    const Register reg = warehouses(dir);
    // The source's rows carry its card's prices of the day: only their
    // quantity and deposit are known from the archive; a target row its
    // line's prices.
    struct Transfer {
      std::vector<Place> order;
      std::map<Place, Side> sides;
    };
    std::map<DocKey, Transfer> archived;
    for (const Row& r : liveRows(dir, "MSKLAD")) {
      Transfer& t = archived[{r.integer("RBR"), r.date("DATUM")}];
      const std::string code = r.text("SIF_PRO1"), source = r.text("IZV_SKL"), target = r.text("CILJ_SKL");
      const Amount q = r.quantity("KOLICINA"), rate = r.cents("POREZ"), retail = r.cents("K_CIJ");
      const Amount purchase = r.cents("CIJENA"), wholesale = net(retail, rate), deposit = r.cents("AMBALAZA");
      const auto kind = reg.kindOf.find(target);
      const char targetKind = kind == reg.kindOf.end() ? 'V' : kind->second;
      const Amount price = targetKind == 'M' ? retail : targetKind == 'V' ? wholesale : purchase;
      for (const Place& p : {Place{code, source}, Place{code, target}})
        if (!t.sides.count(p)) t.order.push_back(p);
      add(t.sides[{code, source}], -q, 0, 0, 0, 0, deposit, false);
      add(t.sides[{code, target}], q, price, purchase, wholesale, retail, deposit, true);
    }
    std::map<DocKey, std::map<Place, Side>> journal;
    for (const Row& r : liveRows(dir, "STATIST")) {
      if (r.text("DOK") != "MSP") continue;
      const Amount q = plus(r.quantity("ULAZ"), -r.quantity("IZLAZ"));
      add(journal[{r.integer("BR_DOK"), r.date("DATUM")}][{r.text("SIF_PRO1"), r.text("SKLAD")}], q, r.cents("CIJENA"),
          r.cents("NAB_CIJ"), r.cents("VEL_CIJ"), r.cents("MAL_CIJ"), r.cents("AMBALAZA"), q > 0);
    }
    for (const auto& [key, t] : archived)
      if (Result m = compareSides(std::to_string(key.number), t.order, t.sides, journal[key])) return m;
    // A transfer taken over has its archive.
    for (const Row& h : liveRows(dir, "MED_SKL")) {
      if (upper(h.text("STATUS")) != "P") continue;
      const DocKey key{h.integer("BR_MED"), h.date("DAT_MED")};
      if (!archived.count(key) && journal.count(key))
        return Mismatch{"transfers", "MSP", std::to_string(key.number), "MSKLAD rows", Unit::Rows,
                        std::int64_t(journal[key].size()), 0};
    }
    return std::nullopt;
  });
}

Result checkStocktaking(const Company& company) {
  return guarded("stocktaking", [&]() -> Result {
    const auto& dir = company.folder;
    const Register reg = warehouses(dir);
    // The INV rows per (code, warehouse), the latest date last.
    struct Booked {
      std::string date;
      std::int64_t rows = 0;
      Amount in = 0, count = 0, price = 0, packaging = 0;
    };
    std::map<Place, Booked> latest;
    std::map<std::pair<DocKey, Place>, std::int64_t> perTakeOver;
    for (const Row& r : liveRows(dir, "STATIST")) {
      if (r.text("DOK") != "INV") continue;
      const Place p{r.text("SIF_PRO1"), r.text("SKLAD")};
      const DocKey key{r.integer("BR_DOK"), r.date("DATUM")};
      if (++perTakeOver[{key, p}] > 1)
        return Mismatch{"stocktaking", "INV", std::to_string(key.number), "rows of " + utf8(p.first + " " + p.second),
                        Unit::Rows, 1, perTakeOver[{key, p}]};
      Booked& b = latest[p];
      if (key.date < b.date) continue;
      b = {key.date, 1, r.quantity("ULAZ"), r.quantity("STANJE"), r.cents("CIJENA"), r.cents("AMBALAZA")};
    }
    // The archive keeps each code's last count: a difference there is the
    // latest INV row of the code in that warehouse.
    for (const Row& r : liveRows(dir, "INVENTUR")) {
      const std::string table = lower(r.text("SKLAD"));
      if (!startsWith(table, "skl_")) continue;
      const auto name = reg.nameOf.find(std::atoll(table.substr(4).c_str()));
      if (name == reg.nameOf.end()) continue;
      const Amount diff = plus(r.quantity("N_KOLIC"), -r.quantity("S_KOLIC"));
      if (diff == 0) continue;
      const Place p{r.text("SIF_PRO1"), name->second};
      const std::string where = utf8(p.first + " " + p.second);
      const auto b = latest.find(p);
      if (b == latest.end()) return Mismatch{"stocktaking", "INV", where, "ULAZ", Unit::Quantity, diff, 0};
      if (b->second.in != diff) return Mismatch{"stocktaking", "INV", where, "ULAZ", Unit::Quantity, diff, b->second.in};
      if (b->second.count != r.quantity("N_KOLIC"))
        return Mismatch{"stocktaking", "INV", where, "STANJE", Unit::Quantity, r.quantity("N_KOLIC"), b->second.count};
      if (b->second.price != r.cents("CIJENA"))
        return Mismatch{"stocktaking", "INV", where, "CIJENA", Unit::Money, r.cents("CIJENA"), b->second.price};
      if (b->second.packaging != r.cents("AMBALAZA"))
        return Mismatch{"stocktaking", "INV", where, "AMBALAZA", Unit::Money, r.cents("AMBALAZA"), b->second.packaging};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
