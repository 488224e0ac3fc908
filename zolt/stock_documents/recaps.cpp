// recaps.cpp - the offers' recapitulation: their lines read from each
// offer's line table, written by the kit's recapitulation by document (the
// archive's recapitulations are the kit's own, recaps.h).
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/book_ranges.h"
#include "zolt/stock_documents/books.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

using core::RowView;
using core::trim;

namespace {

// The card groups (GR_PR) of a warehouse's stock cards, read once per warehouse.
class CardGroups {
 public:
  // Each warehouse's cards are read on that warehouse's first request and cached. An unknown
  // warehouse or an unopenable card table caches an empty map, so it is not retried. A code not on
  // the cards gives an empty string.
  std::string of(const std::string& warehouseName, const std::string& code) {
    auto it = groups_.find(warehouseName);
    if (it == groups_.end()) it = groups_.emplace(warehouseName, read(warehouseName)).first;
    const auto g = it->second.find(code);
    return g == it->second.end() ? std::string() : g->second;
  }

 private:
  // emplace keeps the first card row when a SIF_PRO1 appears twice.
  static std::map<std::string, std::string> read(const std::string& warehouseName) {
    std::map<std::string, std::string> out;
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(warehouseName);
    if (!w) return out;
    core::TableUse cards(core::CompanyTable{w->table(), {}});
    if (!cards.ok()) return out;
    core::forEachLive(*cards, [&](const RowView& row) {
      out.emplace(row.text("SIF_PRO1"), row.text("GR_PR"));
      return true;
    });
    return out;
  }
  std::map<std::string, std::map<std::string, std::string>> groups_;
};

}  // namespace

// The filter runs in two passes: the offers' headers choose the documents, then each document's
// line table gives the lines. The function returns false only when the header table cannot be
// opened. A missing or busy line table silently drops that document.
bool writeOfferRecap(const DocRanges& r) {
  const DocumentKind& kind = *findKind("PRE");
  struct Doc {
    long number;
    platform::DayNumber date;
    std::string partnerName;
  };
  std::vector<Doc> docs;
  {
    // Shared, in number order from memory: no other station is kept out.
    core::TableUse headers(kind.header.table());
    if (!headers.ok()) return false;
    const long numFrom = long(r.numFrom.num()), numTo = long(r.numTo.num());
    const std::string taken = core::upper(trim(r.takenOver.text()));
    core::forEachLive(*headers, [&](const RowView& row) {
      const long n = long(row.num("BR_PRE"));
      const platform::DayNumber d = row.day("DAT_PRE");
      // Both number bounds are inclusive: with a range of 10 to 20, numbers 9 and 21 are skipped.
      // A zero dateTo leaves the dates open above.
      if (n < numFrom || n > numTo || d < r.dateFrom.day() || (r.dateTo.day() && d > r.dateTo.day())) return true;
      if (!inTextRange(row.text("VRSTA"), r.kindFrom.text(), r.kindTo.text())) return true;
      if (!inTextRange(row.text("SIF_STR"), r.partnerFrom.text(), r.partnerTo.text())) return true;
      // "N" keeps only offers not taken over, and "P" keeps only taken-over ones. Any other value
      // keeps both.
      if (taken == "N" && row.flag("PREU")) return true;
      if (taken == "P" && !row.flag("PREU")) return true;
      docs.push_back({n, d, row.text("NAZ_STR")});
      return true;
    });
  }
  // The headers are read in table order. A stable sort orders them by number and keeps read order
  // among equal numbers.
  std::stable_sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) { return a.number < b.number; });
  // An empty group means no group filter, so the card tables are never opened.
  const std::string group = trim(r.group.text());
  CardGroups groups;
  std::vector<RecapLine> lines;
  for (const Doc& d : docs) {
    const std::string table = documentLineTable(kind, d.number);
    const std::string path = platform::os::mapPathForOpen(core::joinWin(core::varText("DBFVAR"), table) + ".dbf");
    std::error_code ec;
    // The file is checked first, so a document whose line table no longer exists is skipped
    // without an open attempt.
    if (!std::filesystem::exists(path, ec)) continue;
    core::TableUse lt(core::CompanyTable{table, {}});
    if (!lt.ok()) continue;  // held by another station: the document is left out
    core::forEachLive(*lt, [&](const RowView& row) {
      RecapLine l;
      l.number = d.number;
      l.date = d.date;
      l.partnerName = d.partnerName;
      l.code = row.text("SIF_PRO1");
      if (!inTextRange(l.code, r.productFrom.text(), r.productTo.text())) return true;
      // A line's group is looked up on the cards of the warehouse that the line itself names
      // (SKLAD).
      if (!group.empty() && groups.of(row.text("SKLAD"), l.code) != group) return true;
      l.name = row.text("NAZIV1");
      l.qty = row.num("KOLICINA");
      l.price = row.num("CIJENA");
      l.discPct = row.num("RABAT");
      l.vatPct = row.num("POREZ");
      l.amount = row.num("IZNOS");
      l.nabvr = row.num("NABVR");
      l.velvr = row.num("VELVR");
      lines.push_back(std::move(l));
      return true;
    });
  }
  // The recapitulation is written even when no line passed the filters.
  writeRecapByDocument(kind, lines, r);
  return true;
}

}  // namespace zolt::documents
