// journal.cpp - "journal": the STATIST rows and the line archive of every
// stock document against its lines.
#include <algorithm>
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// What one document's rows hold per (code, warehouse): the net quantity out
// and the rows that carry it.
struct Held {
  Amount quantity = 0;
  std::int64_t rows = 0;
};
using Place = std::pair<std::string, std::string>;  // code, warehouse

// Quantities first, then the rows carrying them (one per line), then the
// storno rows a live document must not have (none given: a stornoed one);
// places in the order the lines name them, then the rest of `found`.
Result compare(const char* check, const std::string& kind, const std::string& number, const std::string& prefix,
               const std::vector<Place>& order, std::map<Place, Held> expected, std::map<Place, Held> found,
               std::optional<std::int64_t> stornoRows) {
  auto name = [&](const Place& p) { return utf8(p.second.empty() ? p.first : p.first + " " + p.second); };
  std::vector<Place> all = order;
  for (const auto& [p, h] : found)
    if (!expected.count(p)) all.push_back(p);
  for (const Place& p : all) {
    const Held e = expected[p], f = found[p];
    if (e.quantity != f.quantity)
      return Mismatch{check, kind, number, prefix + name(p), Unit::Quantity, e.quantity, f.quantity};
  }
  // A stornoed document keeps its rows beside their cancelling twins: only its quantities count.
  if (!stornoRows) return std::nullopt;
  for (const Place& p : all) {
    const Held e = expected[p], f = found[p];
    if (e.rows != f.rows) return Mismatch{check, kind, number, prefix + "rows of " + name(p), Unit::Rows, e.rows, f.rows};
  }
  if (*stornoRows != 0) return Mismatch{check, kind, number, prefix + "storno rows", Unit::Rows, 0, *stornoRows};
  return std::nullopt;
}

struct Group {
  std::map<Place, Held> held;
  std::int64_t stornoRows = 0;
};

