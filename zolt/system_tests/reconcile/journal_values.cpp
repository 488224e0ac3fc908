// journal_values.cpp - "journal values": the prices of the STATIST rows of
// every FAK, OTP and IZD document as its lines give them, compared as the
// values they carry per product and warehouse (quantity × price, rounded to
// the cent per row); a stornoed document's values net to zero.
#include <array>
#include <iterator>
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// The journal's price fields, in the order they are compared.
const char* const kPriceFields[] = {"CIJENA", "NAB_CIJ", "VEL_CIJ", "MAL_CIJ", "AMBALAZA"};
constexpr std::size_t kFields = std::size(kPriceFields);

using Values = std::array<Amount, kFields>;
using Place = std::pair<std::string, std::string>;  // code, warehouse

// ROUND(quantity × price, 2): thousandths times cents.
Amount value(Amount quantity, Amount price) { return divRound(__int128(quantity) * price, 1000); }
// ROUND(price × (1 + rate / 100), 2), the rate in hundredths of a per cent.
Amount withRate(Amount price, Amount rate) { return divRound(__int128(price) * (10000 + rate), 10000); }

// What a document's header says about its journal prices.
struct Header {
  DocKey key;
  char warehouseKind = 'V';  // SKL_VR
  bool takenOver = false;    // an invoice made from another document (DOKVR)
};

// The prices the posting gives a line's journal row, by kind (see the
// postings of invoices and stock documents).
Values expectedPrices(const StockKind& k, const Header& h, const Line& l, const Company& company) {
  Values p{};
  const std::string kind = k.journal;
  if (kind == "IZD") {  // an issue slip's line price is the purchase price
    p[0] = p[1] = l.price;
    return p;
  }
  if (kind == "FAK") {
    const Amount base = h.takenOver ? l.velvr : l.price;
    const Amount gross = withRate(base, l.rate);
    p[1] = l.nabvr;
    p[2] = l.price;
    p[3] = gross;
    p[4] = h.takenOver ? 0 : l.packaging;
    p[0] = h.warehouseKind == 'M'   ? gross
           : h.warehouseKind == 'A' ? l.nabvr
           : (h.warehouseKind == 'V' && !h.takenOver && company.wholesaleJournalAtPurchase) ? l.nabvr
                                                                                           : base;
    return p;
  }
  // Delivery notes: the net selling price after discounts.
  const Amount gross = withRate(l.velvr, l.rate);
  p[1] = l.nabvr;
  p[2] = l.velvr;
  p[3] = gross;
  p[0] = h.warehouseKind == 'M' ? gross : h.warehouseKind == 'A' ? l.nabvr : l.velvr;
  return p;
}

void add(Values& into, Amount quantity, const Values& prices) {
  for (std::size_t i = 0; i < kFields; ++i) into[i] = plus(into[i], value(quantity, prices[i]));
}

Result compare(const StockKind& k, const std::string& number, const std::vector<Place>& order,
               std::map<Place, Values> expected, std::map<Place, Values> found) {
  std::vector<Place> all = order;
  for (const auto& [p, v] : found)
    if (!expected.count(p)) all.push_back(p);
  for (const Place& p : all)
    for (std::size_t i = 0; i < kFields; ++i)
      if (expected[p][i] != found[p][i])
        return Mismatch{"journal values", k.journal, number,
                        std::string(kPriceFields[i]) + " " + utf8(p.first + " " + p.second), Unit::Money,
                        expected[p][i], found[p][i]};
  return std::nullopt;
}

Result checkKind(const Company& company, const StockKind& k) {
  const auto& dir = company.folder;
  if (!tableExists(dir, k.headers)) return std::nullopt;
  std::vector<Header> headers;
  for (const Row& r : liveRows(dir, k.headers)) {
    Header h{{r.integer(k.number), r.date(k.date)}};
    const std::string vr = upper(r.text("SKL_VR"));
    if (!vr.empty()) h.warehouseKind = vr[0];
    h.takenOver = !r.text("DOKVR").empty();
    headers.push_back(std::move(h));
  }
  std::set<DocKey> withHeader;
  for (const Header& h : headers) withHeader.insert(h.key);
  const std::set<std::int64_t> carried =
      std::string_view(k.journal) == "OTP" ? notesCarriedByInvoices(company) : std::set<std::int64_t>{};

  struct Group {
    std::map<Place, Values> values;
    bool stornoed = false;
  };
  std::map<DocKey, Group> journal;
  for (const Row& r : liveRows(dir, "STATIST")) {
    const std::string dok = r.text("DOK");
    if (dok != k.journal && dok != k.storno) continue;
    Group& g = journal[{r.integer("BR_DOK"), r.date("DATUM")}];
    if (dok == k.storno) g.stornoed = true;
    Values prices{};
    for (std::size_t i = 0; i < kFields; ++i) prices[i] = r.cents(kPriceFields[i]);
    add(g.values[{r.text("SIF_PRO1"), r.text("SKLAD")}], plus(r.quantity("IZLAZ"), -r.quantity("ULAZ")), prices);
  }

  for (const Header& h : headers) {
    const std::string number = std::to_string(h.key.number);
    const std::optional<std::vector<Line>> lines = documentLines(dir, k, h.key.number);
    if (!lines) continue;  // the journal check names the missing line table
    std::vector<Place> order;
    std::map<Place, Values> expected;
    // A note taken over into a posted invoice keeps no rows: they are the invoice's.
    if (!carried.count(h.key.number)) {
      for (const Line& l : *lines) {
        const Place p{l.code, l.warehouse};
        if (!expected.count(p)) order.push_back(p);
        add(expected[p], l.quantity, expectedPrices(k, h, l, company));
      }
    }
    if (Result m = compare(k, number, order, expected, journal[h.key].values)) return m;
  }
  // A stornoed document's rows and their twins carry the same prices.
  for (const auto& [key, g] : journal)
    if (!withHeader.count(key) && g.stornoed)
      if (Result m = compare(k, std::to_string(key.number), {}, {}, g.values)) return m;
  return std::nullopt;
}

}  // namespace

Result checkJournalValues(const Company& company) {
  return guarded("journal values", [&]() -> Result {
    for (const StockKind& k : stockKinds())
      if (Result m = checkKind(company, k)) return m;
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