Result checkKind(const Company& company, const StockKind& k) {
  const auto& dir = company.folder;
  if (!tableExists(dir, k.headers)) return std::nullopt;
  const std::set<std::int64_t> carried =
      std::string_view(k.journal) == "OTP" ? notesCarriedByInvoices(company) : std::set<std::int64_t>{};
  std::vector<DocKey> headers;
  for (const Row& r : liveRows(dir, k.headers)) headers.push_back({r.integer(k.number), r.date(k.date)});
  const std::set<DocKey> withHeader(headers.begin(), headers.end());

  std::map<DocKey, Group> journal;
  for (const Row& r : liveRows(dir, "STATIST")) {
    const std::string dok = r.text("DOK");
    const bool storno = dok == k.storno;
    if (dok != k.journal && !storno) continue;
    Group& g = journal[{r.integer("BR_DOK"), r.date("DATUM")}];
    Held& h = g.held[{r.text("SIF_PRO1"), r.text("SKLAD")}];
    h.quantity = plus(h.quantity, plus(r.quantity("IZLAZ"), -r.quantity("ULAZ")));
    if (storno)
      ++g.stornoRows;
    else
      ++h.rows;
  }
  std::map<DocKey, std::map<Place, Held>> archive;  // by code alone: not every archive keeps the warehouse
  for (const Row& r : liveRows(dir, k.archive)) {
    Held& h = archive[{r.integer(k.number), r.date(k.date)}][{r.text("SIF_PRO1"), ""}];
    h.quantity = plus(h.quantity, r.quantity("KOLICINA"));
    ++h.rows;
  }

  for (const DocKey& key : headers) {
    const std::string number = std::to_string(key.number);
    const std::optional<std::vector<Line>> lines = documentLines(dir, k, key.number);
    if (!lines) return Mismatch{"journal", k.journal, number, "line table " + std::string(k.lines) + number, Unit::Rows, 1, 0};
    std::vector<Place> order, codes;
    std::map<Place, Held> byPlace, byCode;
    for (const Line& l : *lines) {
      const Place p{l.code, l.warehouse}, c{l.code, ""};
      if (!byPlace.count(p)) order.push_back(p);
      if (!byCode.count(c)) codes.push_back(c);
      byPlace[p].quantity += l.quantity;
      ++byPlace[p].rows;
      byCode[c].quantity += l.quantity;
      ++byCode[c].rows;
    }
    const Group& g = journal[key];
    if (carried.count(key.number)) {
      if (Result m = compare("journal", k.journal, number, "", {}, {}, g.held, g.stornoRows)) return m;
    } else if (Result m = compare("journal", k.journal, number, "", order, byPlace, g.held, g.stornoRows)) {
      return m;
    }
    if (Result m = compare("journal", k.journal, number, std::string(k.archive) + " ", codes, byCode, archive[key], 0))
      return m;
  }
  // A document without its header: stornoed, its rows cancel and its archive
  // rows are gone; rows of a number whose header of the same year carries
  // another date were left by an earlier posting; otherwise history, unless
  // its archive says it was posted.
  std::set<std::pair<std::int64_t, int>> numberInYear;
  for (const DocKey& key : headers) numberInYear.insert({key.number, yearOf(key.date)});
  for (const auto& [key, g] : journal) {
    if (withHeader.count(key)) continue;
    const std::string number = std::to_string(key.number);
    if (g.stornoRows != 0) {
      if (Result m = compare("journal", k.journal, number, "", {}, {}, g.held, std::nullopt)) return m;
    } else if (numberInYear.count({key.number, yearOf(key.date)})) {
      if (Result m = compare("journal", k.journal, number, "dated " + dayText(key.date) + " ", {}, {}, g.held, 0)) return m;
    }
  }
  for (const auto& [key, rows] : archive) {
    if (withHeader.count(key)) continue;
    std::int64_t n = 0;
    for (const auto& [p, h] : rows) n += h.rows;
    return Mismatch{"journal", k.journal, std::to_string(key.number), std::string(k.archive) + " rows without header",
                    Unit::Rows, 0, n};
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

// The delivery notes whose journal rows an invoice's posting took over: the
// note named by an invoice (DOKVR "O", BRDOK) that has journal rows of its
// own; the note's rows then are the invoice's and it keeps none.
std::set<std::int64_t> notesCarriedByInvoices(const Company& company) {
  const auto& dir = company.folder;
  std::set<std::int64_t> posted, carried;
  if (!tableExists(dir, invoiceKind().headers)) return carried;
  for (const Row& r : liveRows(dir, "STATIST"))
    if (r.text("DOK") == invoiceKind().journal) posted.insert(r.integer("BR_DOK"));
  for (const Row& r : liveRows(dir, invoiceKind().headers))
    if (r.text("DOKVR") == "O" && posted.count(r.integer(invoiceKind().number))) carried.insert(r.integer("BRDOK"));
  return carried;
}

}  // namespace detail

Result checkJournal(const Company& company) {
  return guarded("journal", [&]() -> Result {
    for (const StockKind& k : stockKinds())
      if (Result m = checkKind(company, k)) return m;
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile

namespace zolt::reconcile {

using namespace detail;

Result checkJournalDocuments(const Company& company) {
  return guarded("journal documents", [&]() -> Result {
    const auto& dir = company.folder;
    for (const StockKind& k : stockKinds()) {
      std::set<std::int64_t> documents, stornoed;
      if (tableExists(dir, k.headers))
        for (const Row& r : liveRows(dir, k.headers)) documents.insert(r.integer(k.number));
      std::map<std::int64_t, std::int64_t> rows;  // of a number without its header
      for (const Row& r : liveRows(dir, "STATIST")) {
        const std::string dok = r.text("DOK");
        if (dok == k.storno) stornoed.insert(r.integer("BR_DOK"));
        if (dok == k.journal && !documents.count(r.integer("BR_DOK"))) ++rows[r.integer("BR_DOK")];
      }
      for (const auto& [number, n] : rows)
        if (!stornoed.count(number))
          return Mismatch{"journal documents", k.journal, std::to_string(number), "STATIST rows without the document",
                          Unit::Rows, 0, n};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
